#pragma once
// The reverb setting as the filter persists it (IPersistStream), as bytes:
// 168 in all, integers little-endian.
//
//   offset  size  field
//        0     4  total size, 168
//        4    16  tag: IID_IReverbControl in the standard GUID byte layout
//       20   144  ReverbParams: 18 signed 32-bit fields, then the 72-byte name
//      164     4  stereoOutput
//
// No platform header, so the filter, the renderers and the fuzz targets read
// settings with the same code. Nothing here reads past the sizes it is given.

#include <cstddef>
#include <cstdint>

#include "ReverbParams.h"

namespace SettingsStream {

constexpr size_t HEADER_BYTES = 20;
constexpr size_t RECORD_BYTES = sizeof(ReverbParamsEx);
constexpr size_t BYTES = HEADER_BYTES + RECORD_BYTES;
static_assert(BYTES == 168, "the persisted setting is 168 bytes");

// The 20 header bytes every stream starts with.
void encodeHeader(uint8_t header[HEADER_BYTES]);
bool headerMatches(const uint8_t header[HEADER_BYTES]);

// The record from its 148 bytes, as a reader may take it: a name without a
// NUL among its 72 bytes ends at its last byte, and stereoOutput is 0 or 1
// (any other value reads as 1). Every other field is taken as stored; the
// engine makes what it needs of it.
ReverbParamsEx decodeRecord(const uint8_t record[RECORD_BYTES]);
void encodeRecord(const ReverbParamsEx& record, uint8_t out[RECORD_BYTES]);

enum class Status {
    OK,
    TRUNCATED,     // the header or the record cut short
    WRONG_HEADER,  // another size or tag: not a reverb setting
};

// A whole stream from a buffer, checked in the order a stream is read: the
// header, then the record into *out (untouched unless OK). Bytes after the first BYTES are not read; a caller
// that wants a file of exactly BYTES checks size itself.
Status parse(const uint8_t* data, size_t size, ReverbParamsEx* out);
void encode(const ReverbParamsEx& record, uint8_t out[BYTES]);

}  // namespace SettingsStream
