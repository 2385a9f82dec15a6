// lxhost: renders a WAV file through the reverb filter in a real DirectShow
// graph. See --help.

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ComInit.h"
#include "EditorSession.h"
#include "FileChecks.h"
#include "HostOptions.h"
#include "HostSetting.h"
#include "PendingFile.h"
#include "PrintableText.h"
#include "ReverbForms.h"
#include "ReverbGraph.h"
#include "ReverbLimits.h"
#include "WaveFormat.h"
#include "SettingsFile.h"
#include "SummaryLine.h"
#include "Text.h"

namespace {

// No file this run writes may be one it reads or another it writes.
bool CheckFileRoles(const HostOptions& o, std::string& error) {
    struct Role {
        const std::string& path;
        const char* what;
    };
    const Role written[] = {{o.output, "the output"}, {o.saveSettings, "the settings file to save"}};
    const Role others[] = {{o.input, "the input"}, {o.loadSettings, "the settings file to load"},
                           {o.output, "the output"}};
    for (const Role& w : written) {
        if (w.path.empty()) continue;
        for (const Role& r : others) {
            if (r.path.empty() || &r.path == &w.path) continue;
            if (SameFile(Widen(w.path), Widen(r.path))) {
                error = "'" + DisplayPath(Widen(w.path)) + "' is " + r.what + " and cannot also be " + w.what;
                return false;
            }
        }
    }
    return true;
}

// The output's size from the input's: a WAV's 32-bit sizes bound it.
bool CheckOutputSize(const WavLayout& in, const SampleLayout& out, int32_t decayTenths, std::string& error) {
    const uint64_t frames =
        in.frames() + static_cast<uint64_t>(ReverbLimits::tailFrames(decayTenths, in.format.sampleRate));
    if (frames * static_cast<uint64_t>(out.blockAlign()) > wavDataLimit(wavHeader(out, 0, 0).size())) {
        error = "the output would pass the 4 GiB a WAV file can hold (lxrender writes it as RF64)";
        return false;
    }
    return true;
}

// The DirectShow graph (filter or DMO) or the Media Foundation pipeline;
// created by Create, the rest is the same for every form.
template <class Pipeline>
int Render(const HostOptions& o, Pipeline& graph, bool (*create)(Pipeline&, std::string&)) {
    std::string error;
    if (!CheckFileRoles(o, error)) return Fail(error);
    // The cheap checks first: a mistyped input fails before any COM work.
    WavLayout input;
    SampleLayout samples;
    if (!o.input.empty() && !InspectInput(Widen(o.input), input, samples, error)) return Fail(error);
    if (!create(graph, error)) return Fail(error);
    if (!ConfigureReverb(o, graph.Control(), graph.Persist(), error)) return Fail(error);
    if (o.settingsOnly()) {
        if (!SaveSettingsFile(graph.Persist(), Widen(o.saveSettings), error)) return Fail(error);
        return 0;
    }
    // The file takes the form the input file implies, whatever form the
    // parser gives its samples in.
    ReverbParamsEx record = {};
    graph.Control()->GetParameters(ALL_PARAMS, &record);
    const SampleLayout outputLayout = SampleLayouts::output(samples, record.stereoOutput);
    if (!CheckOutputSize(input, outputLayout, record.params.decayTenths, error)) return Fail(error);

    const std::wstring output = Widen(o.output);
    const std::string shown = DisplayPath(output);
    PendingFile pending;
    HRESULT hr = pending.Create(output);
    if (FAILED(hr)) return Fail("cannot write '" + shown + "': " + HResultText(hr));
    WatchForInterrupt();

    RenderSummary summary;
    if (!graph.Build(Widen(o.input), pending.TempPath(), outputLayout, error) || !graph.Run(!o.quiet, summary, error)) {
        pending.Discard();
        if (graph.WasInterrupted()) {
            Say("lxhost: interrupted; '%s' left as it was\n", shown.c_str());
            return 130;
        }
        return Fail(error);
    }
    // What came through, against what the header promised: a parser that
    // stops early must not pass for a finished render.
    const uint64_t rendered = summary.frames > summary.tailFrames ? summary.frames - summary.tailFrames : 0;
    if (rendered != input.frames()) {
        pending.Discard();
        return Fail("the graph delivered " + std::to_string(rendered) + " of the " +
                    std::to_string(input.frames()) + " frames in '" + DisplayPath(Widen(o.input)) + "'; '" +
                    shown + "' left as it was");
    }
    graph.Control()->GetParameters(ALL_PARAMS, &record);
    // The source still holds the input open.
    graph.Close();
    hr = pending.Commit();
    if (FAILED(hr)) return Fail("cannot replace '" + shown + "': " + HResultText(hr));
    // Only a render that succeeded leaves its setting behind.
    if (!o.saveSettings.empty() && !SaveSettingsFile(graph.Persist(), Widen(o.saveSettings), error))
        return Fail("wrote '" + shown + "' but " + error);

    if (!o.quiet)
        Say("%s\n", summaryLine("lxhost", o.shownName(o.output), summary.layout, summary.rate, rendered,
                                summary.frames - rendered, record.params.name)
                        .c_str());
    return 0;
}

int Render(const HostOptions& o) {
    CComInit com(COINIT_MULTITHREADED);
    if (FAILED(com.Result())) return Fail("cannot start COM: " + HResultText(com.Result()));
    ReverbForm form = ReverbForm::Filter;
    ParseReverbForm(o.via, &form);
    if (form == ReverbForm::Mft) {
        MftRender pipeline;
        return Render<MftRender>(o, pipeline, [](MftRender& p, std::string& e) { return p.CreateFilter(e); });
    }
    ReverbGraph graph;
    if (form == ReverbForm::Dmo)
        return Render<ReverbGraph>(o, graph, [](ReverbGraph& g, std::string& e) { return g.CreateFilter(e, true); });
    return Render<ReverbGraph>(o, graph, [](ReverbGraph& g, std::string& e) { return g.CreateFilter(e); });
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Lines end in LF alone, as on the Linux side of a wrapper.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Narrow(argv[i]));
    // Before parsing, so that a usage error goes the same way.
    for (const std::string& a : args)
        if (a == "--messages-to-stdout") SetMessageStream(stdout);

    HostOptions options;
    std::string error;
    if (!parseHostOptions(args, options, error)) {
        Say("lxhost: %s\n", printableLine(error).c_str());
        return 2;
    }
    if (!options.usageOf.empty()) {
        std::fputs(wrapperUsageText(options.usageOf).c_str(), stdout);
        return 0;
    }
    if (printHelpOrPresets(options, hostUsageText())) return 0;
    for (const std::string& s : options.shownAs) {
        const size_t bar = s.find('|');
        ShowPathAs(Widen(s.substr(0, bar)), s.substr(bar + 1));
    }
    return options.editor ? RunEditor(options) : Render(options);
}
