#pragma once
// The DMO made in the test program (no registration) and driven as a DMO
// host drives it.

#include <windows.h>
#include <mediaobj.h>

#include <cstddef>
#include <vector>

#include "ComPtr.h"
#include "FactoryPresets.h"
#include "MediaType.h"
#include "ReverbControl.h"
#include "SampleLayout.h"

// A new DMO, no types set.
ComPtr<IMediaObject> NewDmo();
// A new DMO with the setting's stereoOutput and the input type for the
// layout, its output type its own first proposal.
ComPtr<IMediaObject> NewDmo(const SampleLayout& layout, DWORD rate, int stereoOutput);

// Audio of the layout as a DMO host describes it.
CMediaType DmoType(const SampleLayout& layout, DWORD rate);
inline const DMO_MEDIA_TYPE* AsDmo(const CMediaType& type) {
    return reinterpret_cast<const DMO_MEDIA_TYPE*>(static_cast<const AM_MEDIA_TYPE*>(&type));
}

// The object's IReverbControl (borrowed: the object keeps it alive).
IReverbControl* Control(IUnknown* object);

struct Piece {
    DWORD bytes = 0;
    DWORD status = 0;
    REFERENCE_TIME time = 0;
    REFERENCE_TIME length = 0;
};
struct Pulled {
    std::vector<Piece> pieces;
    std::vector<BYTE> audio;
};

// ProcessOutput into fresh buffers of that size until it produces nothing
// (or maxPieces pieces came).
Pulled PullOutputs(IMediaObject* dmo, DWORD bufferBytes, size_t maxPieces = 1000000);
