#pragma once
// Small drawing helpers shared by the controls and the editor page.

#include <windows.h>

// Blits a whole bitmap to (0, 0) of dc with the skin palette realised in both
// DCs. The palette is borrowed and stays alive.
void DrawBitmap(HDC dc, HBITMAP bmp, HPALETTE pal);

// Measures a bitmap; a null or invalid handle measures 0 x 0.
void LxBitmapSize(HBITMAP bmp, int* width, int* height);
