// A randomised driver (fixed seeds) that offers the reverb filter hostile
// input at its three trust boundaries: persisted streams through
// IPersistStream::Load, media types through a real pin connection, and
// samples (sizes, flags, discontinuities, attached types, misstated buffers)
// through a real connection in a filter graph. What is refused must change
// nothing (the record, the connection, the formats); what is accepted must
// come out as the filter's rules say; nothing may crash. COM task memory is
// guarded throughout, so a read or write past a format block faults.
//
//   filter_fuzz [--inputs=N] [--seed=S] [gtest options]
//
// N inputs in all (default 1000000), shared 4:3:3 by the three parts; each
// part prints its counts and time.

#include <windows.h>

#include <uuids.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "AudioFormat.h"
#include "FilterTest.h"
#include "HostileSample.h"
#include "ReverbLimits.h"
#include "TaskMemoryGuard.h"
#include "TransformInputPin.h"
#include "TransformOutputPin.h"

namespace {

// main can change this total with --inputs=N before the tests run.
uint64_t g_inputs = 1000000;
// main can change this seed with --seed=S. Each test adds its own offset, so the three parts draw
// different sequences.
uint64_t g_seed = 20261212;

// xorshift64*: fixed seeds give the same inputs on every run.
class Rng {
public:
    // OR-ing in 1 makes the state odd and therefore never zero. A zero xorshift state would
    // produce zeros forever.
    explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull | 1) {}
    uint32_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        // The shifted state is multiplied and its high 32 bits are returned as the result.
        return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
    }
    // below(0) returns 0 rather than dividing by zero. Otherwise the result lies in [0, n).
    uint32_t below(uint32_t n) { return n ? next() % n : 0; }
    // chance(0) is never true and chance(100) is always true, because below(100) never reaches
    // 100.
    bool chance(uint32_t percent) { return below(100) < percent; }
    template <class T, size_t N>
    T pick(const T (&values)[N]) {
        // The array's size comes from its type, so each entry is equally likely. Entries listed
        // twice in a table are drawn twice as often.
        return values[below(N)];
    }
    void fill(void* data, size_t bytes) {
        auto* p = static_cast<BYTE*>(data);
        // Each byte takes the low 8 bits of its own next() call.
        for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<BYTE>(next());
    }

private:
    uint64_t state_;
};

// Returns the seconds elapsed since from, as measured by the performance counter.
double Seconds(LARGE_INTEGER from) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
}

class HostileDriver : public FilterTest {
protected:
    void SetUp() override {
        FilterTest::SetUp();
        // A failed install stops the test right away, because the overrun checks below depend on
        // the guard.
        ASSERT_TRUE(TaskMemoryGuard::Install());
        TaskMemoryGuard::FaultOnOverrun(true);
        // The overrun count at start is kept so TearDown can check that this test added none,
        // whatever earlier tests did.
        overruns_ = TaskMemoryGuard::Overruns();
    }
    void TearDown() override {
        // Faulting on overrun is turned off before the checks, so teardown allocations are not
        // guarded.
        TaskMemoryGuard::FaultOnOverrun(false);
        EXPECT_EQ(overruns_, TaskMemoryGuard::Overruns()) << "task memory written past a block's end";
        FilterTest::TearDown();
    }
    // Share returns the given number of tenths of the total inputs, and never less than one. For
    // example, 1000000 inputs give 400000 for 4 parts, and --inputs=0 still runs one input per
    // part.
    static uint64_t Share(int parts) { return std::max<uint64_t>(1, g_inputs * parts / 10); }

    LONG overruns_ = 0;
};

// The filter's setting as a client sees it.
struct Setting {
    ReverbParamsEx record;
    HRESULT dirty;
    int stereo;
    bool operator==(const Setting& o) const {
        // Records are compared byte for byte, padding included. SettingOf zeroes the whole Setting
        // first so that padding compares equal.
        return std::memcmp(&record, &o.record, sizeof(record)) == 0 && dirty == o.dirty && stereo == o.stereo;
    }
};

Setting SettingOf(ReverbFilter* filter) {
    Setting s;
    // Zeroing first also leaves known values in any field whose getter fails.
    std::memset(&s, 0, sizeof(s));
    filter->GetParameters(ALL_PARAMS, &s.record);
    // IsDirty's HRESULT is kept as it is, so both S_OK and S_FALSE are part of the comparison.
    s.dirty = filter->IsDirty();
    filter->GetStereoOutput(&s.stereo);
    return s;
}

// A sane setting for streaming: any preset, a short tail.
ReverbParamsEx SaneRecord(Rng& rng) {
    ReverbParamsEx record = {};
    // Assumes FactoryPresets holds at least 10 entries, since indices 0 to 9 are drawn.
    record.params = FactoryPresets[rng.below(10)];
    // decayTenths lies between 1 and 20, which keeps each tail short enough for streaming.
    record.params.decayTenths = 1 + static_cast<int32_t>(rng.below(20));
    record.stereoOutput = rng.chance(70) ? 1 : 0;
    return record;
}

// ---- persisted streams ----

// An IStream over bytes that may fail at a given offset.
class BytesStream : public IStream {
public:
    BytesStream(std::vector<BYTE> bytes, size_t failAt, HRESULT failWith)
        : bytes_(std::move(bytes)), failAt_(failAt), failWith_(failWith) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISequentialStream) ||
            IsEqualIID(iid, IID_IStream)) {
            *out = static_cast<IStream*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the driver's stack.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE Read(void* data, ULONG bytes, ULONG* read) override {
        if (read) *read = 0;
        if (!data) return STG_E_INVALIDPOINTER;
        // The position is clamped before subtracting, so a position past the end cannot underflow.
        // For example, asking for 168 bytes from a 100-byte stream gives 100 bytes and S_FALSE.
        size_t n = std::min<size_t>(bytes, bytes_.size() - std::min(position_, bytes_.size()));
        // A read fails without moving the position if it would end past failAt. With failAt equal
        // to 168, reading all 168 bytes still succeeds, because 168 is not greater than 168.
        if (position_ + n > failAt_) return failWith_;
        if (n) std::memcpy(data, bytes_.data() + position_, n);
        position_ += n;
        if (read) *read = static_cast<ULONG>(n);
        // A short read returns S_FALSE with *read set to the bytes actually copied, as IStream
        // readers expect.
        return n == bytes ? S_OK : S_FALSE;
    }
    // Every method except Read refuses, so a Load that needed to write, seek or stat would fail
    // here.
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

