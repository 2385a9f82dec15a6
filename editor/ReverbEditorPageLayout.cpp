// The editor page's construction, control table, painting and teardown.

#include "ReverbEditorPage.h"

#include <commctrl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "DialogHost.h"
#include "LxBitmapSet.h"
#include "LxButton.h"
#include "LxDial.h"
#include "LxDisplay.h"
#include "LxDrawing.h"
#include "LxMeter.h"
#include "LxOffscreen.h"
#include "LxSlider.h"
#include "Module.h"
#include "ShapePad.h"

namespace {

// The skin, in the order the page loads it; 105 is the background.
constexpr int SKIN_IDS[] = {105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 116, 115,
                            118, 134, 117, 119, 120, 121, 122, 123, 124, 125, 126, 127,
                            128, 129, 130, 131, 132, 133, 136, 137, 138, 135};
constexpr int SKIN_COUNT = sizeof SKIN_IDS / sizeof SKIN_IDS[0];

constexpr int BACKGROUND = 105;
constexpr int DIFFUSION_STRIP = 132;
constexpr int DIFFUSION_FRAMES = 17;
constexpr int ROOM_TYPE_STRIP = 133;
constexpr int ROOM_TYPE_FRAMES = 3;
constexpr int SWITCH_ON = 109;
constexpr int SWITCH_DISABLED = 111;

// Where the page draws its two indicators, and what it invalidates for them.
constexpr POINT DIFFUSION_AT = {295, 121};
constexpr POINT ROOM_TYPE_AT = {219, 121};
constexpr RECT DIFFUSION_AREA = {295, 121, 353, 177};
constexpr RECT ROOM_TYPE_AREA = {219, 121, 277, 177};

// Without a background bitmap the page keeps its designed size.
constexpr int PAGE_WIDTH = 550;
constexpr int PAGE_HEIGHT = 250;

enum class Kind { Meter, Toggle, Push, Display, Slider, Dial, Pad };

constexpr int ON_AT_START = 1;  // push button shown pressed
constexpr int REPEATS = 2;      // push button repeats while held

// One control of the page, in creation order. bitmaps: meter (unlit, lit);
// button (on, off); display (background); slider (track, knob, knob mask);
// dial (face, dot, dot mask); pad (background, lit cell, shape, shape mask).
struct ControlRow {
    int id;
    Kind kind;
    int x, y;
    int bitmaps[4];
    int steps;          // slider
    float min, max;     // slider
    int colour;         // display: palette index of its text
    UINT format;        // display: DrawText flags
    int flags;          // push button: ON_AT_START, REPEATS
};

using Page = ReverbEditorPage;
// A text that cannot fit (a loaded setting's long name, a value no control
// offers) ends in an ellipsis rather than being cut without a sign.
constexpr UINT CENTRED = LxDisplay::CENTRED | DT_END_ELLIPSIS;
constexpr UINT LEFT = LxDisplay::LEFT | DT_END_ELLIPSIS;

constexpr ControlRow LAYOUT[] = {
    {Page::INPUT_METER, Kind::Meter, 41, 38, {107, 106}, 0, 0, 0, 0, 0, 0},
    {Page::OUTPUT_METER, Kind::Meter, 41, 66, {108, 106}, 0, 0, 0, 0, 0, 0},
    {Page::STEREO_BUTTON, Kind::Toggle, 139, 186, {109, 110}, 0, 0, 0, 0, 0, 0},
    {Page::COMPARE_BUTTON, Kind::Push, 31, 186, {109, 110}, 0, 0, 0, 0, 0, 0},
    {Page::PRESET_MODE_BUTTON, Kind::Push, 372, 37, {109, 110}, 0, 0, 0, 0, 0, 0},
    {Page::DECAY_MODE_BUTTON, Kind::Push, 372, 56, {109, 110}, 0, 0, 0, 0, 0, ON_AT_START},
    {Page::SIZE_MODE_BUTTON, Kind::Push, 372, 75, {109, 110}, 0, 0, 0, 0, 0, 0},
    {Page::DELAY_UP_BUTTON, Kind::Push, 477, 132, {124, 125}, 0, 0, 0, 0, 0, REPEATS},
    {Page::DELAY_DOWN_BUTTON, Kind::Push, 477, 170, {126, 127}, 0, 0, 0, 0, 0, REPEATS},
    {Page::DELAY_DISPLAY, Kind::Display, 479, 154, {123}, 0, 0, 0, 158, CENTRED, 0},
    {Page::MIX_SLIDER, Kind::Slider, 31, 164, {116, 119, 117}, 100, 0, 100, 0, 0, 0},
    {Page::MIX_DISPLAY, Kind::Display, 176, 163, {135}, 0, 0, 0, 255, CENTRED, 0},
    {Page::INPUT_GAIN_SLIDER, Kind::Slider, 31, 123, {116, 118, 117}, 70, -70, 0, 0, 0, 0},
    {Page::INPUT_GAIN_DISPLAY, Kind::Display, 176, 122, {135}, 0, 0, 0, 255, CENTRED, 0},
    {Page::OUTPUT_GAIN_SLIDER, Kind::Slider, 31, 143, {116, 134, 117}, 70, -70, 0, 0, 0, 0},
    {Page::OUTPUT_GAIN_DISPLAY, Kind::Display, 176, 142, {135}, 0, 0, 0, 255, CENTRED, 0},
    {Page::ROOM_TYPE_SLIDER, Kind::Slider, 220, 185, {115, 119, 117}, 2, 0, 2, 0, 0, 0},
    {Page::DIFFUSION_SLIDER, Kind::Slider, 296, 185, {115, 119, 117}, 50, -25, 25, 0, 0, 0},
    {Page::LO_DAMP_SLIDER, Kind::Slider, 373, 185, {115, 119, 117}, 7, 0, 7, 0, 0, 0},
    {Page::HI_DAMP_SLIDER, Kind::Slider, 438, 122, {122, 120, 121}, 7, 0, 7, 0, 0, 0},
    {Page::DIAL, Kind::Dial, 468, 34, {112, 113, 114}, 0, 0, 0, 0, 0, 0},
    {Page::SHAPE_PAD, Kind::Pad, 372, 121, {131, 130, 128, 129}, 0, 0, 0, 0, 0, 0},
    {Page::PRESET_DISPLAY, Kind::Display, 223, 36, {136}, 0, 0, 0, 158, LEFT, 0},
    {Page::DECAY_DISPLAY, Kind::Display, 223, 55, {137}, 0, 0, 0, 158, LEFT, 0},
    {Page::SIZE_DISPLAY, Kind::Display, 223, 73, {138}, 0, 0, 0, 158, LEFT, 0},
};

// Teardown order: meters, dial, mode buttons, level sliders, the other
// buttons, the remaining sliders, the pad, then the displays.
constexpr int DELETE_ORDER[] = {
    Page::INPUT_METER, Page::OUTPUT_METER, Page::DIAL, Page::SIZE_MODE_BUTTON, Page::DECAY_MODE_BUTTON,
    Page::PRESET_MODE_BUTTON, Page::MIX_SLIDER, Page::INPUT_GAIN_SLIDER, Page::OUTPUT_GAIN_SLIDER,
    Page::COMPARE_BUTTON, Page::STEREO_BUTTON, Page::DELAY_UP_BUTTON, Page::DELAY_DOWN_BUTTON,
    Page::ROOM_TYPE_SLIDER, Page::DIFFUSION_SLIDER, Page::LO_DAMP_SLIDER, Page::HI_DAMP_SLIDER, Page::SHAPE_PAD,
    Page::DELAY_DISPLAY, Page::MIX_DISPLAY, Page::INPUT_GAIN_DISPLAY, Page::OUTPUT_GAIN_DISPLAY,
    Page::PRESET_DISPLAY, Page::DECAY_DISPLAY, Page::SIZE_DISPLAY,
};

// A control whose window could not be made is no control: the page works
// without it rather than call into a window that is not there.
template <class T>
T* Keep(T* control) {
    if (control && !control->Window()) {
        delete control;
        return nullptr;
    }
    return control;
}

// A record may hold any room type; only frames of the strip are shown.
int StripFrame(int index, int frames) { return index < 0 ? 0 : index >= frames ? frames - 1 : index; }

}  // namespace

