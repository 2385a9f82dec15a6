// Block processing: chunks of at most BLOCK frames, per-format input and
// output stages, peak meters.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ReverbEngine.h"

namespace {

// Keeps the network off denormals while nothing comes in; alternates sign
// from call to call.
constexpr float ANTI_DENORMAL = 1e-15f;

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
    const bool stereoOut = outChannels_ == 2;
    const size_t ic = static_cast<size_t>(inChannels_);
    for (int done = 0; done < frames;) {
        const int n = std::min(BLOCK, frames - done);
        Sample* o = out + static_cast<size_t>(done) * oc;
        inputStage(in ? in + static_cast<size_t>(done) * ic : nullptr, n, o, offset);
        appendChunk(n);
        earlyBlock(n, earlyOut_[0], stereoOut ? earlyOut_[1] : nullptr);
        lateBlock(n, lateOut_[0], stereoOut ? lateOut_[1] : nullptr);
        flushDenormals();
        outputStage(n, o);
        done += n;
    }
}

void ReverbEngine::processFloat(const float* in, int frames, float* out) {
    processChunks(in, frames, out);
}

void ReverbEngine::processPcm16(const int16_t* in, int frames, int16_t* out) {
    processChunks(in, frames, out);
}

// Float input: the reverb input is the (gained) mono sum plus the offset.
void ReverbEngine::inputStage(const float* in, int n, float* out, float offset) {
    float* stage = pre_ + preLength_;
    const int oc = outChannels_;
    if (!in) {
        std::fill(stage, stage + n, offset);
        std::fill(out, out + n * oc, 0.0f);
        return;
    }
    const float gain = c_.inGain;
    const double half = 0.5 * gain;
    float pl = inPeak_[0], pr = inPeak_[1];
    if (inChannels_ == 2) {
        for (int j = 0; j < n; ++j) {
            const float l = in[2 * j], r = in[2 * j + 1];
            stage[j] = static_cast<float>(half * (static_cast<double>(l) + r) + offset);
            out[j * oc] = l;
            if (oc == 2) out[j * oc + 1] = r;
            pl = std::max(pl, std::fabs(l) * gain);
            pr = std::max(pr, std::fabs(r) * gain);
        }
    } else {
        for (int j = 0; j < n; ++j) {
            const float x = in[j];
            const double v = static_cast<double>(gain) * x;
            stage[j] = static_cast<float>(v + offset);
            out[j * oc] = x;
            if (oc == 2) out[j * oc + 1] = x;
            pl = std::max(pl, static_cast<float>(std::fabs(v)));
        }
    }
    inPeak_[0] = pl;
    inPeak_[1] = pr;
}

// 16-bit input: stereo is scaled to full scale 1.0; mono stays in sample
// units all the way through (and gets no offset).
void ReverbEngine::inputStage(const int16_t* in, int n, int16_t* out, float offset) {
    float* stage = pre_ + preLength_;
    const int oc = outChannels_;
    if (!in) {
        std::fill(stage, stage + n, offset);
        std::fill(out, out + n * oc, int16_t(0));
        return;
    }
    const double gain = c_.inGain;
    float pl = inPeak_[0], pr = inPeak_[1];
    if (inChannels_ == 2) {
        for (int j = 0; j < n; ++j) {
            const int l = in[2 * j], r = in[2 * j + 1];
            stage[j] = static_cast<float>(static_cast<double>(l + r) * gain * 0.5 / 32768 + offset);
            out[j * oc] = static_cast<int16_t>(l);
            if (oc == 2) out[j * oc + 1] = static_cast<int16_t>(r);
            pl = std::max(pl, static_cast<float>(std::abs(l) * gain / 32768));
            pr = std::max(pr, static_cast<float>(std::abs(r) * gain / 32768));
        }
    } else {
        for (int j = 0; j < n; ++j) {
            const int x = in[j];
            const double v = gain * x;
            stage[j] = static_cast<float>(v);
            out[j * oc] = static_cast<int16_t>(x);
            if (oc == 2) out[j * oc + 1] = static_cast<int16_t>(x);
            pl = std::max(pl, static_cast<float>(std::fabs(v) / 32768));
        }
    }
    inPeak_[0] = pl;
    inPeak_[1] = pr;
}

void ReverbEngine::outputStage(int n, float* out) {
    const double outGain = c_.outGain, dry = c_.dry, wet = c_.wet;
    const double earlyGain = c_.earlyGain, lateGain = c_.lateGain;
    const int oc = outChannels_;
    for (int c = 0; c < oc; ++c) {
        const float* e = earlyOut_[c];
        const float* l = lateOut_[c];
        float peak = outPeak_[c];
        for (int j = 0; j < n; ++j) {
            float& o = out[j * oc + c];
            const double y = outGain * (dry * o + wet * (earlyGain * e[j] + lateGain * l[j]));
            o = static_cast<float>(y);
            peak = std::max(peak, std::fabs(o));
        }
        outPeak_[c] = peak;
    }
}

// The limits are written so that a non-number lands on a limit instead of
// reaching the integer conversion.
void ReverbEngine::outputStage(int n, int16_t* out) {
    const double outGain = c_.outGain, dry = c_.dry, wet = c_.wet;
    const double earlyGain = c_.earlyGain, lateGain = c_.lateGain;
    const int oc = outChannels_;
    const bool unitScale = inChannels_ == 2;
    for (int c = 0; c < oc; ++c) {
        const float* e = earlyOut_[c];
        const float* l = lateOut_[c];
        float peak = outPeak_[c];
        if (unitScale) {
            const double top = 32767.0 / 32768;
            for (int j = 0; j < n; ++j) {
                int16_t& o = out[j * oc + c];
                double y = outGain * (dry * (o / 32768.0) + wet * (earlyGain * e[j] + lateGain * l[j]));
                if (!(y <= top)) y = top;
                else if (y < -1.0) y = -1.0;
                o = static_cast<int16_t>(static_cast<int>(32767 * y));
                peak = std::max(peak, static_cast<float>(std::fabs(y)));
            }
        } else {
            for (int j = 0; j < n; ++j) {
                int16_t& o = out[j * oc + c];
                double y = outGain * (dry * o + wet * (earlyGain * e[j] + lateGain * l[j]));
                if (!(y < 32767.0)) y = 32767.0;
                else if (y < -32768.0) y = -32767.0;
                o = static_cast<int16_t>(static_cast<int>(y));
                peak = std::max(peak, static_cast<float>(std::fabs(y) / 32768));
            }
        }
        outPeak_[c] = peak;
    }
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
