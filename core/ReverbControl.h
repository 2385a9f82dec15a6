#pragma once
// The one channel between the editor (or any client) and the reverb, in
// each of its forms (filter, DMO, Media Foundation transform).

#include <windows.h>
#include <mmreg.h>

#include "ReverbParams.h"

// Fixed for good: saved graphs carry IID_IReverbControl as their stream tag.
// CLSID_ReverbFilter        {DA738B17-C3C5-41D0-BCF3-6DED3EE3C945}
// CLSID_ReverbPropertyPage  {1DFBAC93-FC03-426F-B529-231CBCBEA6E9}
// IID_IReverbControl        {2FB0E3EB-7883-45AE-81FC-1E2B4892C608}
// CLSID_ReverbDmo           {8B825C9E-0C71-4296-844D-EB6C91813268}
// CLSID_ReverbMft           {D1DC2E20-0DCF-4563-A747-96CCA0ACF4BA}
extern "C" const CLSID CLSID_ReverbFilter;
extern "C" const CLSID CLSID_ReverbPropertyPage;
extern "C" const IID IID_IReverbControl;
// The same reverb as a DirectX Media Object and as a Media Foundation transform.
extern "C" const CLSID CLSID_ReverbDmo;
extern "C" const CLSID CLSID_ReverbMft;

// WM_COMMAND notifications to the registered editor window.
constexpr WORD WM_REVERB_FORMAT = 32700;  // posted; high word of wParam: 0 input pin, 1 output pin
constexpr WORD WM_REVERB_PARAMS = 32701;  // sent; lParam points at the filter's ReverbParamsEx

struct IReverbControl : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE RegisterNotifyWindow(HWND window, int remove) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMediaFormat(WAVEFORMATEX* format, int pin) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStereoOutput(int* stereoOutput) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStereoOutput(int stereoOutput) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetParameter(ParamId id, const ReverbParamsEx* record) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParameters(ParamId id, ReverbParamsEx* record) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLevels(float* inputPeaks, int inputCount,
                                                float* outputPeaks, int outputCount) = 0;
};
