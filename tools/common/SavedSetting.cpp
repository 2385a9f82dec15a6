#include "SavedSetting.h"

#include "SettingsStream.h"

std::string savedSettingProblem(const uint8_t* bytes, size_t got, uint64_t fileSize) {
    if (fileSize == SettingsStream::BYTES && got == SettingsStream::BYTES && SettingsStream::headerMatches(bytes))
        return {};
    return "is not a reverb settings file (expected the 168 bytes that --save-settings writes)";
}
