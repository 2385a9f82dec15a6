/*
 * Turns the command line into RenderOptions: this file's own input, raw-data and format options
 * are matched here and everything else goes to readCommon, then the combination is checked (one
 * source, no format options with an input file, exactly one output) and the type of -o is derived.
 * usageText holds the matching help, with the reverb part supplied by reverbOptionsHelp.
 */
#include "RenderOptions.h"

#include "ReverbLimits.h"

namespace {

struct FormatName {
    const char* name;
    SampleEncoding encoding;
    int bits;
};
// Names accepted by --format; each entry sets container bits and valid bits to the same value.
const FormatName kFormats[] = {
    {"pcm8", SampleEncoding::Pcm, 8},   {"pcm16", SampleEncoding::Pcm, 16}, {"pcm24", SampleEncoding::Pcm, 24},
    {"pcm32", SampleEncoding::Pcm, 32}, {"float", SampleEncoding::Float, 32},
};

}  // namespace

bool parseOptions(int argc, char** argv, RenderOptions& o, std::string& error) {
    bool rateGiven = false, channelsGiven = false;
    // argv[0] is the program (when there is an argv[0] at all).
    ArgumentReader in(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    while (in.next()) {
        if (in.is("--raw-in")) {
            if (!in.pathValue(o.rawIn, error)) return false;
        } else if (in.is("--raw-out")) {
            if (!in.pathValue(o.rawOut, error)) return false;
        } else if (in.is("--impulse")) {
            o.impulse = true;
        } else if (in.is("--rate")) {
            if (!in.intValue(ReverbLimits::MIN_SAMPLE_RATE, ReverbLimits::MAX_SAMPLE_RATE, o.rate, error)) return false;
            rateGiven = true;
        } else if (in.is("--channels")) {
            if (!in.intValue(1, SampleLayouts::MAX_CHANNELS, o.channels, error)) return false;
            channelsGiven = true;
        } else if (in.is("--frames-per-call")) {
            // Chunk sizes run from 1 to 1 << 20 (1048576) frames per engine call.
            if (!in.intValue(1, 1 << 20, o.framesPerCall, error)) return false;
        } else if (in.is("--format")) {
            std::string v;
            if (!in.value(v, error)) return false;
            bool known = false;
            // The loop does not stop at a match; the names are distinct, so at most one entry
            // applies.
            for (const FormatName& f : kFormats) {
                if (v != f.name) continue;
                o.format.encoding = f.encoding;
                o.format.containerBits = o.format.validBits = f.bits;
                known = true;
            }
            if (!known) {
                error = "option --format: '" + v + "' is none of pcm8, pcm16, pcm24, pcm32, float";
                return false;
            }
            o.formatGiven = true;
        } else if (!in.readCommon(o, error)) {
            return false;
        }
    }
    // Help and the preset list need no valid combination, so they skip every check below.
    if (o.help || o.listPresets) return true;
    if (!o.checkCommon(error)) return false;

    // Each source given counts as 1, since bools add as 0 or 1; none at all means the demo.
    const int sources = !o.input.empty() + !o.rawIn.empty() + o.impulse;
    if (sources > 1) {
        error = "give one of an input file, --raw-in and --impulse";
        return false;
    }
    // An input file's header gives the rate, channels and format, so giving them as well is
    // refused rather than ignored.
    if (!o.input.empty() && (rateGiven || channelsGiven || o.formatGiven)) {
        error = "--rate, --channels and --format describe raw input, the impulse or the demo; '" + o.input +
                "' brings its own";
        return false;
    }
    // When storeOnly() holds, no output is needed at all.
    if (o.storeOnly()) return true;
    // Equal emptiness means neither or both outputs were given; the message says which.
    if (o.output.empty() == o.rawOut.empty()) {
        error = o.output.empty() ? "no output: give -o FILE.wav or --raw-out FILE (or only --save-settings FILE)"
                                 : "give either -o or --raw-out, not both";
        return false;
    }
    // Raw output needs no file type; for -o, outputTypeOf sets outputType from the name and fails
    // with its own reason.
    return o.output.empty() || outputTypeOf(o.output, false, o.outputType, error);
}

// The text is built from two raw literals, with reverbOptionsHelp() supplying the reverb section
// between them.
std::string usageText() {
    return R"(Usage: lxrender [options] [INPUT] -o OUTPUT
       lxrender [reverb options] --save-settings FILE

Renders audio through the Lx reverb engine, the way the DirectShow filter
does: the whole file, then the reverb tail (1.5 times the decay time).

INPUT is a WAV file of 8-bit (unsigned), 16, 24 or 32-bit integer or 32-bit
float samples, plain or WAVE_FORMAT_EXTENSIBLE, with 1 to 8 channels (the
same WAV files scripts/render takes), or any other file libsndfile reads
(AIFF, FLAC, ...), at a rate within the reverb's bounds (a refusal names
them), with at least one frame. Without INPUT (and without --raw-in) a
built-in demo signal is rendered.
The output has the input's sample format and rate: mono input gives stereo
(or mono with --mono-out), stereo stays stereo, and from 3 channels on the
reverb works on the front pair and the other channels pass through. OUTPUT's
extension, in any case, names the file type: .wav (or none), .flac, .aiff or
.aif; a WAV is extensible when the input was, and one that may pass 4 GiB is
written as RF64; FLAC holds 8 to 24-bit integer samples only. The file is
written under a temporary name next to OUTPUT and renamed when complete: a
link's target is replaced, an existing file keeps its mode, special files,
the input and a settings file read are refused.

Input and output:
  -o, --output FILE        the file to write
  --raw-in FILE            read headerless interleaved samples instead of INPUT
  --raw-out FILE           write headerless interleaved samples instead of -o
  --impulse                render the impulse response: one frame at full
                           scale in every channel and silence as long as
                           the tail, then the tail: 3 times the decay time
  --rate HZ                sample rate of raw input, the impulse or the demo
                           (default 44100)
  --channels 1..8          their channels (default 2)
  --format pcm8|pcm16|pcm24|pcm32|float
                           their samples, little-endian for raw data
                           (pcm8 unsigned; default float)

Reverb:
)" + reverbOptionsHelp() +
           R"(
Other:
  --frames-per-call N      frames handed to the engine per call (default 1024)
  --list-presets           print the factory presets and exit
  -q, --quiet              no progress bar and no summary line
  -h, --help               print this help and exit

Exit status: 0 done, 1 failed (one line on stderr says why), 2 bad usage.

Examples:
  lxrender song.wav -o wet.wav --preset church --set mixPercent=30
  lxrender song.flac -o wet.flac --load-settings hall.lxs
  lxrender -o demo.wav --preset "Grand Hall"
  lxrender --impulse --set mixPercent=100 -o church-ir.wav --preset 4
  lxrender --raw-in in.f32 --rate 48000 --channels 1 --raw-out out.f32
)";
}
