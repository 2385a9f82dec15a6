#include "Renderer.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "AudioFiles.h"
#include "FormatDriver.h"
#include "ProgressBar.h"
#include "ReverbEngine.h"
#include "ReverbLimits.h"

namespace {

bool stream(AudioSource& source, AudioSink& sink, ReverbEngine& engine, FormatDriver& driver,
            const RenderOptions& o, RenderResult& r, std::string& error) {
    const int call = o.framesPerCall;
    std::vector<uint8_t> in(static_cast<size_t>(call) * r.input.blockAlign());
    std::vector<uint8_t> out(static_cast<size_t>(call) * r.output.blockAlign());
    const int64_t known = source.format().frames;
    const int64_t total = known >= 0 ? known + r.tailFrames : 0;
    ProgressBar progress("lxrender", !o.quiet);

    for (;;) {
        const long n = source.read(in.data(), call, error);
        if (n < 0) return false;
        if (n == 0) break;
        driver.process(engine, in.data(), static_cast<int>(n), out.data());
        if (!sink.write(out.data(), n, error)) return false;
        r.inputFrames += n;
        progress.update(r.inputFrames, total);
    }
    if (!source.finish(error)) {
        progress.finish();
        return false;
    }
    if (r.inputFrames == 0) {
        error = "'" + r.inputName + "': holds no audio";
        return false;
    }
    for (int64_t done = 0; done < r.tailFrames;) {
        const int n = static_cast<int>(std::min<int64_t>(call, r.tailFrames - done));
        driver.process(engine, nullptr, n, out.data());
        if (!sink.write(out.data(), n, error)) return false;
        done += n;
        progress.update(r.inputFrames + done, total);
    }
    progress.finish();
    return true;
}

}  // namespace

bool render(const RenderOptions& o, const ReverbParamsEx& setting, RenderResult& r, std::string& error) {
    const std::string& in = o.input.empty() ? o.rawIn : o.input;
    r.inputName = in;

    SampleLayout made = o.format;
    made.channels = o.channels ? o.channels : DEFAULT_CHANNELS;
    if (!o.formatGiven) made.encoding = SampleEncoding::Float, made.containerBits = made.validBits = 32;
    const int madeRate = o.rate ? o.rate : DEFAULT_RATE;
    std::unique_ptr<AudioSource> source;
    if (!o.input.empty()) {
        source = openAudioFile(o.input, error);
        if (!source) return false;
    } else if (!o.rawIn.empty()) {
        auto s = std::make_unique<RawSource>();
        if (!s->open(o.rawIn, madeRate, made, error)) return false;
        source = std::move(s);
    } else if (o.impulse) {
        // Silence as long as the tail before it: a response of three times
        // the decay time, long enough to measure the slowest band's decay.
        r.inputName = "the impulse";
        source = SignalSource::impulse(madeRate, made, ReverbLimits::tailFrames(setting.params.decayTenths, madeRate));
    } else {
        r.inputName = "the demo";
        source = SignalSource::demo(madeRate, made);
    }

    const StreamFormat& f = source->format();
    if (f.frames == 0) {
        error = "'" + in + "': holds no audio";
        return false;
    }
    r.rate = f.rate;
    r.input = f.layout;
    r.output = SampleLayouts::output(f.layout, setting.stereoOutput);
    r.tailFrames = ReverbLimits::tailFrames(setting.params.decayTenths, f.rate);

    ReverbEngine engine(r.rate, SampleLayouts::engineInputChannels(r.input),
                        SampleLayouts::engineOutputChannels(r.input, r.output));
    FormatDriver driver;
    if (!engine.ready() || !driver.ready()) {
        error = "not enough memory for the reverb at " + std::to_string(r.rate) + " Hz";
        return false;
    }
    driver.setLayouts(r.input, r.output);
    engine.apply(ALL_PARAMS, setting.params);

    std::unique_ptr<AudioSink> sink;
    if (o.output.empty()) {
        auto s = std::make_unique<RawSink>();
        if (!s->open(o.rawOut, r.output, error)) return false;
        sink = std::move(s);
    } else if (o.outputType == OutputType::Wav) {
        auto s = std::make_unique<WavSink>();
        const int64_t frames = f.frames >= 0 ? f.frames + r.tailFrames : -1;
        if (!s->open(o.output, r.rate, r.output, frames, error)) return false;
        sink = std::move(s);
    } else {
        auto s = std::make_unique<SndfileSink>();
        if (!s->open(o.output, o.outputType, r.rate, r.output, error)) return false;
        sink = std::move(s);
    }
    return stream(*source, *sink, engine, driver, o, r, error) && sink->close(error);
}
