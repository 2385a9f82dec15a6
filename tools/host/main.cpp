// lxhost: renders a WAV file through the reverb filter in a real DirectShow
// graph. See --help.

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ComInit.h"
#include "EditorSession.h"
#include "HostOptions.h"
#include "HostSetting.h"
#include "PendingFile.h"
#include "ReverbGraph.h"
#include "SettingsFile.h"
#include "Text.h"

namespace {

int Fail(const std::string& error) {
    std::fprintf(stderr, "lxhost: %s\n", error.c_str());
    return 1;
}

int Render(const HostOptions& o) {
    CComInit com(COINIT_MULTITHREADED);
    if (FAILED(com.Result())) return Fail("cannot start COM: " + HResultText(com.Result()));

    std::string error;
    // The cheap checks first: a mistyped input fails before any COM work.
    if (!o.input.empty() && !CheckInputFile(Widen(o.input), error)) return Fail(error);
    ReverbGraph graph;
    if (!graph.CreateFilter(error)) return Fail(error);
    if (!ConfigureFilter(o, graph, error)) return Fail(error);
    if (!o.saveSettings.empty() && !SaveSettingsFile(graph.Persist(), Widen(o.saveSettings), error))
        return Fail(error);
    if (o.settingsOnly()) return 0;

    const std::wstring output = Widen(o.output);
    const std::string shown = DisplayPath(output);
    PendingFile pending;
    HRESULT hr = pending.Create(output);
    if (FAILED(hr)) return Fail("cannot write '" + shown + "': " + HResultText(hr));
    WatchForInterrupt();

    RenderSummary summary;
    if (!graph.Build(Widen(o.input), pending.TempPath(), error) || !graph.Run(!o.quiet, summary, error)) {
        pending.Discard();
        if (graph.WasInterrupted()) {
            std::fprintf(stderr, "lxhost: interrupted; '%s' left as it was\n", shown.c_str());
            return 130;
        }
        return Fail(error);
    }
    ReverbParamsEx record = {};
    graph.Control()->GetParameters(ALL_PARAMS, &record);
    record.params.name[sizeof record.params.name - 1] = '\0';
    // The source still holds the input open; it may be the file replaced.
    graph.Close();
    hr = pending.Commit();
    if (FAILED(hr)) return Fail("cannot replace '" + shown + "': " + HResultText(hr));

    if (!o.quiet) {
        const double rate = summary.format.nSamplesPerSec;
        const uint64_t input = summary.frames > summary.tailFrames ? summary.frames - summary.tailFrames : 0;
        std::fprintf(stderr, "lxhost: wrote %s: %s, %s, %lu Hz, %.2f s input + %.2f s tail, preset \"%s\"\n",
                     shown.c_str(), summary.format.nChannels == 1 ? "mono" : "stereo",
                     summary.format.wFormatTag == WAVE_FORMAT_PCM ? "16-bit" : "32-bit float",
                     static_cast<unsigned long>(summary.format.nSamplesPerSec), input / rate,
                     (summary.frames - input) / rate, record.params.name);
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Narrow(argv[i]));

    HostOptions options;
    std::string error;
    if (!parseHostOptions(args, options, error)) {
        std::fprintf(stderr, "lxhost: %s\n", error.c_str());
        return 2;
    }
    if (printHelpOrPresets(options, hostUsageText())) return 0;
    return options.editor ? RunEditor(options) : Render(options);
}