ReverbEditorPage::ReverbEditorPage(HWND parentWindow, const ReverbParamsEx& initial)
    : EditorPage(parentWindow, 0, LxModule::instance()), DialMode(1), presetIndex(0), presetLabel{"01"},
      undoSnapshot(), lastEditId(-1), skin(nullptr), background(nullptr), backgroundWidth(0), backgroundHeight(0),
      diffusionStrip(nullptr), diffusionFrameWidth(0), diffusionFrameHeight(0), roomTypeStrip(nullptr),
      roomTypeFrameWidth(0), roomTypeFrameHeight(0), controls(), peakMenu(nullptr), helpMenu(nullptr),
      window(nullptr), timerRunning(false), modalLoops(nullptr) {
    skin = new (std::nothrow) LxBitmapSet(SKIN_IDS, SKIN_COUNT, instance);
    if (skin) palette = skin->GetPalette();
    std::memcpy(&record, &initial, sizeof record);

    if (skin) {
        background = skin->GetBitmap(BACKGROUND);
        diffusionStrip = skin->GetBitmap(DIFFUSION_STRIP);
        roomTypeStrip = skin->GetBitmap(ROOM_TYPE_STRIP);
    }
    LxBitmapSize(background, &backgroundWidth, &backgroundHeight);
    LxBitmapSize(diffusionStrip, &diffusionFrameWidth, &diffusionFrameHeight);
    diffusionFrameWidth /= DIFFUSION_FRAMES;
    LxBitmapSize(roomTypeStrip, &roomTypeFrameWidth, &roomTypeFrameHeight);
    roomTypeFrameWidth /= ROOM_TYPE_FRAMES;

    LxBounds rect{0, 0, background ? backgroundWidth : PAGE_WIDTH, background ? backgroundHeight : PAGE_HEIGHT};
    window = Create(WS_CHILD | WS_VISIBLE, WS_EX_CONTROLPARENT | WS_EX_NOPARENTNOTIFY, "Lx Vantre Reverb", &rect,
                    nullptr, nullptr);
    if (!window) return;

    CreateControls();
    FitDisplayFonts();
    ShowFilterRecord(initial, true);
    BuildMenus();
    StartMeterTimer();
    ShowWindow(window, SW_SHOW);
}

