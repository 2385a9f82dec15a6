/*
 * Builds reverb DMOs straight from the class's CreateInstance, with no registration, and drives
 * them as a DMO host would. The three-argument NewDmo chains the bare NewDmo, the stereo-output
 * setting, the input type from DmoType and the DMO's own first output offer. Control borrows the
 * object's IReverbControl. PullOutputs calls ProcessOutput again and again with fresh TestBuffers,
 * records each piece's flags and times, and concatenates the audio.
 */
#include "DmoTestSupport.h"

#include <uuids.h>

#include <gtest/gtest.h>

#include "AudioFormat.h"
#include "ReverbDmo.h"
#include "TestBuffer.h"

ComPtr<IMediaObject> NewDmo() {
    HRESULT hr = S_OK;
    // There is no outer unknown, and on failure hr carries the reason next to a null result.
    CUnknown* made = ReverbDmo::CreateInstance(nullptr, &hr);
    ComPtr<IMediaObject> dmo;
    if (!made) return dmo;
    // The AddRef/Release pair holds the object across the query, so after the Release the ComPtr's
    // reference is what keeps it.
    made->NonDelegatingAddRef();
    made->NonDelegatingQueryInterface(IID_IMediaObject, dmo.putVoid());
    made->NonDelegatingRelease();
    return dmo;
}

ComPtr<IMediaObject> NewDmo(const SampleLayout& layout, DWORD rate, int stereoOutput) {
    ComPtr<IMediaObject> dmo = NewDmo();
    // The setting goes in before the input type, because the output offer is formed from both.
    Control(dmo.get())->SetStereoOutput(stereoOutput);
    EXPECT_EQ(S_OK, dmo->SetInputType(0, AsDmo(DmoType(layout, rate)), 0));
    DMO_MEDIA_TYPE offer{};
    EXPECT_EQ(S_OK, dmo->GetOutputType(0, 0, &offer));
    EXPECT_EQ(S_OK, dmo->SetOutputType(0, &offer, 0));
    FreeMediaType(*reinterpret_cast<AM_MEDIA_TYPE*>(&offer));
    return dmo;
}

CMediaType DmoType(const SampleLayout& layout, DWORD rate) {
    WAVEFORMATEXTENSIBLE block;
    // WaveFormatFor returns how many bytes of the extensible block to use, and only that many go
    // into the type.
    const size_t bytes = WaveFormatFor(layout, rate, &block);
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(layout.encoding == SampleEncoding::Float ? &MEDIASUBTYPE_IEEE_FLOAT : &MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    // The sample size is one frame, the block align.
    type.SetSampleSize(block.Format.nBlockAlign);
    type.SetFormat(reinterpret_cast<const BYTE*>(&block), static_cast<ULONG>(bytes));
    return type;
}

IReverbControl* Control(IUnknown* object) {
    IReverbControl* control = nullptr;
    if (object && SUCCEEDED(object->QueryInterface(IID_IReverbControl, reinterpret_cast<void**>(&control))))
        control->Release();
    return control;
}

Pulled PullOutputs(IMediaObject* dmo, DWORD bufferBytes, size_t maxPieces) {
    Pulled pulled;
    while (pulled.pieces.size() < maxPieces) {
        auto buffer = ComPtr<TestBuffer>::adopt(TestBuffer::Create(bufferBytes));
        DMO_OUTPUT_DATA_BUFFER slot{};
        slot.pBuffer = buffer.get();
        DWORD status = 0;
        const HRESULT hr = dmo->ProcessOutput(0, 1, &slot, &status);
        if (FAILED(hr)) ADD_FAILURE() << "ProcessOutput failed: 0x" << std::hex << hr;
        // S_FALSE, meaning no output this time, ends the loop quietly. A failure ends it too, but
        // also fails the test.
        if (hr != S_OK) break;
        Piece piece;
        // Data() returns as many bytes as the length the DMO set on the buffer.
        const std::vector<BYTE> data = buffer->Data();
        piece.bytes = static_cast<DWORD>(data.size());
        piece.status = slot.dwStatus;
        piece.time = slot.rtTimestamp;
        piece.length = slot.rtTimelength;
        pulled.pieces.push_back(piece);
        pulled.audio.insert(pulled.audio.end(), data.begin(), data.end());
        // A piece without INCOMPLETE is the last one the DMO has for now.
        if (!(slot.dwStatus & DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE)) break;
    }
    return pulled;
}
