// Block processing: chunks of at most BLOCK frames, per-format input and
// output stages, peak meters.

#include <algorithm>
#include <cmath>
#include <limits>

#include "PackedLanes.h"
#include "ReverbEngine.h"

namespace {

// Keeps the network off denormals while nothing comes in; alternates sign
// from call to call.
constexpr float ANTI_DENORMAL = 1e-15f;

constexpr float FLOAT_MAX = std::numeric_limits<float>::max();

// True when the values' sum is finite: never when one of them is infinite
// or not a number. A sum that overflows reads as not finite too, which only
// values far beyond any audio can do; the caller then takes the careful way.
// One add per four values, cheap enough for every chunk.
bool sumFinite(const float* p, size_t count) {
    FloatQuad a = FloatQuad::all(0.0f), b = a, c = a, d = a;
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        a = a + FloatQuad::load(p + i);
        b = b + FloatQuad::load(p + i + 4);
        c = c + FloatQuad::load(p + i + 8);
        d = d + FloatQuad::load(p + i + 12);
    }
    for (; i + 4 <= count; i += 4) a = a + FloatQuad::load(p + i);
    float lanes[4];
    ((a + b) + (c + d)).store(lanes);
    float sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    for (; i < count; ++i) sum += p[i];
    return std::isfinite(sum);
}

}  // namespace

template <class Sample>
void ReverbEngine::processChunks(const Sample* in, int frames, Sample* out) {
    const float offset = (++calls_ & 1u) ? ANTI_DENORMAL : -ANTI_DENORMAL;
    if (frames <= 0 || !out) return;
    const size_t oc = static_cast<size_t>(outChannels_);
    if (!ready_) {
        std::fill(out, out + static_cast<size_t>(frames) * oc, Sample(0));
        return;
    }
    const size_t ic = static_cast<size_t>(inChannels_);
    for (int done = 0; done < frames;) {
        const int n = std::min(BLOCK, frames - done);
        const Sample* i = in ? finiteInput(in + static_cast<size_t>(done) * ic, n) : nullptr;
        inputStage(i, n, offset);
        appendChunk(n);
        lateBlock(n);
        earlyBlock(n);
        // A chunk that would leave the network non-finite (only values far
        // beyond any audio get there) restarts it from silence instead of
        // poisoning everything after it; its own output is then dry.
        if (!networkFinite()) clearNetwork();
        Sample* o = out + static_cast<size_t>(done) * oc;
        outputStage(i, n, o);
        keepFinite(o, n);
        flushDenormals();
        done += n;
    }
}

// A non-finite sample enters as 0, in the dry path as well as the reverb's.
const float* ReverbEngine::finiteInput(const float* in, int n) {
    const size_t count = static_cast<size_t>(n) * static_cast<size_t>(inChannels_);
    if (sumFinite(in, count)) return in;
    for (size_t k = 0; k < count; ++k) cleanInput_[k] = std::isfinite(in[k]) ? in[k] : 0.0f;
    return cleanInput_;
}

// Float output saturates rather than overflowing to infinity, which only
// input near the float maximum, or gains far beyond the editor's, can make it
// do; so do the output meters.
void ReverbEngine::keepFinite(float* out, int n) {
    const size_t count = static_cast<size_t>(n) * static_cast<size_t>(outChannels_);
    if (sumFinite(out, count)) return;
    for (size_t k = 0; k < count; ++k)
        out[k] = std::isnan(out[k]) ? 0.0f : std::min(std::max(out[k], -FLOAT_MAX), FLOAT_MAX);
    for (float& peak : outPeak_) peak = std::min(peak, FLOAT_MAX);
}

// The recursive states: once one is not finite it stays so, and every value
// in the lines and buffers passes through one of them within a loop of its
// line (the late sums through the DC blockers). What overflowed only in a
// float store of the output buffers is left to keepFinite.
bool ReverbEngine::networkFinite() const {
    double states = lowPassState_ + dcState_[0] + dcState_[1];
    for (const EarlyChannel& e : early_)
        states += e.group[0] + e.group[1] + e.group[2] + e.x1 + e.x2 + e.y1 + e.y2 + e.z1 + e.z2;
    for (const LateLine& l : late_) states += l.low + l.high;
    return std::isfinite(states);
}

void ReverbEngine::processFloat(const float* in, int frames, float* out) {
    processChunks(in, frames, out);
}

void ReverbEngine::processPcm16(const int16_t* in, int frames, int16_t* out) {
    processChunks(in, frames, out);
}

