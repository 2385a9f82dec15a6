#include "ReverbEngine.h"
#include "ReverbLimits.h"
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
    if (!ReverbLimits::rateSupported(fs_)) {  // no network at such a rate; keep the arithmetic finite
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
    pre_ = nullptr;
    earlyOut_ = lateOut_ = lateLeft_ = secondCopy_ = nullptr;
    for (double*& g : groupSum_) g = nullptr;
    for (Diffuser& d : diffuser_) d = Diffuser();
    for (LateLine& l : late_) l = LateLine();
    floatCount_ = networkFloats_ = doubleCount_ = 0;
    cleanInput_ = nullptr;
    maxDelay_ = 0;
    preLength_ = preCapacity_ = preHead_ = 0;
}

bool ReverbEngine::allocate() {
    release();
    // Outside the bounds the filters are unusable or the memory absurd.
    if (!ReverbLimits::rateSupported(fs_)) return false;

    const int64_t maxDelay = static_cast<int64_t>(0.3 * fs_);
    const int64_t preLength = maxDelay + BLOCK;
    // Chunks are appended behind the newest sample; only when the room is
    // used up does the history move back to the start. The line holds
    // float values widened to double, as sixteen taps read each of them.
    const int64_t preCapacity = preLength + PRE_DELAY_ROOM;
    const int64_t diffuserLength[2] = {lineLength(0.0445017, fs_), lineLength(0.0258625, fs_)};
    int64_t lengthA[LATE_LINES], lengthB[LATE_LINES], lateTotal = 0;
    for (int i = 0; i < LATE_LINES; ++i) {
        lengthA[i] = lineLength(ReverbTables::lateTimesA[i], fs_);
        lengthB[i] = lineLength(ReverbTables::lateTimesB[i], fs_);
        lateTotal += std::max(lengthA[i], lengthB[i]);
    }
    // lines, early and late outputs, second-tap copies; then a chunk of
    // cleaned input; pre-delay line and group sums
    const int64_t network = diffuserLength[0] + diffuserLength[1] + lateTotal + (5 + LATE_LINES) * BLOCK;
    const int64_t total = network + 2 * BLOCK;
    const int64_t totalDoubles = preCapacity + 6 * BLOCK;
    const int64_t limit = std::min<int64_t>(std::numeric_limits<int>::max(),
                                            std::numeric_limits<size_t>::max() / sizeof(double));
    if (total > limit || totalDoubles > limit) return false;

    floats_.reset(new (std::nothrow) float[static_cast<size_t>(total)]);
    doubles_.reset(new (std::nothrow) double[static_cast<size_t>(totalDoubles)]);
    if (!floats_ || !doubles_) {
        release();
        return false;
    }

    floatCount_ = static_cast<size_t>(total);
    networkFloats_ = static_cast<size_t>(network);
    doubleCount_ = static_cast<size_t>(totalDoubles);
    float* f = floats_.get();
    double* d = doubles_.get();
    maxDelay_ = static_cast<int>(maxDelay);
    preLength_ = static_cast<int>(preLength);
    preCapacity_ = static_cast<int>(preCapacity);
    pre_ = d;
    d += preCapacity;
    for (int g = 0; g < 3; ++g) {
        groupSum_[g] = d;
        d += 2 * BLOCK;
    }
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
    earlyOut_ = f;
    f += 2 * BLOCK;
    lateOut_ = f;
    f += 2 * BLOCK;
    lateLeft_ = f;
    f += BLOCK;
    secondCopy_ = f;
    f += LATE_LINES * BLOCK;
    cleanInput_ = f;

    // Positions derived for another rate stay inside the new line until the
    // owner applies its record again.
    c_.latePreDelay = std::min(c_.latePreDelay, maxDelay_);
    for (auto& channel : c_.tapDelay)
        for (int& d : channel) d = std::min(d, maxDelay_);
    return true;
}

void ReverbEngine::clearState() {
    clearNetwork();
    inPeak_[0] = inPeak_[1] = 0;
    outPeak_[0] = outPeak_[1] = 0;
}

void ReverbEngine::clearNetwork() {
    if (ready_) {
        std::fill(floats_.get(), floats_.get() + networkFloats_, 0.0f);
        std::fill(doubles_.get(), doubles_.get() + doubleCount_, 0.0);
    }
    preHead_ = preLength_;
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
}

void ReverbEngine::reinitialise(int sampleRate, int inChannels, int outChannels) {
    setChannels(inChannels, outChannels);
    if (sampleRate != fs_ || !ready_) {
        setRate(sampleRate);
        ready_ = allocate();
    }
    clearState();
}
