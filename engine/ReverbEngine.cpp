#include "ReverbEngine.h"
#include "ReverbMath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

constexpr double PI = 3.14159265358979323846;

// Lengths are products truncated toward zero; a line needs at least one sample.
int64_t lineLength(double seconds, int fs) {
    return std::max<int64_t>(1, static_cast<int64_t>(seconds * fs));
}

}  // namespace

ReverbEngine::ReverbEngine(int sampleRate, int inChannels, int outChannels) {
    setChannels(inChannels, outChannels);
    setRate(sampleRate);
    ready_ = allocate();
    clearState();
}

void ReverbEngine::setRate(int sampleRate) {
    fs_ = sampleRate;
    if (fs_ < 1) {  // no network at such a rate; keep the arithmetic finite
        w_ = 0;
        dcBlock_ = PolePair();
        return;
    }
    w_ = -2.0 * PI / fs_;
    dcBlock_.pole = ReverbMath::exp(-2.0 * PI * 10.0 / fs_);
    dcBlock_.gain = 1.0 - dcBlock_.pole;
}

ReverbEngine::~ReverbEngine() = default;

void ReverbEngine::setChannels(int inChannels, int outChannels) {
    inChannels_ = ReverbTables::clampIndex(inChannels - 1, 2) + 1;
    outChannels_ = ReverbTables::clampIndex(outChannels - 1, 2) + 1;
}

void ReverbEngine::release() {
    floats_.reset();
    doubles_.reset();
    pre_ = lateIn_ = nullptr;
    earlyOut_[0] = earlyOut_[1] = lateOut_[0] = lateOut_[1] = nullptr;
    for (double*& g : groupSum_) g = nullptr;
    for (Diffuser& d : diffuser_) d = Diffuser();
    for (LateLine& l : late_) l = LateLine();
    floatCount_ = 0;
    maxDelay_ = 0;
    preLength_ = 0;
}

bool ReverbEngine::allocate() {
    release();
    if (fs_ < 1) return false;

    const int64_t maxDelay = static_cast<int64_t>(0.3 * fs_);
    const int64_t preLength = maxDelay + BLOCK;
    const int64_t diffuserLength[2] = {lineLength(0.0445017, fs_), lineLength(0.0258625, fs_)};
    int64_t lengthA[LATE_LINES], lengthB[LATE_LINES], lateTotal = 0;
    for (int i = 0; i < LATE_LINES; ++i) {
        lengthA[i] = lineLength(ReverbTables::lateTimesA[i], fs_);
        lengthB[i] = lineLength(ReverbTables::lateTimesB[i], fs_);
        lateTotal += std::max(lengthA[i], lengthB[i]);
    }
    // pre-delay line with its staging room, late input, early and late outputs
    const int64_t total = preLength + BLOCK + diffuserLength[0] + diffuserLength[1] +
                          lateTotal + 5 * BLOCK;
    const int64_t limit = std::min<int64_t>(std::numeric_limits<int>::max(),
                                            std::numeric_limits<size_t>::max() / sizeof(float));
    if (total > limit) return false;

    floats_.reset(new (std::nothrow) float[static_cast<size_t>(total)]);
    doubles_.reset(new (std::nothrow) double[3 * BLOCK]);
    if (!floats_ || !doubles_) {
        release();
        return false;
    }

    floatCount_ = static_cast<size_t>(total);
    float* f = floats_.get();
    maxDelay_ = static_cast<int>(maxDelay);
    preLength_ = static_cast<int>(preLength);
    pre_ = f;
    f += preLength + BLOCK;
    for (int k = 0; k < 2; ++k) {
        diffuser_[k].buffer = f;
        diffuser_[k].length = static_cast<int>(diffuserLength[k]);
        f += diffuserLength[k];
    }
    for (int i = 0; i < LATE_LINES; ++i) {
        LateLine& l = late_[i];
        l.buffer = f;
        l.tapA = static_cast<int>(lengthA[i]);
        l.tapB = static_cast<int>(lengthB[i]);
        l.length = std::max(l.tapA, l.tapB);
        f += l.length;
    }
    lateIn_ = f;
    f += BLOCK;
    for (int c = 0; c < 2; ++c) {
        earlyOut_[c] = f;
        f += BLOCK;
        lateOut_[c] = f;
        f += BLOCK;
    }
    for (int g = 0; g < 3; ++g) groupSum_[g] = doubles_.get() + g * BLOCK;

    // Positions derived for another rate stay inside the new line until the
    // owner applies its record again.
    c_.latePreDelay = std::min(c_.latePreDelay, maxDelay_);
    for (auto& channel : c_.tapDelay)
        for (int& d : channel) d = std::min(d, maxDelay_);
    return true;
}

void ReverbEngine::clearState() {
    if (ready_) {
        std::fill(floats_.get(), floats_.get() + floatCount_, 0.0f);
        std::fill(doubles_.get(), doubles_.get() + 3 * BLOCK, 0.0);
    }
    for (Diffuser& d : diffuser_) d.pos = 0;
    for (LateLine& l : late_) {
        // The two positions keep their distance for the line's whole life.
        l.main = l.length - l.tapA;
        l.second = l.length - l.tapB;
        l.low = l.high = 0;
    }
    lowPassState_ = 0;
    early_[0] = early_[1] = EarlyChannel();
    dcState_[0] = dcState_[1] = 0;
    inPeak_[0] = inPeak_[1] = 0;
    outPeak_[0] = outPeak_[1] = 0;
}

void ReverbEngine::reinitialise(int sampleRate, int inChannels, int outChannels) {
    setChannels(inChannels, outChannels);
    if (sampleRate != fs_ || !ready_) {
        setRate(sampleRate);
        ready_ = allocate();
    }
    clearState();
}
