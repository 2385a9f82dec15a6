#pragma once
// A renderer that writes what it receives to a WAV file, in the connected
// type's sample layout (any the reverb takes: 8 to 32-bit integer or 32-bit
// float, 1 to 8 channels, plain or extensible), or in the layout the host
// names for the file when the type may say it differently (a parser that
// gives a plain file's samples as extensible). The file is created when the filter is paused from stopped, and
// finished (sizes in the header) at end of stream, before EC_COMPLETE; a
// file that is not finished (a stop before the end, a failure) is removed.
// Position and duration queries pass upstream.

#include <windows.h>
#include <strmif.h>

#include <atomic>
#include <string>

#include "BaseFilter.h"
#include "BaseInputPin.h"
#include "SampleLayout.h"
#include "WavFileWriter.h"

class CPosPassThru;
class CWavWriter;

class CWavWriterPin : public CBaseInputPin {
public:
    CWavWriterPin(CWavWriter* filter, CCritSec* lock);
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

private:
    // Receive under the receive lock; failure gets an error to raise once
    // the lock is released.
    HRESULT ReceiveLocked(IMediaSample* sample, HRESULT& failure);

    CWavWriter* writer_;
};

class CWavWriter : public CBaseFilter, public IFileSinkFilter, public IAMFilterMiscFlags {
public:
    // A new writer with one reference for the caller, or null.
    static CWavWriter* Create();

    LX_DELEGATE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IMediaFilter: completion is reported only while running.
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;

    // IFileSinkFilter: the file to write; a media type, if given, is ignored
    // (the connection decides the format).
    HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) override;

    // IAMFilterMiscFlags: a renderer, so the graph waits for its EC_COMPLETE.
    ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;

    // For the host, from any thread.
    uint64_t FramesWritten() const { return framesWritten_.load(); }
    // The first failure while writing (S_OK when none).
    HRESULT Result() const { return result_.load(); }
    // True once the file is complete on disk.
    bool Finished() const { return finished_.load(); }
    // Before connecting: the file gets this layout (extensible or not, its
    // mask); the connected type must carry the same samples.
    HRESULT SetFileLayout(const SampleLayout& layout);
    // The layout and rate being written (valid once connected).
    SampleLayout FileLayout() const;
    DWORD Rate() const { return rate_; }

private:
    CWavWriter();
    ~CWavWriter() override;
    friend class CWavWriterPin;

    // Under the receive lock. Events to raise (EC_COMPLETE, EC_ERRORABORT)
    // are handed back for the caller to send after releasing it.
    HRESULT StartFile();
    HRESULT WriteSample(IMediaSample* sample, HRESULT& failure);
    void FinishFile(LONG& event, HRESULT& param);
    // Records the first failure and closes the file; true for the first.
    bool Fail(HRESULT hr);

    CCritSec lock_;
    CCritSec receiveLock_;  // Receive and EndOfStream against Stop
    CWavWriterPin pin_;
    CPosPassThru* position_ = nullptr;
    std::wstring path_;
    WavFileWriter file_;
    SampleLayout layout_;  // of the connected type
    DWORD rate_ = 0;
    SampleLayout fileLayout_;
    bool fileLayoutGiven_ = false;
    std::atomic<uint64_t> framesWritten_{0};
    std::atomic<HRESULT> result_{S_OK};
    std::atomic<bool> finished_{false};
    bool completePending_ = false;
};

// The sample layout and rate of an audio type whose format block the
// reverb takes (plain or extensible); false for anything else.
bool AudioLayoutOf(const AM_MEDIA_TYPE& type, SampleLayout& layout, DWORD& rate);
