#pragma once
// Sample layouts and a test signal in any of them, for the tests of the
// engine's format driver and of every form of the reverb. Portable: the
// native engine tests take it as well as the Windows ones.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "SampleLayout.h"

// Extensible wherever a plain wave format could not say it all: valid bits
// of their own, a mask, more than two channels.
inline SampleLayout PcmLayout(int bits, int channels, int valid = 0, uint32_t mask = 0) {
    SampleLayout l;
    l.encoding = SampleEncoding::Pcm;
    l.containerBits = bits;
    l.validBits = valid ? valid : bits;
    l.channels = channels;
    l.channelMask = mask;
    l.extensible = valid || mask || channels > 2;
    return l;
}

inline SampleLayout FloatLayout(int channels, uint32_t mask = 0) {
    SampleLayout l = PcmLayout(32, channels, 0, mask);
    l.encoding = SampleEncoding::Float;
    return l;
}

// Noise at about -4 dBFS in the layout's container, its valid bits only,
// little-endian.
inline std::vector<uint8_t> TestSignal(const SampleLayout& l, size_t frames, uint32_t seed) {
    const int bytes = l.bytesPerSample();
    std::vector<uint8_t> out(frames * static_cast<size_t>(l.blockAlign()));
    uint32_t state = seed * 2654435761u + 12345u;
    for (size_t i = 0; i < out.size(); i += bytes) {
        state = state * 1664525u + 1013904223u;
        const double x = 0.6 * (static_cast<double>(state >> 8) / 8388608.0 - 1.0);
        if (l.encoding == SampleEncoding::Float) {
            const float f = static_cast<float>(x);
            std::memcpy(&out[i], &f, 4);
            continue;
        }
        int64_t v = static_cast<int64_t>(x * std::ldexp(1.0, l.validBits - 1)) *
                    (int64_t(1) << (l.containerBits - l.validBits));
        if (bytes == 1) v += 128;
        for (int b = 0; b < bytes; ++b) out[i + b] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * b));
    }
    return out;
}
