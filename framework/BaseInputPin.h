#pragma once
// CBaseInputPin: an input pin that takes samples through IMemInputPin. Keeps
// the allocator upstream chose (or one it made), the flushing state, and the
// checks every Receive runs before a derived pin handles the sample.

#include "BasePin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(CBaseFilter* filter, CCritSec* lock, const WCHAR* name, const WCHAR* id);
    ~CBaseInputPin() override;

    LX_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IMemInputPin
    // The allocator in use, or a new CMemAllocator when none was chosen yet.
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, WINBOOL readOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    // The checks only: E_POINTER for no sample, CheckStreaming(), and an
    // attached media type that CheckMediaType refuses ends the stream
    // (EndOfStream, EC_ERRORABORT) with VFW_E_INVALIDMEDIATYPE. A derived pin
    // calls this first and handles the sample when it returns S_OK.
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
    // S_FALSE only when every connected output's peer says it never blocks.
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

    // IPin: the flushing state; derived pins pass the calls on.
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    // S_OK while samples may be taken; VFW_E_NOT_CONNECTED, VFW_E_WRONG_STATE
    // (filter stopped), S_FALSE (flushing) or VFW_E_RUNTIME_ERROR otherwise.
    virtual HRESULT CheckStreaming();

    HRESULT Inactive() override;
    HRESULT BreakConnect() override;

    // The allocator in use (no reference added), or null.
    IMemAllocator* Allocator() const { return allocator_; }
    bool IsFlushing() const { return flushing_; }
    bool IsReadOnly() const { return readOnly_; }

protected:
    IMemAllocator* allocator_ = nullptr;
    bool readOnly_ = false;
    volatile bool flushing_ = false;
    bool runtimeError_ = false;
};