private:
    std::vector<BYTE> bytes_;
    size_t position_ = 0;
    size_t failAt_;
    HRESULT failWith_;
};

// A stream holds a 4-byte size, then the 16-byte interface IID, then the record starting at byte
// 20.
constexpr size_t STREAM_BYTES = 168;
constexpr size_t RECORD_OFFSET = 20;

std::vector<BYTE> ValidStream(const ReverbParamsEx& record) {
    std::vector<BYTE> bytes(STREAM_BYTES);
    // The size field holds the length of the whole stream, itself included.
    const uint32_t size = STREAM_BYTES;
    std::memcpy(bytes.data(), &size, 4);
    std::memcpy(bytes.data() + 4, &IID_IReverbControl, 16);  // little-endian fields, as stored
    // Any bytes between the record's end and STREAM_BYTES stay zero.
    std::memcpy(bytes.data() + RECORD_OFFSET, &record, sizeof(record));
    return bytes;
}

bool HeaderIsValid(const std::vector<BYTE>& bytes) {
    // Only the first 20 bytes are compared, so the record used to build the reference does not
    // matter.
    const std::vector<BYTE> valid = ValidStream(ReverbParamsEx());
    return bytes.size() >= RECORD_OFFSET && std::memcmp(bytes.data(), valid.data(), RECORD_OFFSET) == 0;
}

// How Load stored a record it accepted: byte for byte, or with the name
// terminated at its last byte and stereoOutput made 0 or 1 (what it must
// do once saved graphs can no longer hand the editor an unterminated name).
enum class Stored { Exactly, Normalised, Otherwise };

Stored HowStored(const ReverbParamsEx& read, const ReverbParamsEx& stored) {
    // An exact byte copy is the first outcome tested. If the record is not an exact copy, it is
    // checked against the normalised form.
    if (std::memcmp(&read, &stored, sizeof(read)) == 0) return Stored::Exactly;
    ReverbParamsEx expected = read;
    // The normalised form has the name's last byte set to 0 and any non-zero stereoOutput set to
    // 1.
    expected.params.name[sizeof(expected.params.name) - 1] = 0;
    expected.stereoOutput = read.stereoOutput != 0 ? 1 : 0;
    if (std::memcmp(&expected, &stored, sizeof(expected)) == 0) return Stored::Normalised;
    // A name with an earlier NUL may keep its last byte.
    expected.params.name[sizeof(expected.params.name) - 1] = read.params.name[sizeof(read.params.name) - 1];
    if (std::memcmp(&expected, &stored, sizeof(expected)) == 0) return Stored::Normalised;
    return Stored::Otherwise;
}

bool NeedsNormalising(const ReverbParamsEx& read) {
    // A record needs normalising if its name has no NUL anywhere, or if its stereoOutput is
    // neither 0 nor 1.
    return std::memchr(read.params.name, 0, sizeof(read.params.name)) == nullptr ||
           (read.stereoOutput != 0 && read.stereoOutput != 1);
}

