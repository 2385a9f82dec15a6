#include "AudioFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "DemoSignal.h"
#include "ParamOptions.h"
#include "WavHeader.h"

namespace {

// libsndfile reads a file cut short as far as it goes and only notes in its
// log that a chunk "should be" shorter than its header says. A header size
// of 0 or 0xFFFFFFFF is the usual mark of a stream written without knowing
// its length, not a cut.
bool cutShort(SNDFILE* file, std::string& detail) {
    char log[8192] = {0};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    for (const char* line = log; *line;) {
        const char* end = std::strchr(line, '\n');
        const std::string text(line, end ? end - line : std::strlen(line));
        unsigned long long declared = 0, present = 0;
        char chunk[8] = {0};
        if (std::sscanf(text.c_str(), "%4s : %llu (should be %llu)", chunk, &declared, &present) == 3 &&
            (std::strcmp(chunk, "data") == 0 || std::strcmp(chunk, "SSND") == 0) &&
            present < declared && declared != 0 && declared != 0xFFFFFFFFull) {
            detail = "header promises " + std::to_string(declared) + " bytes of audio, the file holds " +
                     std::to_string(present);
            return true;
        }
        if (!end) break;
        line = end + 1;
    }
    return false;
}

// Integer samples as libsndfile hands them (the value at the top of 32
// bits) and as a layout stores them (little-endian, 8-bit unsigned).
int32_t unpack(const uint8_t* p, int bytes) {
    switch (bytes) {
        case 1: return static_cast<int32_t>(static_cast<uint32_t>(p[0] ^ 0x80) << 24);
        case 2: return static_cast<int32_t>(static_cast<uint32_t>(p[0] | p[1] << 8) << 16);
        case 3: return static_cast<int32_t>(static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) << 8);
        default: {
            uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
            return static_cast<int32_t>(u);
        }
    }
}

void pack(int32_t v, int bytes, uint8_t* p) {
    const uint32_t u = static_cast<uint32_t>(v);
    switch (bytes) {
        case 1: p[0] = static_cast<uint8_t>((u >> 24) ^ 0x80); break;
        case 2: p[0] = static_cast<uint8_t>(u >> 16); p[1] = static_cast<uint8_t>(u >> 24); break;
        case 3:
            p[0] = static_cast<uint8_t>(u >> 8);
            p[1] = static_cast<uint8_t>(u >> 16);
            p[2] = static_cast<uint8_t>(u >> 24);
            break;
        default:
            for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
            break;
    }
}

bool isFloat(const SampleLayout& l) { return l.encoding == SampleEncoding::Float; }

// The layout a file of libsndfile's subformat is given in: its own where a
// layout holds it exactly, else 32-bit float.
SampleLayout layoutOfSubformat(int subformat, int channels) {
    SampleLayout l;
    l.channels = channels;
    l.encoding = SampleEncoding::Pcm;
    switch (subformat) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: l.containerBits = 8; break;
        case SF_FORMAT_PCM_16: l.containerBits = 16; break;
        case SF_FORMAT_PCM_24: l.containerBits = 24; break;
        case SF_FORMAT_PCM_32: l.containerBits = 32; break;
        default:
            l.encoding = SampleEncoding::Float;
            l.containerBits = 32;
            break;
    }
    l.validBits = l.containerBits;
    return l;
}

}  // namespace

std::unique_ptr<AudioSource> openAudioFile(const std::string& path, std::string& error) {
    // Only a regular file is looked at first: a pipe's bytes are read once.
    struct stat st;
    char magic[12] = {};
    if (stat(path.c_str(), &st) != 0) {
        error = "cannot open " + quoted(path) + ": " + std::strerror(errno);
        return nullptr;
    }
    if (S_ISREG(st.st_mode)) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            error = "cannot open " + quoted(path) + ": " + std::strerror(errno);
            return nullptr;
        }
        // WAV and RF64 files are read here, format and audio only: libsndfile's
        // readers of their other chunks can be sent into an endless loop.
        const bool wav = std::fread(magic, 1, sizeof magic, f) == sizeof magic &&
                         isWavMagic(reinterpret_cast<const uint8_t*>(magic));
        std::fclose(f);
        if (wav) {
            auto source = std::make_unique<WavFileSource>();
            if (!source->open(path, error)) return nullptr;
            return source;
        }
    }
    auto source = std::make_unique<SndfileSource>();
    if (!source->open(path, error)) return nullptr;
    return source;
}

WavFileSource::~WavFileSource() {
    if (file_) std::fclose(file_);
}

