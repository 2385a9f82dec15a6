#include "WavFileWriter.h"

#include <vector>

namespace {

void Put32(std::vector<BYTE>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
}
void Put16(std::vector<BYTE>& b, uint16_t v) {
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
}
void PutTag(std::vector<BYTE>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

HRESULT LastError() {
    const DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

}  // namespace

WavFileWriter::~WavFileWriter() { Close(); }

HRESULT WavFileWriter::Open(const std::wstring& path, const WAVEFORMATEX& format) {
    Close();
    const bool pcm16 = format.wFormatTag == WAVE_FORMAT_PCM && format.wBitsPerSample == 16;
    const bool float32 = format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && format.wBitsPerSample == 32;
    if ((!pcm16 && !float32) || format.nChannels == 0) return E_INVALIDARG;

    format_ = format;
    format_.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
    format_.nAvgBytesPerSec = format.nSamplesPerSec * format_.nBlockAlign;
    format_.cbSize = 0;
    isFloat_ = float32;
    dataBytes_ = 0;

    // Float files carry the 18-byte format and a fact chunk, as other
    // non-PCM WAV files do.
    std::vector<BYTE> h;
    PutTag(h, "RIFF");
    Put32(h, 0);
    PutTag(h, "WAVE");
    PutTag(h, "fmt ");
    Put32(h, isFloat_ ? 18 : 16);
    Put16(h, format_.wFormatTag);
    Put16(h, format_.nChannels);
    Put32(h, format_.nSamplesPerSec);
    Put32(h, format_.nAvgBytesPerSec);
    Put16(h, format_.nBlockAlign);
    Put16(h, format_.wBitsPerSample);
    if (isFloat_) {
        Put16(h, 0);
        PutTag(h, "fact");
        Put32(h, 4);
        Put32(h, 0);
    }
    PutTag(h, "data");
    Put32(h, 0);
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
    if (dataBytes_ + bytes + headerBytes_ - 8 > 0xFFFFFFFFull) return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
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
    const uint32_t data = static_cast<uint32_t>(dataBytes_);
    const uint32_t riff = headerBytes_ - 8 + data + (pad ? 1 : 0);
    const uint32_t frames = format_.nBlockAlign ? data / format_.nBlockAlign : 0;
    if (SUCCEEDED(hr)) hr = WriteAt(4, &riff, 4);
    if (SUCCEEDED(hr) && isFloat_) hr = WriteAt(headerBytes_ - 12, &frames, 4);
    if (SUCCEEDED(hr)) hr = WriteAt(headerBytes_ - 4, &data, 4);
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
