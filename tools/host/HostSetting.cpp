#include "HostSetting.h"

#include "SettingsFile.h"
#include "Text.h"

bool ConfigureFilter(const HostOptions& o, ReverbGraph& graph, std::string& error) {
    return ConfigureReverb(o, graph.Control(), graph.Persist(), error);
}

bool ConfigureReverb(const HostOptions& o, IReverbControl* control, IPersistStream* persist, std::string& error) {
    const bool loaded = !o.loadSettings.empty();
    if (loaded && !LoadSettingsFile(persist, Widen(o.loadSettings), error)) return false;

    ReverbParamsEx record = {};
    control->GetParameters(ALL_PARAMS, &record);
    if (!(loaded ? o.applyOverrides(record.params, error) : o.presetRecord(record.params, error))) return false;
    if (o.monoOut)
        record.stereoOutput = 0;
    else if (!loaded)
        record.stereoOutput = 1;
    control->SetParameter(ALL_PARAMS, &record);
    return true;
}
