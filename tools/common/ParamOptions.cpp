#include "ParamOptions.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "FactoryPresets.h"
#include "ReverbLimits.h"

namespace {

const char* const kRoomTypeNames[3] = {"HALL", "CHAMBER", "ROOM"};

// What --set takes: the editor's own bounds where it sets a field; for the
// others what a factory preset holds, widened to a range that keeps the
// engine's derivations meaningful. The two pre-delay offsets reach every
// sum the engine's clamp allows from every room (their own pre-delays are
// 0..50 ms early and 0..120 ms late).
struct Field {
    const char* name;
    int32_t ReverbParams::*member;
    int32_t lo, hi;
    const char* unit;     // after the bounds in a message; may be a remark in parentheses
    const char* meaning;  // for --help
};

const Field kFields[] = {
    {"mixPercent", &ReverbParams::mixPercent, 0, 100, "%", "dry/wet balance: 0 dry only, 100 wet only"},
    {"inputGainDb", &ReverbParams::inputGainDb, -70, 0, "dB", "gain before the reverb"},
    {"outputGainDb", &ReverbParams::outputGainDb, -70, 0, "dB", "gain of the mixed output"},
    {"decayTenths", &ReverbParams::decayTenths, 1, 200, "tenths of a second",
     "decay time in tenths of a second (25 = 2.5 s)"},
    {"lateLevelDb", &ReverbParams::lateLevelDb, -70, 20, "dB", "level of the late reverberation"},
    {"hiDampIndex", &ReverbParams::hiDampIndex, 0, 7, "(table row)",
     "high damping: 0 darkest (highs decay in half the time) .. 7 brightest"},
    {"hiDampTrim", &ReverbParams::hiDampTrim, -100, 100, "%", "trim of the highs' decay time"},
    {"loDampIndex", &ReverbParams::loDampIndex, 0, 7, "(table row)",
     "low damping: 0 longest bass (1.8 x the decay time) .. 7 shortest"},
    {"loDampTrim", &ReverbParams::loDampTrim, -100, 100, "%", "trim of the bass's decay time"},
    {"lateDelayMs", &ReverbParams::lateDelayMs, -120, 200, "ms",
     "added to the room's late pre-delay; the sum is held within 0..200 ms"},
    {"diffusionTrim", &ReverbParams::diffusionTrim, -25, 25, "%", "added to the diffusion of the late reverberation"},
    {"roomType", &ReverbParams::roomType, 0, 2, "(0 HALL, 1 CHAMBER, 2 ROOM)",
     "room model family: 0 HALL, 1 CHAMBER, 2 ROOM"},
    {"roomSize", &ReverbParams::roomSize, 0, 8, "(0 BOX .. 8 SPRING; see --help)",
     "0 BOX, 1 TINY, 2 SMALL, 3 MEDIUM, 4 LARGE, 5 XTRA LARGE, 6 GRAND, 7 HUGE, 8 SPRING (a spring reverb)"},
    {"earlyLevelDb", &ReverbParams::earlyLevelDb, -70, 20, "dB", "level of the early reflections"},
    {"earlyToneIndex", &ReverbParams::earlyToneIndex, 0, 8, "(tone row)",
     "tone of the early reflections: 0 follows hiDampIndex, 1..8 a row of its own"},
    {"earlyToneTrim", &ReverbParams::earlyToneTrim, -50, 100, "%",
     "trim of the early reflections' tone (with earlyToneIndex 1..8)"},
    {"earlyDelayMs", &ReverbParams::earlyDelayMs, -50, 100, "ms",
     "added to the room's early pre-delay; the sum is held within 0..100 ms"},
    {"reverbLevelDb", &ReverbParams::reverbLevelDb, -70, 20, "dB", "level of early and late reverberation together"},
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

bool allDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// head, then the words of text filled into lines of at most width columns,
// the later ones indented to head's width.
std::string wrapped(const std::string& head, const std::string& text, size_t width) {
    std::string out, line = head;
    bool first = true;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!first && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line = std::string(head.size(), ' ');
            first = true;
        }
        line += (first ? "" : " ") + word;
        first = false;
        at = end + 1;
    }
    return out + line + "\n";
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

bool findPreset(const std::string& text, int& index, std::string& error) {
    const int last = FIRST_PRESET_NUMBER + FACTORY_PRESET_COUNT - 1;
    if (allDigits(text)) {
        long n;
        if (parseWholeNumber(text.c_str(), FIRST_PRESET_NUMBER, last, n)) {
            index = static_cast<int>(n) - FIRST_PRESET_NUMBER;
            return true;
        }
        char range[32];
        std::snprintf(range, sizeof range, "%02d to %02d", FIRST_PRESET_NUMBER, last);
        error = "unknown preset " + text + ": the factory presets are numbered " + range +
                " (see --list-presets)";
        return false;
    }
    for (int i = 0; i < FACTORY_PRESET_COUNT; ++i) {
        if (equalsIgnoringCase(text.c_str(), FactoryPresets[i].name)) {
            index = i;
            return true;
        }
    }
    error = "unknown preset '" + text + "' (a number or a name; see --list-presets)";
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
        if (!parseWholeNumber(value.c_str(), LONG_MIN, LONG_MAX, v)) {
            error = "--set " + name + ": '" + value + "' is not a whole number";
            return false;
        }
        if (v < f.lo || v > f.hi) {
            error = "--set " + text + ": " + name + " goes from " + std::to_string(f.lo) + " to " +
                    std::to_string(f.hi) + " " + f.unit;
            return false;
        }
        params.*f.member = static_cast<int32_t>(v);
        return true;
    }
    error = "--set: unknown field '" + name + "' (fields: " + fieldNames() + ")";
    return false;
}

std::string fieldHelp() {
    std::string s;
    for (const Field& f : kFields) {
        const std::string unit = f.unit[0] == '(' ? "" : f.unit[0] == 't' ? "x0.1 s" : f.unit;
        char head[64];
        std::snprintf(head, sizeof head, "    %-15s %4d..%-4d %-7s", f.name, static_cast<int>(f.lo),
                      static_cast<int>(f.hi), unit.c_str());
        s += wrapped(head, f.meaning, 79);
    }
    return s;
}

const char* roomTypeName(int roomType) { return roomType >= 0 && roomType < 3 ? kRoomTypeNames[roomType] : "?"; }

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
        std::snprintf(line, sizeof line, "%02d %-14s decay %4.1f s, %s %s\n", i + FIRST_PRESET_NUMBER, p.name,
                      p.decayTenths / 10.0, RoomSizeNames[p.roomSize], roomTypeName(p.roomType));
        s += line;
    }
    return s;
}
