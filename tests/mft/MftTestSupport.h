#pragma once
// The transform made in the test program (no registration) and driven as a
// Media Foundation client drives it.

#include <windows.h>
#include <mfidl.h>
#include <mftransform.h>

#include <vector>

#include "ComPtr.h"
#include "FrameworkTest.h"
#include "SampleLayout.h"

// A new transform, no types set.
ComPtr<IMFTransform> NewMft();
// With the setting's stereoOutput and the input type for the layout, its
// output type its own first proposal.
ComPtr<IMFTransform> NewMft(const SampleLayout& layout, DWORD rate, int stereoOutput);

// The media type a client makes of the layout.
ComPtr<IMFMediaType> MfType(const SampleLayout& layout, DWORD rate);

// A sample holding the bytes (time < 0: no time stamps).
ComPtr<IMFSample> MfSample(const std::vector<BYTE>& data, LONGLONG time = -1, LONGLONG duration = 0);

struct MfPiece {
    DWORD bytes = 0;
    DWORD status = 0;
    LONGLONG time = -1;
    LONGLONG duration = -1;
};
struct MfPulled {
    std::vector<MfPiece> pieces;
    std::vector<BYTE> audio;
    HRESULT last = S_OK;  // the answer that ended the pulling
};

// ProcessOutput into fresh samples of that size until the transform wants
// more input (or fails, or maxPieces came).
MfPulled PullSamples(IMFTransform* mft, DWORD bytes, size_t maxPieces = 1000000);

// Media Foundation started for each test.
class MfTest : public FrameworkTest {
protected:
    void SetUp() override;
    void TearDown() override;
};
