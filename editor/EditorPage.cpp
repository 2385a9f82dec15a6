#include "EditorPage.h"

#include <cstring>

EditorPage::EditorPage(HWND parentWindow, int controlId, HINSTANCE moduleInstance)
    : LxGraphics(parentWindow, controlId, moduleInstance), reverb(nullptr) {
    std::memset(&record, 0, sizeof record);
}

EditorPage::~EditorPage() = default;

void EditorPage::setStereoInput(bool) {}
