#include "HostSetting.h"

#include "SettingsFile.h"
#include "Text.h"

bool ConfigureFilter(const HostOptions& o, ReverbGraph& graph, std::string& error) {
    const bool loaded = !o.loadSettings.empty();
    if (loaded && !LoadSettingsFile(graph.Persist(), Widen(o.loadSettings), error)) return false;

    ReverbParamsEx record = {};
    graph.Control()->GetParameters(ALL_PARAMS, &record);
    if (!(loaded ? o.applyOverrides(record.params, error) : o.presetRecord(record.params, error))) return false;
    if (o.monoOut)
        record.stereoOutput = 0;
    else if (!loaded)
        record.stereoOutput = 1;
    graph.Control()->SetParameter(ALL_PARAMS, &record);
    return true;
}