// Float input: the reverb input is the (gained) mono sum plus the offset.
// Two frames at a time; each peak lane sees some of the frames, and the
// largest of the lanes is what the frame-by-frame maximum would be (all
// candidates are positive or zero, and a non-number is passed over either
// way).
void ReverbEngine::inputStage(const float* in, int n, float offset) {
    double* stage = stagingRoom(n);
    if (!in) {
        std::fill(stage, stage + n, static_cast<double>(offset));
        return;
    }
    const float gain = c_.inGain;
    const double half = 0.5 * gain;
    const DoublePair offsets = DoublePair::both(offset);
    float peak[4] = {inPeak_[0], inPeak_[1], 0.0f, 0.0f};
    int j = 0;
    if (inChannels_ == 2) {
        const DoublePair halves = DoublePair::both(half);
        const FloatQuad gains = FloatQuad::all(gain);
        FloatQuad peaks = FloatQuad::load(peak);  // left, right, left, right
        for (; j + 2 <= n; j += 2) {
            const DoublePair a = DoublePair::loadFloats(in + 2 * j), b = DoublePair::loadFloats(in + 2 * j + 2);
            const DoublePair l = DoublePair::unpackFirsts(a, b), r = DoublePair::unpackSeconds(a, b);
            (halves * (l + r) + offsets).roundedToFloat().store(stage + j);
            peaks = maxOf(peaks, FloatQuad::load(in + 2 * j).abs() * gains);
        }
        peaks.store(peak);
        float pl = std::max(peak[0], peak[2]), pr = std::max(peak[1], peak[3]);
        for (; j < n; ++j) {
            const float l = in[2 * j], r = in[2 * j + 1];
            stage[j] = widenedFloat(half * (static_cast<double>(l) + r) + offset);
            pl = std::max(pl, std::fabs(l) * gain);
            pr = std::max(pr, std::fabs(r) * gain);
        }
        inPeak_[0] = std::min(pl, FLOAT_MAX);
        inPeak_[1] = std::min(pr, FLOAT_MAX);
    } else {
        const DoublePair gains = DoublePair::both(gain);
        FloatQuad peaks = FloatQuad::of(peak[0], peak[0]);
        for (; j + 2 <= n; j += 2) {
            const DoublePair v = gains * DoublePair::loadFloats(in + j);
            (v + offsets).roundedToFloat().store(stage + j);
            peaks = maxOf(peaks, v.abs().toFloats());
        }
        peaks.store(peak);
        float pl = std::max(peak[0], peak[1]);
        for (; j < n; ++j) {
            const double v = static_cast<double>(gain) * in[j];
            stage[j] = widenedFloat(v + offset);
            pl = std::max(pl, static_cast<float>(std::fabs(v)));
        }
        inPeak_[0] = std::min(pl, FLOAT_MAX);
    }
}

// 16-bit input: stereo is scaled to full scale 1.0; mono stays in sample
// units all the way through (and gets no offset). A peak is a rounding of
// the gained magnitude, which grows with the magnitude: the largest
// magnitude of the chunk gives the chunk's peak.
void ReverbEngine::inputStage(const int16_t* in, int n, float offset) {
    double* stage = stagingRoom(n);
    if (!in) {
        std::fill(stage, stage + n, static_cast<double>(offset));
        return;
    }
    const double gain = c_.inGain;
    const DoublePair gains = DoublePair::both(gain);
    const DoublePair toUnit = DoublePair::both(1.0 / 32768);  // x / 32768 is exact either way
    int j = 0;
    if (inChannels_ == 2) {
        const DoublePair halves = DoublePair::both(0.5), offsets = DoublePair::both(offset);
        for (; j + 2 <= n; j += 2) {
            const DoublePair sums = DoublePair::loadInt16PairSums(in + 2 * j);
            (sums * gains * halves * toUnit + offsets).roundedToFloat().store(stage + j);
        }
        for (; j < n; ++j) {
            const int l = in[2 * j], r = in[2 * j + 1];
            stage[j] = widenedFloat(static_cast<double>(l + r) * gain * 0.5 / 32768 + offset);
        }
        int highL = 0, lowL = 0, highR = 0, lowR = 0;
        for (j = 0; j < n; ++j) {
            highL = std::max<int>(highL, in[2 * j]);
            lowL = std::min<int>(lowL, in[2 * j]);
            highR = std::max<int>(highR, in[2 * j + 1]);
            lowR = std::min<int>(lowR, in[2 * j + 1]);
        }
        const int l = std::max(highL, -lowL), r = std::max(highR, -lowR);
        inPeak_[0] = std::max(inPeak_[0], static_cast<float>(l * gain / 32768));
        inPeak_[1] = std::max(inPeak_[1], static_cast<float>(r * gain / 32768));
    } else {
        for (; j + 2 <= n; j += 2) (gains * DoublePair::loadInt16s(in + j)).roundedToFloat().store(stage + j);
        for (; j < n; ++j) stage[j] = widenedFloat(gain * in[j]);
        int high = 0, low = 0;
        for (j = 0; j < n; ++j) {
            high = std::max<int>(high, in[j]);
            low = std::min<int>(low, in[j]);
        }
        const double v = gain * std::max(high, -low);
        inPeak_[0] = std::max(inPeak_[0], static_cast<float>(std::fabs(v) / 32768));
    }
}

