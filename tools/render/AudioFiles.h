#pragma once
// Where lxrender reads audio from and writes it to: WAV files (read and
// written here, with the header rules both renderers share), other files
// libsndfile reads or writes (AIFF, FLAC, ...), headerless raw files, the
// built-in demo and the impulse. Audio travels as interleaved bytes in a
// SampleLayout, as the filter gets it.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sndfile.h>

#include "OutputFile.h"
#include "OutputType.h"
#include "SampleLayout.h"
#include "WaveFormat.h"

struct StreamFormat {
    int rate = 0;
    SampleLayout layout;
    int64_t frames = -1;  // -1 when not known in advance
};

class AudioSource {
public:
    virtual ~AudioSource() = default;
    const StreamFormat& format() const { return format_; }
    // Up to `frames` frames into buffer; 0 at the end, -1 on error.
    virtual long read(uint8_t* buffer, long frames, std::string& error) = 0;
    // After the last read: reports input that ended before it said it would.
    virtual bool finish(std::string& error) = 0;

protected:
    StreamFormat format_;
};

// An audio file: a RIFF WAVE file is judged by the rules both renderers
// share and its audio read as it stands (no other chunk is looked at);
// anything else goes to libsndfile. False with a one-line reason.
std::unique_ptr<AudioSource> openAudioFile(const std::string& path, std::string& error);

// A RIFF WAVE file read by the shared header reader.
class WavFileSource : public AudioSource {
public:
    ~WavFileSource() override;
    bool open(const std::string& path, std::string& error);
    long read(uint8_t* buffer, long frames, std::string& error) override;
    bool finish(std::string& error) override;

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    int64_t left_ = 0;  // frames still to read
    bool cut_ = false;
};

// Any file libsndfile reads; its samples are given in the layout closest
// to the file's own (8, 16, 24 or 32-bit integer, else 32-bit float).
class SndfileSource : public AudioSource {
public:
    ~SndfileSource() override;
    bool open(const std::string& path, std::string& error);
    long read(uint8_t* buffer, long frames, std::string& error) override;
    bool finish(std::string& error) override;

private:
    std::string path_;
    SNDFILE* file_ = nullptr;
    std::vector<int32_t> ints_;
    int64_t read_ = 0;
};

class RawSource : public AudioSource {
public:
    ~RawSource() override;
    bool open(const std::string& path, int rate, const SampleLayout& layout, std::string& error);
    long read(uint8_t* buffer, long frames, std::string& error) override;
    bool finish(std::string& error) override;

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    bool partialFrame_ = false;
};

// Samples made in memory: the demo, or the impulse (one frame at full
// scale in every channel, then silence frames of silence).
class SignalSource : public AudioSource {
public:
    static std::unique_ptr<SignalSource> demo(int rate, const SampleLayout& layout);
    static std::unique_ptr<SignalSource> impulse(int rate, const SampleLayout& layout, int64_t silence);
    long read(uint8_t* buffer, long frames, std::string& error) override;
    bool finish(std::string&) override { return true; }

private:
    SignalSource(int rate, const SampleLayout& layout, const std::vector<float>& samples);
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
};

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual bool write(const uint8_t* buffer, long frames, std::string& error) = 0;
    // Completes the file and puts it in place of the destination.
    virtual bool close(std::string& error) = 0;
};

// The header form of a WAV of frames frames (-1: not known in advance): a
// plain WAV while its 32-bit sizes can hold it, RF64 beyond, and for an
// unknown length room for either, decided when the file is complete.
WavHeaderForm wavFormFor(int64_t frames, const SampleLayout& layout);

// A WAV file with the header both renderers write.
class WavSink : public AudioSink {
public:
    ~WavSink() override;
    bool open(const std::string& path, int rate, const SampleLayout& layout, int64_t frames, std::string& error);
    bool write(const uint8_t* buffer, long frames, std::string& error) override;
    bool close(std::string& error) override;

private:
    std::string path_;
    OutputFile out_;
    std::FILE* file_ = nullptr;
    SampleLayout layout_;
    int rate_ = 0;
    WavHeaderForm form_ = WavHeaderForm::Plain;
    size_t headerBytes_ = 0;
    uint64_t dataBytes_ = 0;
};

// FLAC or AIFF through libsndfile, in the layout's bits; false with a
// reason for a layout the type cannot hold (FLAC: float, 32-bit integer).
class SndfileSink : public AudioSink {
public:
    ~SndfileSink() override;
    bool open(const std::string& path, OutputType type, int rate, const SampleLayout& layout, std::string& error);
    bool write(const uint8_t* buffer, long frames, std::string& error) override;
    bool close(std::string& error) override;

private:
    std::string path_;
    OutputFile out_;
    SNDFILE* file_ = nullptr;
    SampleLayout layout_;
    std::vector<int32_t> ints_;
};

class RawSink : public AudioSink {
public:
    ~RawSink() override;
    bool open(const std::string& path, const SampleLayout& layout, std::string& error);
    bool write(const uint8_t* buffer, long frames, std::string& error) override;
    bool close(std::string& error) override;

private:
    std::string path_;
    OutputFile out_;
    std::FILE* file_ = nullptr;
    size_t frameBytes_ = 0;
};

// A name in messages: quoted, control characters escaped by the caller.
inline std::string quoted(const std::string& name) { return "'" + name + "'"; }
