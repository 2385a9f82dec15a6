#include "AudioFiles.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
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

// Room left in a plain WAV's 32-bit sizes for the header and the chunks
// libsndfile adds (fmt, fact, PEAK), with a wide margin.
constexpr uint64_t WAV_HEADER_ROOM = 4096;
constexpr uint64_t WAV_DATA_LIMIT = 0xFFFFFFFFull - WAV_HEADER_ROOM;

int bytesPerSample(SampleFormat format) { return format == SampleFormat::Pcm16 ? 2 : 4; }

// libsndfile refuses some headers it cannot hold (a rate past INT_MAX) with
// a message about its own structures; the shared reader says what is wrong.
std::string headerProblem(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::string problem, error;
    WavLayout layout;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        const ReadAt read = [f](uint64_t offset, void* buffer, size_t bytes) -> size_t {
            if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return 0;
            return std::fread(buffer, 1, bytes, f);
        };
        if (size > 0 && readWavLayout(read, static_cast<uint64_t>(size), layout, error))
            problem = rateProblem(layout.sampleRate);
    }
    std::fclose(f);
    return problem;
}

}  // namespace

WavContainer wavContainerFor(int64_t frames, int channels, SampleFormat format) {
    if (frames < 0) return WavContainer::Rf64UnlessSmall;
    const uint64_t bytes = static_cast<uint64_t>(frames) * static_cast<uint64_t>(channels * bytesPerSample(format));
    return bytes > WAV_DATA_LIMIT ? WavContainer::Rf64 : WavContainer::Wav;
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
        const std::string problem = headerProblem(path);
        error = path + ": " + (problem.empty() ? "cannot read: " + std::string(sf_strerror(nullptr)) : problem);
        return false;
    }
    if (info.channels < 1 || info.channels > 2) {
        error = path + ": " + std::to_string(info.channels) + " channels; only mono and stereo are supported";
        return false;
    }
    const std::string rate = rateProblem(info.samplerate);
    if (!rate.empty()) {
        error = path + ": " + rate;
        return false;
    }
    std::string detail;
    if (cutShort(file_, detail)) {
        error = path + ": truncated file (" + detail + ")";
        return false;
    }
    format_.rate = info.samplerate;
    format_.channels = info.channels;
    format_.format = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 ? SampleFormat::Pcm16
                                                                           : SampleFormat::Float;
    // libsndfile's mark for a length it cannot know (a pipe).
    format_.frames = info.frames == SF_COUNT_MAX ? -1 : info.frames;
    return true;
}

long SndfileSource::checked(sf_count_t got, std::string& error) {
    if (sf_error(file_) != SF_ERR_NO_ERROR) {
        error = path_ + ": read error: " + sf_strerror(file_);
        return -1;
    }
    read_ += got;
    return static_cast<long>(got);
}

long SndfileSource::read(float* buffer, long frames, std::string& error) {
    return checked(sf_readf_float(file_, buffer, frames), error);
}

long SndfileSource::read(int16_t* buffer, long frames, std::string& error) {
    return checked(sf_readf_short(file_, buffer, frames), error);
}

bool SndfileSource::finish(std::string& error) {
    if (format_.frames >= 0 && read_ < format_.frames) {
        error = path_ + ": truncated file (read " + std::to_string(read_) + " of " +
                std::to_string(format_.frames) + " frames)";
        return false;
    }
    return true;
}

RawSource::~RawSource() {
    if (file_) std::fclose(file_);
}

bool RawSource::open(const std::string& path, int rate, int channels, SampleFormat format,
                     std::string& error) {
    path_ = path;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        error = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    format_.rate = rate;
    format_.channels = channels;
    format_.format = format;
    const long frameBytes = channels * (format == SampleFormat::Pcm16 ? 2 : 4);
    if (std::fseek(file_, 0, SEEK_END) == 0) {
        // A partial frame at the end leaves the count open, so that the
        // read reports the file as cut short.
        const long size = std::ftell(file_);
        if (size >= 0 && size % frameBytes == 0) format_.frames = size / frameBytes;
        std::fseek(file_, 0, SEEK_SET);
    }
    return true;
}

long RawSource::readBytes(void* buffer, long frames, size_t sampleSize, std::string& error) {
    const size_t frameBytes = sampleSize * format_.channels;
    const size_t got = std::fread(buffer, 1, frameBytes * frames, file_);
    if (std::ferror(file_)) {
        error = path_ + ": read error: " + std::strerror(errno);
        return -1;
    }
    if (got % frameBytes) partialFrame_ = true;
    return static_cast<long>(got / frameBytes);
}

