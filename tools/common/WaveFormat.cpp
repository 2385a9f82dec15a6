#include "WaveFormat.h"

#include <cstdio>
#include <cstring>

namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put64(std::vector<uint8_t>& b, uint64_t v) {
    put32(b, static_cast<uint32_t>(v));
    put32(b, static_cast<uint32_t>(v >> 32));
}
void putTag(std::vector<uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// The sub-format GUIDs of PCM and IEEE float share all but their first
// two bytes, which hold the plain format tag.
const uint8_t SUBFORMAT_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                    0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

constexpr size_t EXTENSIBLE_BYTES = 40;
constexpr uint16_t EXTENSION_BYTES = 22;
constexpr uint32_t DS64_BYTES = 28;

std::string channelsText(unsigned channels) {
    if (channels == 1) return "mono";
    if (channels == 2) return "stereo";
    return std::to_string(channels) + " channels";
}

}  // namespace

std::string describeWaveFormat(const WaveFormatBlock& f) {
    char kind[48];
    if (f.tag == WAVE_TAG_PCM)
        std::snprintf(kind, sizeof kind, "%u-bit", f.bitsPerSample);
    else if (f.tag == WAVE_TAG_FLOAT)
        std::snprintf(kind, sizeof kind, "%u-bit float", f.bitsPerSample);
    else if (f.extensible)
        std::snprintf(kind, sizeof kind, "an extensible format of another sub-format");
    else
        std::snprintf(kind, sizeof kind, "format tag 0x%04x", f.tag);
    return std::string(kind) + ", " + channelsText(f.channels);
}

bool readWaveFormat(const uint8_t* block, size_t size, WaveFormatBlock& f) {
    f = WaveFormatBlock();
    if (size < 16) return false;
    f.tag = le16(block);
    f.channels = le16(block + 2);
    f.sampleRate = le32(block + 4);
    f.byteRate = le32(block + 8);
    f.blockAlign = le16(block + 12);
    f.bitsPerSample = le16(block + 14);
    if (f.tag == WAVE_TAG_EXTENSIBLE && size >= EXTENSIBLE_BYTES && le16(block + 16) >= EXTENSION_BYTES) {
        f.extensible = true;
        f.validBits = le16(block + 18);
        f.channelMask = le32(block + 20);
        const uint16_t sub = le16(block + 24);
        const bool known = std::memcmp(block + 26, SUBFORMAT_TAIL, sizeof SUBFORMAT_TAIL) == 0 &&
                           (sub == WAVE_TAG_PCM || sub == WAVE_TAG_FLOAT);
        f.tag = known ? sub : 0;
    }
    return true;
}

std::string waveLayout(const WaveFormatBlock& f, SampleLayout& layout) {
    const std::string what = describeWaveFormat(f);
    if (f.tag != WAVE_TAG_PCM && f.tag != WAVE_TAG_FLOAT)
        return what + ": the reverb takes PCM or float audio, not compressed or other formats";
    SampleLayout l;
    l.encoding = f.tag == WAVE_TAG_FLOAT ? SampleEncoding::Float : SampleEncoding::Pcm;
    l.containerBits = f.bitsPerSample;
    l.validBits = f.extensible && f.validBits != 0 ? f.validBits : f.bitsPerSample;
    l.channels = f.channels;
    l.channelMask = f.extensible ? f.channelMask : 0;
    l.extensible = f.extensible;
    if (const char* problem = SampleLayouts::problem(l)) return what + ": " + problem;
    if (f.blockAlign != l.blockAlign())
        return what + ": its block align of " + std::to_string(f.blockAlign) + " bytes does not fit its samples";
    layout = l;
    return {};
}

std::string sampleBitsText(const SampleLayout& l) {
    char bits[48];
    if (l.encoding == SampleEncoding::Float)
        std::snprintf(bits, sizeof bits, "%d-bit float", l.containerBits);
    else if (l.validBits != l.containerBits)
        std::snprintf(bits, sizeof bits, "%d-bit in %d", l.validBits, l.containerBits);
    else
        std::snprintf(bits, sizeof bits, "%d-bit", l.containerBits);
    return bits;
}

std::string describeLayout(const SampleLayout& l) {
    return sampleBitsText(l) + ", " + channelsText(static_cast<unsigned>(l.channels));
}

std::vector<uint8_t> wavHeader(const SampleLayout& l, uint32_t sampleRate, uint64_t dataBytes, WavHeaderForm form) {
    const bool isFloat = l.encoding == SampleEncoding::Float;
    // Every format but plain PCM carries the fact chunk.
    const bool fact = l.extensible || isFloat;
    const uint32_t fmtBytes = l.extensible ? EXTENSIBLE_BYTES : isFloat ? 18 : 16;
    const uint64_t frames = l.blockAlign() ? dataBytes / static_cast<uint64_t>(l.blockAlign()) : 0;
    const uint32_t headerBytes =
        12 + (form == WavHeaderForm::Plain ? 0 : 8 + DS64_BYTES) + 8 + fmtBytes + (fact ? 12 : 0) + 8;
    const uint64_t riffBytes = headerBytes - 8 + dataBytes + (dataBytes & 1);
    const bool big = form == WavHeaderForm::Rf64;
    auto small = [big](uint64_t v) { return big || v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); };

    std::vector<uint8_t> h;
    putTag(h, big ? "RF64" : "RIFF");
    put32(h, small(riffBytes));
    putTag(h, "WAVE");
    if (form != WavHeaderForm::Plain) {
        putTag(h, big ? "ds64" : "JUNK");
        put32(h, DS64_BYTES);
        if (big) {
            put64(h, riffBytes);
            put64(h, dataBytes);
            put64(h, frames);
            put32(h, 0);  // no table
        } else {
            h.resize(h.size() + DS64_BYTES);
        }
    }
    putTag(h, "fmt ");
    put32(h, fmtBytes);
    put16(h, l.extensible ? WAVE_TAG_EXTENSIBLE : isFloat ? WAVE_TAG_FLOAT : WAVE_TAG_PCM);
    put16(h, static_cast<uint16_t>(l.channels));
    put32(h, sampleRate);
    put32(h, sampleRate * static_cast<uint32_t>(l.blockAlign()));
    put16(h, static_cast<uint16_t>(l.blockAlign()));
    put16(h, static_cast<uint16_t>(l.containerBits));
    if (l.extensible) {
        put16(h, EXTENSION_BYTES);
        put16(h, static_cast<uint16_t>(l.validBits));
        put32(h, l.channelMask);
        put16(h, isFloat ? WAVE_TAG_FLOAT : WAVE_TAG_PCM);
        h.insert(h.end(), SUBFORMAT_TAIL, SUBFORMAT_TAIL + sizeof SUBFORMAT_TAIL);
    } else if (isFloat) {
        put16(h, 0);
    }
    if (fact) {
        putTag(h, "fact");
        put32(h, 4);
        put32(h, small(frames));
    }
    putTag(h, "data");
    put32(h, small(dataBytes));
    return h;
}

uint64_t wavDataLimit(size_t headerBytes) { return 0xFFFFFFFFull - (headerBytes - 8) - 1; }
