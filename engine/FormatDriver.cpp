#include "FormatDriver.h"

#include <cstring>
#include <new>

namespace {

// Little-endian samples of any supported container, as signed values
// aligned to the container's top (8-bit loses its offset of 128).
inline int32_t readInteger(const uint8_t* p, int bytes) {
    switch (bytes) {
        case 1: return static_cast<int32_t>(p[0]) - 128;
        case 2: return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
        case 3: {
            const uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                               (static_cast<uint32_t>(p[2]) << 16);
            return static_cast<int32_t>(u << 8) >> 8;
        }
        default: {
            uint32_t u;
            std::memcpy(&u, p, 4);
            return static_cast<int32_t>(u);
        }
    }
}

inline void writeInteger(uint8_t* p, int bytes, int32_t v) {
    switch (bytes) {
        case 1: p[0] = static_cast<uint8_t>(v + 128); break;
        case 2: {
            const uint16_t u = static_cast<uint16_t>(v);
            p[0] = static_cast<uint8_t>(u);
            p[1] = static_cast<uint8_t>(u >> 8);
            break;
        }
        case 3: {
            const uint32_t u = static_cast<uint32_t>(v);
            p[0] = static_cast<uint8_t>(u);
            p[1] = static_cast<uint8_t>(u >> 8);
            p[2] = static_cast<uint8_t>(u >> 16);
            break;
        }
        default: std::memcpy(p, &v, 4); break;
    }
}

// One channel's samples in a layout: to the engine's float scale (1.0 full
// scale) and back.
struct Codec {
    int bytes;
    bool isFloat;
    float toUnit;      // 2^-(container bits - 1)
    double steps;      // 2^(valid bits - 1)
    int shift;         // container bits - valid bits
    uint8_t silence;   // the byte of a zero sample

    explicit Codec(const SampleLayout& l)
        : bytes(l.bytesPerSample()),
          isFloat(l.encoding == SampleEncoding::Float),
          toUnit(1.0f / static_cast<float>(int64_t(1) << (l.containerBits - 1))),
          steps(static_cast<double>(int64_t(1) << (l.validBits - 1))),
          shift(l.containerBits - l.validBits),
          silence(!isFloat && bytes == 1 ? 0x80 : 0) {}

