#include "WavFileWriter.h"

#include <vector>

#include "WaveFormat.h"

namespace {

HRESULT LastError() {
    const DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

WavFileWriter::~WavFileWriter() { Close(); }

HRESULT WavFileWriter::Open(const std::wstring& path, const SampleLayout& layout, DWORD rate) {
    Close();
    if (!SampleLayouts::supported(layout) || rate == 0) return E_INVALIDARG;
    layout_ = layout;
    rate_ = rate;
    dataBytes_ = 0;
    const std::vector<uint8_t> h = wavHeader(layout, rate, 0);
    headerBytes_ = static_cast<uint32_t>(h.size());

    file_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return LastError();
    // Best effort: a system without delete-pending files keeps a torn file
    // as before, which the host still never moves over its output.
    MarkForDeletion(true);
    HRESULT hr = WriteAll(h.data(), headerBytes_);
    if (FAILED(hr)) Close();
    return hr;
}

HRESULT WavFileWriter::Write(const void* data, size_t bytes) {
    if (!IsOpen()) return E_UNEXPECTED;
    // The RIFF size field counts everything after itself.
    if (dataBytes_ + bytes > wavDataLimit(headerBytes_)) return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    HRESULT hr = WriteAll(data, static_cast<DWORD>(bytes));
    if (SUCCEEDED(hr)) dataBytes_ += bytes;
    return hr;
}

HRESULT WavFileWriter::Finish() {
    if (!IsOpen()) return E_UNEXPECTED;
    // RIFF chunks are word aligned: an odd data size gets a pad byte.
    HRESULT hr = S_OK;
    const bool pad = (dataBytes_ & 1) != 0;
    if (pad) {
        const BYTE zero = 0;
        hr = WriteAll(&zero, 1);
    }
    const std::vector<uint8_t> h = wavHeader(layout_, rate_, dataBytes_);
    if (SUCCEEDED(hr)) hr = WriteAt(0, h.data(), static_cast<DWORD>(h.size()));
    if (SUCCEEDED(hr) && !FlushFileBuffers(file_)) hr = LastError();
    if (SUCCEEDED(hr) && !MarkForDeletion(false)) hr = LastError();
    if (!CloseHandle(file_) && SUCCEEDED(hr)) hr = LastError();
    file_ = INVALID_HANDLE_VALUE;
    return hr;
}

void WavFileWriter::Close() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
}

bool WavFileWriter::MarkForDeletion(bool remove) {
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file_, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

HRESULT WavFileWriter::WriteAt(uint32_t offset, const void* data, DWORD bytes) {
    LARGE_INTEGER position;
    position.QuadPart = offset;
    if (!SetFilePointerEx(file_, position, nullptr, FILE_BEGIN)) return LastError();
    return WriteAll(data, bytes);
}

HRESULT WavFileWriter::WriteAll(const void* data, DWORD bytes) {
    const BYTE* p = static_cast<const BYTE*>(data);
    while (bytes > 0) {
        DWORD written = 0;
        if (!WriteFile(file_, p, bytes, &written, nullptr)) return LastError();
        if (written == 0) return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
        p += written;
        bytes -= written;
    }
    return S_OK;
}
