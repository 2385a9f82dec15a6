// lxrender: renders an audio file (or a built-in demo, or the impulse)
// through the reverb engine. See --help.

#include <cstdio>
#include <string>

#include "OutputFile.h"
#include "PrintableText.h"
#include "RenderOptions.h"
#include "Renderer.h"
#include "SettingFile.h"
#include "SummaryLine.h"

namespace {

int fail(const std::string& error, int status) {
    std::fprintf(stderr, "lxrender: %s\n", printableLine(error).c_str());
    return status;
}

// No file this run writes may be one it reads or another it writes.
bool checkFileRoles(const RenderOptions& o, std::string& error) {
    struct Role {
        const std::string& path;
        const char* what;
    };
    const std::string& out = o.output.empty() ? o.rawOut : o.output;
    const std::string& in = o.input.empty() ? o.rawIn : o.input;
    const Role written[] = {{out, "the output"}, {o.saveSettings, "the settings file to save"}};
    const Role others[] = {{in, "the input file"}, {o.loadSettings, "the settings file to load"}, {out, "the output file"}};
    for (const Role& w : written) {
        if (w.path.empty()) continue;
        for (const Role& r : others) {
            if (r.path.empty() || &r.path == &w.path) continue;
            if (samePlace(w.path, r.path)) {
                error = "'" + w.path + "' is " + r.what + "; give another name for " +
                        (&w.path == &o.saveSettings ? "the settings to save" : "the output");
                return false;
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    RenderOptions options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) return fail(error, 2);
    if (printHelpOrPresets(options, usageText())) return 0;
    if (!checkFileRoles(options, error)) return fail(error, 1);

    ReverbParamsEx loaded, setting;
    if (!options.loadSettings.empty() && !loadSettingFile(options.loadSettings, loaded, error)) return fail(error, 1);
    if (!options.settingRecord(options.loadSettings.empty() ? nullptr : &loaded, setting, error))
        return fail(error, 2);
    if (options.storeOnly())
        return saveSettingFile(options.saveSettings, setting, error) ? 0 : fail(error, 1);

    installInterruptCleanup();
    RenderResult result;
    if (!render(options, setting, result, error)) return fail(error, 1);
    const std::string& out = options.output.empty() ? options.rawOut : options.output;
    // Only a render that succeeded leaves its setting behind.
    if (!options.saveSettings.empty() && !saveSettingFile(options.saveSettings, setting, error))
        return fail("wrote '" + out + "' but " + error, 1);
    if (!options.quiet)
        std::fprintf(stderr, "%s\n",
                     summaryLine("lxrender", out, result.output, static_cast<uint32_t>(result.rate),
                                 static_cast<uint64_t>(result.inputFrames), static_cast<uint64_t>(result.tailFrames),
                                 setting.params.name)
                         .c_str());
    return 0;
}
