#pragma once
// CBasePin: IPin and IQualityControl for a pin owned by a CBaseFilter.
// Connection with media type negotiation, the connected type, segment data.
// A pin's reference count is its filter's: the filter owns and deletes it.

#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include "CritSec.h"
#include "MediaType.h"
#include "Unknown.h"

class CBaseFilter;

class CBasePin : public CUnknown, public IPin, public IQualityControl {
public:
    // name: what QueryPinInfo reports; id: what QueryId reports and FindPin
    // looks for (the name when null). Both are copied (at most 127 chars).
    // lock: the filter lock.
    CBasePin(CBaseFilter* filter, CCritSec* lock, const WCHAR* name, const WCHAR* id, PIN_DIRECTION direction);
    ~CBasePin() override;

    LX_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // IQualityControl: the base neither acts on nor forwards quality messages.
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override;
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* sink) override;

    // Overridables.
    // S_OK when the pin can take this type (with the current connections).
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    // Records the agreed type; called once the type is agreed, before the
    // peer is asked (as the connecting pin) or after it (as the receiving one).
    virtual HRESULT SetMediaType(const CMediaType* type);
    // Whether this peer is acceptable at all (the base checks the direction).
    virtual HRESULT CheckConnect(IPin* peer);
    // Undoes what CheckConnect/CompleteConnect set up.
    virtual HRESULT BreakConnect();
    // Last step of a connection, both sides have agreed.
    virtual HRESULT CompleteConnect(IPin* peer);
    // The pin's own proposals by position: S_OK, VFW_S_NO_MORE_ITEMS past the
    // end, or an error. The base proposes nothing.
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    // Stopped -> paused, paused -> stopped, paused -> running.
    virtual HRESULT Active();
    virtual HRESULT Inactive();
    virtual HRESULT Run(REFERENCE_TIME start);

    // Helpers.
    bool IsConnected() const { return connected_ != nullptr; }
    // The peer (no reference added), or null.
    IPin* GetConnected() const { return connected_; }
    const CMediaType& CurrentMediaType() const { return type_; }
    PIN_DIRECTION Direction() const { return direction_; }
    const WCHAR* Name() const { return name_; }
    const WCHAR* Id() const { return id_; }
    CBaseFilter* Filter() const { return filter_; }
    bool IsStopped() const;
    REFERENCE_TIME CurrentStartTime() const { return segmentStart_; }
    REFERENCE_TIME CurrentStopTime() const { return segmentStop_; }
    double CurrentRate() const { return segmentRate_; }
    // Where quality messages go when the pin passes them on (no reference).
    IQualityControl* QualitySink() const { return qualitySink_; }

protected:
    CBaseFilter* filter_;
    CCritSec* lock_;
    IPin* connected_ = nullptr;
    CMediaType type_;
    PIN_DIRECTION direction_;
    REFERENCE_TIME segmentStart_ = 0;
    REFERENCE_TIME segmentStop_ = 0x7fffffffffffffffLL;
    double segmentRate_ = 1.0;
    IQualityControl* qualitySink_ = nullptr;

private:
    HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* partial);
    HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types);
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType* type);
    // Publishes or drops the peer; ConnectedTo reads it under peerLock_ only.
    void SetPeer(IPin* peer);
    void DropConnection();

    CCritSec peerLock_;

    WCHAR name_[MAX_PIN_NAME];
    WCHAR id_[MAX_PIN_NAME];
};
