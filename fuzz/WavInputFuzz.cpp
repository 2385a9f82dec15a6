// Any bytes as a renderer's input file: the header reader both renderers
// judge a WAV file by, then lxrender's own input path (its own reader of WAV audio, libsndfile for anything else, its log
// scanned for a cut-short file). Nothing may crash or read outside memory;
// the reader's layout stays within the file, a file it passes holds the
// audio it promises at a rate the engine takes, and lxrender opens only
// layouts the reverb takes at such a rate and never hands back more frames
// than it was asked for or a file promises.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AudioFiles.h"
#include "ReverbLimits.h"
#include "WavHeader.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void checkHeaderReader(const uint8_t* data, size_t size) {
    const ReadAt read = memoryReader(data, size);
    WavLayout layout;
    std::string error;
    if (!readWavLayout(read, size, layout, error)) {
        check(!error.empty());
        return;
    }
    check(layout.dataOffset <= size && layout.presentBytes == size - layout.dataOffset);
    graphParserProblem(layout);
    if (!wavAudioProblem(layout).empty()) return;
    check(ReverbLimits::rateSupported(layout.format.sampleRate));
    check(layout.frames() > 0 && layout.audioBytes() <= layout.presentBytes);
}

// libsndfile reads files by name: one file in memory-backed storage, rewritten per input.
const std::string& scratchPath() {
    static const std::string path = [] {
        char name[] = "/dev/shm/lx-fuzz-wav-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) {
            std::strcpy(name, "/tmp/lx-fuzz-wav-XXXXXX");
            fd = mkstemp(name);
        }
        check(fd >= 0);
        close(fd);
        std::atexit([] { unlink(scratchPath().c_str()); });
        return std::string(name);
    }();
    return path;
}

void checkRendererInput(const uint8_t* data, size_t size) {
    const std::string& path = scratchPath();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    check(f && std::fwrite(data, 1, size, f) == size && std::fclose(f) == 0);

    std::string error;
    const std::unique_ptr<AudioSource> source = openAudioFile(path, error);
    if (!source) {
        check(!error.empty());
        return;
    }
    const StreamFormat& format = source->format();
    check(SampleLayouts::supported(format.layout));
    check(ReverbLimits::rateSupported(format.rate));

    // Calls of changing size, as far as a small file can reasonably decode
    // (a compressed one may promise a lot).
    constexpr long MAX_CALL = 700;
    std::vector<uint8_t> bytes(static_cast<size_t>(MAX_CALL) * format.layout.blockAlign());
    int64_t total = 0;
    for (long call = 1; total < (1 << 20); call = (call + 96) % MAX_CALL + 1) {
        const long got = source->read(bytes.data(), call, error);
        if (got <= 0) break;
        check(got <= call);
        total += got;
        check(format.frames < 0 || total <= format.frames);
    }
    source->finish(error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkHeaderReader(data, size);
    checkRendererInput(data, size);
    return 0;
}
