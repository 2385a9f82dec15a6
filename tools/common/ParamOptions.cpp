#include "ParamOptions.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "FactoryPresets.h"
#include "ReverbLimits.h"

namespace {

struct Field {
    const char* name;
    int32_t ReverbParams::*member;
};

const Field kFields[] = {
    {"mixPercent", &ReverbParams::mixPercent},
    {"inputGainDb", &ReverbParams::inputGainDb},
    {"outputGainDb", &ReverbParams::outputGainDb},
    {"decayTenths", &ReverbParams::decayTenths},
    {"lateLevelDb", &ReverbParams::lateLevelDb},
    {"hiDampIndex", &ReverbParams::hiDampIndex},
    {"hiDampTrim", &ReverbParams::hiDampTrim},
    {"loDampIndex", &ReverbParams::loDampIndex},
    {"loDampTrim", &ReverbParams::loDampTrim},
    {"lateDelayMs", &ReverbParams::lateDelayMs},
    {"diffusionTrim", &ReverbParams::diffusionTrim},
    {"roomType", &ReverbParams::roomType},
    {"roomSize", &ReverbParams::roomSize},
    {"earlyLevelDb", &ReverbParams::earlyLevelDb},
    {"earlyToneIndex", &ReverbParams::earlyToneIndex},
    {"earlyToneTrim", &ReverbParams::earlyToneTrim},
    {"earlyDelayMs", &ReverbParams::earlyDelayMs},
    {"reverbLevelDb", &ReverbParams::reverbLevelDb},
};

bool equalsIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

std::string fieldNames() {
    std::string s;
    for (const Field& f : kFields) s += (s.empty() ? "" : ", ") + std::string(f.name);
    return s;
}

}  // namespace

bool parseWholeNumber(const char* text, long lo, long hi, long& value) {
    if (!*text) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    value = v;
    return true;
}

bool findPreset(const std::string& text, int& index) {
    long n;
    if (parseWholeNumber(text.c_str(), 0, FACTORY_PRESET_COUNT - 1, n)) {
        index = static_cast<int>(n);
        return true;
    }
    for (int i = 0; i < FACTORY_PRESET_COUNT; ++i) {
        if (equalsIgnoringCase(text.c_str(), FactoryPresets[i].name)) {
            index = i;
            return true;
        }
    }
    return false;
}

bool applyOverride(const std::string& text, ReverbParams& params, std::string& error) {
    const size_t eq = text.find('=');
    if (eq == std::string::npos) {
        error = "--set '" + text + "': expected FIELD=VALUE";
        return false;
    }
    const std::string name = text.substr(0, eq), value = text.substr(eq + 1);
    for (const Field& f : kFields) {
        if (name != f.name) continue;
        long v;
        if (!parseWholeNumber(value.c_str(), INT32_MIN, INT32_MAX, v)) {
            error = "--set " + name + ": '" + value + "' is not a 32-bit integer";
            return false;
        }
        params.*f.member = static_cast<int32_t>(v);
        return true;
    }
    error = "--set: unknown field '" + name + "' (fields: " + fieldNames() + ")";
    return false;
}

std::string supportedRates() {
    return std::to_string(ReverbLimits::MIN_SAMPLE_RATE) + " to " + std::to_string(ReverbLimits::MAX_SAMPLE_RATE) +
           " Hz";
}

std::string rateProblem(int64_t rate) {
    if (ReverbLimits::rateSupported(rate)) return {};
    return "sample rate " + std::to_string(rate) + " Hz is outside the " + supportedRates() + " the reverb supports";
}

std::string presetList() {
    std::string s;
    for (int i = 0; i < FACTORY_PRESET_COUNT; ++i) {
        const ReverbParams& p = FactoryPresets[i];
        char line[160];
        std::snprintf(line, sizeof line, "%d  %-14s decay %4.1f s, room %s (type %d)\n", i, p.name,
                      p.decayTenths / 10.0, RoomSizeNames[p.roomSize], p.roomType);
        s += line;
    }
    return s;
}