TEST_F(HostileDriver, PersistedStreams) {
    const uint64_t count = Share(4);
    Rng rng(g_seed);
    ReverbFilter* filter = nullptr;
    ComPtr<IBaseFilter> base = CreateReverb(&filter);
    ASSERT_TRUE(base);
    uint64_t accepted = 0, refused = 0, asRead = 0, normalised = 0, unexpected = 0;
    const LARGE_INTEGER start = Now();

    for (uint64_t i = 0; i < count; ++i) {
        ReverbParamsEx record;
        // One record in five is sane. The rest are random bytes, and half of those get a NUL
        // somewhere among the name's first 72 bytes.
        if (rng.chance(20)) {
            record = SaneRecord(rng);
        } else {
            rng.fill(&record, sizeof(record));
            if (rng.chance(50)) record.params.name[rng.below(72)] = 0;
        }
        std::vector<BYTE> bytes = ValidStream(record);
        size_t failAt = SIZE_MAX;
        HRESULT failWith = S_OK;
        // Seven shapes are drawn: six damage or vary the stream, and the seventh leaves it intact.
        switch (rng.below(7)) {
            case 0:  // cut short
                // Any length from 0 to 167 is shorter than a full stream, so this shape must
                // always be refused.
                bytes.resize(rng.below(STREAM_BYTES));
                break;
            case 1:  // a few bytes changed anywhere
                // XOR-ing with a value from 1 to 255 changes the chosen byte. Whether the stream
                // must be refused depends on whether a header byte changed, and the checks below
                // decide that from the final bytes.
                for (uint32_t n = 1 + rng.below(4); n > 0; --n) bytes[rng.below(STREAM_BYTES)] ^= 1 + rng.below(255);
                break;
            case 2: {  // the size field at its edges
                // None of these sizes equals STREAM_BYTES, so each of them must be refused.
                const uint32_t sizes[] = {0, 1, 20, 148, 164, 167, 169, 336, 0x7fffffff, 0xffffffff};
                const uint32_t size = rng.pick(sizes);
                std::memcpy(bytes.data(), &size, 4);
                break;
            }
            case 3:  // random bytes, any length
                // The header is judged on the bytes actually produced, so even random input is
                // checked against the same rule.
                bytes.resize(rng.below(400));
                rng.fill(bytes.data(), bytes.size());
                break;
            case 4:  // more than a record: the rest is not read
                // The extra bytes all take one random value. Because Load must read only 168
                // bytes, such a stream must still be accepted.
                bytes.resize(STREAM_BYTES + 1 + rng.below(64), static_cast<BYTE>(rng.next()));
                break;
            case 5:  // the stream fails part way
                // failAt ranges from 0 to 187. For example, 100 stops Load in the middle of the
                // record and must be refused, while 170 is never reached and must be accepted.
                failAt = rng.below(STREAM_BYTES + 20);
                failWith = rng.chance(50) ? STG_E_READFAULT : E_FAIL;
                break;
            default:  // intact
                break;
        }
        // The rule is a full length, an exact header, and no failure inside the first STREAM_BYTES
        // bytes.
        const bool acceptable = bytes.size() >= STREAM_BYTES && HeaderIsValid(bytes) && failAt >= STREAM_BYTES;

        const Setting before = SettingOf(filter);
        BytesStream stream(bytes, failAt, failWith);
        const HRESULT hr = filter->Load(&stream);
        const Setting after = SettingOf(filter);
        if (SUCCEEDED(hr) != acceptable) {
            ++unexpected;
            ADD_FAILURE() << "input " << i << ": Load answered 0x" << std::hex << hr << " for a stream of "
                          << std::dec << bytes.size() << " bytes";
        }
        if (FAILED(hr)) {
            ++refused;
            // A refused stream must leave the record, the dirty answer and the stereo setting
            // unchanged.
            if (!(before == after)) {
                ++unexpected;
                ADD_FAILURE() << "input " << i << ": a refused stream changed the setting";
            }
            continue;
        }
        ++accepted;
        ReverbParamsEx read;
        // The record is taken from the stream's own bytes rather than from the record drawn above,
        // so flipped record bytes are part of what is compared.
        std::memcpy(&read, bytes.data() + RECORD_OFFSET, sizeof(read));
        const Stored how = HowStored(read, after.record);
        // After an accepted load, IsDirty must answer S_OK.
        if (how == Stored::Otherwise || after.dirty != S_OK) {
            ++unexpected;
            ADD_FAILURE() << "input " << i << ": the loaded record is not the one in the stream";
        } else if (NeedsNormalising(read)) {
            // Only records that need normalising are counted here, split by whether Load kept them
            // byte for byte or normalised them.
            ++(how == Stored::Exactly ? asRead : normalised);
        }
        // Stopping after 21 unexpected results keeps a broken filter from flooding the log.
        if (unexpected > 20) break;
    }
    const double seconds = Seconds(start);
    std::printf("persisted streams: %" PRIu64 " inputs, %" PRIu64 " accepted, %" PRIu64 " refused, %.1f s\n",
                accepted + refused, accepted, refused, seconds);
    std::printf("  accepted records with an unterminated name or a stereoOutput other than 0/1: %" PRIu64
                " stored as read, %" PRIu64 " normalised\n",
                asRead, normalised);
    // Until Load terminates names and normalises stereoOutput, such records
    // are kept as read; once it does, every one of them must be normalised.
    if (asRead) std::printf("  KNOWN: Load keeps unterminated names as read (pending its fix)\n");
    // Load must treat every such record the same way: either all of them are kept as read or all
    // of them are normalised.
    EXPECT_FALSE(asRead && normalised) << "Load normalised some records and kept others as read";
    EXPECT_EQ(0u, unexpected);
}

// ---- media types ----

const GUID kRandomGuid = {0x1b2c3d4e, 0x5f60, 0x7182, {0x93, 0xa4, 0xb5, 0xc6, 0xd7, 0xe8, 0xf9, 0x0a}};

// The acceptance rules, stated once more independently of the filter.
bool InputAcceptable(const AM_MEDIA_TYPE& t) {
    // A type must be audio and must not use temporal compression.
    if (!IsEqualGUID(t.majortype, MEDIATYPE_Audio) || t.bTemporalCompression) return false;
    // 16 bytes reach up to and including wBitsPerSample, which is all a plain format is judged on.
    if (t.cbFormat < 16 || !t.pbFormat) return false;
    WAVEFORMATEX f;
    // Only 16 bytes are copied, so cbSize, nBlockAlign and nAvgBytesPerSec play no part in the
    // plain decision.
    std::memcpy(&f, t.pbFormat, 16);
    // The channel count must be between 1 and 8.
    if (f.nChannels < 1 || f.nChannels > 8) return false;
    if (f.nSamplesPerSec < static_cast<DWORD>(ReverbLimits::MIN_SAMPLE_RATE) ||
        f.nSamplesPerSec > static_cast<DWORD>(ReverbLimits::MAX_SAMPLE_RATE))
        return false;
    WORD tag = f.wFormatTag;
    WORD valid = f.wBitsPerSample;
    if (tag == WAVE_FORMAT_EXTENSIBLE) {
        // An extensible tag needs the whole extensible block. Its SubFormat then decides the
        // encoding: PCM counts as 1, float as 3, and anything else as 0, which is refused below.
        if (t.cbFormat < sizeof(WAVEFORMATEXTENSIBLE)) return false;
        WAVEFORMATEXTENSIBLE x;
        std::memcpy(&x, t.pbFormat, sizeof(x));
        tag = IsEqualGUID(x.SubFormat, MEDIASUBTYPE_PCM) ? 1 : IsEqualGUID(x.SubFormat, MEDIASUBTYPE_IEEE_FLOAT) ? 3 : 0;
        // A valid-bit count of 0 means every container bit is valid. Any other value may not
        // exceed the container size.
        if (x.Samples.wValidBitsPerSample) valid = x.Samples.wValidBitsPerSample;
        if (valid > f.wBitsPerSample) return false;
        int speakers = 0;
        for (DWORD m = x.dwChannelMask; m; m >>= 1) speakers += m & 1;
        // A mask of 0 is allowed. Otherwise the mask must use only the low 18 bits, and it must
        // set exactly as many bits as there are channels. For example, 0x3F sets 6 bits and fits 6
        // channels, while 0x40000 is refused.
        if (x.dwChannelMask && (x.dwChannelMask > 0x3FFFF || speakers != f.nChannels)) return false;
    }
    // Float is accepted only as 32-bit samples with all 32 bits valid.
    if (tag == 3) return f.wBitsPerSample == 32 && valid == 32;
    // PCM needs an 8, 16, 24 or 32-bit container. Its valid bits are limited only by the container
    // size, as checked above.
    return tag == 1 && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16 || f.wBitsPerSample == 24 ||
                        f.wBitsPerSample == 32);
}

