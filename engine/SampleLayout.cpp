#include "SampleLayout.h"

namespace {

int bitCount(uint32_t v) {
    int n = 0;
    for (; v; v &= v - 1) ++n;
    return n;
}

}  // namespace

bool operator==(const SampleLayout& a, const SampleLayout& b) {
    return a.encoding == b.encoding && a.containerBits == b.containerBits && a.validBits == b.validBits &&
           a.channels == b.channels && a.channelMask == b.channelMask && a.extensible == b.extensible;
}

namespace SampleLayouts {

const char* problem(const SampleLayout& l) {
    if (l.channels < 1 || l.channels > MAX_CHANNELS) return "only 1 to 8 channels are supported";
    if (l.encoding == SampleEncoding::Float) {
        if (l.containerBits != 32) return "only 32-bit float is supported";
        if (l.validBits != 32) return "a float format must use all 32 bits";
    } else {
        if (l.containerBits != 8 && l.containerBits != 16 && l.containerBits != 24 && l.containerBits != 32)
            return "only 8, 16, 24 and 32-bit integer samples are supported";
        if (l.validBits < 1 || l.validBits > l.containerBits) return "the valid bits exceed the sample size";
    }
    if (l.channelMask != 0 && ((l.channelMask & ~CHANNEL_MASK_ALL) || bitCount(l.channelMask) != l.channels))
        return "the channel mask does not match the channel count";
    return nullptr;
}

bool native(const SampleLayout& l) {
    if (l.channels < 1 || l.channels > 2 || l.validBits != l.containerBits) return false;
    return (l.encoding == SampleEncoding::Pcm && l.containerBits == 16) ||
           (l.encoding == SampleEncoding::Float && l.containerBits == 32);
}

SampleLayout output(const SampleLayout& input, int stereoOutput) {
    SampleLayout out = input;
    if (input.channels <= 2) {
        out.channels = (input.channels == 1 && stereoOutput == 0) ? 1 : 2;
        out.channelMask = input.extensible ? (out.channels == 1 ? CHANNEL_MASK_MONO : CHANNEL_MASK_STEREO) : 0;
    }
    return out;
}

bool fits(const SampleLayout& input, const SampleLayout& out, int stereoOutput) {
    const SampleLayout want = output(input, stereoOutput);
    return out.encoding == want.encoding && out.containerBits == want.containerBits &&
           out.validBits == want.validBits && out.channels == want.channels;
}

int engineInputChannels(const SampleLayout& input) { return input.channels == 1 ? 1 : 2; }

int engineOutputChannels(const SampleLayout& input, const SampleLayout& output) {
    return input.channels > 2 ? 2 : (output.channels == 1 ? 1 : 2);
}

const char* encodingName(const SampleLayout& l) {
    if (l.encoding == SampleEncoding::Float) return l.containerBits == 32 ? "32-bit float" : "float";
    switch (l.containerBits) {
        case 8: return "8-bit integer";
        case 16: return "16-bit integer";
        case 24: return "24-bit integer";
        case 32: return "32-bit integer";
        default: return "integer";
    }
}

}  // namespace SampleLayouts