ReverbEditorPage::~ReverbEditorPage() {
    for (ModalLoop* loop = modalLoops; loop; loop = loop->outer) {
        loop->page = nullptr;
        if (loop->dialog) loop->dialog->Close(0);
    }
    modalLoops = nullptr;
    DestroyMenus();
    StopMeterTimer();
    DeleteControls();
    delete skin;
    skin = nullptr;
}

ReverbEditorPage::ModalLoop::ModalLoop(ReverbEditorPage* owner)
    : page(owner), outer(owner->modalLoops), dialog(nullptr) {
    owner->modalLoops = this;
}

ReverbEditorPage::ModalLoop::~ModalLoop() {
    // Loops end innermost first, so this one is the page's newest.
    if (page) page->modalLoops = outer;
}

void ReverbEditorPage::CreateControls() {
    HBITMAP bmp[4];
    for (const ControlRow& row : LAYOUT) {
        for (int i = 0; i < 4; ++i) bmp[i] = row.bitmaps[i] && skin ? skin->GetBitmap(row.bitmaps[i]) : nullptr;
        HWND page = window;
        LxGraphics* made = nullptr;
        switch (row.kind) {
        case Kind::Meter:
            if (auto* m = Keep(new (std::nothrow) LxMeter(page, row.id, row.x, row.y, bmp[0], bmp[1], palette))) {
                const float silence[2] = {0.0f, 0.0f};
                m->SetLevels(silence, 2);
                m->SetPeakFall(2);
                m->smoothing = 0.95f;
                m->holdTicks = 32;
                made = m;
            }
            break;
        case Kind::Toggle:
            if (auto* b = Keep(new (std::nothrow)
                                   LxButton(page, row.id, 1, row.x, row.y, bmp[0], bmp[1], nullptr, palette))) {
                b->Disable(skin ? skin->GetBitmap(SWITCH_DISABLED) : nullptr);
                made = b;
            }
            break;
        case Kind::Push:
            if (auto* b = Keep(new (std::nothrow) LxButton(page, row.id, LxButton::BTN_MOMENTARY, row.x, row.y,
                                                           bmp[0], bmp[1], nullptr, palette))) {
                if (row.flags & ON_AT_START) b->SetState(1);
                if (row.flags & REPEATS) b->autoRepeat = 1;
                made = b;
            }
            break;
        case Kind::Display:
            if (auto* d = Keep(new (std::nothrow) LxDisplay(page, row.id, row.x, row.y, bmp[0],
                                                            PALETTEINDEX(row.colour), 13, palette))) {
                d->SetFormat(row.format);
                made = d;
            }
            break;
        case Kind::Slider:
            if (auto* s = Keep(new (std::nothrow) LxSlider(page, row.id, row.x, row.y, bmp[0], nullptr, bmp[1],
                                                           bmp[2], row.steps, nullptr, nullptr, 0, palette))) {
                s->SetRange(row.min, row.max);
                s->SetValue(row.min);
                made = s;
            }
            break;
        case Kind::Dial:
            made = Keep(new (std::nothrow) LxDial(page, row.id, row.x, row.y, bmp[0], bmp[1], bmp[2], palette, 100,
                                                  45.0f));
            break;
        case Kind::Pad:
            made = Keep(new (std::nothrow) ShapePad(page, row.id, row.x, row.y, bmp[0], bmp[1], bmp[2], bmp[3],
                                                    palette));
            break;
        }
        Slot(row.id) = made;
    }
}

