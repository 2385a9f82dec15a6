// lxdecay: decay times and decay curves of impulse responses (lxrender
// --impulse), for scripts/plots. See usage below.

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DecayAnalysis.h"

namespace {

const char* const USAGE =
    "Usage: lxdecay OUTDIR NAME=RESPONSE.wav ...\n"
    "Measures each impulse response: writes OUTDIR/curves.dat (time in s, then\n"
    "each response's energy decay curve in dB, every 10 ms) and OUTDIR/bands.dat\n"
    "(octave band centre in Hz, then each response's decay time in s), and prints\n"
    "a table of the decay times (whole band and octave bands) to stdout.\n";

struct Response {
    std::string name;
    int rate = 0;
    DecayAnalysis::Figures figures;
};

bool load(const std::string& arg, Response& r) {
    const size_t eq = arg.find('=');
    if (eq == std::string::npos) return false;
    r.name = arg.substr(0, eq);
    const std::string path = arg.substr(eq + 1);
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        std::fprintf(stderr, "lxdecay: cannot read '%s': %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    std::vector<float> samples(static_cast<size_t>(info.frames) * info.channels);
    sf_readf_float(f, samples.data(), info.frames);
    sf_close(f);
    r.rate = info.samplerate;
    r.figures = DecayAnalysis::measure(samples, info.channels, info.samplerate);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<Response> responses(static_cast<size_t>(argc - 2));
    for (int i = 2; i < argc; ++i)
        if (!load(argv[i], responses[static_cast<size_t>(i - 2)])) return 1;

    std::FILE* curves = std::fopen((dir + "/curves.dat").c_str(), "w");
    std::FILE* bands = std::fopen((dir + "/bands.dat").c_str(), "w");
    if (!curves || !bands) {
        std::fprintf(stderr, "lxdecay: cannot write in '%s'\n", dir.c_str());
        return 1;
    }
    size_t longest = 0;
    for (const Response& r : responses) longest = std::max(longest, r.figures.curve.size());
    const int rate = responses[0].rate;
    for (size_t i = 0; i < longest; i += static_cast<size_t>(rate / 100)) {
        std::fprintf(curves, "%.3f", static_cast<double>(i) / rate);
        for (const Response& r : responses)
            std::fprintf(curves, " %.2f", i < r.figures.curve.size() ? std::max(r.figures.curve[i], -200.0) : -200.0);
        std::fputc('\n', curves);
    }
    for (int b = 0; b < DecayAnalysis::BANDS; ++b) {
        std::fprintf(bands, "%g", DecayAnalysis::BAND_CENTRES[b]);
        for (const Response& r : responses) std::fprintf(bands, " %.3f", r.figures.bands[b]);
        std::fputc('\n', bands);
    }
    std::fclose(curves);
    std::fclose(bands);

    for (const Response& r : responses) {
        std::printf("%s %.2f", r.name.c_str(), r.figures.broadband);
        for (double t : r.figures.bands) std::printf(" %.2f", t);
        std::printf("\n");
    }
    return 0;
}
