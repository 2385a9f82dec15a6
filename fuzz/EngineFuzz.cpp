// The engine driven as the bytes say: a rate (a common one, any within the
// bounds, their edges, or any 32-bit value at all), mono or stereo in and
// out, 16-bit or float, a record applied whole and then changed field by
// field, samples of any value in calls of any size, then a tail. Nothing may
// crash or read outside memory (the sanitizers watch); float output and the
// meters are always finite, whatever the input, and so is every state.
//
// Input: flags byte, rate (4 bytes), record (144 bytes), then commands until
// the bytes run out: a byte below 64 changes field (byte % 18) to the next 4
// bytes and applies it with identifier (byte % 23) - 3; 64..71 re-initialises
// with a new flags byte and rate as at the start (and, for an odd byte,
// applies the record again, as the filter does); any other byte makes a call
// of (next 2 bytes % 2100) frames whose samples are the bytes that follow
// (zero once they run out), or a call without input when it is odd.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FactoryPresets.h"
#include "ReverbEngine.h"
#include "ReverbLimits.h"

namespace {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : p_(data), left_(size) {}
    bool empty() const { return left_ == 0; }
    // Copies what is left of count bytes; the rest of out stays as it was.
    void take(void* out, size_t count) {
        const size_t n = count < left_ ? count : left_;
        if (n == 0) return;
        std::memcpy(out, p_, n);
        p_ += n;
        left_ -= n;
    }
    template <class T>
    T next() {
        T v{};
        take(&v, sizeof v);
        return v;
    }

private:
    const uint8_t* p_;
    size_t left_;
};

void check(bool ok) {
    if (!ok) std::abort();
}

void checkStates(const ReverbEngine& e) {
    double sum = e.lateLowPassState();
    for (int c = 0; c < 2; ++c) {
        const EarlyChannel s = e.earlyState(c);
        sum += s.group[0] + s.group[1] + s.group[2] + s.x1 + s.x2 + s.y1 + s.y2 + s.z1 + s.z2 + e.dcBlockerState(c);
    }
    for (int i = 0; i < ReverbEngine::LATE_LINES; ++i) sum += e.lateLine(i).low + e.lateLine(i).high;
    check(std::isfinite(sum));
}

void checkMeters(ReverbEngine& e) {
    float peaks[4];
    e.readInputPeaks(peaks, 2);
    e.readOutputPeaks(peaks + 2, 2);
    for (float p : peaks) check(std::isfinite(p) && p >= 0);
}

int pickRate(uint8_t flags, int32_t raw) {
    static const int common[] = {8000, 11025, 22050, 44100, 48000, 96000, 192000, 768000};
    static const int edges[] = {ReverbLimits::MIN_SAMPLE_RATE, ReverbLimits::MAX_SAMPLE_RATE,
                                ReverbLimits::MIN_SAMPLE_RATE - 1, ReverbLimits::MAX_SAMPLE_RATE + 1};
    const uint32_t u = static_cast<uint32_t>(raw);
    switch (flags & 3) {
    case 0: return common[(flags >> 2) & 7];
    case 1: return ReverbLimits::MIN_SAMPLE_RATE + static_cast<int>(u % 40000u);
    case 2: return raw;
    default: return edges[(flags >> 2) & 3];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes bytes(data, size);
    const uint8_t flags = bytes.next<uint8_t>();
    const int rate = pickRate(flags, bytes.next<int32_t>());
    int in = (flags & 0x20) ? 2 : 1;
    int out = (flags & 0x40) ? 2 : 1;
    const bool pcm16 = (flags & 0x80) != 0;
    ReverbParams p = FactoryPresets[0];
    bytes.take(&p, sizeof p);

    ReverbEngine e(rate, in, out);
    e.apply(ALL_PARAMS, p);

    std::vector<float> fin, fout;
    std::vector<int16_t> sin, sout;
    while (!bytes.empty()) {
        const uint8_t op = bytes.next<uint8_t>();
        if (op < 64) {
            int32_t fields[18];
            std::memcpy(fields, &p, sizeof fields);
            fields[op % 18] = bytes.next<int32_t>();
            std::memcpy(&p, fields, sizeof fields);
            e.apply(static_cast<ParamId>(op % 23) - 3, p);
            continue;
        }
        if (op < 72) {
            const uint8_t f = bytes.next<uint8_t>();
            const int r = pickRate(f, bytes.next<int32_t>());
            in = (f & 0x20) ? 2 : 1;
            out = (f & 0x40) ? 2 : 1;
            e.reinitialise(r, in, out);
            if (op & 1) e.apply(ALL_PARAMS, p);
            continue;
        }
        const int frames = bytes.next<uint16_t>() % 2100;
        const bool withInput = (op & 1) == 0;
        const size_t samplesIn = static_cast<size_t>(frames) * in, samplesOut = static_cast<size_t>(frames) * out;
        if (pcm16) {
            sin.assign(samplesIn, 0);
            sout.assign(samplesOut + 1, 0x5a5a);
            if (withInput) bytes.take(sin.data(), samplesIn * sizeof(int16_t));
            e.processPcm16(withInput ? sin.data() : nullptr, frames, sout.data());
            check(sout[samplesOut] == 0x5a5a);
        } else {
            fin.assign(samplesIn, 0.0f);
            fout.assign(samplesOut + 1, 9.0f);
            if (withInput) bytes.take(fin.data(), samplesIn * sizeof(float));
            e.processFloat(withInput ? fin.data() : nullptr, frames, fout.data());
            for (size_t k = 0; k < samplesOut; ++k) check(std::isfinite(fout[k]));
            check(fout[samplesOut] == 9.0f);
        }
        checkStates(e);
        checkMeters(e);
    }

    // Some tail, where a poisoned network would show.
    const int tail = 512;
    if (pcm16) {
        sout.assign(static_cast<size_t>(tail) * out, 0);
        e.processPcm16(nullptr, tail, sout.data());
    } else {
        fout.assign(static_cast<size_t>(tail) * out, 0.0f);
        e.processFloat(nullptr, tail, fout.data());
        for (float y : fout) check(std::isfinite(y));
    }
    checkStates(e);
    checkMeters(e);
    return 0;
}
