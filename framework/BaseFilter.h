#pragma once
// CBaseFilter: the COM face of a media filter. State, clock, graph and name,
// pin lookup, the live object count (through CUnknown) and registration with
// the filter mapper. A derived filter supplies its pins and its lock.

#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include "CritSec.h"
#include "Setup.h"
#include "Unknown.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
    // name may be null (no name until a graph gives one); lock is the filter
    // lock, owned by the derived filter and used for every state change.
    CBaseFilter(const WCHAR* name, IUnknown* outer, CCritSec* lock, REFCLSID clsid);
    ~CBaseFilter() override;
    CBaseFilter(const CBaseFilter&) = delete;
    CBaseFilter& operator=(const CBaseFilter&) = delete;

    LX_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;
    // IAMovieSetup: the filter mapper entry described by GetSetupData().
    HRESULT STDMETHODCALLTYPE Register() override;
    HRESULT STDMETHODCALLTYPE Unregister() override;

    // Overridables.
    // Current stream time: clock time minus the start time given to Run.
    virtual HRESULT StreamTime(REFERENCE_TIME& time);
    // Changes whenever the set of pins changes; pin enumerators resync on it.
    virtual LONG GetPinVersion();
    virtual int GetPinCount() = 0;
    // The n-th pin (no reference added), or null.
    virtual CBasePin* GetPin(int n) = 0;
    // The mapper registration record, or null for a filter that is not registered.
    virtual const AMOVIESETUP_FILTER* GetSetupData();

    // For pins and derived filters.
    FILTER_STATE State() const { return state_; }
    bool IsStopped() const { return state_ == State_Stopped; }
    bool IsActive() const { return state_ != State_Stopped; }
    CCritSec* FilterLock() const { return lock_; }
    // The graph that holds this filter (no reference), or null.
    IFilterGraph* GetFilterGraph() const { return graph_; }
    // Raises an event through the graph's event sink; E_NOTIMPL outside a graph.
    HRESULT NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);
    void IncrementPinVersion();

protected:
    CCritSec* lock_;
    FILTER_STATE state_ = State_Stopped;
    IReferenceClock* clock_ = nullptr;
    REFERENCE_TIME start_ = 0;
    CLSID clsid_;
    WCHAR* name_ = nullptr;
    // Weak: the graph owns its filters, not the reverse.
    IFilterGraph* graph_ = nullptr;
    IMediaEventSink* sink_ = nullptr;
    volatile LONG pinVersion_ = 1;
};
