#include "HostSetting.h"

#include "SettingsFile.h"
#include "Text.h"

bool ConfigureFilter(const HostOptions& o, ReverbGraph& graph, std::string& error) {
    // A saved setting goes in through the filter's own Load, as a host's
    // saved graph would; what it made of it is read back.
    const bool loaded = !o.loadSettings.empty();
    if (loaded && !LoadSettingsFile(graph.Persist(), Widen(o.loadSettings), error)) return false;
    ReverbParamsEx current = {}, record = {};
    graph.Control()->GetParameters(ALL_PARAMS, &current);
    if (!o.settingRecord(loaded ? &current : nullptr, record, error)) return false;
    graph.Control()->SetParameter(ALL_PARAMS, &record);
    return true;
}
