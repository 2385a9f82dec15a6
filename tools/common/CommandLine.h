#pragma once
// The command line both renderers read: options as "--name value" or
// "--name=value" (short ones only as "-o value"), at most one input file,
// and the options they share.

#include <string>
#include <vector>

#include "ReverbParams.h"

struct CommonOptions {
    std::string input;   // audio file
    std::string output;  // file to write
    bool presetGiven = false;
    int preset = 0;
    std::vector<std::string> overrides;  // FIELD=VALUE, applied in order
    bool monoOut = false;
    std::string loadSettings;  // 168-byte persisted setting to start from
    std::string saveSettings;  // where to store the setting used
    bool quiet = false;
    bool help = false;
    bool listPresets = false;

    // Only a settings file is wanted: no input, no output.
    bool settingsOnly() const { return input.empty() && output.empty() && !saveSettings.empty(); }

    // The overrides on top of a record; false with a one-line reason for a
    // bad one.
    bool applyOverrides(ReverbParams& params, std::string& error) const;
    // The preset with the overrides on top.
    bool presetRecord(ReverbParams& params, std::string& error) const;
    // The setting to render with: the loaded one (when loaded is given) or
    // the preset, the overrides on top; --mono-out turns mono expansion
    // off, a preset has it on and a loaded setting keeps its own.
    bool settingRecord(const ReverbParamsEx* loaded, ReverbParamsEx& record, std::string& error) const;
    // What both check once the whole line is read: --preset and
    // --load-settings exclude each other, and the overrides are sound.
    bool checkCommon(std::string& error) const;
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

// Help lines of the reverb options every renderer reads the same way (the
// CommonOptions above, the fields --set takes), for each program's usage text.
std::string reverbOptionsHelp();

// Prints the usage text for --help or the preset list for --list-presets to
// stdout; false when neither was asked for.
bool printHelpOrPresets(const CommonOptions& options, const std::string& usage);
