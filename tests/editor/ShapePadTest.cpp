// ShapePad driven with real window messages: where clicks, drags and arrow
// keys put the cell, what the parent hears, and what is drawn.

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <utility>
#include <vector>

#include "ControlHarness.h"
#include "ShapePad.h"

namespace {

constexpr int ID = 118;
using Cell = std::pair<int, int>;

class ShapePadTest : public ::testing::Test {
protected:
    void SetUp() override {
        pad = Make(Skin().GetBitmap(131), Skin().GetBitmap(130), Skin().GetBitmap(128), Skin().GetBitmap(129));
        // The payload is the pad's own: read it while the notification arrives.
        parent.onCommand = [this](const Event& e) {
            const int* cell = reinterpret_cast<const int*>(e.lParam);
            if (e.id == ID) cells.emplace_back(cell[0], cell[1]);
        };
    }
    std::unique_ptr<ShapePad> Make(HBITMAP background, HBITMAP lit, HBITMAP shape, HBITMAP mask) {
        return std::make_unique<ShapePad>(parent.Window(), ID, 372, 121, background, lit, shape, mask,
                                          Skin().GetPalette());
    }
    void Click(int x, int y) {
        Press(pad->Window(), x, y);
        Release(pad->Window(), x, y);
    }
    // The picture the pad must show for a cell, composed from the skin.
    static Pixels Expected(int column, int row) {
        Pixels out = BitmapPixels(Skin().GetBitmap(131));
        const int x = 5 * column, y = 5 * (7 - row);
        CopyArea(out, BitmapPixels(Skin().GetBitmap(130)), x + 4, y + 5, 11, 11, x - 1, y - 1);
        // Shape 130 x 130: its offset is 65 - 2 in both directions.
        Overlay(out, BitmapPixels(Skin().GetBitmap(128)), BitmapPixels(Skin().GetBitmap(129)), x + 8 - 63,
                y + 9 - 63);
        return out;
    }

