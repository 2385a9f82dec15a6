#include "HostOptions.h"

bool parseHostOptions(const std::vector<std::string>& args, HostOptions& o, std::string& error) {
    std::vector<std::string> rest = args;
    if (!rest.empty() && rest.front() == "editor") {
        o.editor = true;
        rest.erase(rest.begin());
    }
    ArgumentReader in(rest);
    while (in.next()) {
        if (o.editor && in.is("--screenshot")) {
            if (!in.value(o.screenshot, error)) return false;
        } else if (in.is("--load-settings")) {
            if (!in.value(o.loadSettings, error)) return false;
        } else if (in.is("--save-settings")) {
            if (!in.value(o.saveSettings, error)) return false;
        } else if (!in.readCommon(o, error)) {
            return false;
        }
    }
    if (o.help || o.listPresets) return true;

    if (o.presetGiven && !o.loadSettings.empty()) {
        error = "give either --preset or --load-settings, not both";
        return false;
    }
    // Overrides are checked now, so that a typo fails before any work.
    ReverbParams scratch;
    if (!o.presetRecord(scratch, error)) return false;

    if (o.editor) {
        if (!o.output.empty()) {
            error = "the editor writes no WAV file: give no -o (render with lxhost IN -o OUT)";
            return false;
        }
        if (o.input.empty()) {
            error = "no input: give a WAV file for the editor to play";
            return false;
        }
        return true;
    }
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

const char* hostUsageText() {
    return R"(Usage: lxhost [options] INPUT.wav -o OUTPUT.wav
       lxhost [reverb options] --save-settings FILE
       lxhost editor INPUT.wav [reverb options] [--save-settings FILE]
              [--screenshot FILE.png]

Renders a WAV file through the real DirectShow graph: File Source (Async),
the system's WAVE parser, the "Lx Vantre Reverb" filter from the registered
LxReverb.dll, and a WAV writer. The graph runs without a clock (as fast as
it goes) until the reverb tail (1.5 times the decay time) has been written.

INPUT is a 16-bit PCM or 32-bit float WAV file, mono or stereo, at any rate.
The output WAV has the input's sample format and rate; it is stereo, or mono
for mono input with --mono-out. It is written to a temporary file next to
OUTPUT and renamed when complete.

Reverb:
)" LX_REVERB_OPTIONS_HELP R"(  --load-settings FILE     start from a setting saved by --save-settings (the
                           filter's 168-byte persisted stream) instead of a
                           preset; --set and --mono-out still apply on top
  --save-settings FILE     store the setting used, in the same format; without
                           INPUT and -o nothing is rendered

Editor:
  editor                   play INPUT in a loop at real-time pace (to the sound
                           card, or a null renderer without one) and open the
                           filter's property page in the system's property
                           frame; every edit is heard at once. On closing,
                           --save-settings stores the setting dialled in.
  --screenshot FILE.png    picture of the open editor, then close it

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
  lxhost editor song.wav --preset church --save-settings mine.lxs
)";
}
