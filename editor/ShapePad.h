#pragma once
// The 8 x 8 pad of the editor: picks one cell with the mouse or the arrow
// keys, lights it, and slides a masked picture (the shape) under the window
// so that the picture's centre follows the cell. Row 0 is at the bottom.
// Every user pick goes to the parent as WM_COMMAND(id, &cell), where the
// cell is two ints (column, row).

#include "LxGraphics.h"

class ShapePad : public LxGraphics {
public:
    // The background's size is the window's; every bitmap is borrowed.
    ShapePad(HWND parent, int id, int x, int y, HBITMAP background, HBITMAP litCell, HBITMAP shape,
             HBITMAP shapeMask, HPALETTE palette);
    ~ShapePad() override;

    LRESULT HandleMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Stored as given, without clamping; repaints and sends nothing.
    void SetCell(int column, int row);

    int Column() const { return column; }
    int Row() const { return row; }
    int CellWidth() const { return cw; }
    int CellHeight() const { return ch; }
    bool IsDragging() const { return dragging != 0; }

private:
    void Paint(HWND wnd);
    void Notify();
    // The cell under a point, each coordinate clamped to 0..7.
    void CellAt(int x, int y, int* col, int* r) const;
    void OnKey(WPARAM key);
    void OnPress(int x, int y);
    void OnDrag(int x, int y);
    void OnRelease();

    HBITMAP background;
    HBITMAP litCell;
    HBITMAP shape;
    HBITMAP shapeMask;
    int column;
    int row;
    int width, height;
    int cw, ch;
    int shapeOffsetX, shapeOffsetY;
    int dragging;
    int payload[2];
};
