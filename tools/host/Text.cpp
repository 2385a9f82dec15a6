#include "Text.h"

#include <vfwmsgs.h>

#include <cstdio>
#include <utility>
#include <vector>

#include "PrintableText.h"

namespace {

// Media framework codes the system message table may not know.
const char* MediaErrorText(HRESULT hr) {
    switch (hr) {
    case VFW_E_TYPE_NOT_ACCEPTED: return "the media type was not accepted";
    case VFW_E_NO_ACCEPTABLE_TYPES: return "no common media type between the pins";
    case VFW_E_INVALIDMEDIATYPE: return "the media type is invalid";
    case VFW_E_NOT_CONNECTED: return "a pin is not connected";
    case VFW_E_ALREADY_CONNECTED: return "a pin is already connected";
    case VFW_E_UNSUPPORTED_STREAM: return "the stream format is not supported";
    case VFW_E_INVALID_FILE_FORMAT: return "the file format is invalid";
    case VFW_E_NOT_FOUND: return "not found";
    case VFW_E_WRONG_STATE: return "the operation is not allowed in this state";
    case REGDB_E_CLASSNOTREG: return "class not registered";
    default: return nullptr;
    }
}

}  // namespace

std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
    return wide;
}

std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], n, nullptr, nullptr);
    return utf8;
}

namespace {
std::vector<std::pair<std::wstring, std::string>> shownNames;
}

void ShowPathAs(const std::wstring& path, const std::string& name) { shownNames.emplace_back(path, name); }

std::string DisplayPath(const std::wstring& path) {
    for (const auto& shown : shownNames)
        if (shown.first == path) return printableLine(shown.second);
    using UnixName = char*(CDECL*)(const WCHAR*);
    static const UnixName toUnix = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (toUnix) {
        WCHAR full[MAX_PATH];
        const DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
        if (char* unix = n && n < MAX_PATH ? toUnix(full) : nullptr) {
            std::string shown(unix);
            HeapFree(GetProcessHeap(), 0, unix);
            return printableLine(shown);
        }
    }
    return printableLine(Narrow(path));
}

namespace {
std::FILE* messageStream = nullptr;
}

std::FILE* MessageStream() { return messageStream ? messageStream : stderr; }

void SetMessageStream(std::FILE* stream) { messageStream = stream; }

std::string HResultText(HRESULT hr) {
    char number[16];
    std::snprintf(number, sizeof number, "0x%08lx", static_cast<unsigned long>(hr));
    if (const char* known = MediaErrorText(hr)) return std::string(known) + " (" + number + ")";

    WCHAR* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string text;
    if (length && buffer) {
        text = Narrow(buffer);
        // One line: no trailing full stop or line break.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                                 text.back() == '.'))
            text.pop_back();
    }
    if (buffer) LocalFree(buffer);
    if (text.empty()) return number;
    // A system text starts with a capital; the message it ends up in does not.
    if (text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text + " (" + number + ")";
}
