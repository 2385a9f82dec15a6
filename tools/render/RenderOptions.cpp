#include "RenderOptions.h"

#include "FactoryPresets.h"
#include "ParamOptions.h"

bool parseOptions(int argc, char** argv, RenderOptions& o, std::string& error) {
    int presetIndex = 0;
    std::string overrides[64];
    int overrideCount = 0;
    bool rateGiven = false, channelsGiven = false;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i], value;
        bool hasValue = false;
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasValue = true;
            }
        }
        // Options that take a value read it from "=value" or the next argument.
        auto take = [&](std::string& out) {
            if (hasValue) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        auto takeInt = [&](long lo, long hi, int& out) {
            std::string v;
            if (!take(v)) return false;
            long n;
            if (!parseWholeNumber(v.c_str(), lo, hi, n)) {
                error = "option " + arg + ": '" + v + "' must be a whole number from " +
                        std::to_string(lo) + " to " + std::to_string(hi);
                return false;
            }
            out = static_cast<int>(n);
            return true;
        };

        if (arg == "-h" || arg == "--help") {
            o.help = true;
        } else if (arg == "--list-presets") {
            o.listPresets = true;
        } else if (arg == "-q" || arg == "--quiet") {
            o.quiet = true;
        } else if (arg == "--mono-out") {
            o.monoOut = true;
        } else if (arg == "-o" || arg == "--output") {
            if (!take(o.output)) return false;
        } else if (arg == "--raw-in") {
            if (!take(o.rawIn)) return false;
        } else if (arg == "--raw-out") {
            if (!take(o.rawOut)) return false;
        } else if (arg == "--rate") {
            if (!takeInt(1, 1000000, o.rate)) return false;
            rateGiven = true;
        } else if (arg == "--channels") {
            if (!takeInt(1, 2, o.channels)) return false;
            channelsGiven = true;
        } else if (arg == "--frames-per-call") {
            if (!takeInt(1, 1 << 20, o.framesPerCall)) return false;
        } else if (arg == "--format") {
            std::string v;
            if (!take(v)) return false;
            if (v == "float") {
                o.format = SampleFormat::Float;
            } else if (v == "pcm16") {
                o.format = SampleFormat::Pcm16;
            } else {
                error = "option --format: '" + v + "' is neither float nor pcm16";
                return false;
            }
        } else if (arg == "--preset") {
            std::string v;
            if (!take(v)) return false;
            if (!findPreset(v, presetIndex)) {
                error = "unknown preset '" + v + "' (0..9 or a name; see --list-presets)";
                return false;
            }
        } else if (arg == "--set") {
            if (overrideCount == 64) {
                error = "too many --set options";
                return false;
            }
            if (!take(overrides[overrideCount++])) return false;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg + " (see --help)";
            return false;
        } else if (o.input.empty()) {
            o.input = arg;
        } else {
            error = "more than one input file: '" + o.input + "' and '" + arg + "'";
            return false;
        }
    }
    if (o.help || o.listPresets) return true;

    o.params = FactoryPresets[presetIndex];
    for (int k = 0; k < overrideCount; ++k)
        if (!applyOverride(overrides[k], o.params, error)) return false;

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
at any rate. 16-bit files go through the engine's 16-bit path, everything
else through its float path; the output WAV has the format of the path.
Without INPUT (and without --raw-in) a built-in demo signal is rendered.
The output is stereo, or mono for mono input with --mono-out. It is written
to a temporary file next to OUTPUT and renamed when complete.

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
  --preset N|NAME          factory preset by number 0..9 or by name, any case
                           (default 0, "Default"); see --list-presets
  --set FIELD=VALUE        override one field of the preset (repeatable);
                           fields: mixPercent inputGainDb outputGainDb
                           decayTenths lateLevelDb hiDampIndex hiDampTrim
                           loDampIndex loDampTrim lateDelayMs diffusionTrim
                           roomType roomSize earlyLevelDb earlyToneIndex
                           earlyToneTrim earlyDelayMs reverbLevelDb
  --mono-out               mono input gives mono output (mono expansion off)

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
