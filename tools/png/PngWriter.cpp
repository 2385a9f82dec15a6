#include "PngWriter.h"

#include <cstdio>
#include <cstdlib>

namespace {

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    // value's low n bits, least significant first.
    void Bits(uint32_t value, int n) {
        for (int i = 0; i < n; ++i) {
            acc_ |= ((value >> i) & 1u) << fill_;
            if (++fill_ == 8) Flush();
        }
    }
    // A Huffman code, most significant bit first.
    void Code(uint32_t code, int n) {
        for (int i = n - 1; i >= 0; --i) Bits((code >> i) & 1u, 1);
    }
    void Align() {
        if (fill_) Flush();
    }

private:
    void Flush() {
        out_.push_back(uint8_t(acc_));
        acc_ = 0;
        fill_ = 0;
    }
    std::vector<uint8_t>& out_;
    uint32_t acc_ = 0;
    int fill_ = 0;
};

void Literal(BitWriter& w, int v) {
    if (v < 144)
        w.Code(0x30 + v, 8);
    else if (v < 256)
        w.Code(0x190 + (v - 144), 9);
    else if (v < 280)
        w.Code(v - 256, 7);
    else
        w.Code(0xC0 + (v - 280), 8);
}

const int LEN_BASE[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int LEN_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int DIST_BASE[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int DIST_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

void Match(BitWriter& w, int length, int distance) {
    int li = 28;
    while (LEN_BASE[li] > length) --li;
    Literal(w, 257 + li);
    w.Bits(uint32_t(length - LEN_BASE[li]), LEN_EXTRA[li]);
    int di = 29;
    while (DIST_BASE[di] > distance) --di;
    w.Code(uint32_t(di), 5);
    w.Bits(uint32_t(distance - DIST_BASE[di]), DIST_EXTRA[di]);
}

uint32_t Adler32(const std::vector<uint8_t>& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t v : data) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body) {
    Put32(png, uint32_t(body.size()));
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    Put32(png, Crc32(png.data() + start, png.size() - start));
}

int Paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        ready = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out = {0x78, 0x01};
    BitWriter w(out);
    w.Bits(1, 1);  // the only block
    w.Bits(1, 2);  // fixed Huffman codes

    const int HASH = 1 << 15, WINDOW = 32768, CHAIN = 48;
    std::vector<int> head(HASH, -1), prev(data.size(), -1);
    auto hash = [&](size_t i) {
        return ((data[i] << 10) ^ (data[i + 1] << 5) ^ data[i + 2]) & (HASH - 1);
    };
    size_t i = 0;
    const size_t n = data.size();
    while (i < n) {
        int bestLen = 0, bestDist = 0;
        if (i + 2 < n) {
            int h = hash(i);
            int cand = head[h];
            for (int tries = 0; cand >= 0 && tries < CHAIN && int(i) - cand <= WINDOW; ++tries) {
                int len = 0;
                const size_t maxLen = std::min<size_t>(258, n - i);
                while (size_t(len) < maxLen && data[cand + len] == data[i + len]) ++len;
                if (len > bestLen) {
                    bestLen = len;
                    bestDist = int(i) - cand;
                    if (size_t(len) == maxLen) break;
                }
                cand = prev[cand];
            }
        }
        auto insert = [&](size_t at) {
            if (at + 2 < n) {
                int h = hash(at);
                prev[at] = head[h];
                head[h] = int(at);
            }
        };
        if (bestLen >= 3) {
            Match(w, bestLen, bestDist);
            for (int k = 0; k < bestLen; ++k) insert(i + k);
            i += size_t(bestLen);
        } else {
            Literal(w, data[i]);
            insert(i);
            ++i;
        }
    }
    Literal(w, 256);
    w.Align();
    Put32(out, Adler32(data));
    return out;
}

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgb) {
    const size_t stride = size_t(width) * 3;
    std::vector<uint8_t> raw;
    raw.reserve((stride + 1) * height);
    std::vector<uint8_t> zero(stride, 0), best, trial(stride);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = &rgb[y * stride];
        const uint8_t* up = y ? &rgb[(y - 1) * stride] : zero.data();
        long bestScore = -1;
        int bestFilter = 0;
        for (int f = 0; f < 5; ++f) {
            long score = 0;
            for (size_t x = 0; x < stride; ++x) {
                int a = x >= 3 ? row[x - 3] : 0, b = up[x], c = x >= 3 ? up[x - 3] : 0;
                int pred = f == 0 ? 0 : f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : Paeth(a, b, c);
                trial[x] = uint8_t(row[x] - pred);
                score += trial[x] < 128 ? trial[x] : 256 - trial[x];
            }
            if (bestScore < 0 || score < bestScore) {
                bestScore = score;
                bestFilter = f;
                best = trial;
            }
        }
        raw.push_back(uint8_t(bestFilter));
        raw.insert(raw.end(), best.begin(), best.end());
    }

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> ihdr;
    Put32(ihdr, uint32_t(width));
    Put32(ihdr, uint32_t(height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", ZlibCompress(raw));
    Chunk(png, "IEND", {});
    return png;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    auto png = EncodePng(width, height, rgb);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    ok = std::fclose(f) == 0 && ok;
    return ok;
}
