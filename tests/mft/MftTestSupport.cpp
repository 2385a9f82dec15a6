/*
 * Builds the reverb transform straight from its creation function and drives it as a Media
 * Foundation client would. The configured NewMft sets the stereo-output setting through
 * IReverbControl first, then the input type from MfType, then the transform's own first output
 * offer. MfSample wraps bytes in a one-buffer sample. PullSamples hands the transform fresh empty
 * samples, one ProcessOutput call each, and collects each result's status, times and bytes. MfTest
 * brackets each test with a lite Media Foundation startup and shutdown.
 */
#include "MftTestSupport.h"

#include <mfapi.h>
#include <mferror.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "AudioFormat.h"
#include "ReverbControl.h"
#include "ReverbMft.h"

ComPtr<IMFTransform> NewMft() {
    HRESULT hr = S_OK;
    CUnknown* made = ReverbMft::CreateInstance(nullptr, &hr);
    ComPtr<IMFTransform> mft;
    if (!made) return mft;
    // The add-ref keeps the new object alive across the query, and the release drops it again, so
    // mft is left holding only the reference the query gave; if the query fails, mft stays empty.
    made->NonDelegatingAddRef();
    made->NonDelegatingQueryInterface(IID_IMFTransform, mft.putVoid());
    made->NonDelegatingRelease();
    return mft;
}

ComPtr<IMFTransform> NewMft(const SampleLayout& layout, DWORD rate, int stereoOutput) {
    ComPtr<IMFTransform> mft = NewMft();
    // The setting goes in before any type, so the output offer read below comes from a transform
    // that already has it.
    mft.as<IReverbControl>(IID_IReverbControl)->SetStereoOutput(stereoOutput);
    EXPECT_EQ(S_OK, mft->SetInputType(0, MfType(layout, rate).get(), 0));
    ComPtr<IMFMediaType> offer;
    EXPECT_EQ(S_OK, mft->GetOutputAvailableType(0, 0, offer.put()));
    EXPECT_EQ(S_OK, mft->SetOutputType(0, offer.get(), 0));
    return mft;
}

ComPtr<IMFMediaType> MfType(const SampleLayout& layout, DWORD rate) {
    WAVEFORMATEXTENSIBLE block;
    const size_t bytes = WaveFormatFor(layout, rate, &block);
    ComPtr<IMFMediaType> type;
    MFCreateMediaType(type.put());
    MFInitMediaTypeFromWaveFormatEx(type.get(), &block.Format, static_cast<UINT32>(bytes));
    return type;
}

ComPtr<IMFSample> MfSample(const std::vector<BYTE>& data, LONGLONG time, LONGLONG duration) {
    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer;
    MFCreateSample(sample.put());
    // The buffer gets at least one byte of capacity, so an empty vector still gets a buffer; its
    // current length is still set to 0 below.
    MFCreateMemoryBuffer(std::max<DWORD>(static_cast<DWORD>(data.size()), 1), buffer.put());
    BYTE* target = nullptr;
    buffer->Lock(&target, nullptr, nullptr);
    if (!data.empty()) std::memcpy(target, data.data(), data.size());
    buffer->Unlock();
    buffer->SetCurrentLength(static_cast<DWORD>(data.size()));
    sample->AddBuffer(buffer.get());
    // A negative time leaves the sample without time stamps, and the duration is then not set
    // either.
    if (time >= 0) {
        sample->SetSampleTime(time);
        sample->SetSampleDuration(duration);
    }
    return sample;
}

MfPulled PullSamples(IMFTransform* mft, DWORD bytes, size_t maxPieces) {
    MfPulled pulled;
    while (pulled.pieces.size() < maxPieces) {
        ComPtr<IMFSample> sample = MfSample(std::vector<BYTE>(bytes));
        ComPtr<IMFMediaBuffer> buffer;
        sample->GetBufferByIndex(0, buffer.put());
        // The length is reset to 0 so that the piece's byte count is only what the transform
        // writes.
        buffer->SetCurrentLength(0);
        MFT_OUTPUT_DATA_BUFFER slot{};
        slot.pSample = sample.get();
        DWORD status = 0;
        pulled.last = mft->ProcessOutput(0, 1, &slot, &status);
        // Any answer but S_OK ends the pull, including MF_E_TRANSFORM_NEED_MORE_INPUT. That answer
        // stays in last, and the sample passed with it is not recorded.
        if (pulled.last != S_OK) break;
        MfPiece piece;
        piece.status = slot.dwStatus;
        sample->GetSampleTime(&piece.time);
        sample->GetSampleDuration(&piece.duration);
        BYTE* data = nullptr;
        buffer->Lock(&data, nullptr, &piece.bytes);
        pulled.audio.insert(pulled.audio.end(), data, data + piece.bytes);
        buffer->Unlock();
        pulled.pieces.push_back(piece);
    }
    return pulled;
}

void MfTest::SetUp() {
    FrameworkTest::SetUp();
    ASSERT_EQ(S_OK, MFStartup(MF_VERSION, MFSTARTUP_LITE));
}

void MfTest::TearDown() {
    MFShutdown();
    FrameworkTest::TearDown();
}
