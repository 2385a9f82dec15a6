#include "OutputType.h"

#include <cctype>

namespace {

// The extension of a name's last part ("" for none, and for a name that
// only starts with a dot); either slash ends a folder, for the Windows host.
std::string extensionOf(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = base.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

bool outputTypeOf(const std::string& name, bool wavOnly, OutputType& type, std::string& error) {
    const std::string ext = extensionOf(name);
    if (ext.empty() || ext == "wav") {
        type = OutputType::Wav;
        return true;
    }
    if (!wavOnly && ext == "flac") {
        type = OutputType::Flac;
        return true;
    }
    if (!wavOnly && (ext == "aiff" || ext == "aif")) {
        type = OutputType::Aiff;
        return true;
    }
    error = "cannot write a ." + name.substr(name.size() - ext.size()) + " file: " +
            (wavOnly ? "the output is a WAV file; name it .wav (or give no extension)"
                     : "the output is WAV, FLAC or AIFF; name it .wav, .flac, .aiff or .aif");
    return false;
}
