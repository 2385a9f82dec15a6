#pragma once
// A window as the screen shows it, saved as PNG: for the screenshot tools.

#include <windows.h>

#include <string>

// The client area, or with frame the whole window (caption and borders too).
bool SaveWindowPng(HWND window, bool frame, const std::string& path);