bool WavFileSource::open(const std::string& path, std::string& error) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "rb");
    struct stat st;
    if (!file_ || fstat(fileno(file_), &st) != 0) {
        error = "cannot open " + quoted(path) + ": " + std::strerror(errno);
        return false;
    }
    std::FILE* f = file_;
    const ReadAt read = [f](uint64_t offset, void* buffer, size_t bytes) -> size_t {
        if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
        return std::fread(buffer, 1, bytes, f);
    };
    WavLayout layout;
    error = wavInputRefusal(read, static_cast<uint64_t>(st.st_size), path, layout, format_.layout);
    if (!error.empty()) return false;
    format_.rate = static_cast<int>(layout.format.sampleRate);
    format_.frames = static_cast<int64_t>(layout.frames());
    left_ = format_.frames;
    if (fseeko(file_, static_cast<off_t>(layout.dataOffset), SEEK_SET) != 0) {
        error = quoted(path) + ": read error: " + std::strerror(errno);
        return false;
    }
    return true;
}

long WavFileSource::read(uint8_t* buffer, long frames, std::string& error) {
    const size_t block = static_cast<size_t>(format_.layout.blockAlign());
    const long want = static_cast<long>(std::min<int64_t>(frames, left_));
    if (want <= 0) return 0;
    const size_t got = std::fread(buffer, 1, block * static_cast<size_t>(want), file_);
    if (std::ferror(file_)) {
        error = quoted(path_) + ": read error: " + std::strerror(errno);
        return -1;
    }
    const long whole = static_cast<long>(got / block);
    if (whole < want) {
        cut_ = true;
        left_ = 0;
    } else {
        left_ -= whole;
    }
    return whole;
}

bool WavFileSource::finish(std::string& error) {
    if (cut_) {
        error = quoted(path_) + ": truncated file (it ended before its header said it would)";
        return false;
    }
    return true;
}

SndfileSource::~SndfileSource() {
    if (file_) sf_close(file_);
}

bool SndfileSource::open(const std::string& path, std::string& error) {
    path_ = path;
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    file_ = sf_open(path.c_str(), SFM_READ, &info);
    if (!file_) {
        error = "cannot read " + quoted(path) + ": " + sf_strerror(nullptr);
        return false;
    }
    format_.layout = layoutOfSubformat(info.format & SF_FORMAT_SUBMASK, info.channels);
    if (const char* problem = SampleLayouts::problem(format_.layout)) {
        error = quoted(path) + ": " + std::to_string(info.channels) + " channels: " + problem;
        return false;
    }
    const std::string rate = rateProblem(info.samplerate);
    if (!rate.empty()) {
        error = quoted(path) + ": " + rate;
        return false;
    }
    std::string detail;
    if (cutShort(file_, detail)) {
        error = quoted(path) + ": truncated file (" + detail + ")";
        return false;
    }
    format_.rate = info.samplerate;
    // A length the stream could not know: libsndfile's own mark, or on a
    // pipe what it makes of a header's all-ones size (the usual mark of a
    // stream written without knowing its length).
    const bool unknown = info.frames == SF_COUNT_MAX ||
                         (!info.seekable && info.frames >= (0xFFFFFFFFll - 65536) / format_.layout.blockAlign());
    format_.frames = unknown ? -1 : info.frames;
    return true;
}

long SndfileSource::read(uint8_t* buffer, long frames, std::string& error) {
    const SampleLayout& l = format_.layout;
    sf_count_t got;
    if (isFloat(l)) {
        got = sf_readf_float(file_, reinterpret_cast<float*>(buffer), frames);
    } else {
        ints_.resize(static_cast<size_t>(frames) * l.channels);
        got = sf_readf_int(file_, ints_.data(), frames);
        const int bytes = l.bytesPerSample();
        for (size_t i = 0; i < static_cast<size_t>(got) * l.channels; ++i) pack(ints_[i], bytes, buffer + i * bytes);
    }
    if (sf_error(file_) != SF_ERR_NO_ERROR) {
        error = quoted(path_) + ": read error: " + sf_strerror(file_);
        return -1;
    }
    read_ += got;
    return static_cast<long>(got);
}

bool SndfileSource::finish(std::string& error) {
    if (format_.frames >= 0 && read_ < format_.frames) {
        error = quoted(path_) + ": truncated file (read " + std::to_string(read_) + " of " +
                std::to_string(format_.frames) + " frames)";
        return false;
    }
    return true;
}

RawSource::~RawSource() {
    if (file_) std::fclose(file_);
}

