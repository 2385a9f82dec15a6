#include "HostOptions.h"

#include "FactoryPresets.h"
#include "ParamOptions.h"

bool parseHostOptions(const std::vector<std::string>& args, HostOptions& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i], value;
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
            } else if (i + 1 < args.size()) {
                out = args[++i];
            } else {
                error = "option " + arg + " needs a value";
                return false;
            }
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
        } else if (arg == "--load-settings") {
            if (!take(o.loadSettings)) return false;
        } else if (arg == "--save-settings") {
            if (!take(o.saveSettings)) return false;
        } else if (arg == "--preset") {
            std::string v;
            if (!take(v)) return false;
            if (!findPreset(v, o.preset)) {
                error = "unknown preset '" + v + "' (0..9 or a name; see --list-presets)";
                return false;
            }
            o.presetGiven = true;
        } else if (arg == "--set") {
            std::string v;
            if (!take(v)) return false;
            o.overrides.push_back(v);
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

    if (o.presetGiven && !o.loadSettings.empty()) {
        error = "give either --preset or --load-settings, not both";
        return false;
    }
    // Overrides are checked now, so that a typo fails before any work.
    ReverbParams scratch = FactoryPresets[0];
    for (const std::string& s : o.overrides)
        if (!applyOverride(s, scratch, error)) return false;

    if (o.settingsOnly()) return true;
    if (o.input.empty()) {
        error = "no input: give a WAV file (or only --save-settings FILE)";
        return false;
    }
    if (o.output.empty()) {
        error = "no output: give -o FILE.wav";
        return false;
    }
    return true;
}

bool applyHostOptions(const HostOptions& o, bool loaded, ReverbParams& params, std::string& error) {
    if (!loaded) params = FactoryPresets[o.preset];
    for (const std::string& s : o.overrides)
        if (!applyOverride(s, params, error)) return false;
    return true;
}

const char* hostUsageText() {
    return R"(Usage: lxhost [options] INPUT.wav -o OUTPUT.wav
       lxhost [reverb options] --save-settings FILE

Renders a WAV file through the real DirectShow graph: File Source (Async),
the system's WAVE parser, the "Lx Vantre Reverb" filter from the registered
LxReverb.dll, and a WAV writer. The graph runs without a clock (as fast as
it goes) until the reverb tail (1.5 times the decay time) has been written.

INPUT is a 16-bit PCM or 32-bit float WAV file, mono or stereo, at any rate.
The output WAV has the input's sample format and rate; it is stereo, or mono
for mono input with --mono-out. It is written to a temporary file next to
OUTPUT and renamed when complete.

Reverb:
  --preset N|NAME          factory preset by number 0..9 or by name, any case
                           (default 0, "Default"); see --list-presets
  --set FIELD=VALUE        override one field of the setting (repeatable);
                           fields: mixPercent inputGainDb outputGainDb
                           decayTenths lateLevelDb hiDampIndex hiDampTrim
                           loDampIndex loDampTrim lateDelayMs diffusionTrim
                           roomType roomSize earlyLevelDb earlyToneIndex
                           earlyToneTrim earlyDelayMs reverbLevelDb
  --mono-out               mono input gives mono output (mono expansion off)
  --load-settings FILE     start from a setting saved by --save-settings (the
                           filter's 168-byte persisted stream) instead of a
                           preset; --set and --mono-out still apply on top
  --save-settings FILE     store the setting used, in the same format; without
                           INPUT and -o nothing is rendered

Other:
  -o, --output FILE        WAV file to write
  --list-presets           print the factory presets and exit
  -q, --quiet              no progress bar and no summary line
  -h, --help               print this help and exit

Exit status: 0 done, 1 failed (one line on stderr says why), 2 bad usage.

Examples:
  lxhost song.wav -o wet.wav --preset church --set mixPercent=30
  lxhost --preset "Grand Hall" --set decayTenths=40 --save-settings hall.lxs
  lxhost song.wav -o wet.wav --load-settings hall.lxs
)";
}
