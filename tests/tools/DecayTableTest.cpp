// README's table of the presets' decay times (scripts/plots writes it) must
// be what the engine measures today: each preset's impulse response, as
// lxrender --impulse renders it, measured again, to the hundredth of a
// second.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "DecayAnalysis.h"
#include "FactoryPresets.h"

namespace {

// A missing file reads as an empty string, which yields no rows, so the row-count assertion
// reports it.
std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The cells of the table's rows, between README's markers.
std::vector<std::vector<std::string>> tableRows(const std::string& readme) {
    std::vector<std::vector<std::string>> rows;
    // Only the text between the two markers is read; if either marker is missing, no rows come
    // back.
    const size_t from = readme.find("<!-- decay table -->"), to = readme.find("<!-- end of decay table -->");
    if (from == std::string::npos || to == std::string::npos) return rows;
    std::istringstream lines(readme.substr(from, to - from));
    for (std::string line; std::getline(lines, line);) {
        // Skips lines that are not table rows, the separator row containing "---", and the header
        // row whose "preset" begins right after "| ".
        if (line.size() < 4 || line[0] != '|' || line.find("---") != std::string::npos || line.find("preset") == 2)
            continue;
        std::vector<std::string> cells;
        // Takes the text between successive bars, so "| a | 2.5 |" gives two cells and anything
        // after the last bar is dropped.
        for (size_t at = 1, bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1) {
            std::string cell = line.substr(at, bar - at);
            // An all-space cell becomes empty: both erase calls then remove everything.
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
        }
        rows.push_back(cells);
    }
    return rows;
}

std::vector<float> impulseResponse(int number) {
    // Every preset renders into the same file, so each run overwrites the last.
    const std::string out = std::string(WORKDIR) + "/ir.f32";
    std::system(("mkdir -p '" + std::string(WORKDIR) + "'").c_str());
    const std::string command = std::string(LXRENDER) + " -q --impulse --channels 1 --preset " +
                                std::to_string(number) + " --set mixPercent=100 --raw-out '" + out + "'";
    // A failed render returns no samples, which the test's ASSERT_FALSE turns into a failure for
    // that preset.
    if (std::system(command.c_str()) != 0) return {};
    const std::string bytes = readText(out);
    // The raw output is read as 32-bit floats in host byte order; a trailing partial sample is
    // dropped.
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

TEST(DecayTable, ReadmeHoldsWhatTheEngineMeasures) {
    const auto rows = tableRows(readText(README));
    ASSERT_EQ(static_cast<size_t>(FACTORY_PRESET_COUNT), rows.size()) << "README's decay table";
    for (int i = 0; i < FACTORY_PRESET_COUNT; ++i) {
        const std::vector<std::string>& cells = rows[static_cast<size_t>(i)];
        SCOPED_TRACE(cells.empty() ? std::string("?") : cells[0]);
        // The columns are the name, the nominal decay, the broadband figure, and then one figure
        // per band.
        ASSERT_EQ(3u + DecayAnalysis::BANDS, cells.size());
        char name[96];
        // The row's name is the one-based number padded to two digits followed by the preset's
        // name, so the third preset reads "03 " and its name.
        std::snprintf(name, sizeof name, "%02d %s", i + 1, FactoryPresets[i].name);
        EXPECT_EQ(name, cells[0]);
        // The stored tenths divided by ten must equal the second column, for example 25 against
        // 2.5.
        EXPECT_DOUBLE_EQ(FactoryPresets[i].decayTenths / 10.0, std::atof(cells[1].c_str()));

        const std::vector<float> response = impulseResponse(i + 1);
        ASSERT_FALSE(response.empty());
        const DecayAnalysis::Figures f = DecayAnalysis::measure(response, 2, 44100);
        // Rounded to the hundredth, with room for a last digit that rounds
        // the other way.
        EXPECT_NEAR(f.broadband, std::atof(cells[2].c_str()), 0.006);
        // Each band column is checked against its own measured figure, and the band's centre
        // frequency is shown if it fails.
        for (int b = 0; b < DecayAnalysis::BANDS; ++b)
            EXPECT_NEAR(f.bands[b], std::atof(cells[3 + static_cast<size_t>(b)].c_str()), 0.006)
                << DecayAnalysis::BAND_CENTRES[b] << " Hz";
    }
}

}  // namespace
