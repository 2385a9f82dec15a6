// LxMeter: smoothing, lit lengths, peak hold and fall, changing the number
// of bars, the picture, and levels fed from another thread.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "ControlHarness.h"
#include "LxMeter.h"

namespace {

// The control ID under which the meter notifies the parent.
constexpr int ID = 101;

class MeterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // As Picture shows, 107 is the unlit picture and 106 the lit one; both are 121 x 18.
        meter = std::make_unique<LxMeter>(parent.Window(), ID, 41, 38, Skin().GetBitmap(107), Skin().GetBitmap(106),
                                          Skin().GetPalette());
    }
    // The editor's settings.
    void LikeTheEditor() {
        // Markers fall 2 pixels per update after being held 32 updates, and smoothing is 0.95.
        meter->SetPeakFall(2);
        meter->smoothing = 0.95f;
        meter->holdTicks = 32;
    }
    // Each Feed is one update of two bars.
    void Feed(float a, float b) {
        const float levels[2] = {a, b};
        meter->SetLevels(levels, 2);
    }
    int Length(int bar) {
        // ReadBar fills only the outputs it is given; -1 shows if it filled nothing.
        int n = -1;
        meter->ReadBar(bar, nullptr, &n, nullptr, nullptr);
        return n;
    }
    int Peak(int bar) {
        int n = -1;
        meter->ReadBar(bar, nullptr, nullptr, &n, nullptr);
        return n;
    }
    float Level(int bar) {
        float v = -1;
        meter->ReadBar(bar, &v, nullptr, nullptr, nullptr);
        return v;
    }
    // Unlit, with lit columns [0, length) and the marker columns per strip.
    static Pixels Picture(const std::vector<int>& lengths, const std::vector<int>& peaks, int fall) {
        Pixels want = BitmapPixels(Skin().GetBitmap(107));
        Pixels lit = BitmapPixels(Skin().GetBitmap(106));
        const int strip = 18 / static_cast<int>(lengths.size());
        for (size_t i = 0; i < lengths.size(); ++i) {
            int y = static_cast<int>(i) * strip;
            CopyRect(want, lit, 0, y, lengths[i], y + strip);
            if (fall) CopyRect(want, lit, peaks[i] - fall, y, peaks[i], y + strip);
        }
        return want;
    }

    TestParent& parent = SharedParent();
    std::unique_ptr<LxMeter> meter;
};

// A fresh meter has 2 bars, smoothing 0.9, hold 16, hold off, fall 0, and shows the unlit picture.
TEST_F(MeterTest, StartsWithTwoEmptyBarsAndTheDefaults) {
    EXPECT_EQ(meter->Bars(), 2);
    EXPECT_EQ(meter->smoothing, 0.9f);
    EXPECT_EQ(meter->holdTicks, 16);
    EXPECT_EQ(meter->peakHoldOn, 0);
    EXPECT_EQ(meter->PeakFall(), 0);
    EXPECT_EQ(Length(0), 0);
    EXPECT_EQ(Differences(Capture(meter->Window()), BitmapPixels(Skin().GetBitmap(107))), 0);
}

