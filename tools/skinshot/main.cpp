// Shows every control of the control library on a page-sized window, laid
// out as the editor lays them out, with a plausible setting and live meters,
// and saves a picture of it as PNG.
//
//   skinshot [OUT.png] [--show]
//
// --show keeps the window open (close it to finish) after saving.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LxBitmapSet.h"
#include "LxButton.h"
#include "LxDial.h"
#include "LxDisplay.h"
#include "LxDrawing.h"
#include "LxGraphics.h"
#include "LxMeter.h"
#include "LxOffscreen.h"
#include "LxSlider.h"
#include "WindowPicture.h"

namespace {

const int SKIN_IDS[34] = {105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 116, 115, 118, 134, 117, 119, 120,
                          121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 136, 137, 138, 135};

// The page: its background, the two indicator screens and a still picture of
// the damping pad (a control of the editor, drawn here the way it draws it).
class ShotPage : public LxGraphics {
public:
    ShotPage(HWND parentWindow, LxBitmapSet& skinSet, int roomType, int diffusionFrame, int padColumn, int padRow)
        : LxGraphics(parentWindow, 0, nullptr), skin(skinSet), type(roomType), diffusion(diffusionFrame),
          column(padColumn), row(padRow) {
        palette = skin.GetPalette();
        LxBounds rect{0, 0, 550, 250};
        Create(WS_CHILD | WS_VISIBLE, 0, "Lx Vantre Reverb", &rect, nullptr, nullptr);
    }
    ~ShotPage() override {
        if (hwnd) DestroyWindow(hwnd);
    }
    LRESULT HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM) override {
        if (msg == WM_ERASEBKGND) {
            LxOffscreen picture(reinterpret_cast<HDC>(wParam), palette, 550, 250);
            picture.Blit(skin.GetBitmap(105), 0, 0, 550, 250, 0, 0, SRCCOPY);
            picture.Blit(skin.GetBitmap(132), 295, 121, 58, 56, diffusion * 58, 0, SRCCOPY);
            picture.Blit(skin.GetBitmap(133), 219, 121, 58, 56, type * 58, 0, SRCCOPY);
            // Damping pad: background, lit cell, then the shape slid under it.
            const int X = 5 * column, Y = 5 * (7 - row);
            picture.Blit(skin.GetBitmap(131), 372, 121, 58, 56, 0, 0, SRCCOPY);
            picture.Blit(skin.GetBitmap(130), 372 + X + 4, 121 + Y + 5, 11, 11, X - 1, Y - 1, SRCCOPY);
            HDC mem = CreateCompatibleDC(picture.Dc());
            HGDIOBJ old = SelectObject(mem, skin.GetBitmap(129));
            IntersectClipRect(picture.Dc(), 372, 121, 430, 177);
            BitBlt(picture.Dc(), 372, 121, 58, 58, mem, 55 - X, 54 - Y, SRCAND);
            SelectObject(mem, skin.GetBitmap(128));
            BitBlt(picture.Dc(), 372, 121, 58, 58, mem, 55 - X, 54 - Y, SRCPAINT);
            SelectClipRgn(picture.Dc(), nullptr);
            SelectObject(mem, old);
            DeleteDC(mem);
            picture.Present();
            return 1;
        }
        if (msg == WM_PAINT) {
            PAINTSTRUCT ps;
            BeginPaint(wnd, &ps);
            EndPaint(wnd, &ps);
        }
        return 0;
    }

private:
    LxBitmapSet& skin;
    int type, diffusion, column, row;
};

LRESULT CALLBACK FrameProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool Save(HWND wnd, const std::string& path) {
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    return SaveWindowPng(wnd, false, path);
}

}  // namespace

