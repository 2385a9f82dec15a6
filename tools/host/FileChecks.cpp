#include "FileChecks.h"

#include "Text.h"

namespace {

bool FileIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(file, &info) != FALSE;
    CloseHandle(file);
    return ok;
}

std::wstring FullPath(const std::wstring& path) {
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), n, &full[0], nullptr);
    full.resize(written < n ? written : 0);
    return full;
}

}  // namespace

bool SameFile(const std::wstring& a, const std::wstring& b) {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    if (FileIdentity(a, ia) && FileIdentity(b, ib))
        return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
               ia.nFileIndexLow == ib.nFileIndexLow;
    return CompareStringOrdinal(FullPath(a).c_str(), -1, FullPath(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool InspectInput(const std::wstring& path, WavLayout& layout, SampleLayout& samples, std::string& error) {
    const std::string name = "'" + DisplayPath(path) + "'";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot open " + name + ": " + HResultText(HRESULT_FROM_WIN32(GetLastError()));
        return false;
    }
    LARGE_INTEGER size = {};
    const ReadAt read = [file](uint64_t offset, void* buffer, size_t bytes) -> size_t {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(file, buffer, static_cast<DWORD>(bytes), &got, &at)) return 0;
        return got;
    };
    std::string problem;
    if (!GetFileSizeEx(file, &size))
        problem = "cannot read " + name + ": " + HResultText(HRESULT_FROM_WIN32(GetLastError()));
    else
        problem = wavInputRefusal(read, static_cast<uint64_t>(size.QuadPart), DisplayPath(path), layout, samples);
    if (problem.empty() && !(problem = graphParserProblem(layout)).empty())
        problem = "cannot render " + name + " through the graph: " + problem;
    CloseHandle(file);
    error = problem;
    return problem.empty();
}
