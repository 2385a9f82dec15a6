#include "Renderer.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "AudioFiles.h"
#include "ParamOptions.h"
#include "ProgressBar.h"
#include "OutputFile.h"
#include "ReverbEngine.h"
#include "ReverbLimits.h"

namespace {

void process(ReverbEngine& e, const float* in, int n, float* out) { e.processFloat(in, n, out); }
void process(ReverbEngine& e, const int16_t* in, int n, int16_t* out) { e.processPcm16(in, n, out); }

template <class Sample>
bool stream(AudioSource& source, AudioSink& sink, ReverbEngine& engine, const RenderOptions& o,
            RenderResult& r, std::string& error) {
    const int call = o.framesPerCall;
    std::vector<Sample> in(static_cast<size_t>(call) * r.inChannels);
    std::vector<Sample> out(static_cast<size_t>(call) * r.outChannels);
    const int64_t known = source.format().frames;
    const int64_t total = known >= 0 ? known + r.tailFrames : 0;
    ProgressBar progress("lxrender", !o.quiet);

    for (;;) {
        const long n = source.read(in.data(), call, error);
        if (n < 0) return false;
        if (n == 0) break;
        process(engine, in.data(), static_cast<int>(n), out.data());
        if (!sink.write(out.data(), n, error)) return false;
        r.inputFrames += n;
        progress.update(r.inputFrames, total);
    }
    if (!source.finish(error)) {
        progress.finish();
        return false;
    }
    if (r.inputFrames == 0) {
        error = r.inputName + ": holds no audio";
        return false;
    }
    for (int64_t done = 0; done < r.tailFrames;) {
        const int n = static_cast<int>(std::min<int64_t>(call, r.tailFrames - done));
        process(engine, static_cast<const Sample*>(nullptr), n, out.data());
        if (!sink.write(out.data(), n, error)) return false;
        done += n;
        progress.update(r.inputFrames + done, total);
    }
    progress.finish();
    return true;
}

}  // namespace

bool render(const RenderOptions& o, RenderResult& r, std::string& error) {
    const std::string& in = o.input.empty() ? o.rawIn : o.input;
    const std::string& out = o.output.empty() ? o.rawOut : o.output;
    r.inputName = in;
    // Caught before anything is opened for writing: the temporary and the
    // rename would otherwise replace the file being read.
    if (!in.empty() && sameFile(in, out)) {
        error = out + ": is the input file; give another output name";
        return false;
    }

    std::unique_ptr<AudioSource> source;
    if (!o.input.empty()) {
        auto s = std::make_unique<SndfileSource>();
        if (!s->open(o.input, error)) return false;
        source = std::move(s);
    } else if (!o.rawIn.empty()) {
        auto s = std::make_unique<RawSource>();
        const SampleFormat f = o.format == SampleFormat::Unset ? SampleFormat::Float : o.format;
        if (!s->open(o.rawIn, o.rate ? o.rate : DEFAULT_RATE, o.channels ? o.channels : DEFAULT_CHANNELS, f,
                     error))
            return false;
        source = std::move(s);
    } else {
        r.inputName = "the demo";
        source = std::make_unique<DemoSource>(o.rate ? o.rate : DEFAULT_RATE,
                                              o.channels ? o.channels : DEFAULT_CHANNELS);
    }

    const StreamFormat& f = source->format();
    if (f.frames == 0) {
        error = in + ": holds no audio";
        return false;
    }
    r.rate = f.rate;
    r.inChannels = f.channels;
    r.outChannels = (f.channels == 1 && o.monoOut) ? 1 : 2;
    r.format = o.format == SampleFormat::Unset ? f.format : o.format;
    r.tailFrames = ReverbLimits::tailFrames(o.params.decayTenths, f.rate);

    ReverbEngine engine(r.rate, r.inChannels, r.outChannels);
    if (!engine.ready()) {
        error = "not enough memory for the reverb at " + std::to_string(r.rate) + " Hz";
        return false;
    }
    engine.apply(ALL_PARAMS, o.params);

    std::unique_ptr<AudioSink> sink;
    if (!o.output.empty()) {
        auto s = std::make_unique<WavSink>();
        const int64_t frames = f.frames >= 0 ? f.frames + r.tailFrames : -1;
        if (!s->open(o.output, r.rate, r.outChannels, r.format, frames, error)) return false;
        sink = std::move(s);
    } else {
        auto s = std::make_unique<RawSink>();
        if (!s->open(o.rawOut, r.outChannels, error)) return false;
        sink = std::move(s);
    }

    const bool ok = r.format == SampleFormat::Pcm16 ? stream<int16_t>(*source, *sink, engine, o, r, error)
                                                    : stream<float>(*source, *sink, engine, o, r, error);
    return ok && sink->close(error);
}