// A rise shows at once: 1.0 gives the full 121 pixels and 0.5 gives 60 (60.5 truncated). With
// input 0 the level decays by the smoothing: 0.95 lights 114 (114.95) and 0.9025 lights 109
// (109.2).
TEST_F(MeterTest, RisesAtOnceAndFallsSmoothly) {
    LikeTheEditor();
    Feed(1.0f, 0.5f);
    EXPECT_EQ(Length(0), 121);
    EXPECT_EQ(Length(1), 60);
    Feed(0.0f, 0.0f);
    EXPECT_EQ(Level(0), 0.95f);
    EXPECT_EQ(Length(0), 114);
    Feed(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(Level(0), 0.9025f);
    EXPECT_EQ(Length(0), 109);
}

// 3.5 is clipped to the full 121, while a negative level lights nothing and leaves the peak at 0.
TEST_F(MeterTest, LevelsAboveFullScaleLightTheWholeBar) {
    Feed(3.5f, -0.2f);
    EXPECT_EQ(Length(0), 121);
    EXPECT_LE(Length(1), 0);
    EXPECT_EQ(Peak(1), 0);
}

// The marker stays for the 32 held updates, then drops 2 per update: 119, 117. A bar reaching it
// puts it back at 121 and restarts the hold at 32.
TEST_F(MeterTest, PeakHoldsThenFalls) {
    LikeTheEditor();
    Feed(1.0f, 0.0f);
    EXPECT_EQ(Peak(0), 121);
    for (int i = 0; i < 32; ++i) {
        Feed(0.0f, 0.0f);
        ASSERT_EQ(Peak(0), 121) << i;
    }
    Feed(0.0f, 0.0f);
    EXPECT_EQ(Peak(0), 119);
    Feed(0.0f, 0.0f);
    EXPECT_EQ(Peak(0), 117);
    // A longer bar catches the marker again and restarts the hold.
    Feed(1.0f, 0.0f);
    EXPECT_EQ(Peak(0), 121);
    int hold = 0;
    meter->ReadBar(0, nullptr, nullptr, nullptr, &hold);
    EXPECT_EQ(hold, 32);
}

// With peakHoldOn, 60 updates at 0 leave the marker at 60, from 0.5 x 121. A higher bar still
// raises it, to 96 for 0.8 (96.8).
TEST_F(MeterTest, PeakHoldOnFreezesMarkersButNewPeaksStillRaiseThem) {
    LikeTheEditor();
    Feed(0.5f, 0.5f);
    meter->peakHoldOn = 1;
    for (int i = 0; i < 60; ++i) Feed(0.0f, 0.0f);
    EXPECT_EQ(Peak(0), 60);
    Feed(0.8f, 0.0f);
    EXPECT_EQ(Peak(0), 96);
}

// ResetPeaks zeroes the markers, and the next update sets each marker to its bar's length.
TEST_F(MeterTest, ResetPeaksThenTheNextUpdateSetsMarkersToTheBars) {
    LikeTheEditor();
    Feed(1.0f, 1.0f);
    Feed(0.0f, 0.0f);
    meter->ResetPeaks();
    EXPECT_EQ(Peak(0), 0);
    Feed(0.0f, 0.0f);
    EXPECT_EQ(Peak(0), Length(0));
    EXPECT_EQ(Peak(1), Length(1));
}

// A new bar count discards the old state: 0.5 shows as 60 without decaying from the old 1.0, each
// marker equals its bar, and the picture is drawn in three 6-pixel strips.
TEST_F(MeterTest, AnotherBarCountStartsFreshBars) {
    LikeTheEditor();
    Feed(1.0f, 1.0f);
    const float three[3] = {0.5f, 0.25f, 0.0f};
    meter->SetLevels(three, 3);
    EXPECT_EQ(meter->Bars(), 3);
    EXPECT_EQ(Level(0), 0.5f);  // no smoothing from the old bars
    EXPECT_EQ(Length(0), 60);
    EXPECT_EQ(Peak(0), 60);
    EXPECT_EQ(Length(1), 30);
    EXPECT_EQ(Peak(2), 0);
    EXPECT_EQ(Differences(Capture(meter->Window()), Picture({60, 30, 0}, {60, 30, 0}, 2)), 0);
}

// A null array and a count of 0 are both ignored: the two bars and their lengths stay as they
// were.
TEST_F(MeterTest, NoBarsIsNotAnUpdate) {
    Feed(0.5f, 0.5f);
    meter->SetLevels(nullptr, 2);
    const float one[1] = {1.0f};
    meter->SetLevels(one, 0);
    EXPECT_EQ(meter->Bars(), 2);
    EXPECT_EQ(Length(0), 60);
    Capture(meter->Window());  // and it still paints
}

TEST_F(MeterTest, DrawsLitLengthsAndMarkers) {
    LikeTheEditor();
    Feed(1.0f, 0.5f);
    for (int i = 0; i < 40; ++i) Feed(0.25f, 0.1f);
    // Bars fell toward the new levels; markers fell 2 pixels an update after the hold.
    const std::vector<int> lengths = {Length(0), Length(1)};
    const std::vector<int> peaks = {Peak(0), Peak(1)};
    // Of the 40 updates, 32 hold the marker and 8 drop it 2 each: 121 - 16 = 105. The bar is still
    // decaying toward 0.25, so it is above 0.25's 30 pixels.
    EXPECT_EQ(peaks[0], 121 - 2 * 8);
    EXPECT_GT(lengths[0], 30);
    EXPECT_LT(lengths[0], peaks[0] - 2);
    EXPECT_EQ(Differences(Capture(meter->Window()), Picture(lengths, peaks, 2)), 0);
}

// With the default fall of 0 no marker is drawn, even though the peak lies above the bar.
TEST_F(MeterTest, NoMarkerWithoutAFall) {
    Feed(1.0f, 1.0f);
    for (int i = 0; i < 5; ++i) Feed(0.2f, 0.2f);
    ASSERT_GT(Peak(0), Length(0));
    EXPECT_EQ(Differences(Capture(meter->Window()), Picture({Length(0), Length(1)}, {0, 0}, 0)), 0);
}

// With no hold, 0.02 makes a 2-pixel peak that falls 2 per update; after four falls it is negative
// and nothing extra is drawn.
TEST_F(MeterTest, MarkerBelowZeroDrawsNothing) {
    LikeTheEditor();
    meter->holdTicks = 0;
    Feed(0.02f, 0.0f);  // 2 pixels
    for (int i = 0; i < 4; ++i) Feed(-1.0f, 0.0f);
    EXPECT_LT(Peak(0), 0);
    Pixels shown = Capture(meter->Window());
    EXPECT_EQ(Differences(shown, BitmapPixels(Skin().GetBitmap(107))), 0);
}

TEST_F(MeterTest, EraseDrawsTheUnlitMeter) {
    HDC dc = GetDC(meter->Window());
    // WM_ERASEBKGND returns 1, meaning the background was painted.
    EXPECT_EQ(SendMessageA(meter->Window(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
    ReleaseDC(meter->Window(), dc);
}

TEST_F(MeterTest, RightClickGoesToTheParent) {
    SendMessageA(meter->Window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    ASSERT_EQ(parent.Notifies(ID).size(), 1u);
    EXPECT_EQ(parent.Notifies(ID)[0].code, static_cast<UINT>(NM_RCLICK));
}

// A second thread calls SetLevels 3000 times, switching between 2 and 3 bars every 100 calls,
// while this thread keeps repainting. The test needs the run to complete without failing and the
// meter to end with at least 2 bars.
TEST_F(MeterTest, LevelsFromAnotherThreadWhileItPaints) {
    LikeTheEditor();
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        float levels[3] = {0.9f, 0.4f, 0.7f};
        for (int i = 0; i < 3000; ++i) {
            levels[0] = (i % 50) / 50.0f;
            meter->SetLevels(levels, 2 + (i / 100) % 2);  // also swaps the arrays
        }
        done = true;
    });
    while (!done) {
        InvalidateRect(meter->Window(), nullptr, FALSE);
        UpdateWindow(meter->Window());
        PumpFor(0);
    }
    feeder.join();
    EXPECT_GE(meter->Bars(), 2);
}

}  // namespace
