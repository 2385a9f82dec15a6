#include "EffectAudio.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>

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