int main(int argc, char** argv) {
    std::string out = "skin.png";
    bool show = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--show") == 0)
            show = true;
        else
            out = argv[i];
    }

    HINSTANCE inst = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = FrameProc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = "LxSkinShot";
    RegisterClassA(&wc);
    char title[64] = "Lx Vantre Reverb";
    LoadStringA(inst, 1, title, sizeof title);
    RECT frame{0, 0, 550, 250};
    const DWORD style = show ? (WS_OVERLAPPEDWINDOW & ~WS_THICKFRAME & ~WS_MAXIMIZEBOX) | WS_VISIBLE : WS_POPUP | WS_VISIBLE;
    AdjustWindowRect(&frame, style, FALSE);
    HWND top = CreateWindowExA(0, "LxSkinShot", title, style, 0, 0, frame.right - frame.left,
                               frame.bottom - frame.top, nullptr, nullptr, inst, nullptr);

    LxBitmapSet skin(SKIN_IDS, 34, inst);
    HPALETTE pal = skin.GetPalette();
    auto bmp = [&](int id) { return skin.GetBitmap(id); };

    // The editor's "Default" setting, decay mode on the dial, stereo input.
    ShotPage page(top, skin, 2, 7, 0, 1);
    HWND p = page.Window();
    LxMeter in(p, 101, 41, 38, bmp(107), bmp(106), pal);
    LxMeter outMeter(p, 102, 41, 66, bmp(108), bmp(106), pal);
    for (LxMeter* m : {&in, &outMeter}) {
        m->SetPeakFall(2);
        m->smoothing = 0.95f;
        m->holdTicks = 32;
    }
    LxButton mono(p, 103, 1, 139, 186, bmp(109), bmp(110), nullptr, pal);
    mono.Disable(bmp(111));
    LxButton compare(p, 117, 2, 31, 186, bmp(109), bmp(110), nullptr, pal);
    LxButton preset(p, 105, 2, 372, 37, bmp(109), bmp(110), nullptr, pal);
    LxButton decay(p, 106, 2, 372, 56, bmp(109), bmp(110), nullptr, pal);
    LxButton size(p, 107, 2, 372, 75, bmp(109), bmp(110), nullptr, pal);
    decay.Disable(bmp(109));
    LxButton up(p, 111, 2, 477, 132, bmp(124), bmp(125), nullptr, pal);
    LxButton down(p, 112, 2, 477, 170, bmp(126), bmp(127), nullptr, pal);
    up.autoRepeat = down.autoRepeat = 1;
    LxDisplay predelay(p, 119, 479, 154, bmp(123), PALETTEINDEX(158), 13, pal);
    LxSlider mix(p, 108, 31, 164, bmp(116), nullptr, bmp(119), bmp(117), 100, nullptr, nullptr, 0, pal);
    LxDisplay mixText(p, 120, 176, 163, bmp(135), PALETTEINDEX(255), 13, pal);
    LxSlider gainIn(p, 109, 31, 123, bmp(116), nullptr, bmp(118), bmp(117), 70, nullptr, nullptr, 0, pal);
    LxDisplay gainInText(p, 121, 176, 122, bmp(135), PALETTEINDEX(255), 13, pal);
    LxSlider gainOut(p, 110, 31, 143, bmp(116), nullptr, bmp(134), bmp(117), 70, nullptr, nullptr, 0, pal);
    LxDisplay gainOutText(p, 122, 176, 142, bmp(135), PALETTEINDEX(255), 13, pal);
    LxSlider roomType(p, 113, 220, 185, bmp(115), nullptr, bmp(119), bmp(117), 2, nullptr, nullptr, 0, pal);
    LxSlider diffusion(p, 114, 296, 185, bmp(115), nullptr, bmp(119), bmp(117), 50, nullptr, nullptr, 0, pal);
    LxSlider loDamp(p, 115, 373, 185, bmp(115), nullptr, bmp(119), bmp(117), 7, nullptr, nullptr, 0, pal);
    LxSlider hiDamp(p, 116, 438, 122, bmp(122), nullptr, bmp(120), bmp(121), 7, nullptr, nullptr, 0, pal);
    LxDial dial(p, 104, 468, 34, bmp(112), bmp(113), bmp(114), pal, 100, 45.0f);
    LxDisplay presetText(p, 123, 223, 36, bmp(136), PALETTEINDEX(158), 13, pal);
    LxDisplay decayText(p, 124, 223, 55, bmp(137), PALETTEINDEX(158), 13, pal);
    LxDisplay sizeText(p, 125, 223, 73, bmp(138), PALETTEINDEX(158), 13, pal);
    for (LxDisplay* d : {&presetText, &decayText, &sizeText}) d->SetFormat(LxDisplay::LEFT);

    mix.SetRange(0, 100);
    mix.SetValue(50);
    mixText.Printf("%d%%", 50);
    gainIn.SetRange(-70, 0);
    gainIn.SetValue(-6);
    gainInText.Printf("%ddB", -6);
    gainOut.SetRange(-70, 0);
    gainOut.SetValue(-3);
    gainOutText.Printf("%ddB", -3);
    roomType.SetRange(0, 2);
    roomType.SetValue(2);
    diffusion.SetRange(-25, 25);
    diffusion.SetValue(0);
    loDamp.SetRange(0, 7);
    loDamp.SetValue(0);
    hiDamp.SetRange(0, 7);
    hiDamp.SetValue(1);
    dial.SetRange(1, 200);
    dial.SetSteps(199);
    dial.SetValue(25);
    predelay.Printf("%d", 15);
    presetText.Printf("%s: %s", "01", "Default");
    decayText.Printf("Decay Time: %2.1f secs", 25 * static_cast<double>(0.1f));
    sizeText.Printf("Room Size: %s", "SMALL");

    // A loud passage that has just eased off: bars falling, markers held.
    const float loud[2] = {0.93f, 0.88f}, loudOut[2] = {0.97f, 0.91f};
    const float now[2] = {0.74f, 0.69f}, nowOut[2] = {0.8f, 0.76f};
    in.SetLevels(loud, 2);
    outMeter.SetLevels(loudOut, 2);
    for (int i = 0; i < 6; ++i) {
        in.SetLevels(now, 2);
        outMeter.SetLevels(nowOut, 2);
    }

    ShowWindow(top, SW_SHOWNORMAL);
    UpdateWindow(top);
    Pump();
    if (!Save(page.Window(), out)) {
        std::fprintf(stderr, "skinshot: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("skinshot: saved %s\n", out.c_str());

    if (show) {
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    } else {
        DestroyWindow(top);
    }
    return 0;
}
