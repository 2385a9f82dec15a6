#include "PrintableText.h"

#include <cstdio>

std::string printableText(const char* text, size_t max, bool asciiOnly) {
    std::string out;
    for (size_t i = 0; i < max && text[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool control = c < 0x20 || c == 0x7F;
        if (control || (asciiOnly && (c > 0x7F || c == '\\' || c == '"'))) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
