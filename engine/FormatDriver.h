#pragma once
// Runs the engine on audio of any supported layout (SampleLayout.h).
//
// The engine's own formats (16-bit and float, mono or stereo) go to it as
// they are, one engine call per call here, so their output is exactly the
// engine's. Other integer formats are converted to float on the way in
// (value / 2^(bits - 1); 8-bit: (value - 128) / 128) and back on the way
// out, rounded to the nearest step of the valid bits, half away from zero,
// and saturated; no dither. From 3 channels on the front pair is taken out
// for the engine and put back, and every other channel is copied sample for
// sample, or silent when there is no input (the tail). Converted audio goes
// through the engine in pieces of at most PIECE frames, one call each.
//
// Nothing allocates after construction; the owner builds the engine for
// engineInputChannels/engineOutputChannels of the layouts and serialises
// calls as it does for the engine itself.

#include <cstdint>
#include <memory>

#include "ReverbEngine.h"
#include "SampleLayout.h"

class FormatDriver {
public:
    static constexpr int PIECE = 4 * ReverbEngine::BLOCK;

    FormatDriver();
    FormatDriver(const FormatDriver&) = delete;
    FormatDriver& operator=(const FormatDriver&) = delete;

    // False when its working memory could not be had.
    bool ready() const { return ready_; }

    // The layouts of the calls to come: supported, and out fitting in.
    void setLayouts(const SampleLayout& in, const SampleLayout& out);
    const SampleLayout& input() const { return in_; }
    const SampleLayout& output() const { return out_; }

    // frames frames of input (null: none, the tail) into out, interleaved
    // in the layouts set. in and out may be the same buffer when the
    // layouts are equal.
    void process(ReverbEngine& engine, const void* in, int frames, void* out);

private:
    template <class EngineSample>
    void processPieces(ReverbEngine& engine, const uint8_t* in, int frames, uint8_t* out);

    SampleLayout in_;
    SampleLayout out_;
    bool native_ = true;
    bool ready_ = false;
    // One piece of engine input and output, stereo at most.
    std::unique_ptr<float[]> floatIn_, floatOut_;
    std::unique_ptr<int16_t[]> pcmIn_, pcmOut_;
};
