#include "SummaryLine.h"

#include <cstdio>

#include "PrintableText.h"
#include "WaveFormat.h"

namespace {

constexpr size_t COLUMNS = 79;
constexpr size_t PRESET_COLUMNS = 16;
constexpr size_t MIN_NAME_COLUMNS = 8;

// Columns a UTF-8 text takes: its bytes but for continuation bytes.
size_t columns(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// The first (or, with fromEnd, last) count columns of s, cut between characters.
std::string part(const std::string& s, size_t count, bool fromEnd) {
    size_t n = 0;
    if (!fromEnd) {
        size_t i = 0;
        for (; i < s.size(); ++i) {
            if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n++ == count) break;
        }
        return s.substr(0, i);
    }
    size_t i = s.size();
    while (i > 0 && n < count) {
        --i;
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
    }
    return s.substr(i);
}

// s in at most width columns, its middle given up for "...".
std::string fitted(const std::string& s, size_t width) {
    if (columns(s) <= width) return s;
    const size_t keep = width > 3 ? width - 3 : 0;
    return part(s, keep - keep / 2, false) + "..." + part(s, keep / 2, true);
}

}  // namespace

std::string summaryLine(const std::string& program, const std::string& output, const SampleLayout& layout,
                        uint32_t rate, uint64_t inputFrames, uint64_t tailFrames, const char (&presetName)[72]) {
    const std::string bits = sampleBitsText(layout);
    const std::string channels = layout.channels == 1   ? "mono"
                                 : layout.channels == 2 ? "stereo"
                                                        : std::to_string(layout.channels) + "-ch";
    char figures[96];
    std::snprintf(figures, sizeof figures, " %lu Hz, %.2f + %.2f s, ", static_cast<unsigned long>(rate),
                  static_cast<double>(inputFrames) / rate, static_cast<double>(tailFrames) / rate);
    const std::string tail =
        ": " + bits + " " + channels + figures + fitted(printableName(presetName), PRESET_COLUMNS);
    const std::string head = program + ": wrote ";
    const size_t used = columns(head) + columns(tail);
    const size_t room = used < COLUMNS && COLUMNS - used > MIN_NAME_COLUMNS ? COLUMNS - used : MIN_NAME_COLUMNS;
    return head + fitted(printableLine(output), room) + tail;
}