// For failure messages.
std::string Describe(const AM_MEDIA_TYPE& t) {
    char text[200];
    WAVEFORMATEX f = {};
    // At most cbFormat bytes are copied, so a short block is never read past its end. Fields it
    // does not cover stay zero.
    if (t.pbFormat) std::memcpy(&f, t.pbFormat, std::min<size_t>(t.cbFormat, sizeof(f)));
    std::snprintf(text, sizeof(text), "{major %08lx, compressed %d, block %lu%s: tag %u, %u ch, %lu Hz, %u bits}",
                  t.majortype.Data1, t.bTemporalCompression, t.cbFormat, t.pbFormat ? "" : " (null)", f.wFormatTag,
                  f.nChannels, f.nSamplesPerSec, f.wBitsPerSample);
    return text;
}

// A media type: a sound one with one field at an edge, or one with every
// field at its edges now and then.
CMediaType HostileType(Rng& rng, bool* nullBlock) {
    const WORD tags[] = {WAVE_FORMAT_PCM, WAVE_FORMAT_IEEE_FLOAT, WAVE_FORMAT_EXTENSIBLE, 0, 2, 0xffff};
    // Values that are sound appear twice in the table, so they are drawn more often than the edge
    // values.
    const WORD channels[] = {1, 2, 1, 2, 0, 3, 6, 8, 9, 0xffff};
    // Rates close to each limit are included, along with values that overflow when multiplied.
    const DWORD rates[] = {0,     1,     8,     3999,   4000,   4001,   8000,       44100,      48000,
                           96000, 192000, 384000, 767999, 768000, 768001, 0x7fffffff, 0x80000000, 0xffffffff};
    const WORD bits[] = {16, 32, 16, 32, 0, 8, 12, 24, 64, 0xffff};
    const WORD validBits[] = {0, 1, 8, 16, 17, 20, 24, 25, 32, 33, 0xffff};
    const DWORD masks[] = {0, 0x3, 0x4, 0x7, 0x33, 0x3F, 0x63F, 0x3FFFF, 0x40000, 0xffffffff};
    const WORD cbSizes[] = {0, 22, 0xffff};
    const GUID* subFormats[] = {&MEDIASUBTYPE_PCM, &MEDIASUBTYPE_IEEE_FLOAT, &kRandomGuid};
    // The lengths sit around the 16-byte plain threshold, the 18-byte full WAVEFORMATEX and the
    // 40-byte extensible block.
    const ULONG lengths[] = {0, 1, 2, 14, 15, 16, 17, 18, 19, 22, 39, 40, 41, 44, 64, 255};
    const GUID* majors[] = {&MEDIATYPE_Audio, &MEDIATYPE_Video, &GUID_NULL, &kRandomGuid};
    const GUID* subs[] = {&MEDIASUBTYPE_PCM, &MEDIASUBTYPE_IEEE_FLOAT, &GUID_NULL, &kRandomGuid};
    const GUID* formats[] = {&FORMAT_WaveFormatEx, &GUID_NULL, &kRandomGuid};

    CMediaType t(&MEDIATYPE_Audio);
    WAVEFORMATEXTENSIBLE f;
    // Random bytes fill every field that is not set below.
    rng.fill(&f, sizeof(f));
    ULONG length;
    t.bFixedSizeSamples = rng.chance(50);
    t.lSampleSize = rng.next();
    // Half of the types start sound and then have one field changed; the other half get most
    // fields from the edge tables.
    if (rng.chance(50)) {
        // Sound, then at most one field off.
        const bool extensible = rng.chance(30);
        const bool isFloat = rng.chance(50);
        t.SetSubtype(isFloat ? &MEDIASUBTYPE_IEEE_FLOAT : &MEDIASUBTYPE_PCM);
        t.SetFormatType(&FORMAT_WaveFormatEx);
        f.Format.wFormatTag = extensible ? WAVE_FORMAT_EXTENSIBLE : isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
        // 60% of these types have 1 or 2 channels, and the rest have 3 to 8.
        const WORD soundChannels = static_cast<WORD>(rng.chance(60) ? 1 + rng.below(2) : 3 + rng.below(6));
        const WORD soundBits[] = {8, 16, 24, 32};
        f.Format.nChannels = soundChannels;
        // The rate is drawn evenly across the accepted range, with both limits included.
        f.Format.nSamplesPerSec = ReverbLimits::MIN_SAMPLE_RATE +
                                  rng.below(ReverbLimits::MAX_SAMPLE_RATE - ReverbLimits::MIN_SAMPLE_RATE + 1);
        f.Format.wBitsPerSample = isFloat ? 32 : rng.pick(soundBits);
        f.Format.cbSize = extensible ? 22 : 0;
        f.Samples.wValidBitsPerSample = rng.chance(80) ? f.Format.wBitsPerSample : 0;
        // A mask of as many speakers as channels, or none.
        f.dwChannelMask = 0;
        // The mask sets the lowest bits, one per channel. For example, 3 channels give 0x7.
        if (rng.chance(80))
            for (WORD c = 0; c < soundChannels; ++c) f.dwChannelMask |= 1u << c;
        f.SubFormat = isFloat ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM;
        length = extensible ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX);
        // Cases 0 to 10 each change one field. Case 11 leaves the type sound.
        switch (rng.below(12)) {
            case 0: f.Format.wFormatTag = rng.pick(tags); break;
            case 1: f.Format.nChannels = rng.pick(channels); break;
            case 2: f.Format.nSamplesPerSec = rng.pick(rates); break;
            case 3: f.Format.wBitsPerSample = rng.pick(bits); break;
            case 4: f.Format.cbSize = rng.pick(cbSizes); break;
            case 5: f.SubFormat = *rng.pick(subFormats); break;
            case 6: length = rng.pick(lengths); break;
            case 7: t.SetType(rng.pick(majors)); break;
            case 8: t.bTemporalCompression = TRUE; break;
            case 9: f.Samples.wValidBitsPerSample = rng.pick(validBits); break;
            case 10: f.dwChannelMask = rng.pick(masks); break;
            default: break;
        }
    } else {
        // The major type, subtype and format type are drawn freely and may all be wrong.
        t.SetType(rng.pick(majors));
        t.SetSubtype(rng.pick(subs));
        t.SetFormatType(rng.pick(formats));
        t.bTemporalCompression = rng.chance(10);
        // Most lengths come from the edge table, and one in five is any value below 300.
        length = rng.chance(80) ? rng.pick(lengths) : rng.below(300);
        if (rng.chance(90)) f.Format.wFormatTag = rng.pick(tags);
        if (rng.chance(90)) f.Format.nChannels = rng.pick(channels);
        if (rng.chance(90)) f.Format.nSamplesPerSec = rng.pick(rates);
        if (rng.chance(90)) f.Format.wBitsPerSample = rng.pick(bits);
        if (rng.chance(80)) f.Format.cbSize = rng.pick(cbSizes);
        if (rng.chance(90)) f.SubFormat = *rng.pick(subFormats);
        if (rng.chance(50)) f.Samples.wValidBitsPerSample = rng.pick(validBits);
        if (rng.chance(50)) f.dwChannelMask = rng.pick(masks);
    }
    // Block align and byte rate are the filter's to recompute: right or not.
    if (rng.chance(50)) f.Format.nBlockAlign = static_cast<WORD>(f.Format.nChannels * f.Format.wBitsPerSample / 8);
    if (rng.chance(50)) f.Format.nAvgBytesPerSec = f.Format.nSamplesPerSec * f.Format.nBlockAlign;
    // The block holds f's bytes, cut to length, followed by random bytes beyond the 40 bytes f
    // covers. A length of 0 leaves the type with no format block at all.
    if (length) {
        std::vector<BYTE> block(length);
        rng.fill(block.data(), block.size());
        std::memcpy(block.data(), &f, std::min<size_t>(length, sizeof(f)));
        t.SetFormat(block.data(), length);
    }
    *nullBlock = length && rng.chance(3);
    return t;
}

