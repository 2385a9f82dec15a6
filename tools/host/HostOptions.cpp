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
            if (!in.pathValue(o.screenshot, error)) return false;
        } else if (in.is("--load-settings")) {
            if (!in.pathValue(o.loadSettings, error)) return false;
        } else if (in.is("--save-settings")) {
            if (!in.pathValue(o.saveSettings, error)) return false;
        } else if (in.is("--show-as")) {
            std::string v;
            if (!in.value(v, error)) return false;
            if (v.find('|') == std::string::npos) {
                error = "option --show-as: expected PATH|NAME";
                return false;
            }
            o.shownAs.push_back(v);
        } else if (in.is("--via")) {
            if (!in.value(o.via, error)) return false;
            if (o.via != "filter" && o.via != "dmo" && o.via != "mft") {
                error = "option --via: expected filter, dmo or mft, not '" + o.via + "'";
                return false;
            }
        } else if (in.is("--messages-to-stdout")) {
            o.messagesToStdout = true;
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
        if (o.via != "filter") {
            error = "the editor plays through the filter: give no --via";
            return false;
        }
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

INPUT is a 16-bit PCM or 32-bit float WAV file, mono or stereo, at a rate
the reverb supports, holding at least one frame and at most 2 GiB of audio.
The output WAV has the input's sample format and rate; it is stereo, or mono
for mono input with --mono-out. It is written to a temporary file next to
OUTPUT and renamed when complete (never over INPUT or a settings file).
--save-settings writes only after a successful render.

Reverb:
)" LX_REVERB_OPTIONS_HELP R"(  --load-settings FILE     start from a setting saved by --save-settings (the
                           filter's 168-byte persisted stream) instead of a
                           preset; --set and --mono-out still apply on top
  --save-settings FILE     store the setting used, in the same format; without
                           INPUT and -o nothing is rendered
  --via filter|dmo|mft     the reverb's form: the filter (default), the DMO in
                           the system's DMO wrapper filter in the same graph,
                           or the Media Foundation transform in a media
                           session (source -> transform -> sample grabber)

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
  --messages-to-stdout     this program's messages and progress bar on stdout,
                           apart from what system libraries print on stderr
  --show-as "PATH|NAME"    call the file PATH (as given) NAME in messages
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
