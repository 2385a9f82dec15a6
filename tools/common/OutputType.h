#pragma once
// What kind of file an output name asks for: its extension, in any case,
// names the container; no extension means WAV.

#include <string>

enum class OutputType { Wav, Flac, Aiff };

// The type OUT's name asks for among those a program writes (writable:
// WAV only, or also FLAC and AIFF); false with a one-line reason naming
// the extension and those the program writes.
bool outputTypeOf(const std::string& name, bool wavOnly, OutputType& type, std::string& error);
