#include "EffectAudio.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>

SampleLayout PcmLayout(int bits, int channels, int valid, uint32_t mask) {
    SampleLayout l;
    l.encoding = SampleEncoding::Pcm;
    l.containerBits = bits;
    l.validBits = valid ? valid : bits;
    l.channels = channels;
    l.channelMask = mask;
    l.extensible = valid || mask || channels > 2;
    return l;
}

SampleLayout FloatLayout(int channels, uint32_t mask) {
    SampleLayout l;
    l.encoding = SampleEncoding::Float;
    l.containerBits = l.validBits = 32;
    l.channels = channels;
    l.channelMask = mask;
    l.extensible = mask || channels > 2;
    return l;
}

std::vector<BYTE> TestSignal(const SampleLayout& l, size_t frames, uint32_t seed) {
    const int bytes = l.bytesPerSample();
    std::vector<BYTE> out(frames * l.blockAlign());
    uint32_t state = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < out.size(); i += bytes) {
        state = state * 1664525u + 1013904223u;
        const double x = 0.6 * (static_cast<double>(state >> 8) / 8388608.0 - 1.0);
        if (l.encoding == SampleEncoding::Float) {
            const float f = static_cast<float>(x);
            std::memcpy(&out[i], &f, 4);
            continue;
        }
        int64_t v = static_cast<int64_t>(x * std::ldexp(1.0, l.validBits - 1)) * (int64_t(1) << (l.containerBits - l.validBits));
        if (bytes == 1) v += 128;
        for (int b = 0; b < bytes; ++b) out[i + b] = static_cast<BYTE>(static_cast<uint64_t>(v) >> (8 * b));
    }
    return out;
}

namespace {

// A sample as a value: integers in steps at 24 bits (8- and 16-bit in their
// own steps, where only equality counts), float as it is.
double Value(const SampleLayout& l, const BYTE* p) {
    if (l.encoding == SampleEncoding::Float) {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    const int bytes = l.bytesPerSample();
    uint32_t u = 0;
    for (int b = 0; b < bytes; ++b) u |= static_cast<uint32_t>(p[b]) << (8 * b);
    int64_t v;
    if (bytes == 1) v = static_cast<int64_t>(u) - 128;
    else v = static_cast<int32_t>(u << (32 - 8 * bytes)) >> (32 - 8 * bytes);
    return bytes == 4 ? static_cast<double>(v) / 256.0 : static_cast<double>(v);
}

double Bound(const SampleLayout& l) {
    if (l.encoding == SampleEncoding::Float) return 1e-6;
    return l.containerBits <= 16 ? 0.0 : 1.0;
}

}  // namespace

double LargestDifference(const SampleLayout& l, const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    const size_t bytes = static_cast<size_t>(l.bytesPerSample());
    double largest = 0;
    for (size_t i = 0; i + bytes <= a.size() && i + bytes <= b.size(); i += bytes)
        largest = std::max(largest, std::fabs(Value(l, &a[i]) - Value(l, &b[i])));
    return largest;
}

std::string Mismatch(const SampleLayout& l, const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    std::ostringstream why;
    if (a.size() != b.size()) {
        why << "lengths differ: " << a.size() << " and " << b.size() << " bytes";
        return why.str();
    }
    const size_t bytes = static_cast<size_t>(l.bytesPerSample());
    for (size_t i = 0; i + bytes <= a.size(); i += bytes) {
        const double x = Value(l, &a[i]), y = Value(l, &b[i]);
        if (std::fabs(x - y) > Bound(l)) {
            why << "frame " << i / l.blockAlign() << " channel " << (i % l.blockAlign()) / bytes << ": " << x
                << " and " << y;
            return why.str();
        }
    }
    return "";
}
