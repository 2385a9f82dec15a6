#include "WavHeader.h"

#include <cstring>

#include "ParamOptions.h"

namespace {

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint64_t le64(const uint8_t* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

// More than the longest format block read (the extensible one).
constexpr uint32_t FORMAT_READ = 40;

}  // namespace

ReadAt memoryReader(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return [bytes, size](uint64_t offset, void* buffer, size_t n) -> size_t {
        if (offset >= size) return 0;
        if (n > size - offset) n = static_cast<size_t>(size - offset);
        std::memcpy(buffer, bytes + offset, n);
        return n;
    };
}

bool readWavLayout(const ReadAt& read, uint64_t fileSize, WavLayout& layout, std::string& error) {
    layout = WavLayout();
    uint8_t riff[12] = {};
    if (read(0, riff, sizeof riff) != sizeof riff || !isWavMagic(riff)) {
        error = "not a WAV file";
        return false;
    }
    layout.rf64 = std::memcmp(riff, "RF64", 4) == 0;
    bool haveFormat = false, haveData = false, haveSizes = false;
    // Chunks are word aligned; the walk ends at the end of the file, which
    // bounds it however the sizes lie.
    for (uint64_t at = 12; at + 8 <= fileSize;) {
        uint8_t head[8] = {};
        if (read(at, head, sizeof head) != sizeof head) break;
        const uint32_t size = le32(head + 4);
        const uint64_t body = at + 8;
        if (std::memcmp(head, "fmt ", 4) == 0 && !haveFormat) {
            uint8_t fmt[FORMAT_READ] = {};
            const size_t got = size < 16 ? 0 : read(body, fmt, size < FORMAT_READ ? size : FORMAT_READ);
            if (got < 16 || !readWaveFormat(fmt, got, layout.format)) {
                error = "its format chunk is cut short";
                return false;
            }
            haveFormat = true;
            layout.formatAfterData = haveData;
            layout.formatOffset = body;
            layout.formatBytes = size;
        } else if (layout.rf64 && std::memcmp(head, "ds64", 4) == 0 && !haveSizes && !haveData) {
            // RIFF size, then the data size; the rest is not needed.
            uint8_t sizes[16] = {};
            if (size < sizeof sizes || read(body, sizes, sizeof sizes) != sizeof sizes) {
                error = "its ds64 chunk is cut short";
                return false;
            }
            haveSizes = true;
            layout.ds64Bytes = le64(sizes + 8);
        } else if (std::memcmp(head, "data", 4) == 0 && !haveData) {
            haveData = true;
            layout.dataOffset = body;
            layout.declaredBytes = size;
            layout.presentBytes = fileSize - body;
        }
        if (haveFormat && haveData) {
            if (layout.rf64 && layout.declaredBytes == 0xFFFFFFFFu && !haveSizes) {
                error = "it is an RF64 file without its ds64 chunk";
                return false;
            }
            return true;
        }
        at = body + size + (size & 1);
    }
    error = haveFormat ? "it has no data chunk" : "it has no format chunk";
    return false;
}

bool isWavMagic(const uint8_t first[12]) {
    return (std::memcmp(first, "RIFF", 4) == 0 || std::memcmp(first, "RF64", 4) == 0) &&
           std::memcmp(first + 8, "WAVE", 4) == 0;
}

std::string wavAudioProblem(const WavLayout& l, SampleLayout* samples) {
    SampleLayout layout;
    const std::string format = waveLayout(l.format, layout);
    if (!format.empty()) return format;
    if (samples) *samples = layout;
    if (!l.lengthUnknown() && l.promisedBytes() > l.presentBytes)
        return "truncated file (header promises " + std::to_string(l.promisedBytes()) +
               " bytes of audio, the file holds " + std::to_string(l.presentBytes) + ")";
    const std::string rate = rateProblem(l.format.sampleRate);
    if (!rate.empty()) return rate;
    if (l.frames() == 0) return "holds no audio";
    return {};
}

std::string wavInputRefusal(const ReadAt& read, uint64_t fileSize, const std::string& shownName, WavLayout& layout,
                            SampleLayout& samples) {
    const std::string name = "'" + shownName + "'";
    std::string why;
    if (!readWavLayout(read, fileSize, layout, why)) return name + " is not a WAV file: " + why;
    why = wavAudioProblem(layout, &samples);
    return why.empty() ? why : name + ": " + why;
}

std::string graphParserProblem(const WavLayout& l) {
    if (l.rf64) return "it is an RF64 file, which the WAVE parser does not read (lxrender reads it)";
    if (l.formatAfterData) return "its format chunk comes after the audio, where the WAVE parser does not look";
    if (l.format.byteRate == 0) return "its header gives a byte rate of 0, which the WAVE parser cannot stream (lxrender reads it)";
    if (!l.lengthUnknown() && (l.declaredBytes & 1))
        return "its audio data has an odd size (" + std::to_string(l.declaredBytes) +
               " bytes), on which the WAVE parser gives up (lxrender reads it)";
    const WaveFormatBlock& f = l.format;
    if (!f.extensible && (f.channels == 3 || f.channels == 7))
        return "the WAVE parser gives no media type for " + std::to_string(f.channels) +
               " channels without a channel mask (lxrender reads it)";
    if (f.extensible && f.validBits && f.validBits < f.bitsPerSample)
        return "the WAVE parser passes its " + std::to_string(f.validBits) + " valid bits in " +
               std::to_string(f.bitsPerSample) + " on as " + std::to_string(f.bitsPerSample) +
               ", so the output could not keep them (lxrender does)";
    if (l.audioBytes() > GRAPH_PARSER_MAX_BYTES)
        return "it holds " + std::to_string(l.audioBytes()) +
               " bytes of audio and the WAVE parser stops after 2 GiB (lxrender renders it whole)";
    return {};
}
