#pragma once
// Writes an 8-bit, uncompressed Windows bitmap with the skin's colour table.

#include <cstdint>
#include <string>
#include <vector>

// indices: width x height palette indices, top row first.
bool WriteBmp8(const std::string& path, int width, int height, const std::vector<uint8_t>& indices);
