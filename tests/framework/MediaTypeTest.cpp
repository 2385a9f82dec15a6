#include <windows.h>

#include <uuids.h>

#include <cstring>

#include "AudioTypes.h"
#include "FrameworkTest.h"
#include "MediaType.h"

namespace {

// Counts the references a media type takes on its pUnk.
class CountedUnknown : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
    long refs = 1;
};

using MediaTypeTest = FrameworkTest;

TEST_F(MediaTypeTest, CopiesOwnTheirFormatBlock) {
    CMediaType original = MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16);
    CMediaType copied(original);
    CMediaType assigned;
    assigned = original;

    for (CMediaType* copy : {&copied, &assigned}) {
        EXPECT_TRUE(*copy == original);
        EXPECT_NE(copy->Format(), original.Format());
        ASSERT_EQ(copy->FormatLength(), original.FormatLength());
        EXPECT_EQ(0, std::memcmp(copy->Format(), original.Format(), original.FormatLength()));
    }
    reinterpret_cast<WAVEFORMATEX*>(copied.Format())->nChannels = 1;
    EXPECT_EQ(2, WaveFormat(original)->nChannels);
    EXPECT_EQ(2, WaveFormat(assigned)->nChannels);
    EXPECT_FALSE(copied == original);

    BYTE* block = original.Format();
    original = original;  // self-assignment keeps the block
    EXPECT_EQ(block, original.Format());
    EXPECT_EQ(2, WaveFormat(original)->nChannels);
}

TEST_F(MediaTypeTest, ReferencesPUnkForEveryCopy) {
    CountedUnknown unknown;
    {
        CMediaType type = MakeAudioType(WAVE_FORMAT_PCM, 1, 8000, 16);
        type.pUnk = &unknown;
        unknown.AddRef();  // the reference type now owns
        CMediaType copy(type);
        EXPECT_EQ(3, unknown.refs);

        AM_MEDIA_TYPE* created = CreateMediaType(&type);
        ASSERT_NE(nullptr, created);
        EXPECT_EQ(4, unknown.refs);
        EXPECT_NE(type.pbFormat, created->pbFormat);
        DeleteMediaType(created);
        EXPECT_EQ(3, unknown.refs);

        AM_MEDIA_TYPE plain = {};
        ASSERT_EQ(S_OK, CopyMediaType(&plain, &type));
        EXPECT_EQ(4, unknown.refs);
        FreeMediaType(plain);
        EXPECT_EQ(3, unknown.refs);
        EXPECT_EQ(nullptr, plain.pbFormat);
        EXPECT_EQ(0u, plain.cbFormat);
    }
    EXPECT_EQ(1, unknown.refs);
}

TEST_F(MediaTypeTest, EqualityLooksAtTypesAndFormatOnly) {
    const CMediaType base = MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16);
    struct Case {
        const char* change;
        void (*apply)(CMediaType&);
        bool equal;
    };
    const Case cases[] = {
        {"nothing", [](CMediaType&) {}, true},
        {"sample size", [](CMediaType& t) { t.SetSampleSize(77); }, true},
        {"major type", [](CMediaType& t) { t.SetType(&MEDIATYPE_Video); }, false},
        {"subtype", [](CMediaType& t) { t.SetSubtype(&MEDIASUBTYPE_IEEE_FLOAT); }, false},
        {"format type", [](CMediaType& t) { t.SetFormatType(&FORMAT_None); }, false},
        {"format byte", [](CMediaType& t) { t.Format()[4]++; }, false},
        {"format length", [](CMediaType& t) { t.ReallocFormatBuffer(t.FormatLength() + 2); }, false},
        {"no format", [](CMediaType& t) { t.ResetFormatBuffer(); }, false},
    };
    for (const Case& c : cases) {
        CMediaType changed(base);
        c.apply(changed);
        EXPECT_EQ(c.equal, changed == base) << c.change;
    }
}

TEST_F(MediaTypeTest, PartialTypesMatchOnWhatTheyName) {
    const CMediaType pcm = MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16);
    CMediaType any;
    CMediaType audio(&MEDIATYPE_Audio);
    CMediaType video(&MEDIATYPE_Video);
    CMediaType floatAudio(&MEDIATYPE_Audio);
    floatAudio.SetSubtype(&MEDIASUBTYPE_IEEE_FLOAT);
    CMediaType otherRate = MakeAudioType(WAVE_FORMAT_PCM, 2, 48000, 16);

    EXPECT_TRUE(any.IsPartiallySpecified());
    EXPECT_FALSE(pcm.IsPartiallySpecified());
    EXPECT_TRUE(pcm.MatchesPartial(&any));
    EXPECT_TRUE(pcm.MatchesPartial(&audio));
    EXPECT_FALSE(pcm.MatchesPartial(&video));
    EXPECT_FALSE(pcm.MatchesPartial(&floatAudio));
    EXPECT_TRUE(pcm.MatchesPartial(&pcm));
    EXPECT_FALSE(pcm.MatchesPartial(&otherRate));
}

TEST_F(MediaTypeTest, FormatBufferHelpers) {
    CMediaType type;
    const BYTE bytes[] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(type.SetFormat(bytes, sizeof(bytes)));
    EXPECT_EQ(sizeof(bytes), type.FormatLength());
    BYTE* grown = type.ReallocFormatBuffer(10);
    ASSERT_NE(nullptr, grown);
    EXPECT_EQ(10u, type.FormatLength());
    EXPECT_EQ(0, std::memcmp(grown, bytes, sizeof(bytes)));
    BYTE* shrunk = type.ReallocFormatBuffer(2);
    ASSERT_NE(nullptr, shrunk);
    EXPECT_EQ(2, shrunk[1]);
    type.ResetFormatBuffer();
    EXPECT_EQ(nullptr, type.Format());
    EXPECT_EQ(0u, type.FormatLength());
    type.InitMediaType();
    EXPECT_FALSE(type.IsValid());
    EXPECT_TRUE(type.IsFixedSize());
    EXPECT_EQ(1u, type.GetSampleSize());
}

}  // namespace
