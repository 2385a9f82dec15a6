/*
 * Converts a ReverbParamsEx to and from its persisted bytes: a 20-byte header, which is the total
 * size followed by the 16-byte tag, then the record. Each integer is assembled or split byte by
 * byte, so the result is the same on any host byte order. encode writes the header and then the
 * record. parse checks the header before it checks the record's length, and only decodes once both
 * pass. decodeRecord repairs a name that has no NUL and folds stereoOutput to 0 or 1.
 */
#include "SettingsStream.h"

#include <cstring>

namespace SettingsStream {

namespace {

// IID_IReverbControl {2FB0E3EB-7883-45AE-81FC-1E2B4892C608}: saved graphs
// carry it, so it never changes.
const uint8_t TAG[16] = {0xeb, 0xe3, 0xb0, 0x2f, 0x83, 0x78, 0xae, 0x45,
                         0x81, 0xfc, 0x1e, 0x2b, 0x48, 0x92, 0xc6, 0x08};

// The 18 integer fields take 4 bytes each, so the name starts at byte 72 of the record.
constexpr int FIELDS = 18;
constexpr size_t NAME_OFFSET = 4 * FIELDS;
constexpr size_t NAME_BYTES = sizeof(ReverbParams::name);
// 72 + 72 = 144, which leaves the last 4 of the 148 record bytes for stereoOutput.
constexpr size_t STEREO_OFFSET = NAME_OFFSET + NAME_BYTES;
static_assert(NAME_OFFSET == offsetof(ReverbParams, name), "the 18 fields lie side by side before the name");
static_assert(STEREO_OFFSET + 4 == RECORD_BYTES, "the fields, the name and stereoOutput fill the record");

// The bytes 0xff 0xff 0xff 0xff build 0xffffffff, and memcpy carries that bit pattern over
// unchanged, giving -1.
int32_t getInt32(const uint8_t* p) {
    const uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// The inverse of getInt32: -1 goes out as four 0xff bytes, least significant byte first.
void putInt32(uint8_t* p, int32_t v) {
    uint32_t u;
    std::memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace

void encodeHeader(uint8_t header[HEADER_BYTES]) {
    putInt32(header, static_cast<int32_t>(BYTES));
    std::memcpy(header + 4, TAG, sizeof TAG);
}

// Builds the header freshly and compares all 20 bytes, so a stream with the right tag but any
// other size also fails.
bool headerMatches(const uint8_t header[HEADER_BYTES]) {
    uint8_t expected[HEADER_BYTES];
    encodeHeader(expected);
    return std::memcmp(header, expected, HEADER_BYTES) == 0;
}

ReverbParamsEx decodeRecord(const uint8_t record[RECORD_BYTES]) {
    ReverbParamsEx r;
    // Zeroed first, so every byte of r that the copies below do not write stays zero.
    std::memset(&r, 0, sizeof r);
    int32_t f[FIELDS];
    for (int i = 0; i < FIELDS; ++i) f[i] = getInt32(record + 4 * i);
    // One block copy into params, which the static_asserts above allow because the 18 fields lie
    // side by side at its start.
    std::memcpy(&r.params, f, sizeof f);
    std::memcpy(r.params.name, record + NAME_OFFSET, NAME_BYTES);
    // Whoever prints the name stops at a NUL; there must be one.
    if (!std::memchr(r.params.name, 0, NAME_BYTES)) r.params.name[NAME_BYTES - 1] = 0;
    // Any nonzero value reads as 1; a stored 7 becomes 1.
    r.stereoOutput = getInt32(record + STEREO_OFFSET) != 0 ? 1 : 0;
    return r;
}

void encodeRecord(const ReverbParamsEx& record, uint8_t out[RECORD_BYTES]) {
    int32_t f[FIELDS];
    std::memcpy(f, &record.params, sizeof f);
    for (int i = 0; i < FIELDS; ++i) putInt32(out + 4 * i, f[i]);
    std::memcpy(out + NAME_OFFSET, record.params.name, NAME_BYTES);
    // Written as held, so a stereoOutput of 7 stays 7 in the stream until it is read back.
    putInt32(out + STEREO_OFFSET, record.stereoOutput);
}

// With a correct header, a 100-byte buffer gives TRUNCATED; with a wrong tag, the same buffer
// gives WRONG_HEADER, because the header is judged before the record's length.
Status parse(const uint8_t* data, size_t size, ReverbParamsEx* out) {
    if (!data || size < HEADER_BYTES) return Status::TRUNCATED;
    if (!headerMatches(data)) return Status::WRONG_HEADER;
    if (size < BYTES) return Status::TRUNCATED;
    if (out) *out = decodeRecord(data + HEADER_BYTES);
    return Status::OK;
}

void encode(const ReverbParamsEx& record, uint8_t out[BYTES]) {
    encodeHeader(out);
    encodeRecord(record, out + HEADER_BYTES);
}

}  // namespace SettingsStream
