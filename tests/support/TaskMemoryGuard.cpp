#include "TaskMemoryGuard.h"

#include <objbase.h>

#include <cstring>
#include <unordered_map>

// A malloc spy cannot make COM's blocks larger (Wine allocates the size that
// was asked for, whatever PreAlloc answers), so each block gets a guarded
// twin: the caller is handed the twin, COM keeps its own block, and the
// spy's Pre/Post calls translate between the two.

namespace {

constexpr BYTE SLACK_BYTE = 0xFD;
constexpr SIZE_T GUARD = 16;  // pattern bytes after the 8-byte boundary, without the page

struct Twin {
    void* actual;  // COM's block
    SIZE_T size;
    BYTE* region;  // the twin: pages (the last one inaccessible), or a heap block
    bool paged;
};

DWORD PageSize() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

SIZE_T Rounded(SIZE_T size) { return (size + 7) & ~static_cast<SIZE_T>(7); }

volatile LONG overruns = 0;
volatile LONG paging = 0;

class Spy : public IMallocSpy {
public:
    Spy() : heap_(HeapCreate(0, 0, 0)) { InitializeCriticalSection(&lock_); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMallocSpy)) {
            *out = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // One static object for the process.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // COM calls each Pre/Post pair under a lock of its own, so what the Pre
    // call learnt can wait here for the Post call.
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T request) override {
        pendingSize_ = request;
        return request;
    }
    void* STDMETHODCALLTYPE PostAlloc(void* actual) override { return actual ? MakeTwin(actual, pendingSize_) : nullptr; }

    void* STDMETHODCALLTYPE PreFree(void* request, WINBOOL) override {
        Twin twin;
        if (!Take(request, &twin)) return request;
        Release(twin);
        return twin.actual;
    }
    void STDMETHODCALLTYPE PostFree(WINBOOL) override {}

    SIZE_T STDMETHODCALLTYPE PreRealloc(void* request, SIZE_T size, void** newRequest, WINBOOL) override {
        pendingSize_ = size;
        pendingOld_ = {};
        reallocTwin_ = Take(request, &pendingOld_);
        *newRequest = reallocTwin_ ? pendingOld_.actual : request;
        // A block from before the guard keeps being a plain one.
        reallocPlain_ = request && !reallocTwin_;
        return size;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* actual, WINBOOL) override {
        if (reallocPlain_) return actual;
        if (!actual) {
            // Failed (the old block stays) or freed (size 0).
            if (reallocTwin_) {
                if (pendingSize_ == 0) {
                    Release(pendingOld_);
                } else {
                    Put(pendingOld_);
                    return nullptr;
                }
            }
            return nullptr;
        }
        void* twin = MakeTwin(actual, pendingSize_);
        if (reallocTwin_) {
            // The contents were in the old twin, not in COM's block.
            std::memcpy(twin, Start(pendingOld_), pendingOld_.size < pendingSize_ ? pendingOld_.size : pendingSize_);
            Release(pendingOld_);
        }
        return twin;
    }

    void* STDMETHODCALLTYPE PreGetSize(void* request, WINBOOL) override { return ActualOf(request); }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T actual, WINBOOL) override { return actual; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* request, WINBOOL) override { return ActualOf(request); }
    int STDMETHODCALLTYPE PostDidAlloc(void*, WINBOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}

private:
    static BYTE* Start(const Twin& twin) {
        return twin.paged ? twin.region + Span(twin.size) - Rounded(twin.size) : twin.region;
    }
    static SIZE_T Span(SIZE_T size) {
        const SIZE_T page = PageSize();
        return (Rounded(size) + page - 1) / page * page;
    }
    static SIZE_T Checked(const Twin& twin) { return Rounded(twin.size) + (twin.paged ? 0 : GUARD); }

    // The twin of a new block; the block itself when no twin can be had.
    void* MakeTwin(void* actual, SIZE_T size) {
        Twin twin = {actual, size, nullptr, paging != 0};
        if (twin.paged) {
            const SIZE_T span = Span(size);
            twin.region = static_cast<BYTE*>(
                VirtualAlloc(nullptr, span + PageSize(), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
            DWORD old;
            if (twin.region) VirtualProtect(twin.region + span, PageSize(), PAGE_NOACCESS, &old);
        } else if (heap_) {
            twin.region = static_cast<BYTE*>(HeapAlloc(heap_, 0, Rounded(size) + GUARD));
        }
        if (!twin.region) return actual;
        BYTE* start = Start(twin);
        std::memset(start + size, SLACK_BYTE, Checked(twin) - size);
        Put(twin);
        return start;
    }

    void Release(const Twin& twin) {
        const BYTE* start = Start(twin);
        for (SIZE_T i = twin.size; i < Checked(twin); ++i) {
            if (start[i] != SLACK_BYTE) {
                InterlockedIncrement(&overruns);
                break;
            }
        }
        if (twin.paged) VirtualFree(twin.region, 0, MEM_RELEASE);
        else HeapFree(heap_, 0, twin.region);
    }

    void Put(const Twin& twin) {
        EnterCriticalSection(&lock_);
        twins_[Start(twin)] = twin;
        LeaveCriticalSection(&lock_);
    }
    bool Take(void* request, Twin* twin) {
        if (!request) return false;
        EnterCriticalSection(&lock_);
        auto found = twins_.find(request);
        const bool known = found != twins_.end();
        if (known) {
            *twin = found->second;
            twins_.erase(found);
        }
        LeaveCriticalSection(&lock_);
        return known;
    }
    void* ActualOf(void* request) {
        EnterCriticalSection(&lock_);
        auto found = twins_.find(request);
        void* actual = found != twins_.end() ? found->second.actual : request;
        LeaveCriticalSection(&lock_);
        return actual;
    }

    HANDLE heap_;
    CRITICAL_SECTION lock_;
    std::unordered_map<const void*, Twin> twins_;
    SIZE_T pendingSize_ = 0;
    Twin pendingOld_ = {};
    bool reallocTwin_ = false;
    bool reallocPlain_ = false;
};

Spy* spy = nullptr;
volatile LONG installed = 0;

}  // namespace

namespace TaskMemoryGuard {

bool Install() {
    if (installed) return true;
    // Never destroyed: COM may hold it until the process ends.
    if (!spy) spy = new Spy();
    if (SUCCEEDED(CoRegisterMallocSpy(spy))) installed = 1;
    return installed != 0;
}

bool Installed() { return installed != 0; }

void FaultOnOverrun(bool on) { InterlockedExchange(&paging, on ? 1 : 0); }

LONG Overruns() { return overruns; }

}  // namespace TaskMemoryGuard