    float toFloat(const uint8_t* p) const {
        if (isFloat) {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
        // Exact up to 24 bits; 32-bit values round to float once.
        return static_cast<float>(readInteger(p, bytes)) * toUnit;
    }

    // Nearest step, half away from zero; limits that a non-number lands on.
    void fromFloat(float y, uint8_t* p) const {
        if (isFloat) {
            std::memcpy(p, &y, 4);
            return;
        }
        const double top = steps - 1, bottom = -steps;
        double x = static_cast<double>(y) * steps;  // exact: a float times a power of two
        if (!(x < top)) x = top;
        else if (x < bottom) x = bottom;
        const int64_t q = static_cast<int64_t>(x >= 0 ? x + 0.5 : x - 0.5);
        writeInteger(p, bytes, static_cast<int32_t>(static_cast<uint32_t>(q) << shift));
    }

    int16_t toPcm16(const uint8_t* p) const { return static_cast<int16_t>(readInteger(p, 2)); }
    void fromPcm16(int16_t v, uint8_t* p) const { writeInteger(p, 2, v); }
};

inline void toEngine(const Codec& c, const uint8_t* p, float& v) { v = c.toFloat(p); }
inline void toEngine(const Codec& c, const uint8_t* p, int16_t& v) { v = c.toPcm16(p); }
inline void fromEngine(const Codec& c, float v, uint8_t* p) { c.fromFloat(v, p); }
inline void fromEngine(const Codec& c, int16_t v, uint8_t* p) { c.fromPcm16(v, p); }

inline void run(ReverbEngine& e, const float* in, int n, float* out) { e.processFloat(in, n, out); }
inline void run(ReverbEngine& e, const int16_t* in, int n, int16_t* out) { e.processPcm16(in, n, out); }

}  // namespace

FormatDriver::FormatDriver() {
    const size_t samples = static_cast<size_t>(PIECE) * 2;
    floatIn_.reset(new (std::nothrow) float[samples]);
    floatOut_.reset(new (std::nothrow) float[samples]);
    pcmIn_.reset(new (std::nothrow) int16_t[samples]);
    pcmOut_.reset(new (std::nothrow) int16_t[samples]);
    ready_ = floatIn_ && floatOut_ && pcmIn_ && pcmOut_;
    setLayouts(in_, out_);
}

void FormatDriver::setLayouts(const SampleLayout& in, const SampleLayout& out) {
    in_ = in;
    out_ = out;
    native_ = SampleLayouts::native(in) && in.channels <= 2;
}

void FormatDriver::process(ReverbEngine& engine, const void* in, int frames, void* out) {
    if (native_) {
        if (in_.encoding == SampleEncoding::Float)
            engine.processFloat(static_cast<const float*>(in), frames, static_cast<float*>(out));
        else
            engine.processPcm16(static_cast<const int16_t*>(in), frames, static_cast<int16_t*>(out));
        return;
    }
    const auto* source = static_cast<const uint8_t*>(in);
    auto* target = static_cast<uint8_t*>(out);
    if (in_.encoding == SampleEncoding::Pcm && in_.containerBits == 16 && in_.validBits == 16)
        processPieces<int16_t>(engine, source, frames, target);
    else
        processPieces<float>(engine, source, frames, target);
}

template <class EngineSample>
void FormatDriver::processPieces(ReverbEngine& engine, const uint8_t* in, int frames, uint8_t* out) {
    if (!ready_ || !out) return;
    if (frames < 0) frames = 0;
    EngineSample* engineIn;
    EngineSample* engineOut;
    if constexpr (sizeof(EngineSample) == 2) {
        engineIn = pcmIn_.get();
        engineOut = pcmOut_.get();
    } else {
        engineIn = floatIn_.get();
        engineOut = floatOut_.get();
    }
    const Codec inCodec(in_), outCodec(out_);
    const int inChannels = in_.channels, outChannels = out_.channels;
    const size_t inBlock = static_cast<size_t>(in_.blockAlign()), outBlock = static_cast<size_t>(out_.blockAlign());
    const size_t inBytes = static_cast<size_t>(inCodec.bytes), outBytes = static_cast<size_t>(outCodec.bytes);
    const bool pairOnly = inChannels > 2;
    const int engineIc = inChannels == 1 ? 1 : 2;
    const int engineOc = pairOnly ? 2 : outChannels;
    const size_t leftAt = SampleLayouts::PAIR_LEFT * inBytes, rightAt = SampleLayouts::PAIR_RIGHT * inBytes;

    // Zero frames still make one engine call, as the engine's own formats do.
    int done = 0;
    do {
        const int n = frames - done < PIECE ? frames - done : PIECE;
        const uint8_t* src = in ? in + static_cast<size_t>(done) * inBlock : nullptr;
        uint8_t* dst = out + static_cast<size_t>(done) * outBlock;

        if (src) {
            for (int f = 0; f < n; ++f) {
                const uint8_t* frame = src + static_cast<size_t>(f) * inBlock;
                if (engineIc == 1) {
                    toEngine(inCodec, frame, engineIn[f]);
                } else {
                    toEngine(inCodec, frame + leftAt, engineIn[2 * f]);
                    toEngine(inCodec, frame + rightAt, engineIn[2 * f + 1]);
                }
            }
        }
        run(engine, src ? engineIn : nullptr, n, engineOut);

        for (int f = 0; f < n; ++f) {
            uint8_t* frame = dst + static_cast<size_t>(f) * outBlock;
            const EngineSample* y = engineOut + static_cast<size_t>(f) * engineOc;
            if (!pairOnly) {
                for (int c = 0; c < outChannels; ++c) fromEngine(outCodec, y[c], frame + c * outBytes);
                continue;
            }
            // The other channels pass through untouched (in place, a copy
            // onto itself), or fall silent in the tail.
            const uint8_t* source = src ? src + static_cast<size_t>(f) * inBlock : nullptr;
            for (int c = 0; c < inChannels; ++c) {
                uint8_t* sample = frame + c * outBytes;
                if (c == SampleLayouts::PAIR_LEFT) fromEngine(outCodec, y[0], sample);
                else if (c == SampleLayouts::PAIR_RIGHT) fromEngine(outCodec, y[1], sample);
                else if (source) std::memmove(sample, source + c * inBytes, outBytes);
                else std::memset(sample, outCodec.silence, outBytes);
            }
        }
        done += n;
    } while (done < frames);
}
