#include "AudioFiles.h"

#include <sys/stat.h>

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

// The largest format chunk taken: the largest format needs a few dozen
// bytes (ADPCM's coefficient tables about 50).
constexpr uint32_t MAX_FORMAT_BYTES = 65536;

void putTag(std::vector<uint8_t>& out, const char* tag, uint32_t size) {
    out.insert(out.end(), tag, tag + 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
}

}  // namespace

WavContainer wavContainerFor(int64_t frames, int channels, SampleFormat format) {
    if (frames < 0) return WavContainer::Rf64UnlessSmall;
    const uint64_t bytes = static_cast<uint64_t>(frames) * static_cast<uint64_t>(channels * bytesPerSample(format));
    return bytes > WAV_DATA_LIMIT ? WavContainer::Rf64 : WavContainer::Wav;
}

// A RIFF WAVE file as libsndfile is given it: a header made of the RIFF,
// fmt and data chunk heads (the fmt body copied), then the audio bytes,
// read from the file where they stand.
class WavView {
public:
    explicit WavView(std::FILE* file) : file_(file) {}
    ~WavView() { std::fclose(file_); }
    WavView(const WavView&) = delete;
    WavView& operator=(const WavView&) = delete;

    std::FILE* file() const { return file_; }
    void show(std::vector<uint8_t> head, uint64_t dataOffset, uint64_t dataBytes) {
        head_ = std::move(head);
        dataOffset_ = dataOffset;
        length_ = head_.size() + dataBytes;
    }
    SF_VIRTUAL_IO* io() {
        static SF_VIRTUAL_IO io = {&length, &seek, &read, &write, &tell};
        return &io;
    }

private:
    static WavView& of(void* user) { return *static_cast<WavView*>(user); }
    static sf_count_t length(void* user) { return static_cast<sf_count_t>(of(user).length_); }
    static sf_count_t tell(void* user) { return static_cast<sf_count_t>(of(user).pos_); }
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t seek(sf_count_t offset, int whence, void* user) {
        WavView& v = of(user);
        const sf_count_t base = whence == SEEK_CUR   ? static_cast<sf_count_t>(v.pos_)
                                : whence == SEEK_END ? static_cast<sf_count_t>(v.length_)
                                                     : 0;
        if (offset < -base) return -1;
        v.pos_ = static_cast<uint64_t>(base + offset);
        return static_cast<sf_count_t>(v.pos_);
    }
    static sf_count_t read(void* buffer, sf_count_t count, void* user) {
        WavView& v = of(user);
        auto* out = static_cast<uint8_t*>(buffer);
        uint64_t want = count <= 0 || v.pos_ >= v.length_ ? 0 : std::min<uint64_t>(count, v.length_ - v.pos_);
        uint64_t done = 0;
        if (want && v.pos_ < v.head_.size()) {
            const uint64_t n = std::min<uint64_t>(want, v.head_.size() - v.pos_);
            std::memcpy(out, v.head_.data() + v.pos_, n);
            done = n;
        }
        if (done < want) {
            const uint64_t at = v.dataOffset_ + (v.pos_ + done - v.head_.size());
            if (fseeko(v.file_, static_cast<off_t>(at), SEEK_SET) == 0)
                done += std::fread(out + done, 1, want - done, v.file_);
        }
        v.pos_ += done;
        return static_cast<sf_count_t>(done);
    }

    std::FILE* file_;
    std::vector<uint8_t> head_;
    uint64_t dataOffset_ = 0;
    uint64_t length_ = 0;
    uint64_t pos_ = 0;
};

SndfileSource::SndfileSource() = default;

SndfileSource::~SndfileSource() {
    if (file_) sf_close(file_);
}

bool SndfileSource::open(const std::string& path, std::string& error) {
    path_ = path;
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    // Only a regular file is looked at first: a pipe's bytes are read once.
    struct stat st;
    std::FILE* f = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? std::fopen(path.c_str(), "rb") : nullptr;
    char magic[12] = {};
    if (f && std::fread(magic, 1, sizeof magic, f) == sizeof magic && std::memcmp(magic, "RIFF", 4) == 0 &&
        std::memcmp(magic + 8, "WAVE", 4) == 0) {
        view_ = std::make_unique<WavView>(f);
        if (!openWav(static_cast<uint64_t>(st.st_size), error)) return false;
        file_ = sf_open_virtual(view_->io(), SFM_READ, &info, view_.get());
    } else {
        if (f) std::fclose(f);
        file_ = sf_open(path.c_str(), SFM_READ, &info);
    }
    if (!file_) {
        error = path + ": cannot read: " + sf_strerror(nullptr);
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

// Judged by the reader both renderers share, then shown to libsndfile
// without the chunks it need not read.
bool SndfileSource::openWav(uint64_t size, std::string& error) {
    std::FILE* f = view_->file();
    const ReadAt read = [f](uint64_t offset, void* buffer, size_t bytes) -> size_t {
        if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
        return std::fread(buffer, 1, bytes, f);
    };
    WavLayout layout;
    std::string why;
    if (!readWavLayout(read, size, layout, why)) {
        error = path_ + ": cannot read: " + why;
        return false;
    }
    why = wavAudioProblem(layout);
    if (why.empty() && layout.formatOffset + layout.formatBytes > size) why = "cannot read: its format chunk is cut short";
    if (why.empty() && layout.formatBytes > MAX_FORMAT_BYTES)
        why = "cannot read: its format chunk is too large (" + std::to_string(layout.formatBytes) + " bytes)";
    if (!why.empty()) {
        error = path_ + ": " + why;
        return false;
    }
    const uint32_t padded = layout.formatBytes + (layout.formatBytes & 1);
    std::vector<uint8_t> head;
    const uint64_t length = 12 + 8 + padded + 8 + layout.audioBytes();
    putTag(head, "RIFF", static_cast<uint32_t>(std::min<uint64_t>(length - 8, 0xFFFFFFFFu)));
    head.insert(head.end(), {'W', 'A', 'V', 'E'});
    putTag(head, "fmt ", layout.formatBytes);
    head.resize(head.size() + padded);
    if (read(layout.formatOffset, head.data() + 20, layout.formatBytes) != layout.formatBytes) {
        error = path_ + ": cannot read: its format chunk is cut short";
        return false;
    }
    putTag(head, "data", layout.declaredBytes);
    view_->show(std::move(head), layout.dataOffset, layout.audioBytes());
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