    TestParent& parent = SharedParent();
    std::unique_ptr<ShapePad> pad;
    std::vector<Cell> cells;
};

TEST_F(ShapePadTest, NewPadShowsTheMiddleCell) {
    EXPECT_EQ(pad->Column(), 3);
    EXPECT_EQ(pad->Row(), 3);
    EXPECT_EQ(pad->CellWidth(), 5);
    EXPECT_EQ(pad->CellHeight(), 5);
    RECT r;
    GetClientRect(pad->Window(), &r);
    EXPECT_EQ(r.right, 58);
    EXPECT_EQ(r.bottom, 56);
    char text[32];
    GetWindowTextA(pad->Window(), text, sizeof text);
    EXPECT_STREQ(text, "Display Shape");
    EXPECT_EQ(Differences(Capture(pad->Window()), Expected(3, 3)), 0);
    EXPECT_TRUE(parent.Commands().empty());
}

TEST_F(ShapePadTest, LitCellAndShapeFollowTheCell) {
    // Row 0 is at the bottom; cells that keep the lit square inside its bitmap.
    const Cell cases[] = {{7, 0}, {1, 6}, {4, 2}};
    for (const Cell& c : cases) {
        pad->SetCell(c.first, c.second);
        const Pixels expected = Expected(c.first, c.second);
        EXPECT_GT(Differences(expected, Expected(3, 3)), 0);
        EXPECT_EQ(Differences(Capture(pad->Window()), expected), 0) << c.first << "," << c.second;
    }
    pad->SetCell(9, -1);  // stored as given
    EXPECT_EQ(pad->Column(), 9);
    EXPECT_EQ(pad->Row(), -1);
    EXPECT_TRUE(parent.Commands().empty());
}

TEST_F(ShapePadTest, ClicksAwayFromTheHandleJumpAndClampToTheGrid) {
    struct Case {
        int x, y;
        Cell cell;
    };
    const Case cases[] = {
        {0, 0, {0, 7}},   {57, 0, {7, 7}},  {0, 55, {0, 0}},  {57, 55, {7, 0}},  // corners
        {5, 30, {0, 3}},  {57, 30, {7, 3}}, {40, 0, {6, 7}},  {40, 55, {6, 0}},  // edges
        {21, 27, {3, 3}}, {11, 50, {1, 0}},
    };
    for (const Case& c : cases) {
        pad->SetCell(6, 0);  // its handle lies away from every case
        cells.clear();
        Click(c.x, c.y);
        EXPECT_EQ(cells, std::vector<Cell>{c.cell}) << c.x << "," << c.y;
        EXPECT_EQ(Cell(pad->Column(), pad->Row()), c.cell);
        EXPECT_FALSE(pad->IsDragging());
    }
    EXPECT_EQ(GetFocus(), pad->Window());
}

TEST_F(ShapePadTest, DragNotifiesEachCellChangeAndOnceMoreOnRelease) {
    Press(pad->Window(), 24, 29);  // on the handle of (3, 3): nothing changes yet
    EXPECT_TRUE(pad->IsDragging());
    EXPECT_EQ(GetCapture(), pad->Window());
    EXPECT_TRUE(cells.empty());
    const POINT path[] = {{24, 29}, {25, 30}, {26, 29}, {27, 29}, {31, 29}, {-20, -20}, {-30, -30}, {100, 100}};
    for (const POINT& p : path) Move(pad->Window(), p.x, p.y);
    Release(pad->Window(), 100, 100);
    Move(pad->Window(), 24, 29);  // after the release: no longer dragging
    EXPECT_EQ(cells, (std::vector<Cell>{{4, 3}, {5, 3}, {0, 7}, {7, 0}, {7, 0}}));
    EXPECT_FALSE(pad->IsDragging());
    EXPECT_NE(GetCapture(), pad->Window());
}

TEST_F(ShapePadTest, ADragEndsWhenAnotherWindowTakesTheMouse) {
    Press(pad->Window(), 24, 29);
    ASSERT_TRUE(pad->IsDragging());
    Move(pad->Window(), 31, 29);
    SetCapture(parent.Window());  // a menu or another program takes the mouse mid-drag
    EXPECT_FALSE(pad->IsDragging());
    // The button is up by now: the pointer merely passing over must not move the cell.
    ReleaseCapture();
    Move(pad->Window(), 50, 50, 0);
    Move(pad->Window(), 5, 5, 0);
    EXPECT_EQ(cells, (std::vector<Cell>{{5, 3}}));
    EXPECT_EQ(Cell(pad->Column(), pad->Row()), Cell(5, 3));

    // A drag that releases the capture itself still reports the release.
    cells.clear();
    Press(pad->Window(), 29, 29);  // the handle of (5, 3)
    ASSERT_TRUE(pad->IsDragging());
    Release(pad->Window(), 29, 29);
    EXPECT_EQ(cells, (std::vector<Cell>{{5, 3}}));
    EXPECT_FALSE(pad->IsDragging());
}

TEST_F(ShapePadTest, ArrowKeysMoveOneCellAndNotifyEvenAtAnEdge) {
    struct Case {
        Cell from;
        WPARAM key;
        Cell to;
    };
    const Case cases[] = {
        {{3, 3}, VK_LEFT, {2, 3}}, {{3, 3}, VK_RIGHT, {4, 3}}, {{3, 3}, VK_UP, {3, 4}}, {{3, 3}, VK_DOWN, {3, 2}},
        {{0, 0}, VK_LEFT, {0, 0}}, {{0, 0}, VK_DOWN, {0, 0}},  {{7, 7}, VK_RIGHT, {7, 7}}, {{7, 7}, VK_UP, {7, 7}},
    };
    for (const Case& c : cases) {
        pad->SetCell(c.from.first, c.from.second);
        cells.clear();
        Key(pad->Window(), c.key);
        EXPECT_EQ(cells, std::vector<Cell>{c.to}) << c.key;
    }
    cells.clear();
    Key(pad->Window(), VK_PRIOR);
    Key(pad->Window(), 'A');
    EXPECT_TRUE(cells.empty());
}

TEST_F(ShapePadTest, ClaimsTheArrowsAndLeavesRightAndDoubleClicksToTheParent) {
    EXPECT_EQ(SendMessageA(pad->Window(), WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
    SendMessageA(pad->Window(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    SendMessageA(pad->Window(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    std::vector<UINT> codes;
    for (const Event& e : parent.Notifies(ID))
        if (e.code != static_cast<UINT>(NM_SETFOCUS) && e.code != static_cast<UINT>(NM_KILLFOCUS))
            codes.push_back(e.code);
    EXPECT_EQ(codes, (std::vector<UINT>{static_cast<UINT>(NM_RCLICK), static_cast<UINT>(NM_DBLCLK)}));
    EXPECT_TRUE(cells.empty());
}

TEST_F(ShapePadTest, MissingBitmapsPaintWhatThereIs) {
    pad = Make(Skin().GetBitmap(131), nullptr, nullptr, nullptr);
    EXPECT_EQ(Differences(Capture(pad->Window()), BitmapPixels(Skin().GetBitmap(131))), 0);
    Click(57, 55);
    EXPECT_EQ(cells, (std::vector<Cell>{{7, 0}}));

    pad = Make(nullptr, nullptr, nullptr, nullptr);
    RedrawWindow(pad->Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    cells.clear();
    Key(pad->Window(), VK_LEFT);
    Click(10, 10);
    EXPECT_EQ(cells.size(), 2u);
}

TEST_F(ShapePadTest, CellsOfNoWidthDoNotDivideByZero) {
    // 20 x 20: (20 - 16) / 8 leaves cells 0 pixels wide and high.
    HBITMAP tiny = CreateBitmap(20, 20, 1, 1, nullptr);
    pad = Make(tiny, tiny, nullptr, nullptr);
    EXPECT_EQ(pad->CellWidth(), 0);
    Press(pad->Window(), 5, 5);  // the handle of (3, 3) now starts at 0
    Move(pad->Window(), 12, 12);
    Release(pad->Window(), 12, 12);
    Click(19, 19);  // on the handle again: only the release reports
    EXPECT_EQ(cells, (std::vector<Cell>{{0, 7}, {0, 7}, {0, 7}}));
    pad.reset();
    DeleteObject(tiny);
}

}  // namespace
