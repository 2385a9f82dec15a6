#pragma once
// Text from outside (a preset name from a settings file, a file name) made
// safe to print on a terminal: control bytes never reach it raw.

#include <cstddef>
#include <string>

// At most max bytes of text, up to its first NUL. Control bytes become
// \xNN, and with asciiOnly every byte outside printable ASCII does, as do
// '\' and '"' so that the result can stand between quotes.
std::string printableText(const char* text, size_t max, bool asciiOnly);

// A record's name (a fixed-size field that may lack its NUL), for printing
// between double quotes.
template <size_t N>
std::string printableName(const char (&name)[N]) {
    return printableText(name, N, true);
}

// A message line: control bytes escaped, everything else (UTF-8 names) kept.
inline std::string printableLine(const std::string& text) { return printableText(text.c_str(), text.size(), false); }