bool RawSource::open(const std::string& path, int rate, const SampleLayout& layout, std::string& error) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        error = "cannot open " + quoted(path) + ": " + std::strerror(errno);
        return false;
    }
    format_.rate = rate;
    format_.layout = layout;
    const long frameBytes = layout.blockAlign();
    if (std::fseek(file_, 0, SEEK_END) == 0) {
        // A partial frame at the end leaves the count open, so that the
        // read reports the file as cut short.
        const long size = std::ftell(file_);
        if (size >= 0 && size % frameBytes == 0) format_.frames = size / frameBytes;
        std::fseek(file_, 0, SEEK_SET);
    }
    return true;
}

long RawSource::read(uint8_t* buffer, long frames, std::string& error) {
    const size_t frameBytes = static_cast<size_t>(format_.layout.blockAlign());
    const size_t got = std::fread(buffer, 1, frameBytes * frames, file_);
    if (std::ferror(file_)) {
        error = quoted(path_) + ": read error: " + std::strerror(errno);
        return -1;
    }
    if (got % frameBytes) partialFrame_ = true;
    return static_cast<long>(got / frameBytes);
}

bool RawSource::finish(std::string& error) {
    if (partialFrame_) {
        error = quoted(path_) + ": truncated raw input (it ends inside a frame)";
        return false;
    }
    return true;
}

SignalSource::SignalSource(int rate, const SampleLayout& layout, const std::vector<float>& samples) {
    format_.rate = rate;
    format_.layout = layout;
    format_.frames = static_cast<int64_t>(samples.size() / layout.channels);
    const int bytes = layout.bytesPerSample();
    bytes_.resize(samples.size() * bytes);
    // Full scale is the largest positive step, as the 16-bit demo always was.
    const double scale = static_cast<double>((int64_t(1) << (layout.containerBits - 1)) - 1);
    for (size_t i = 0; i < samples.size(); ++i) {
        uint8_t* p = bytes_.data() + i * bytes;
        if (isFloat(layout)) {
            std::memcpy(p, &samples[i], 4);
            continue;
        }
        const double v = std::max(-scale, std::min(scale, std::round(samples[i] * scale)));
        pack(static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v)) << (32 - layout.containerBits)),
             bytes, p);
    }
}

std::unique_ptr<SignalSource> SignalSource::demo(int rate, const SampleLayout& layout) {
    // The stereo demo fills the front pair; other channels stay silent.
    const int made = layout.channels == 1 ? 1 : 2;
    const std::vector<float> demo = DemoSignal::render(rate, made);
    std::vector<float> samples(demo.size() / made * layout.channels);
    for (size_t f = 0; f < demo.size() / made; ++f)
        for (int c = 0; c < made; ++c) samples[f * layout.channels + c] = demo[f * made + c];
    return std::unique_ptr<SignalSource>(new SignalSource(rate, layout, samples));
}

std::unique_ptr<SignalSource> SignalSource::impulse(int rate, const SampleLayout& layout, int64_t silence) {
    std::vector<float> samples(static_cast<size_t>(1 + silence) * layout.channels, 0.0f);
    std::fill(samples.begin(), samples.begin() + layout.channels, 1.0f);
    return std::unique_ptr<SignalSource>(new SignalSource(rate, layout, samples));
}

long SignalSource::read(uint8_t* buffer, long frames, std::string&) {
    const size_t block = static_cast<size_t>(format_.layout.blockAlign());
    const size_t count = std::min(bytes_.size() - pos_, static_cast<size_t>(frames) * block);
    std::memcpy(buffer, bytes_.data() + pos_, count);
    pos_ += count;
    return static_cast<long>(count / block);
}

WavHeaderForm wavFormFor(int64_t frames, const SampleLayout& layout) {
    if (frames < 0) return WavHeaderForm::Reserve;
    const uint64_t bytes = static_cast<uint64_t>(frames) * static_cast<uint64_t>(layout.blockAlign());
    return bytes > wavDataLimit(wavHeader(layout, 0, 0).size()) ? WavHeaderForm::Rf64 : WavHeaderForm::Plain;
}

WavSink::~WavSink() {
    if (file_) {
        std::fclose(file_);
        out_.fdClosed();
    }
}

