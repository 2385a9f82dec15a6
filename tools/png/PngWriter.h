#pragma once
// A small PNG encoder (8-bit RGB, adaptive row filters, fixed-Huffman deflate
// with LZ77 matching): enough for screenshots without any image library.

#include <cstdint>
#include <string>
#include <vector>

// rgb: width x height x 3 bytes, top row first.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgb);
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

// zlib stream of data (exposed for tests).
std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& data);
uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0);