namespace {

// Where the dry signal of a stereo output frame comes from: the input
// frame, a mono input sample on both sides, or silence.
template <class Sample>
struct StereoDry {
    const Sample* p;
    DoublePair at(int j) const {
        if constexpr (sizeof(Sample) == 2)
            return DoublePair::loadInt16s(p + 2 * j);
        else
            return DoublePair::loadFloats(p + 2 * j);
    }
};

template <class Sample>
struct MonoDry {
    const Sample* p;
    DoublePair at(int j) const { return DoublePair::both(static_cast<double>(p[j])); }
};

struct NoDry {
    DoublePair at(int) const { return DoublePair::both(0.0); }
};

struct Mix {
    DoublePair outGain, dry, wet, earlyGain, lateGain;
    explicit Mix(const ReverbCoefficients& c)
        : outGain(DoublePair::both(c.outGain)), dry(DoublePair::both(c.dry)), wet(DoublePair::both(c.wet)),
          earlyGain(DoublePair::both(c.earlyGain)), lateGain(DoublePair::both(c.lateGain)) {}
    DoublePair operator()(DoublePair drySample, DoublePair early, DoublePair late) const {
        return outGain * (dry * drySample + wet * (earlyGain * early + lateGain * late));
    }
};

template <class Dry>
void mixStereo(const Dry& source, const Mix& mix, const float* early, const float* late, int n, float* out,
               float* peaks) {
    FloatQuad peak = FloatQuad::of(peaks[0], peaks[1]);
    for (int j = 0; j < n; ++j) {
        const FloatQuad y = mix(source.at(j), DoublePair::loadFloats(early + 2 * j), DoublePair::loadFloats(late + 2 * j)).toFloats();
        y.storeTwo(out + 2 * j);
        peak = maxOf(peak, y.abs());
    }
    peaks[0] = peak.first();
    peaks[1] = peak.second();
}

// Stereo input, full scale 1.0: limited to -1 .. 32767/32768; a non-number
// lands on the upper limit. The meter reads the largest limited magnitude,
// rounded to float once.
template <class Dry>
void mixStereoPcm16(const Dry& source, const Mix& mix, const float* early, const float* late, int n,
                    int16_t* out, float* peaks) {
    const DoublePair scale = DoublePair::both(1.0 / 32768);  // o / 32768 is exact either way
    const DoublePair top = DoublePair::both(32767.0 / 32768), bottom = DoublePair::both(-1.0);
    const DoublePair full = DoublePair::both(32767);
    DoublePair peak = DoublePair::both(0.0);
    for (int j = 0; j < n; ++j) {
        DoublePair y = mix(source.at(j) * scale, DoublePair::loadFloats(early + 2 * j), DoublePair::loadFloats(late + 2 * j));
        y = maxOf(minOf(y, top), bottom);
        (full * y).storeTruncatedInt16s(out + 2 * j);
        peak = maxOf(peak, y.abs());
    }
    peaks[0] = std::max(peaks[0], static_cast<float>(peak.first()));
    peaks[1] = std::max(peaks[1], static_cast<float>(peak.second()));
}

// Mono input in sample units: at most 32767, and below -32768 becomes
// -32767; a non-number lands on the upper limit. The meter as above, in
// full scale 1.0.
template <class Dry>
void mixStereoPcm16Units(const Dry& source, const Mix& mix, const float* early, const float* late, int n,
                         int16_t* out, float* peaks) {
    const DoublePair top = DoublePair::both(32767.0), low = DoublePair::both(-32768.0);
    const DoublePair lowest = DoublePair::both(-32767.0);
    DoublePair peak = DoublePair::both(0.0);
    for (int j = 0; j < n; ++j) {
        DoublePair y = mix(source.at(j), DoublePair::loadFloats(early + 2 * j), DoublePair::loadFloats(late + 2 * j));
        y = replaceBelow(minOf(y, top), low, lowest);
        y.storeTruncatedInt16s(out + 2 * j);
        peak = maxOf(peak, y.abs());
    }
    peaks[0] = std::max(peaks[0], static_cast<float>(peak.first() / 32768));
    peaks[1] = std::max(peaks[1], static_cast<float>(peak.second() / 32768));
}

}  // namespace

