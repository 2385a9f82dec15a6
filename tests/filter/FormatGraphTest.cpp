// Every sample format the reverb takes, as a WAV file through the platform's
// File Source (Async) and WAVE parser, the reverb and the test sink: the
// output has the input's sample format, the layout the rules give, and is
// what the format driver makes of the same pieces; from 3 channels on, every
// channel but the first two passes through bit for bit.

#include <windows.h>

#include <evcode.h>
#include <uuids.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AudioFormat.h"
#include "EffectAudio.h"
#include "FilterTest.h"
#include "FormatDriver.h"
#include "TransformInputPin.h"
#include "WavFile.h"

namespace {

struct FormatCase {
    const char* name;
    SampleLayout layout;
    DWORD rate;
    int stereoOutput;
};

// The same layout in a plain wave format.
SampleLayout Plain(SampleLayout l) {
    l.extensible = false;
    return l;
}

// The format driver as the filter drives it: the engine built for 44100 Hz
// stereo with preset 0, restarted for the connection, one call per output
// sample, reading input while a whole frame is left, the tail after that.
std::vector<BYTE> Expected(const SampleLayout& in, const SampleLayout& out, DWORD rate,
                           const std::vector<ReceivedSample>& samples, const std::vector<BYTE>& input) {
    ReverbEngine engine(44100, 2, 2);
    engine.apply(ALL_PARAMS, FactoryPresets[0]);
    engine.reinitialise(static_cast<int>(rate), SampleLayouts::engineInputChannels(in),
                        SampleLayouts::engineOutputChannels(in, out));
    engine.apply(ALL_PARAMS, FactoryPresets[0]);
    FormatDriver driver;
    driver.setLayouts(in, out);
    const size_t inBlock = in.blockAlign(), outBlock = out.blockAlign();
    std::vector<BYTE> expected;
    size_t at = 0;
    for (const ReceivedSample& s : samples) {
        const size_t frames = s.data.size() / outBlock;
        std::vector<BYTE> piece(frames * outBlock);
        const size_t left = (input.size() - at) / inBlock;
        if (left > 0) {
            const size_t used = std::min(frames, left);
            driver.process(engine, &input[at], static_cast<int>(used), piece.data());
            piece.resize(used * outBlock);
            at += used * inBlock;
        } else {
            driver.process(engine, nullptr, static_cast<int>(frames), piece.data());
        }
        expected.insert(expected.end(), piece.begin(), piece.end());
    }
    return expected;
}

class FormatGraphTest : public FilterTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatGraphTest, FileThroughTheReverbEqualsTheDriver) {
    const FormatCase& c = GetParam();
    // An even number of bytes: Wine's parser gives up on an odd data size.
    const size_t frames = c.rate / 4 * 2;
    const std::vector<BYTE> input = TestSignal(c.layout, frames, 9);
    WAVEFORMATEXTENSIBLE block;
    const size_t blockBytes = WaveFormatFor(c.layout, c.rate, &block);
    const std::wstring path = TempFilePath(L"lx_reverb_format.wav");
    ASSERT_TRUE(WriteWavWithFormat(path, &block.Format, blockBytes, input.data(), input.size()));

    ReverbFilter* reverb = nullptr;
    ComPtr<IBaseFilter> reverbBase = CreateReverb(&reverb);
    reverb->SetStereoOutput(c.stereoOutput);
    auto sink = ComPtr<CTestSink>::adopt(CTestSink::Create());
    SampleLayout in, out;
    {
        WavGraph g;
        ASSERT_HR(S_OK, g.Build(path.c_str(), reverbBase.get(), sink.get()));
        ASSERT_TRUE(MediaTypeLayout(reverb->InputPin()->CurrentMediaType(), &in));
        ASSERT_TRUE(MediaTypeLayout(sink->InputPin()->CurrentMediaType(), &out));

        LONG code = 0;
        ASSERT_HR(S_OK, RunOffline(g.graph.get(), 60000, &code));
        EXPECT_EQ(EC_COMPLETE, code);
    }
    DeleteFileW(path.c_str());

    // What the parser made of the file is the file's layout, but Wine's
    // gives mono and stereo as plain formats with every bit valid; the output
    // is what the rules give for it, in the same kind of block.
    EXPECT_EQ(c.layout.encoding, in.encoding);
    EXPECT_EQ(c.layout.containerBits, in.containerBits);
    EXPECT_TRUE(in.validBits == c.layout.validBits || (c.layout.channels <= 2 && in.validBits == in.containerBits));
    EXPECT_EQ(c.layout.channels, in.channels);
    if (c.layout.channels > 2 && c.layout.channelMask) {
        EXPECT_EQ(c.layout.channelMask, in.channelMask);
    }
    EXPECT_EQ(SampleLayouts::output(in, c.stereoOutput), out);

    EXPECT_EQ(1, sink->EndOfStreamCount());
    const auto samples = sink->Samples();
    const std::vector<BYTE> got = sink->AllBytes();
    const size_t tail = 25 * 3 * c.rate / 20;
    ASSERT_EQ((frames + tail) * out.blockAlign(), got.size());
    EXPECT_TRUE(Expected(in, out, c.rate, samples, input) == got) << "output differs from the format driver";

    if (in.channels > 2) {
        const size_t bytes = in.bytesPerSample(), block = in.blockAlign();
        const BYTE silence = (bytes == 1 && in.encoding == SampleEncoding::Pcm) ? 0x80 : 0;
        for (size_t f = 0; f < frames + tail; ++f)
            for (size_t b = 2 * bytes; b < block; ++b)
                ASSERT_EQ(f < frames ? input[f * block + b] : silence, got[f * block + b])
                    << "frame " << f << " byte " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatGraphTest,
    ::testing::Values(FormatCase{"Pcm8MonoToStereo22k", PcmLayout(8, 1), 22050, 1},
                      FormatCase{"Pcm8Stereo8k", PcmLayout(8, 2), 8000, 1},
                      FormatCase{"Pcm24Stereo96k", PcmLayout(24, 2), 96000, 1},
                      FormatCase{"Pcm24MonoKeptMono44k", PcmLayout(24, 1), 44100, 0},
                      FormatCase{"Pcm32Stereo48k", PcmLayout(32, 2), 48000, 1},
                      FormatCase{"Extensible24In32Stereo", PcmLayout(32, 2, 24, CHANNEL_MASK_STEREO), 44100, 1},
                      FormatCase{"Extensible20In24MonoToStereo", PcmLayout(24, 1, 20, CHANNEL_MASK_MONO), 44100, 1},
                      FormatCase{"Extensible16Bit51", PcmLayout(16, 6, 0, 0x3F), 48000, 1},
                      FormatCase{"Extensible24Bit71", PcmLayout(24, 8, 0, 0x63F), 48000, 0},
                      FormatCase{"ExtensibleFloat51", FloatLayout(6, 0x3F), 44100, 1},
                      // Wine's parser gives this one a mask of its own; a plain
                      // 3-channel file it does not read at all.
                      FormatCase{"Pcm16QuadWithoutMask", Plain(PcmLayout(16, 4)), 44100, 1},
                      FormatCase{"Pcm8ThreeChannels", PcmLayout(8, 3, 0, 0x7), 22050, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
