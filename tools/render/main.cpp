// lxrender: renders an audio file (or a built-in demo) through the reverb
// engine. See --help.

#include <cstdio>
#include <string>

#include "OutputFile.h"
#include "PrintableText.h"
#include "RenderOptions.h"
#include "Renderer.h"

int main(int argc, char** argv) {
    RenderOptions options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "lxrender: %s\n", printableLine(error).c_str());
        return 2;
    }
    if (printHelpOrPresets(options, usageText())) return 0;

    installInterruptCleanup();
    RenderResult result;
    if (!render(options, result, error)) {
        std::fprintf(stderr, "lxrender: %s\n", printableLine(error).c_str());
        return 1;
    }
    if (!options.quiet) {
        const std::string& out = options.output.empty() ? options.rawOut : options.output;
        std::fprintf(stderr, "lxrender: wrote %s: %s, %s, %d Hz, %.2f s input + %.2f s tail, preset \"%s\"\n",
                     printableLine(out).c_str(), result.outChannels == 2 ? "stereo" : "mono",
                     result.format == SampleFormat::Pcm16 ? "16-bit" : "32-bit float", result.rate,
                     static_cast<double>(result.inputFrames) / result.rate,
                     static_cast<double>(result.tailFrames) / result.rate, printableName(options.params.name).c_str());
    }
    return 0;
}
