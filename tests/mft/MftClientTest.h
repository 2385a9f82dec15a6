#pragma once
// The fixture of the transform's client tests: LxReverb.dll registered from
// the build tree for the suite, Media Foundation started for each test, and
// the transform as a client gets it (MFTEnumEx, ActivateObject).

#include <windows.h>
#include <mfidl.h>
#include <mftransform.h>

#include "ComPtr.h"
#include "LibraryTest.h"
#include "SampleLayout.h"

class MftClientTest : public LibraryTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The activated transform with the tests' setting, its types set for
    // the layout (the output: its own first proposal).
    ComPtr<IMFTransform> Activate(const SampleLayout& layout, DWORD rate, int stereoOutput);
    // Lets the activation object go with its transform.
    void Release(ComPtr<IMFTransform>& mft);

    ComPtr<IMFActivate> activate_;
};
