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
    static constexpr int PRE_DELAY_ROOM = 32 * BLOCK;  // chunks appended between two moves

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

    // False when the rate lies outside ReverbLimits' bounds or the delay
    // memory could not be allocated; processing then writes silence.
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
    void clearNetwork();  // lines, buffers and states; not the meters
    void setChannels(int inChannels, int outChannels);

    // Network, once per chunk after it was appended to the pre-delay line.
    // The late path runs first, up to its DC blockers; the early path then
    // runs them, in place, alongside its own recursion. Both write frames of
    // the output channel count, interleaved, into earlyOut_ and lateOut_.
    double* stagingRoom(int n);
    void appendChunk(int n);
    void earlyBlock(int n);
    void groupSums(int channel, int n, int stride);
    template <class V>
    void earlyRecursion(int n);
    void lateBlock(int n);
    template <bool STEREO>
    void lateRuns(int n);
    void flushDenormals();
    bool networkFinite() const;

    // Block driver: per chunk, the input stage feeds the pre-delay line and
    // meters the input, the network runs, the output stage mixes the dry
    // input (read from in, or silence) with both paths and converts.
    template <class Sample>
    void processChunks(const Sample* in, int frames, Sample* out);
    const float* finiteInput(const float* in, int n);
    const int16_t* finiteInput(const int16_t* in, int) { return in; }
    void keepFinite(float* out, int n);
    void keepFinite(int16_t*, int) {}  // limited as it is converted
    void inputStage(const float* in, int n, float offset);
    void inputStage(const int16_t* in, int n, float offset);
    void outputStage(const float* in, int n, float* out);
    void outputStage(const int16_t* in, int n, int16_t* out);

    int fs_ = 0;
    int inChannels_ = 2;
    int outChannels_ = 2;
    double w_ = 0;              // -2 pi / fs
    bool ready_ = false;

    ReverbCoefficients c_;

    // Delay memory: a float arena for the lines and block buffers, a double
    // arena for the pre-delay line and the group sums.
    std::unique_ptr<float[]> floats_;
    std::unique_ptr<double[]> doubles_;
    size_t floatCount_ = 0;
    size_t networkFloats_ = 0;  // the float arena less the cleaned input
    size_t doubleCount_ = 0;
    int maxDelay_ = 0;          // usable pre-delay history, trunc(0.3 fs)
    int preLength_ = 0;         // P = maxDelay + BLOCK: the history kept
    int preCapacity_ = 0;       // P and room for chunks to come
    int preHead_ = 0;           // one past the newest pre-delay sample
    double* pre_ = nullptr;     // float values, widened
    float* earlyOut_ = nullptr; // BLOCK frames, interleaved
    float* lateOut_ = nullptr;
    float* lateLeft_ = nullptr; // BLOCK: left sums before they join the right ones
    float* secondCopy_ = nullptr; // BLOCK per line: second taps the run would overwrite
    float* cleanInput_ = nullptr; // BLOCK frames: a chunk of input with its non-finite samples as 0
    double* groupSum_[3] = {};  // per group: BLOCK frames of both channels, interleaved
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
