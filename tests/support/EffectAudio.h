#pragma once
// Audio for the tests that hold the reverb's forms (filter, DMO, Media
// Foundation transform) against each other: a test signal in any layout,
// and the comparison with the bound the forms must keep.

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "LayoutSignal.h"
#include "SampleLayout.h"

// Empty when b equals a within the bound that different call pieces give:
// bit for bit for 8- and 16-bit, 1 step at 24 bits for 24- and 32-bit
// integers, 1e-6 for float; else where and by how much they first differ.
std::string Mismatch(const SampleLayout& layout, const std::vector<BYTE>& a, const std::vector<BYTE>& b);

// The largest difference, in steps at 24 bits (integers) or as a value
// (float): what the report of a run shows.
double LargestDifference(const SampleLayout& layout, const std::vector<BYTE>& a, const std::vector<BYTE>& b);