long RawSource::read(float* buffer, long frames, std::string& error) {
    return readBytes(buffer, frames, sizeof(float), error);
}

long RawSource::read(int16_t* buffer, long frames, std::string& error) {
    return readBytes(buffer, frames, sizeof(int16_t), error);
}

bool RawSource::finish(std::string& error) {
    if (partialFrame_) {
        error = path_ + ": truncated raw input (it ends inside a frame)";
        return false;
    }
    return true;
}

DemoSource::DemoSource(int rate, int channels) : samples_(DemoSignal::render(rate, channels)) {
    format_.rate = rate;
    format_.channels = channels;
    format_.format = SampleFormat::Float;
    format_.frames = static_cast<int64_t>(samples_.size() / channels);
}

long DemoSource::read(float* buffer, long frames, std::string&) {
    const size_t count = std::min(samples_.size() - pos_, static_cast<size_t>(frames) * format_.channels);
    std::memcpy(buffer, samples_.data() + pos_, count * sizeof(float));
    pos_ += count;
    return static_cast<long>(count / format_.channels);
}

long DemoSource::read(int16_t* buffer, long frames, std::string&) {
    const size_t count = std::min(samples_.size() - pos_, static_cast<size_t>(frames) * format_.channels);
    for (size_t i = 0; i < count; ++i)
        buffer[i] = static_cast<int16_t>(std::lround(samples_[pos_ + i] * 32767.0f));
    pos_ += count;
    return static_cast<long>(count / format_.channels);
}

WavSink::~WavSink() {
    if (file_) sf_close(file_);
}

bool WavSink::open(const std::string& path, int rate, int channels, SampleFormat format, int64_t frames,
                   std::string& error) {
    path_ = path;
    frameBytes_ = channels * bytesPerSample(format);
    const WavContainer container = wavContainerFor(frames, channels, format);
    plainWav_ = container == WavContainer::Wav;
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.samplerate = rate;
    info.channels = channels;
    info.format = (plainWav_ ? SF_FORMAT_WAV : SF_FORMAT_RF64) |
                  (format == SampleFormat::Pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    if (!out_.create(path, error)) return false;
    file_ = sf_open_fd(out_.fd(), SFM_WRITE, &info, SF_FALSE);
    if (!file_) {
        error = path + ": cannot write: " + sf_strerror(nullptr);
        return false;
    }
    // Of unknown length: a plain WAV after all if it stays small enough.
    if (container == WavContainer::Rf64UnlessSmall) sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    return true;
}

// A plain WAV never gets more than its size fields can say: its length was
// known in advance, so this only guards against an input that grew.
bool WavSink::fits(long frames, std::string& error) {
    dataBytes_ += static_cast<uint64_t>(frames) * static_cast<uint64_t>(frameBytes_);
    if (plainWav_ && dataBytes_ > WAV_DATA_LIMIT) {
        error = path_ + ": the output grew past the 4 GiB a WAV file can hold";
        return false;
    }
    return true;
}

bool WavSink::checked(sf_count_t wrote, long frames, std::string& error) {
    if (wrote != frames) {
        error = path_ + ": write error: " + sf_strerror(file_);
        return false;
    }
    return true;
}

bool WavSink::write(const float* buffer, long frames, std::string& error) {
    return fits(frames, error) && checked(sf_writef_float(file_, buffer, frames), frames, error);
}

bool WavSink::write(const int16_t* buffer, long frames, std::string& error) {
    return fits(frames, error) && checked(sf_writef_short(file_, buffer, frames), frames, error);
}

bool WavSink::close(std::string& error) {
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

bool RawSink::open(const std::string& path, int channels, std::string& error) {
    path_ = path;
    channels_ = channels;
    if (!out_.create(path, error)) return false;
    file_ = fdopen(out_.fd(), "wb");
    if (!file_) {
        error = path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool RawSink::writeBytes(const void* buffer, size_t bytes, std::string& error) {
    if (std::fwrite(buffer, 1, bytes, file_) != bytes) {
        error = path_ + ": write error: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool RawSink::write(const float* buffer, long frames, std::string& error) {
    return writeBytes(buffer, sizeof(float) * channels_ * frames, error);
}

bool RawSink::write(const int16_t* buffer, long frames, std::string& error) {
    return writeBytes(buffer, sizeof(int16_t) * channels_ * frames, error);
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
