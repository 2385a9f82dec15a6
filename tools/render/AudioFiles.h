#pragma once
// Where lxrender reads audio from and writes it to: files libsndfile reads,
// headerless raw files, the built-in demo; WAV or raw output.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <sndfile.h>

#include "OutputFile.h"
#include "RenderOptions.h"

struct StreamFormat {
    int rate = 0;
    int channels = 0;
    SampleFormat format = SampleFormat::Float;  // the file's own, for choosing the path
    int64_t frames = -1;                        // -1 when not known in advance
};

class AudioSource {
public:
    virtual ~AudioSource() = default;
    const StreamFormat& format() const { return format_; }
    // Up to `frames` frames; 0 at the end, -1 on error.
    virtual long read(float* buffer, long frames, std::string& error) = 0;
    virtual long read(int16_t* buffer, long frames, std::string& error) = 0;
    // After the last read: reports input that ended before it said it would.
    virtual bool finish(std::string& error) = 0;

protected:
    StreamFormat format_;
};

class WavView;

// Any file libsndfile reads. A RIFF WAVE file reaches libsndfile as its
// format and audio only: its other chunks (LIST, cue, bext, ...) are
// skipped, as libsndfile's readers of them can be made to loop forever.
class SndfileSource : public AudioSource {
public:
    SndfileSource();
    ~SndfileSource() override;
    bool open(const std::string& path, std::string& error);
    long read(float* buffer, long frames, std::string& error) override;
    long read(int16_t* buffer, long frames, std::string& error) override;
    bool finish(std::string& error) override;

private:
    bool openWav(uint64_t size, std::string& error);
    long checked(sf_count_t got, std::string& error);
    std::string path_;
    std::unique_ptr<WavView> view_;  // outlives file_, which reads through it
    SNDFILE* file_ = nullptr;
    int64_t read_ = 0;
};

class RawSource : public AudioSource {
public:
    ~RawSource() override;
    bool open(const std::string& path, int rate, int channels, SampleFormat format, std::string& error);
    long read(float* buffer, long frames, std::string& error) override;
    long read(int16_t* buffer, long frames, std::string& error) override;
    bool finish(std::string& error) override;

private:
    long readBytes(void* buffer, long frames, size_t sampleSize, std::string& error);
    std::string path_;
    std::FILE* file_ = nullptr;
    bool partialFrame_ = false;
};

class DemoSource : public AudioSource {
public:
    DemoSource(int rate, int channels);
    long read(float* buffer, long frames, std::string& error) override;
    long read(int16_t* buffer, long frames, std::string& error) override;
    bool finish(std::string&) override { return true; }

private:
    std::vector<float> samples_;
    size_t pos_ = 0;
};

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual bool write(const float* buffer, long frames, std::string& error) = 0;
    virtual bool write(const int16_t* buffer, long frames, std::string& error) = 0;
    // Completes the file and puts it in place of the destination.
    virtual bool close(std::string& error) = 0;
};

// A plain WAV's size fields hold 32 bits; a file that may pass them is
// written as RF64 (the same layout with 64-bit sizes) instead.
enum class WavContainer { Wav, Rf64, Rf64UnlessSmall };
// frames: what will be written, or -1 when not known in advance.
WavContainer wavContainerFor(int64_t frames, int channels, SampleFormat format);

class WavSink : public AudioSink {
public:
    ~WavSink() override;
    // frames: what will be written, or -1 when not known in advance.
    bool open(const std::string& path, int rate, int channels, SampleFormat format, int64_t frames,
              std::string& error);
    bool write(const float* buffer, long frames, std::string& error) override;
    bool write(const int16_t* buffer, long frames, std::string& error) override;
    bool close(std::string& error) override;

private:
    bool checked(sf_count_t wrote, long frames, std::string& error);
    bool fits(long frames, std::string& error);
    std::string path_;
    OutputFile out_;
    SNDFILE* file_ = nullptr;
    bool plainWav_ = true;
    int frameBytes_ = 0;
    uint64_t dataBytes_ = 0;
};

class RawSink : public AudioSink {
public:
    ~RawSink() override;
    bool open(const std::string& path, int channels, std::string& error);
    bool write(const float* buffer, long frames, std::string& error) override;
    bool write(const int16_t* buffer, long frames, std::string& error) override;
    bool close(std::string& error) override;

private:
    bool writeBytes(const void* buffer, size_t bytes, std::string& error);
    std::string path_;
    OutputFile out_;
    std::FILE* file_ = nullptr;
    int channels_ = 0;
};
