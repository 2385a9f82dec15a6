#include "WindowPicture.h"

#include <cstdint>
#include <vector>

#include "PngWriter.h"

bool SaveWindowPng(HWND window, bool frame, const std::string& path) {
    RECT r;
    if (frame) {
        GetWindowRect(window, &r);
        OffsetRect(&r, -r.left, -r.top);
    } else {
        GetClientRect(window, &r);
    }
    const int w = r.right, h = r.bottom;
    if (w <= 0 || h <= 0) return false;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = frame ? GetWindowDC(window) : GetDC(window);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = mem && dib && bits;
    if (ok) {
        HGDIOBJ old = SelectObject(mem, dib);
        BitBlt(mem, 0, 0, w, h, dc, 0, 0, SRCCOPY);
        GdiFlush();
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
        const auto* px = static_cast<const DWORD*>(bits);
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
            rgb[i * 3] = static_cast<uint8_t>(px[i] >> 16);
            rgb[i * 3 + 1] = static_cast<uint8_t>(px[i] >> 8);
            rgb[i * 3 + 2] = static_cast<uint8_t>(px[i]);
        }
        SelectObject(mem, old);
        ok = WritePng(path, w, h, rgb);
    }
    if (dib) DeleteObject(dib);
    if (mem) DeleteDC(mem);
    ReleaseDC(window, dc);
    return ok;
}
