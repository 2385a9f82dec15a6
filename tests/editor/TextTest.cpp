// Every text the page draws fits its display, measured in the font each
// display actually draws with as the platform gives it (it may substitute a
// wider face for Arial); and the value box shows its whole text.

#include <windows.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "ControlHarness.h"
#include "EditorRig.h"
#include "FactoryPresets.h"
#include "LxDisplay.h"

namespace {

using Page = ReverbEditorPage;

struct Measured {
    int width = 0;
    int lineHeight = 0;
};

Measured Measure(const LxDisplay* d, const std::string& text) {
    HDC dc = GetDC(d->Window());
    HGDIOBJ old = SelectObject(dc, d->Font());
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(d->Window(), dc);
    return Measured{size.cx, tm.tmHeight};
}

class TextTest : public EditorTest {
protected:
    // Feeds the page records from the filter, one per value, and checks the
    // display's text after each; returns the texts seen.
    std::set<std::string> Sweep(int display, int from, int to, const std::function<void(ReverbParams&, int)>& set) {
        std::set<std::string> seen;
        ReverbParamsEx record = filterRecord();
        const LxDisplay* d = editor()->Display(display);
        RECT area;
        GetClientRect(d->Window(), &area);
        for (int v = from; v <= to; ++v) {
            set(record.params, v);
            SendMessageA(dialog(), WM_COMMAND, WM_REVERB_PARAMS, reinterpret_cast<LPARAM>(&record));
            const std::string text = d->Text();
            seen.insert(text);
            const Measured m = Measure(d, text);
            EXPECT_LE(m.width, area.right - 2) << "\"" << text << "\" on display " << display;
            EXPECT_LE(m.lineHeight, area.bottom) << "\"" << text << "\" on display " << display;
        }
        return seen;
    }
};

TEST_F(TextTest, EveryDisplayTextFitsInTheFontItIsDrawnWith) {
    Open();
    // Room type 2, size 2: the room's own pre-delay is 15 ms, so -15..85 covers 0..100.
    EXPECT_EQ(101u, Sweep(Page::DELAY_DISPLAY, -15, 85, [](ReverbParams& p, int v) { p.earlyDelayMs = v; }).size());
    EXPECT_EQ(101u, Sweep(Page::MIX_DISPLAY, 0, 100, [](ReverbParams& p, int v) { p.mixPercent = v; }).size());
    EXPECT_EQ(71u, Sweep(Page::INPUT_GAIN_DISPLAY, -70, 0, [](ReverbParams& p, int v) { p.inputGainDb = v; }).size());
    EXPECT_EQ(71u, Sweep(Page::OUTPUT_GAIN_DISPLAY, -70, 0, [](ReverbParams& p, int v) { p.outputGainDb = v; }).size());
    const auto decays = Sweep(Page::DECAY_DISPLAY, 1, 200, [](ReverbParams& p, int v) { p.decayTenths = v; });
    EXPECT_EQ(200u, decays.size());
    EXPECT_EQ(1u, decays.count("Decay Time: 15.8 secs"));
    const auto sizes = Sweep(Page::SIZE_DISPLAY, 0, 8, [](ReverbParams& p, int v) { p.roomSize = v; });
    EXPECT_EQ(1u, sizes.count("Room Size: XTRA LARGE"));
    // Each preset as the filter holds it, numbered; then modified.
    const auto presets = Sweep(Page::PRESET_DISPLAY, 0, FACTORY_PRESET_COUNT - 1,
                               [](ReverbParams& p, int v) { p = FactoryPresets[v]; });
    EXPECT_EQ(1u, presets.count("07: Spring Reverb"));
    const auto modified = Sweep(Page::PRESET_DISPLAY, 0, FACTORY_PRESET_COUNT - 1, [](ReverbParams& p, int v) {
        p = FactoryPresets[v];
        p.diffusionTrim = 13;
    });
    EXPECT_EQ(1u, modified.count("**: Spring Reverb"));

    // The lines of one panel in one size.
    Page* e = editor();
    EXPECT_EQ(e->Display(Page::PRESET_DISPLAY)->FontHeight(), e->Display(Page::DECAY_DISPLAY)->FontHeight());
    EXPECT_EQ(e->Display(Page::PRESET_DISPLAY)->FontHeight(), e->Display(Page::SIZE_DISPLAY)->FontHeight());
    EXPECT_EQ(e->Display(Page::MIX_DISPLAY)->FontHeight(), e->Display(Page::INPUT_GAIN_DISPLAY)->FontHeight());
    EXPECT_EQ(e->Display(Page::MIX_DISPLAY)->FontHeight(), e->Display(Page::OUTPUT_GAIN_DISPLAY)->FontHeight());
}

// A name no display can hold (a loaded setting may carry 71 characters)
// ends in an ellipsis inside the display rather than being cut at its edge.
TEST_F(TextTest, ALongNameEndsInAnEllipsisInsteadOfBeingCut) {
    Open(true);
    ReverbParamsEx record = filterRecord();
    std::memset(record.params.name, '_', sizeof record.params.name - 1);
    record.params.name[sizeof record.params.name - 1] = '\0';
    SendMessageA(dialog(), WM_COMMAND, WM_REVERB_PARAMS, reinterpret_cast<LPARAM>(&record));
    const LxDisplay* d = editor()->Display(Page::PRESET_DISPLAY);
    const Pixels shown = Capture(d->Window());
    const Pixels bare = BitmapPixels(Skin().GetBitmap(136));
    ASSERT_EQ(bare.width, shown.width);
    int inkedAtTheEdge = 0;
    for (int y = 0; y < shown.height; ++y) inkedAtTheEdge += shown.at(shown.width - 1, y) != bare.at(shown.width - 1, y);
    EXPECT_EQ(0, inkedAtTheEdge) << "the line runs into the display's edge";
    EXPECT_GT(Differences(shown, bare), 20) << "and something is drawn";
}

// The box the page opens for typing shows its whole pre-filled text.
class EntryTextTest : public EditorTest {};

TEST_F(EntryTextTest, TheValueBoxShowsItsWholeText) {
    Open();
    ReverbParamsEx record = filterRecord();
    record.params.mixPercent = 100;
    record.params.inputGainDb = -70;
    record.params.decayTenths = 158;
    record.params.earlyDelayMs = 43;
    SendMessageA(dialog(), WM_COMMAND, WM_REVERB_PARAMS, reinterpret_cast<LPARAM>(&record));
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {Page::MIX_DISPLAY, "100 %"},
        {Page::INPUT_GAIN_SLIDER, "-70 dB"},
        {Page::DECAY_DISPLAY, "15.8 secs"},
        {Page::DELAY_DISPLAY, "58 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EntryScript script;
        script.key = VK_ESCAPE;
        ScriptNextEntry(&script);
        Notify(c.id, static_cast<UINT>(NM_DBLCLK));
        StopEntryScript();
        ASSERT_TRUE(script.found);
        EXPECT_EQ(c.text, script.shownText);
        EXPECT_TRUE(script.textWhole) << "the box scrolled its text: " << script.textWholeWhy;
    }
}

}  // namespace