bool WavSink::open(const std::string& path, int rate, const SampleLayout& layout, int64_t frames,
                   std::string& error) {
    path_ = path;
    layout_ = layout;
    rate_ = rate;
    form_ = wavFormFor(frames, layout);
    if (!out_.create(path, error)) return false;
    file_ = fdopen(out_.fd(), "wb");
    if (!file_) {
        error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    const std::vector<uint8_t> header = wavHeader(layout, static_cast<uint32_t>(rate), 0, form_);
    headerBytes_ = header.size();
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
        error = path + ": write error: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WavSink::write(const uint8_t* buffer, long frames, std::string& error) {
    const size_t bytes = static_cast<size_t>(frames) * static_cast<size_t>(layout_.blockAlign());
    // A plain WAV never gets more than its size fields can say: its length
    // was known in advance, so this only guards against an input that grew.
    if (form_ == WavHeaderForm::Plain && dataBytes_ + bytes > wavDataLimit(headerBytes_)) {
        error = path_ + ": the output grew past the 4 GiB a WAV file can hold";
        return false;
    }
    if (std::fwrite(buffer, 1, bytes, file_) != bytes) {
        error = path_ + ": write error: " + std::strerror(errno);
        return false;
    }
    dataBytes_ += bytes;
    return true;
}

bool WavSink::close(std::string& error) {
    // The sizes go in once known; an odd data chunk gets its pad byte.
    if (form_ == WavHeaderForm::Reserve && dataBytes_ > wavDataLimit(headerBytes_)) form_ = WavHeaderForm::Rf64;
    const std::vector<uint8_t> header = wavHeader(layout_, static_cast<uint32_t>(rate_), dataBytes_, form_);
    bool ok = (dataBytes_ % 2 == 0 || std::fputc(0, file_) != EOF) && std::fflush(file_) == 0 &&
              fseeko(file_, 0, SEEK_SET) == 0 && std::fwrite(header.data(), 1, header.size(), file_) == header.size();
    ok = std::fclose(file_) == 0 && ok;  // closes the descriptor too
    file_ = nullptr;
    out_.fdClosed();
    if (!ok) {
        error = path_ + ": write error: " + std::strerror(errno);
        return false;
    }
    return out_.commit(error);
}

SndfileSink::~SndfileSink() {
    if (file_) sf_close(file_);
}

bool SndfileSink::open(const std::string& path, OutputType type, int rate, const SampleLayout& layout,
                       std::string& error) {
    path_ = path;
    layout_ = layout;
    const bool flac = type == OutputType::Flac;
    if (flac && (isFloat(layout) || layout.containerBits > 24)) {
        error = path + ": FLAC holds integer samples of 8 to 24 bits, and the input is " + describeLayout(layout) +
                "; write it as .wav or .aiff";
        return false;
    }
    static const int subformats[5] = {0, SF_FORMAT_PCM_S8, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32};
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = rate;
    info.channels = layout.channels;
    info.format = (flac ? SF_FORMAT_FLAC : SF_FORMAT_AIFF) |
                  (isFloat(layout) ? SF_FORMAT_FLOAT : subformats[layout.bytesPerSample()]);
    if (!out_.create(path, error)) return false;
    file_ = sf_open_fd(out_.fd(), SFM_WRITE, &info, SF_FALSE);
    if (!file_) {
        error = path + ": cannot write: " + sf_strerror(nullptr);
        return false;
    }
    return true;
}

bool SndfileSink::write(const uint8_t* buffer, long frames, std::string& error) {
    sf_count_t wrote;
    if (isFloat(layout_)) {
        wrote = sf_writef_float(file_, reinterpret_cast<const float*>(buffer), frames);
    } else {
        const int bytes = layout_.bytesPerSample();
        ints_.resize(static_cast<size_t>(frames) * layout_.channels);
        for (size_t i = 0; i < ints_.size(); ++i) ints_[i] = unpack(buffer + i * bytes, bytes);
        wrote = sf_writef_int(file_, ints_.data(), frames);
    }
    if (wrote != frames) {
        error = path_ + ": write error: " + sf_strerror(file_);
        return false;
    }
    return true;
}

bool SndfileSink::close(std::string& error) {
    sf_write_sync(file_);
    const int err = sf_error(file_);
    sf_close(file_);
    file_ = nullptr;
    if (err != SF_ERR_NO_ERROR) {
        error = path_ + ": write error: " + sf_error_number(err);
        return false;
    }
    return out_.commit(error);
}

RawSink::~RawSink() {
    if (file_) {
        std::fclose(file_);
        out_.fdClosed();
    }
}

bool RawSink::open(const std::string& path, const SampleLayout& layout, std::string& error) {
    path_ = path;
    frameBytes_ = static_cast<size_t>(layout.blockAlign());
    if (!out_.create(path, error)) return false;
    file_ = fdopen(out_.fd(), "wb");
    if (!file_) {
        error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool RawSink::write(const uint8_t* buffer, long frames, std::string& error) {
    const size_t bytes = frameBytes_ * static_cast<size_t>(frames);
    if (std::fwrite(buffer, 1, bytes, file_) != bytes) {
        error = path_ + ": write error: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool RawSink::close(std::string& error) {
    const bool ok = std::fclose(file_) == 0;  // closes the descriptor too
    file_ = nullptr;
    out_.fdClosed();
    if (!ok) {
        error = path_ + ": write error: " + std::strerror(errno);
        return false;
    }
    return out_.commit(error);
}