void ReverbEditorPage::DeleteControls() {
    for (int id : DELETE_ORDER) {
        delete Slot(id);
        Slot(id) = nullptr;
    }
}

LxGraphics*& ReverbEditorPage::Slot(int id) { return controls[id - FIRST_CONTROL]; }

LxSlider* ReverbEditorPage::Slider(int id) const { return static_cast<LxSlider*>(controls[id - FIRST_CONTROL]); }
LxDisplay* ReverbEditorPage::Display(int id) const { return static_cast<LxDisplay*>(controls[id - FIRST_CONTROL]); }
LxButton* ReverbEditorPage::Button(int id) const { return static_cast<LxButton*>(controls[id - FIRST_CONTROL]); }
LxMeter* ReverbEditorPage::Meter(int id) const { return static_cast<LxMeter*>(controls[id - FIRST_CONTROL]); }
LxDial* ReverbEditorPage::Dial() const { return static_cast<LxDial*>(controls[DIAL - FIRST_CONTROL]); }
ShapePad* ReverbEditorPage::Pad() const { return static_cast<ShapePad*>(controls[SHAPE_PAD - FIRST_CONTROL]); }

int ReverbEditorPage::DiffusionFrame(int diffusionTrim) {
    // 0.02 in single precision, the product in double: 0 gives frame 7, 25 frame 15.
    const double position = (static_cast<double>(diffusionTrim) + 25.0) * static_cast<double>(0.02f) * 16.0;
    return static_cast<int>(std::fabs(position));
}

void ReverbEditorPage::PaintBackground(HDC dc) {
    LxOffscreen picture(dc, palette, backgroundWidth, backgroundHeight);
    picture.Blit(background, 0, 0, backgroundWidth, backgroundHeight, 0, 0, SRCCOPY);
    picture.Blit(diffusionStrip, DIFFUSION_AT.x, DIFFUSION_AT.y, diffusionFrameWidth, diffusionFrameHeight,
                 StripFrame(DiffusionFrame(record.params.diffusionTrim), DIFFUSION_FRAMES) * diffusionFrameWidth, 0,
                 SRCCOPY);
    picture.Blit(roomTypeStrip, ROOM_TYPE_AT.x, ROOM_TYPE_AT.y, roomTypeFrameWidth, roomTypeFrameHeight,
                 StripFrame(record.params.roomType, ROOM_TYPE_FRAMES) * roomTypeFrameWidth, 0, SRCCOPY);
    picture.Present();
}

