#include "RenderOptions.h"

#include "ReverbLimits.h"

bool parseOptions(int argc, char** argv, RenderOptions& o, std::string& error) {
    bool rateGiven = false, channelsGiven = false;
    // argv[0] is the program (when there is an argv[0] at all).
    ArgumentReader in(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    while (in.next()) {
        if (in.is("--raw-in")) {
            if (!in.pathValue(o.rawIn, error)) return false;
        } else if (in.is("--raw-out")) {
            if (!in.pathValue(o.rawOut, error)) return false;
        } else if (in.is("--rate")) {
            if (!in.intValue(ReverbLimits::MIN_SAMPLE_RATE, ReverbLimits::MAX_SAMPLE_RATE, o.rate, error)) return false;
            rateGiven = true;
        } else if (in.is("--channels")) {
            if (!in.intValue(1, 2, o.channels, error)) return false;
            channelsGiven = true;
        } else if (in.is("--frames-per-call")) {
            if (!in.intValue(1, 1 << 20, o.framesPerCall, error)) return false;
        } else if (in.is("--format")) {
            std::string v;
            if (!in.value(v, error)) return false;
            if (v == "float") {
                o.format = SampleFormat::Float;
            } else if (v == "pcm16") {
                o.format = SampleFormat::Pcm16;
            } else {
                error = "option --format: '" + v + "' is neither float nor pcm16";
                return false;
            }
        } else if (!in.readCommon(o, error)) {
            return false;
        }
    }
    if (o.help || o.listPresets) return true;

    if (!o.presetRecord(o.params, error)) return false;

    if (!o.input.empty() && !o.rawIn.empty()) {
        error = "give either an input file or --raw-in, not both";
        return false;
    }
    if (!o.input.empty() && (rateGiven || channelsGiven)) {
        error = "--rate and --channels describe raw input or the demo; '" + o.input +
                "' brings its own";
        return false;
    }
    if (o.output.empty() == o.rawOut.empty()) {
        error = o.output.empty() ? "no output: give -o FILE.wav or --raw-out FILE"
                                 : "give either -o or --raw-out, not both";
        return false;
    }
    return true;
}

const char* usageText() {
    return R"(Usage: lxrender [options] [INPUT] -o OUTPUT.wav

Renders audio through the Lx reverb engine, the way the DirectShow filter
does: the whole file, then the reverb tail (1.5 times the decay time).

INPUT is any file libsndfile reads (WAV, AIFF, FLAC, ...), mono or stereo,
at a rate within the reverb's bounds (a refusal names them), with at least
one frame. 16-bit files go through the engine's 16-bit path, everything
else through its float path; the output WAV has the format of the path.
Without INPUT (and without --raw-in) a built-in demo signal is rendered.
The output is stereo, or mono for mono input with --mono-out; a WAV that may
pass 4 GiB is written as RF64. It is written to a temporary file next to
OUTPUT and renamed when complete: a link's target is replaced, an existing
file keeps its mode, special files and the input itself are refused.

Input and output:
  -o, --output FILE        WAV file to write
  --raw-in FILE            read headerless interleaved samples instead of INPUT
  --raw-out FILE           write headerless interleaved samples instead of a WAV
  --rate HZ                sample rate of raw input or the demo (default 44100)
  --channels 1|2           channels of raw input or the demo (default 2)
  --format float|pcm16     processing path: 32-bit float or 16-bit integer,
                           little-endian for raw data (default: float for raw
                           input and the demo, else from the file)

Reverb:
)" LX_REVERB_OPTIONS_HELP R"(
Other:
  --frames-per-call N      frames handed to the engine per call (default 1024)
  --list-presets           print the factory presets and exit
  -q, --quiet              no progress bar and no summary line
  -h, --help               print this help and exit

Examples:
  lxrender song.wav -o wet.wav --preset church --set mixPercent=30
  lxrender -o demo.wav --preset "Grand Hall"
  lxrender --raw-in in.f32 --rate 48000 --channels 1 --raw-out out.f32
)";
}
