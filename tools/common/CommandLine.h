#pragma once
// The command line both renderers read: options as "--name value" or
// "--name=value" (short ones only as "-o value"), at most one input file,
// and the options they share.

#include <string>
#include <vector>

#include "ReverbParams.h"

struct CommonOptions {
    std::string input;   // audio file
    std::string output;  // WAV file to write
    bool presetGiven = false;
    int preset = 0;
    std::vector<std::string> overrides;  // FIELD=VALUE, applied in order
    bool monoOut = false;
    bool quiet = false;
    bool help = false;
    bool listPresets = false;

    // The overrides on top of a record; false with a one-line reason for a
    // bad one.
    bool applyOverrides(ReverbParams& params, std::string& error) const;
    // The preset with the overrides on top.
    bool presetRecord(ReverbParams& params, std::string& error) const;
};

class ArgumentReader {
public:
    explicit ArgumentReader(std::vector<std::string> args);

    // Moves to the next argument; false after the last.
    bool next();
    // The current argument; for "--name=value" the name alone.
    const std::string& name() const { return name_; }
    bool is(const char* option) const { return name_ == option; }

    // The current option's value: its "=value" or the next argument.
    bool value(std::string& out, std::string& error);
    // A file name as the value; an empty one is refused.
    bool pathValue(std::string& out, std::string& error);
    // A whole number in [lo, hi] as the value.
    bool intValue(long lo, long hi, int& out, std::string& error);

    // Takes the current argument as one of the shared options, or the input
    // file; anything else that starts with '-' is an unknown option. False
    // with a one-line reason.
    bool readCommon(CommonOptions& options, std::string& error);

private:
    std::vector<std::string> args_;
    size_t next_ = 0;
    std::string name_;
    std::string inlineValue_;
    bool hasInlineValue_ = false;
};

// Help lines of the options every renderer parses the same way (the
// CommonOptions above); spliced into each program's usage text.
#define LX_REVERB_OPTIONS_HELP \
    "  --preset N|NAME          factory preset by number 0..9 or by name, any case\n" \
    "                           (default 0, \"Default\"); see --list-presets\n" \
    "  --set FIELD=VALUE        override one field of the setting (repeatable);\n" \
    "                           fields: mixPercent inputGainDb outputGainDb\n" \
    "                           decayTenths lateLevelDb hiDampIndex hiDampTrim\n" \
    "                           loDampIndex loDampTrim lateDelayMs diffusionTrim\n" \
    "                           roomType roomSize earlyLevelDb earlyToneIndex\n" \
    "                           earlyToneTrim earlyDelayMs reverbLevelDb\n" \
    "  --mono-out               mono input gives mono output (mono expansion off)\n"

// Prints the usage text for --help or the preset list for --list-presets to
// stdout; false when neither was asked for.
bool printHelpOrPresets(const CommonOptions& options, const char* usage);
