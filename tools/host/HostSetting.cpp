#include "HostSetting.h"

#include "SettingsFile.h"
#include "Text.h"

bool ConfigureFilter(const HostOptions& o, ReverbGraph& graph, std::string& error) {
    return ConfigureReverb(o, graph.Control(), graph.Persist(), error);
}

bool ConfigureReverb(const HostOptions& o, IReverbControl* control, IPersistStream* persist, std::string& error) {
    // A saved setting goes in through the reverb's own Load, as a host's
    // saved graph would; what it made of it is read back.
    const bool loaded = !o.loadSettings.empty();
    if (loaded && !LoadSettingsFile(persist, Widen(o.loadSettings), error)) return false;
    ReverbParamsEx current = {}, record = {};
    control->GetParameters(ALL_PARAMS, &current);
    if (!o.settingRecord(loaded ? &current : nullptr, record, error)) return false;
    control->SetParameter(ALL_PARAMS, &record);
    return true;
}