void ReverbEditorPage::PaintIndicators(HDC dc) {
    if (!dc) return;
    if (diffusionStrip)
        DrawBitmapPart(dc, diffusionStrip, palette, DIFFUSION_AT.x, DIFFUSION_AT.y, diffusionFrameWidth,
                       diffusionFrameHeight,
                       StripFrame(DiffusionFrame(record.params.diffusionTrim), DIFFUSION_FRAMES) * diffusionFrameWidth, 0);
    if (roomTypeStrip)
        DrawBitmapPart(dc, roomTypeStrip, palette, ROOM_TYPE_AT.x, ROOM_TYPE_AT.y, roomTypeFrameWidth,
                       roomTypeFrameHeight, StripFrame(record.params.roomType, ROOM_TYPE_FRAMES) * roomTypeFrameWidth, 0);
}

bool ReverbEditorPage::RouteWheel(WPARAM wParam, LPARAM lParam) {
    // The wheel comes to the window with the focus, and from a control that
    // does not step (a button, a meter, the pad) up to the page: it turns
    // the slider, dial or display under the pointer instead.
    POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    if (!window || !ScreenToClient(window, &at)) return false;
    HWND under = ChildWindowFromPointEx(window, at, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
    if (!under || under == window) return false;
    const int id = GetDlgCtrlID(under);
    const bool steps = (id >= MIX_SLIDER && id <= OUTPUT_GAIN_SLIDER) || (id >= ROOM_TYPE_SLIDER && id <= HI_DAMP_SLIDER) ||
                       id == DIAL || (id >= DELAY_DISPLAY && id <= SIZE_DISPLAY);
    if (!steps || !Slot(id)) return false;
    SendMessageA(under, WM_MOUSEWHEEL, wParam, lParam);
    return true;
}

void ReverbEditorPage::InvalidateDiffusionIndicator() {
    if (window) InvalidateRect(window, &DIFFUSION_AREA, FALSE);
}

void ReverbEditorPage::InvalidateRoomTypeIndicator() {
    if (window) InvalidateRect(window, &ROOM_TYPE_AREA, FALSE);
}

LRESULT ReverbEditorPage::HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_ERASEBKGND:
        PaintBackground(reinterpret_cast<HDC>(wParam));
        return 1;
    case WM_PAINT: {
        // Straight onto the window; the default processing that follows validates it.
        HDC dc = GetDC(wnd);
        PaintIndicators(dc);
        ReleaseDC(wnd, dc);
        return 0;
    }
    case WM_COMMAND:
        OnCommand(static_cast<int>(wParam), lParam);
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!header) return 0;
        const int from = static_cast<int>(header->idFrom);
        if (header->code == static_cast<UINT>(NM_DBLCLK)) OnDoubleClick(from, header->hwndFrom);
        else if (header->code == static_cast<UINT>(NM_RCLICK)) OnRightClick(from, header->hwndFrom);
        return 0;
    }
    case WM_TIMER:
        OnMeterTick();
        return 0;
    case WM_MOUSEWHEEL:
        return RouteWheel(wParam, lParam) ? 1 : 0;
    case WM_SETFOCUS: {
        // The sheet that hosts the property page keeps track of focus, not the page.
        HWND dialog = GetParent(wnd);
        HWND host = dialog ? GetParent(dialog) : nullptr;
        HWND sheet = host ? GetParent(host) : nullptr;
        if (sheet) SendMessageA(sheet, WM_SETFOCUS, wParam, lParam);
        return 0;
    }
    case WM_GETDLGCODE:
        return 0;
    case WM_DESTROY:
        // The parent's destruction takes this window with it; the object goes
        // now, while the window still exists for the timer to be stopped.
        delete this;
        return 0;
    default:
        return 0;
    }
}