void ReverbEngine::outputStage(const float* in, int n, float* out) {
    const Mix mix(c_);
    if (outChannels_ == 2) {
        if (!in)
            mixStereo(NoDry(), mix, earlyOut_, lateOut_, n, out, outPeak_);
        else if (inChannels_ == 2)
            mixStereo(StereoDry<float>{in}, mix, earlyOut_, lateOut_, n, out, outPeak_);
        else
            mixStereo(MonoDry<float>{in}, mix, earlyOut_, lateOut_, n, out, outPeak_);
        return;
    }
    // Mono output: the dry signal is the (left) input sample.
    const double outGain = c_.outGain, dry = c_.dry, wet = c_.wet;
    const double earlyGain = c_.earlyGain, lateGain = c_.lateGain;
    const int ic = inChannels_;
    const float* e = earlyOut_;
    const float* l = lateOut_;
    float peak = outPeak_[0];
    for (int j = 0; j < n; ++j) {
        const float o = in ? in[ic * j] : 0.0f;
        const double y = outGain * (dry * o + wet * (earlyGain * e[j] + lateGain * l[j]));
        out[j] = static_cast<float>(y);
        peak = std::max(peak, std::fabs(out[j]));
    }
    outPeak_[0] = peak;
}

// The limits are written so that a non-number lands on a limit instead of
// reaching the integer conversion.
void ReverbEngine::outputStage(const int16_t* in, int n, int16_t* out) {
    const Mix mix(c_);
    if (outChannels_ == 2) {
        if (inChannels_ == 2) {
            if (in)
                mixStereoPcm16(StereoDry<int16_t>{in}, mix, earlyOut_, lateOut_, n, out, outPeak_);
            else
                mixStereoPcm16(NoDry(), mix, earlyOut_, lateOut_, n, out, outPeak_);
        } else {
            if (in)
                mixStereoPcm16Units(MonoDry<int16_t>{in}, mix, earlyOut_, lateOut_, n, out, outPeak_);
            else
                mixStereoPcm16Units(NoDry(), mix, earlyOut_, lateOut_, n, out, outPeak_);
        }
        return;
    }
    // Mono output: the dry signal is the (left) input sample, in full scale
    // 1.0 for stereo input, in sample units for mono input.
    const double outGain = c_.outGain, dry = c_.dry, wet = c_.wet;
    const double earlyGain = c_.earlyGain, lateGain = c_.lateGain;
    const int ic = inChannels_;
    const float* e = earlyOut_;
    const float* l = lateOut_;
    float peak = outPeak_[0];
    for (int j = 0; j < n; ++j) {
        const int16_t o = in ? in[ic * j] : int16_t(0);
        if (ic == 2) {
            double y = outGain * (dry * (o / 32768.0) + wet * (earlyGain * e[j] + lateGain * l[j]));
            if (!(y <= 32767.0 / 32768)) y = 32767.0 / 32768;
            else if (y < -1.0) y = -1.0;
            out[j] = static_cast<int16_t>(static_cast<int>(32767 * y));
            peak = std::max(peak, static_cast<float>(std::fabs(y)));
        } else {
            double y = outGain * (dry * o + wet * (earlyGain * e[j] + lateGain * l[j]));
            if (!(y < 32767.0)) y = 32767.0;
            else if (y < -32768.0) y = -32767.0;
            out[j] = static_cast<int16_t>(static_cast<int>(y));
            peak = std::max(peak, static_cast<float>(std::fabs(y) / 32768));
        }
    }
    outPeak_[0] = peak;
}

void ReverbEngine::readInputPeaks(float* peaks, int n) {
    if (!peaks) return;
    for (int i = 0; i < n; ++i) {
        if (i < inChannels_) {
            peaks[i] = inPeak_[i];
            inPeak_[i] = 0;
        } else {
            peaks[i] = 0;
        }
    }
}

void ReverbEngine::readOutputPeaks(float* peaks, int n) {
    if (!peaks || n <= 0) return;
    std::fill(peaks, peaks + n, 0.0f);
    // A caller with fewer slots than channels gets (and resets) what fits.
    const int count = std::min(n, outChannels_);
    for (int i = 0; i < count; ++i) {
        peaks[i] = outPeak_[i];
        outPeak_[i] = 0;
    }
}