TEST_F(HostileDriver, MediaTypes) {
    const uint64_t count = Share(3);
    Rng rng(g_seed + 1);
    // The source starts with a sound type and is given each offered type before connecting.
    auto source = ComPtr<CTestSource>::adopt(CTestSource::Create(MakeAudioType(WAVE_FORMAT_PCM, 2, 44100, 16)));
    source->SetAllocatorRequest(2, 16384);
    ReverbFilter* filter = nullptr;
    ComPtr<IBaseFilter> reverbBase = CreateReverb(&filter);
    auto sink = ComPtr<CTestSink>::adopt(CTestSink::Create());
    ASSERT_TRUE(reverbBase);
    IPin* reverbIn = filter->GetPin(0);
    IPin* reverbOut = filter->GetPin(1);
    uint64_t accepted = 0, refused = 0, unexpected = 0;
    const LARGE_INTEGER start = Now();

    for (uint64_t i = 0; i < count && unexpected <= 20; ++i) {
        bool nullBlock = false;
        const CMediaType type = HostileType(rng, &nullBlock);
        // In 3% of types the null-block case leaves the pointer null while cbFormat stays
        // non-zero.
        AM_MEDIA_TYPE offered = type;  // shallow: the block stays the CMediaType's
        if (nullBlock) offered.pbFormat = nullptr;
        // The stereo setting is drawn again for every type, because it decides the output channel
        // count for mono.
        const int stereo = rng.chance(70) ? 1 : 0;
        filter->SetStereoOutput(stereo);

        WAVEFORMATEX formatBefore = {};
        // The connection state is read before connecting. Each round ends disconnected, so this
        // normally describes an unconnected filter.
        const HRESULT connectedBefore = filter->GetMediaFormat(&formatBefore, 0);
        const Setting settingBefore = SettingOf(filter);
        source->SetType(CMediaType(offered));
        const HRESULT hr = source->OutputPin()->Connect(reverbIn, &offered);
        const bool acceptable = InputAcceptable(offered);

        if (FAILED(hr)) {
            ++refused;
            WAVEFORMATEX formatAfter = {};
            ComPtr<IPin> peer;
            // After a refusal the format answer, the setting and both pins must be exactly as they
            // were before the attempt.
            const bool unchanged = filter->GetMediaFormat(&formatAfter, 0) == connectedBefore &&
                                   std::memcmp(&formatAfter, &formatBefore, sizeof(formatAfter)) == 0 &&
                                   SettingOf(filter) == settingBefore &&
                                   reverbIn->ConnectedTo(peer.put()) == VFW_E_NOT_CONNECTED &&
                                   !source->OutputPin()->IsConnected();
            // A refusal is a failure if the type was acceptable or if any state changed.
            if (acceptable || !unchanged) {
                ++unexpected;
                ADD_FAILURE() << "input " << i << ": refused (0x" << std::hex << hr << ") " << Describe(offered)
                              << (acceptable ? " an acceptable type" : "") << (unchanged ? "" : " and changed state");
            }
            continue;
        }
        ++accepted;
        // A type that is accepted but should have been refused already makes right false.
        bool right = acceptable;
        WAVEFORMATEX expected;
        // The expected input format comes from the shared NormalisedWaveFormat helper. The
        // filter's answer must match it byte for byte.
        right = right && NormalisedWaveFormat(offered, &expected);
        WAVEFORMATEX got = {};
        right = right && filter->GetMediaFormat(&got, 0) == S_OK && std::memcmp(&got, &expected, sizeof(got)) == 0;
        // The output side takes what the filter proposes from this input.
        const HRESULT out = ConnectPins(reverbOut, sink->InputPin());
        right = right && out == S_OK;
        if (out == S_OK) {
            const CMediaType& outType = sink->InputPin()->CurrentMediaType();
            const auto* outFormat = reinterpret_cast<const WAVEFORMATEX*>(outType.Format());
            // Mono becomes stereo when the stereo setting is on. Every other channel count is
            // kept, so for example 6 channels of 24 bits need a block align of 18.
            const WORD channels = expected.nChannels == 1 ? (stereo ? 2 : 1) : expected.nChannels;
            // The output block must be the same length as the offered one, so a plain type stays
            // plain and an extensible type stays extensible.
            right = right && outType.FormatLength() == offered.cbFormat && outFormat->nChannels == channels &&
                    outFormat->nSamplesPerSec == expected.nSamplesPerSec &&
                    outFormat->nBlockAlign == channels * expected.wBitsPerSample / 8;
            if (outType.FormatLength() >= sizeof(WAVEFORMATEX) && outFormat->wFormatTag != WAVE_FORMAT_EXTENSIBLE)
                right = right && outFormat->cbSize == 0;
        }
        if (!right) {
            ++unexpected;
            ADD_FAILURE() << "input " << i << ": accepted (0x" << std::hex << hr << ", output 0x" << out << ") "
                          << Describe(offered)
                          << (acceptable ? " with the wrong formats" : " a type that must be refused");
        }
        // Disconnecting after every type means the next type is offered to an unconnected filter.
        DisconnectAll(reverbBase.get());
    }
    DisconnectAll(reverbBase.get());
    const double seconds = Seconds(start);
    std::printf("media types: %" PRIu64 " inputs, %" PRIu64 " accepted, %" PRIu64 " refused, %.1f s\n",
                accepted + refused, accepted, refused, seconds);
    EXPECT_EQ(0u, unexpected);
}

