#pragma once
// The reverb engine: derives its coefficients from a ReverbParams record and
// turns interleaved mono or stereo audio into reverberated stereo (or mono)
// audio, chunk by chunk, with peak meters on input and output.
//
// No operation allocates after construction or reinitialise; none of them
// may overlap another (the owner serialises apply, peak reads and processing).

#include <cstdint>
#include <memory>

#include "ReverbCoefficients.h"
#include "ReverbNetwork.h"
#include "ReverbParams.h"

class ReverbEngine {
public:
    static constexpr int BLOCK = 1024;
    static constexpr int LATE_LINES = ReverbTables::LATE_LINES;

    ReverbEngine(int sampleRate, int inChannels, int outChannels);
    virtual ~ReverbEngine();
    ReverbEngine(const ReverbEngine&) = delete;
    ReverbEngine& operator=(const ReverbEngine&) = delete;

    // 1 when accepted, 0 for identifier 4 or one outside -2..18 (nothing changes).
    int apply(ParamId id, const ReverbParams& p);

    void reinitialise(int sampleRate, int inChannels, int outChannels);

    // Interleaved; in may be null (no input: the tail only). in and out may
    // be the same buffer only when input and output have the same channels.
    void processFloat(const float* in, int frames, float* out);
    void processPcm16(const int16_t* in, int frames, int16_t* out);

    void readInputPeaks(float* peaks, int n);
    void readOutputPeaks(float* peaks, int n);

    // False when the delay memory could not be allocated; processing then
    // writes silence.
    bool ready() const { return ready_; }

    int sampleRate() const { return fs_; }
    int inputChannels() const { return inChannels_; }
    int outputChannels() const { return outChannels_; }
    const ReverbCoefficients& coefficients() const { return c_; }
    const LateLine& lateLine(int i) const { return late_[ReverbTables::clampIndex(i, LATE_LINES)]; }
    int maxTapDelay() const { return maxDelay_; }

    // Recursive states, for tests that hold the arithmetic to its exact
    // order: a double that differs in its last bit rarely shows in the float
    // output, but it does here.
    EarlyChannel earlyState(int channel) const { return early_[ReverbTables::clampIndex(channel, 2)]; }
    double lateLowPassState() const { return lowPassState_; }
    double dcBlockerState(int channel) const { return dcState_[ReverbTables::clampIndex(channel, 2)]; }

private:
    // Coefficient derivation, one function per step.
    void deriveMix(const ReverbParams& p);
    void deriveInputGain(const ReverbParams& p);
    void deriveOutputGain(const ReverbParams& p);
    void derivePathLevels(const ReverbParams& p);
    void deriveLoopFilters(const ReverbParams& p);
    void deriveDiffusion(const ReverbParams& p);
    void deriveLateLowPass(const ReverbParams& p);
    void deriveTapPositions(const ReverbParams& p, int channel);
    void deriveLatePreDelay(const ReverbParams& p);
    void deriveTapGains(const ReverbParams& p);
    void deriveEqualiser(const ReverbParams& p);
    void deriveLateSigns();
    double onePole(double hz) const;

    // Memory and state.
    void setRate(int sampleRate);
    bool allocate();
    void release();
    void clearState();
    void setChannels(int inChannels, int outChannels);

    // Network, once per chunk after it was appended to the pre-delay line.
    void appendChunk(int n);
    void earlyBlock(int n, float* left, float* right);
    void earlyChannel(int channel, int n, float* out);
    void lateBlock(int n, float* left, float* right);
    void flushDenormals();

    // Block driver: per chunk, the input stage fills the staging room and the
    // dry copy, the network runs, the output stage mixes and converts.
    template <class Sample>
    void processChunks(const Sample* in, int frames, Sample* out);
    void inputStage(const float* in, int n, float* out, float offset);
    void inputStage(const int16_t* in, int n, int16_t* out, float offset);
    void outputStage(int n, float* out);
    void outputStage(int n, int16_t* out);

    int fs_ = 0;
    int inChannels_ = 2;
    int outChannels_ = 2;
    double w_ = 0;              // -2 pi / fs
    bool ready_ = false;

    ReverbCoefficients c_;

    // Delay memory: one float arena, one double arena for group sums.
    std::unique_ptr<float[]> floats_;
    std::unique_ptr<double[]> doubles_;
    size_t floatCount_ = 0;
    int maxDelay_ = 0;          // usable pre-delay history, trunc(0.3 fs)
    int preLength_ = 0;         // P = maxDelay + BLOCK; staging room follows
    float* pre_ = nullptr;
    float* lateIn_ = nullptr;
    float* earlyOut_[2] = {};
    float* lateOut_[2] = {};
    double* groupSum_[3] = {};
    Diffuser diffuser_[2];
    LateLine late_[LATE_LINES];

    double lowPassState_ = 0;
    EarlyChannel early_[2];
    PolePair dcBlock_ = {};     // (1 - s, s)
    double dcState_[2] = {};

    float inPeak_[2] = {};
    float outPeak_[2] = {};
    uint32_t calls_ = 0;

};
