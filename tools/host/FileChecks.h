#pragma once
// What lxhost checks of its files before it builds a graph: that no file it
// writes is one it reads, and that the input is a WAV file the graph can
// render whole.

#include <windows.h>

#include <string>

#include "WavHeader.h"

// Both paths name one file: the same file where both exist (volume and file
// index, however they are spelt), else the same full path.
bool SameFile(const std::wstring& a, const std::wstring& b);

// The input's layout and its samples' layout, or false with a one-line
// reason (naming the file as shown) when either renderer would refuse it or
// the WAVE parser would not deliver all of it.
bool InspectInput(const std::wstring& path, WavLayout& layout, SampleLayout& samples, std::string& error);