// ---- samples ----

struct StreamConfig {
    WORD tag;
    WORD channels;
    DWORD rate;
};

// The filter's formats as the editor reads them.
WAVEFORMATEX FormatOf(IReverbControl* control, int pin) {
    WAVEFORMATEX f = {};
    control->GetMediaFormat(&f, pin);
    return f;
}

TEST_F(HostileDriver, Samples) {
    const uint64_t count = Share(3);
    Rng rng(g_seed + 2);
    // The six stream configurations are used in turn, one per round, and each gets a new rig.
    const StreamConfig configs[] = {
        {WAVE_FORMAT_PCM, 2, 44100},  {WAVE_FORMAT_PCM, 1, 22050},        {WAVE_FORMAT_IEEE_FLOAT, 2, 48000},
        {WAVE_FORMAT_IEEE_FLOAT, 1, 8000}, {WAVE_FORMAT_PCM, 1, ReverbLimits::MIN_SAMPLE_RATE},
        {WAVE_FORMAT_IEEE_FLOAT, 2, 96000},
    };
    // Each rig takes up to 4000 inputs before it is replaced.
    const uint64_t perConfig = 4000;
    uint64_t accepted = 0, refused = 0, events = 0, unexpected = 0;
    const LARGE_INTEGER start = Now();

    for (uint64_t done = 0, round = 0; done < count && unexpected <= 20; ++round) {
        const StreamConfig& config = configs[round % (sizeof(configs) / sizeof(configs[0]))];
        // PCM streams use 16-bit samples and float streams use 32-bit samples.
        const WORD bits = config.tag == WAVE_FORMAT_PCM ? 16 : 32;
        ReverbRig rig(MakeAudioType(config.tag, config.channels, config.rate, bits));
        rig.source->SetAllocatorRequest(2, 16384);
        const ReverbParamsEx initial = SaneRecord(rng);
        // Each rig starts from a sane random record.
        rig.control()->SetParameter(ALL_PARAMS, &initial);
        ASSERT_HR(S_OK, rig.Connect());
        ASSERT_HR(S_OK, rig.Pause());
        // The input pin's IMemInputPin lets the hostile samples bypass the source's allocator.
        auto memInput = ComPtr<IPin>(rig.reverb->GetPin(0)).as<IMemInputPin>(IID_IMemInputPin);
        // The output format is read once per rig. Every accepted attached type must match it, so
        // it never changes while the rig streams.
        const WAVEFORMATEX outFormat = FormatOf(rig.control(), 1);

        for (uint64_t n = 0; n < perConfig && done < count && unexpected <= 20; ++n, ++done) {
            // The input format is read again before every input, because an accepted attached type
            // changes it.
            const WAVEFORMATEX inFormat = FormatOf(rig.control(), 0);
            const Setting settingBefore = SettingOf(rig.reverb);
            const size_t samplesBefore = rig.sink->SampleCount();
            // 8% of inputs are setting or stream events, 62% are honest samples, and 30% are
            // samples handed straight to the pin.
            const uint32_t kind = rng.below(100);
            const LONG inBlock = inFormat.nBlockAlign;

            if (kind < 8) {
                // Setting and stream events between samples.
                ++events;
                switch (rng.below(8)) {
                    case 0: {
                        const ReverbParamsEx record = SaneRecord(rng);
                        // One parameter id is set from a sane record. Results are not checked
                        // here.
                        rig.control()->SetParameter(static_cast<ParamId>(rng.below(21)) - 2, &record);
                        break;
                    }
                    case 1:
                        rig.control()->SetStereoOutput(rng.chance(70) ? 1 : 0);
                        break;
                    case 2: {
                        float peaks[4];
                        // Two peaks are read per side into one four-element array.
                        rig.control()->GetLevels(peaks, 2, peaks + 2, 2);
                        break;
                    }
                    case 3:
                        rig.source->OutputPin()->DeliverBeginFlush();
                        rig.source->OutputPin()->DeliverEndFlush();
                        break;
                    case 4:
                        rig.source->OutputPin()->DeliverNewSegment(rng.next(), rng.next(), 1.0);
                        break;
                    case 5:
                        if (rng.chance(20)) {
                            rig.EndOfStream();
                            // The sink's records are cleared after end of stream, so later counts
                            // start from what follows.
                            rig.sink->ClearRecords();
                        }
                        break;
                    default:
                        if (rng.chance(10)) {
                            rig.Stop();
                            // Stopping and pausing again restarts streaming on the same
                            // connection.
                            rig.Pause();
                        }
                        break;
                }
                // Events count separately from inputs, and they still advance done.
                continue;
            }

            // The bytes of a sample: empty, part of a frame, or frames and a bit.
            LONG length;
            const uint32_t shape = rng.below(10);
            // 10% of samples are empty, 10% are shorter than one frame, and the rest are up to
            // 2047 bytes or, one time in five, up to 16384 bytes.
            if (shape == 0) length = 0;
            else if (shape == 1) length = static_cast<LONG>(rng.below(static_cast<uint32_t>(inBlock)));
            else length = static_cast<LONG>(rng.below(rng.chance(80) ? 2048 : 16384 + 1));
            // One frame more than needed is generated and then trimmed to length. For example,
            // length 10 with a 4-byte block makes 3 frames, or 12 bytes, then keeps 10 bytes.
            std::vector<BYTE> bytes = Signal(inFormat.wFormatTag, inFormat.nChannels,
                                             static_cast<size_t>(length / inBlock) + 1, rng.next());
            bytes.resize(static_cast<size_t>(length));

            HRESULT expected = S_OK;
            HRESULT hr;
            // The input format is expected to stay the same unless an attached type is accepted.
            WAVEFORMATEX formatAfter = inFormat;  // what the input is expected to be afterwards
            std::string attachedType;
            if (kind < 70) {
                // An honest sample through the source's allocator.
                TestBuffer buffer;
                buffer.data = bytes;
                buffer.discontinuity = rng.chance(10);
                buffer.syncPoint = rng.chance(50);
                buffer.preroll = rng.chance(5);
                if (rng.chance(70)) {
                    buffer.hasStart = true;
                    buffer.hasStop = rng.chance(80);
                    // Start times may be negative, and stop times can lie up to 1000000 units
                    // after the start.
                    buffer.start = static_cast<REFERENCE_TIME>(rng.next()) - 1000;
                    buffer.stop = buffer.start + rng.below(1000000);
                }
                buffer.hasMediaTime = rng.chance(20);
                if (rng.chance(8)) {
                    // A type attached: the same, the other channel count, or anything.
                    CMediaType attached;
                    const uint32_t which = rng.below(3);
                    if (which == 0) {
                        attached = MakeAudioType(config.tag, inFormat.nChannels, config.rate, bits);
                    } else if (which == 1) {
                        // The configurations have 1 or 2 channels, so 3 minus the count swaps mono
                        // and stereo.
                        attached = MakeAudioType(config.tag, static_cast<WORD>(3 - inFormat.nChannels), config.rate,
                                                 bits);
                    } else {
                        bool nullBlock;
                        attached = HostileType(rng, &nullBlock);
                    }
                    const WAVEFORMATEX* f = WaveFormatOf(attached);
                    WAVEFORMATEX normal;
                    // An attached type fits only if it is acceptable and matches the output's tag,
                    // bits and rate. A stereo attached type also needs stereo output. Any other
                    // channel count needs output of 2 channels when the stereo setting is on, or 1
                    // channel when it is off.
                    const bool fits = InputAcceptable(attached) && NormalisedWaveFormat(attached, &normal) &&
                                      normal.wFormatTag == outFormat.wFormatTag &&
                                      normal.wBitsPerSample == outFormat.wBitsPerSample &&
                                      normal.nSamplesPerSec == outFormat.nSamplesPerSec &&
                                      (f->nChannels == 2 ? outFormat.nChannels == 2
                                                         : outFormat.nChannels == (settingBefore.stereo ? 2 : 1));
                    if (fits) {
                        // An accepted attached type becomes the input format, and the sample's
                        // bytes are generated again in that format at the same length.
                        formatAfter = normal;
                        // The bytes follow the new format.
                        bytes = Signal(normal.wFormatTag, normal.nChannels,
                                       static_cast<size_t>(length / normal.nBlockAlign) + 1, rng.next());
                        bytes.resize(static_cast<size_t>(length));
                        buffer.data = bytes;
                    } else {
                        // An attached type that does not fit must be refused with
                        // VFW_E_INVALIDMEDIATYPE.
                        expected = VFW_E_INVALIDMEDIATYPE;
                    }
                    // The type is attached whether or not it fits.
                    buffer.type = std::make_shared<CMediaType>(attached);
                    attachedType = " attached " + Describe(attached) + (settingBefore.stereo ? ", expanding" : "");
                }
                hr = rig.Push(buffer);
            } else {
                // A sample handed straight to the input pin, misstating itself or not.
                HostileSamplePlan plan;
                plan.bufferBytes = length;
                plan.actual = length;
                // Each plan starts honest: the buffer is as large as the data, which is copied in
                // below.
                plan.discontinuity = rng.chance(10);
                plan.timed = rng.chance(50);
                plan.start = rng.next();
                plan.stop = plan.start + 100;
                switch (rng.below(8)) {
                    case 0:
                        // The stated length is larger than the buffer, so the sample must be
                        // refused as an overflow.
                        plan.actual = length + 1 + static_cast<LONG>(rng.below(100000));
                        expected = VFW_E_BUFFER_OVERFLOW;
                        break;
                    case 1:
                        // A negative stated length must be refused with E_INVALIDARG.
                        plan.actual = -1 - static_cast<LONG>(rng.below(100000));
                        expected = E_INVALIDARG;
                        break;
                    case 2:
                        // A null data pointer matters only when there are bytes to read. An empty
                        // sample with a null pointer is still expected to succeed.
                        if (length > 0) {
                            plan.nullPointer = true;
                            expected = E_POINTER;
                        }
                        break;
                    case 3:
                        plan.pointerResult = E_FAIL;
                        expected = E_POINTER;
                        break;
                    case 4:
                        // A negative buffer size must be refused as an overflow.
                        plan.size = -1 - static_cast<LONG>(rng.below(100));
                        plan.bufferBytes = length;
                        expected = VFW_E_BUFFER_OVERFLOW;
                        break;
                    case 5:
                        // Properties shorter than AM_SAMPLE2_PROPERTIES are still expected to be
                        // accepted.
                        plan.propertiesBytes = rng.below(sizeof(AM_SAMPLE2_PROPERTIES));
                        break;
                    default:
                        break;
                }
                auto sample = ComPtr<CHostileSample>::adopt(CHostileSample::Create(plan));
                // The sample's data is filled only when the sample exists and length is positive,
                // so an empty sample is never written to.
                if (sample && length > 0) std::memcpy(sample->Data(), bytes.data(), static_cast<size_t>(length));
                // If no sample can be made, the result is E_OUTOFMEMORY, which no plan expects, so
                // it counts as unexpected.
                hr = sample ? memInput->Receive(sample.get()) : E_OUTOFMEMORY;
            }

            const WAVEFORMATEX formatNow = FormatOf(rig.control(), 0);
            const bool connected = rig.reverb->InputPin()->IsConnected() && rig.reverb->OutputPin()->IsConnected();
            // Every input, accepted or refused, must give exactly the expected HRESULT, leave both
            // pins connected, and leave the format and the setting as expected.
            bool right = hr == expected && connected &&
                         std::memcmp(&formatNow, &formatAfter, sizeof(formatNow)) == 0 &&
                         SettingOf(rig.reverb) == settingBefore;
            if (FAILED(expected)) {
                ++refused;
                // Nothing of it went downstream (a refused type ends the
                // stream there: its tail and end of stream only).
                if (expected != VFW_E_INVALIDMEDIATYPE) right = right && rig.sink->SampleCount() == samplesBefore;
            } else {
                ++accepted;
                // Every whole frame goes downstream, in the output's frames.
                size_t delivered = 0;
                const auto samples = rig.sink->Samples();
                for (size_t s = samplesBefore; s < samples.size(); ++s) delivered += samples[s].data.size();
                // Only whole input frames come out, each as one output frame. For example, 10
                // bytes of 16-bit mono expanded to stereo make 5 frames, which is 20 bytes. A
                // sample shorter than one frame delivers nothing.
                right = right && delivered == static_cast<size_t>(length / formatAfter.nBlockAlign) *
                                                  static_cast<size_t>(outFormat.nBlockAlign);
            }
            if (!right) {
                ++unexpected;
                ADD_FAILURE() << "input " << done << ": answered 0x" << std::hex << hr << " (expected 0x" << expected
                              << ")" << (connected ? "" : ", connection lost") << attachedType;
            }
            // Flushing clears the pin's refusing state, so the next input is judged on its own.
            if (hr == VFW_E_INVALIDMEDIATYPE) {
                // The pin keeps refusing until a flush.
                rig.source->OutputPin()->DeliverBeginFlush();
                rig.source->OutputPin()->DeliverEndFlush();
            }
            // The sink's records are cleared once they pass 64, which keeps long runs from piling
            // them up.
            if (rig.sink->SampleCount() > 64) rig.sink->ClearRecords();
        }
        // Each rig is stopped before the next round replaces it.
        ASSERT_HR(S_OK, rig.Stop());
    }
    const double seconds = Seconds(start);
    std::printf("samples: %" PRIu64 " inputs, %" PRIu64 " accepted, %" PRIu64 " refused, %" PRIu64
                " setting and stream events, %.1f s\n",
                accepted + refused + events, accepted, refused, events, seconds);
    EXPECT_EQ(0u, unexpected);
}

}  // namespace

// InitGoogleTest removes its own flags from argv first, so only this program's two options may
// remain. Any other argument prints the usage line and exits with 2.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // rfind with position 0 checks for the prefix. Text that is not a number parses as 0.
        if (arg.rfind("--inputs=", 0) == 0) g_inputs = std::strtoull(arg.c_str() + 9, nullptr, 10);
        else if (arg.rfind("--seed=", 0) == 0) g_seed = std::strtoull(arg.c_str() + 7, nullptr, 10);
        else {
            std::fprintf(stderr, "usage: filter_fuzz [--inputs=N] [--seed=S] [gtest options]\n");
            return 2;
        }
    }
    // The settings in effect are printed first so a run can be repeated with the same seed.
    std::printf("filter_fuzz: %" PRIu64 " inputs, seed %" PRIu64 "\n", g_inputs, g_seed);
    return RUN_ALL_TESTS();
}
