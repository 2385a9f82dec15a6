#include "ReverbPropertyPage.h"

#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "ContextHelp.h"
#include "Module.h"
#include "ResourceString.h"
#include "ReverbEditorPage.h"

namespace {

constexpr SIZE PAGE_SIZE = {549, 249};
constexpr DWORD PAGE_HELP_CONTEXT = 1000;
constexpr const WCHAR* PAGE_HELP_FILE = L"LxReverb.hlp";
constexpr const char* CONTEXT_HELP_FILE = "LxReverb.HLP";

LPOLESTR TaskCopy(const WCHAR* text, size_t length) {
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
    if (!copy) return nullptr;
    std::memcpy(copy, text, length * sizeof(WCHAR));
    copy[length] = L'\0';
    return copy;
}

// The module's directory, backslash included; empty when it cannot be had.
std::wstring ModuleDirectory() {
    std::vector<WCHAR> path;
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
        path.assign(size, L'\0');
        const DWORD length = GetModuleFileNameW(LxModule::instance(), path.data(), size);
        if (length == 0) return std::wstring();
        if (length < size) {
            std::wstring full(path.data(), length);
            const size_t slash = full.find_last_of(L"\\:");
            return slash == std::wstring::npos ? std::wstring() : full.substr(0, slash + 1);
        }
    }
    return std::wstring();
}

}  // namespace

CUnknown* ReverbPropertyPage::CreateInstance(IUnknown* outer, HRESULT* result) {
    auto* page = new (std::nothrow) ReverbPropertyPage(outer);
    if (!page && result) *result = E_OUTOFMEMORY;
    return page;
}

ReverbPropertyPage::ReverbPropertyPage(IUnknown* outer)
    : CBasePropertyPage(outer, DIALOG_ID, TITLE_ID), pageWindow(nullptr), control(nullptr), editor(nullptr),
      help(nullptr) {}

ReverbPropertyPage::~ReverbPropertyPage() {
    // A host that lets go of an active page: tear the dialog down here, while
    // this object still hears its WM_DESTROY.
    if (dialog_) {
        HWND dialog = dialog_;
        DestroyWindow(dialog);
        dialog_ = nullptr;
    }
    delete help;
    help = nullptr;
    if (control) {
        control->Release();
        control = nullptr;
    }
}

HRESULT STDMETHODCALLTYPE ReverbPropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    if (!info) return E_POINTER;
    WCHAR title[LX_MAX_RESOURCE_STRING];
    WideStringFromResource(title, TitleId());
    const std::wstring helpFile = ModuleDirectory() + PAGE_HELP_FILE;

    info->cb = sizeof(PROPPAGEINFO);
    info->pszTitle = TaskCopy(title, std::wcslen(title));
    if (!info->pszTitle) return E_OUTOFMEMORY;
    info->pszHelpFile = TaskCopy(helpFile.c_str(), helpFile.size());
    if (!info->pszHelpFile) {
        CoTaskMemFree(info->pszTitle);
        info->pszTitle = nullptr;
        return E_OUTOFMEMORY;
    }
    info->size = PAGE_SIZE;
    info->pszDocString = nullptr;
    info->dwHelpContext = PAGE_HELP_CONTEXT;
    return S_OK;
}

HRESULT ReverbPropertyPage::OnConnect(IUnknown* object) {
    if (!object) return E_POINTER;
    if (control) OnDisconnect();
    IReverbControl* found = nullptr;
    if (FAILED(object->QueryInterface(IID_IReverbControl, reinterpret_cast<void**>(&found))) || !found)
        return E_NOINTERFACE;
    control = found;
    if (pageWindow) {
        control->RegisterNotifyWindow(pageWindow, 0);
        ReverbParamsEx record{};
        control->GetParameters(ALL_PARAMS, &record);
        if (editor) {
            editor->SetControl(control);
            editor->ShowFilterRecord(record, true);
            ShowInputFormat();
        }
    }
    return S_OK;
}

HRESULT ReverbPropertyPage::OnDisconnect() {
    if (!control) return E_UNEXPECTED;
    if (pageWindow) control->RegisterNotifyWindow(pageWindow, 1);
    // The editor borrows the interface: it must not outlive our reference.
    if (editor) editor->SetControl(nullptr);
    control->Release();
    control = nullptr;
    return S_OK;
}

void ReverbPropertyPage::ShowInputFormat() {
    if (!control || !editor) return;
    WAVEFORMATEX format{};
    control->GetMediaFormat(&format, 0);
    editor->setStereoInput(format.nChannels == 2);
}

INT_PTR ReverbPropertyPage::OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        pageWindow = window;
        ReverbParamsEx record{};
        if (control) {
            control->RegisterNotifyWindow(window, 0);
            control->GetParameters(ALL_PARAMS, &record);
        }
        editor = new (std::nothrow) ReverbEditorPage(window, record);
        if (editor && !editor->Window()) {
            delete editor;
            editor = nullptr;
        }
        if (editor) editor->SetControl(control);
        help = new (std::nothrow) ContextHelp(LxModule::instance(), window, CONTEXT_HELP_FILE, HelpIdPairs);
        ShowInputFormat();
        return TRUE;
    }
    case WM_COMMAND:
        if (control && editor) {
            if (LOWORD(wParam) == WM_REVERB_FORMAT) {
                // Only the input pin decides whether mono expansion applies.
                if (HIWORD(wParam) == 0) ShowInputFormat();
            } else if (LOWORD(wParam) == WM_REVERB_PARAMS && lParam) {
                editor->ShowFilterRecord(*reinterpret_cast<const ReverbParamsEx*>(lParam), false);
            }
        }
        return TRUE;
    case WM_HELP:
        if (help) help->show(reinterpret_cast<const HELPINFO*>(lParam));
        return TRUE;
    case WM_DESTROY:
        // The editor window goes with the dialog and deletes its own object.
        editor = nullptr;
        if (control) control->RegisterNotifyWindow(window, 1);
        delete help;
        help = nullptr;
        pageWindow = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}
