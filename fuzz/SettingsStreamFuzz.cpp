// Any bytes through the persisted-setting parser: it reads only what it is
// given, and what it hands on always has a terminated name and a
// stereoOutput of 0 or 1; what it accepts writes back to the same record.

#include <cstdlib>
#include <cstring>

#include "SettingsStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReverbParamsEx r;
    if (SettingsStream::parse(data, size, &r) != SettingsStream::Status::OK) return 0;
    if (!std::memchr(r.params.name, 0, sizeof r.params.name)) std::abort();
    if (r.stereoOutput != 0 && r.stereoOutput != 1) std::abort();

    uint8_t again[SettingsStream::BYTES];
    SettingsStream::encode(r, again);
    ReverbParamsEx back;
    if (SettingsStream::parse(again, sizeof again, &back) != SettingsStream::Status::OK) std::abort();
    if (std::memcmp(&r, &back, sizeof r) != 0) std::abort();
    return 0;
}
