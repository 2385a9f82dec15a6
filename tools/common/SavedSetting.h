#pragma once
// A setting kept in a file (--load-settings, --save-settings): the 168
// bytes the filter writes to a host's stream. Both renderers judge such a
// file by these rules and say so in the same words.

#include <cstddef>
#include <cstdint>
#include <string>

// Empty when bytes (the whole file, or its first 169 bytes and fileSize)
// hold a setting; else why not, in a phrase that follows the file's name.
std::string savedSettingProblem(const uint8_t* bytes, size_t got, uint64_t fileSize);

// Bytes worth reading to judge a file: one more than a setting.
constexpr size_t SAVED_SETTING_READ = 169;
