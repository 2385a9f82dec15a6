#include "HostOptions.h"

#include "OutputType.h"

std::string HostOptions::shownName(const std::string& path) const {
    for (const std::string& s : shownAs) {
        const size_t bar = s.find('|');
        if (s.compare(0, bar, path) == 0 && bar == path.size()) return s.substr(bar + 1);
    }
    return path;
}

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
        } else if (in.is("--usage-of")) {
            if (!in.value(o.usageOf, error)) return false;
            if (wrapperUsageText(o.usageOf).empty()) {
                error = "option --usage-of: no wrapper '" + o.usageOf + "'";
                return false;
            }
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
    if (o.help || o.listPresets || !o.usageOf.empty()) return true;
    if (!o.checkCommon(error)) return false;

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
    // Judged by the name the user gave, where a wrapper renamed it.
    OutputType type;
    return outputTypeOf(o.shownName(o.output), true, type, error);
}

namespace {

// What lxhost and its wrapper say alike of the input and output.
const char* const FILES_TEXT = R"(The input is a WAV file of 8-bit (unsigned), 16, 24 or 32-bit integer or 32-bit
float samples, plain or WAVE_FORMAT_EXTENSIBLE, with 1 to 8 channels, at a
rate the reverb supports, holding at least one frame and at most 2 GiB of
audio. The output WAV has the input's sample format and rate (extensible
when the input was): mono input gives stereo (or mono with --mono-out),
stereo stays stereo, and from 3 channels on the reverb works on the front
pair and the other channels pass through. It is written to a temporary file
next to the output's name and renamed when complete (never over the input
or a settings file); that name ends in .wav or has no extension.
)";

}  // namespace

std::string wrapperUsageText(const std::string& wrapper) {
    if (wrapper != "render") return {};
    return std::string(R"(Usage: scripts/render IN.wav OUT.wav [options]
       scripts/render [reverb options] --save-settings FILE
       scripts/render --help | --list-presets

Renders a WAV file through the real DirectShow graph under Wine: File Source
(Async), Wine's WAVE parser, the "Lx Vantre Reverb" filter from the
registered LxReverb.dll, and a WAV writer, without a clock, until the reverb
tail (1.5 times the decay time) has been written. Linux paths, taken
literally.

)") + FILES_TEXT +
           R"(
Reverb:
)" + reverbOptionsHelp() +
           R"(
Other:
  --arch x86|x64           the 32-bit (default) or the 64-bit DLL and host
  --list-presets           print the factory presets and exit
  -q, --quiet              no progress bar and no summary line
  -v, --verbose            also show what Wine and GStreamer print (else they
                           go to build/win32/render-wine.log)
  -h, --help               print this help and exit

Exit status: 0 done, 1 failed (one line on stderr says why), 2 bad usage.

Examples:
  scripts/render song.wav wet.wav --preset church --set mixPercent=30
  scripts/render --preset 5 --set decayTenths=40 --save-settings hall.lxs
  scripts/render song.wav wet.wav --load-settings hall.lxs
)";
}

std::string hostUsageText() {
    return std::string(R"(Usage: lxhost [options] INPUT.wav -o OUTPUT.wav
       lxhost [reverb options] --save-settings FILE
       lxhost editor INPUT.wav [reverb options] [--save-settings FILE]
              [--screenshot FILE.png]

Renders a WAV file through the real DirectShow graph: File Source (Async),
the system's WAVE parser, the "Lx Vantre Reverb" filter from the registered
LxReverb.dll, and a WAV writer. The graph runs without a clock (as fast as
it goes) until the reverb tail (1.5 times the decay time) has been written.

)") + FILES_TEXT +
           R"(
Reverb:
)" + reverbOptionsHelp() +
           R"(  --via filter|dmo|mft     the reverb's form: the filter (default), the DMO in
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
  --usage-of render        print the usage text of the Linux wrapper
                           scripts/render instead of this one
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
