/*
 * Parses the command line the tools share and turns its reverb options into a setting record.
 * ArgumentReader walks the arguments: next takes a name and splits a --name=value form, then
 * value, pathValue or intValue take that option's argument. readCommon maps each name into
 * CommonOptions and takes the one bare argument as the input. checkCommon then rejects conflicting
 * options and applies the preset and --set overrides once, so bad ones fail early. settingRecord
 * builds the record from a loaded setting or from the preset, with the overrides and --mono-out
 * applied on top.
 */
#include "CommandLine.h"

#include <cstdio>

#include "FactoryPresets.h"
#include "ParamOptions.h"

// Overrides apply in the order given, so a later --set of the same field wins. The first failure
// stops here with error set and params partly changed.
bool CommonOptions::applyOverrides(ReverbParams& params, std::string& error) const {
    for (const std::string& s : overrides)
        if (!applyOverride(s, params, error)) return false;
    return true;
}

bool CommonOptions::presetRecord(ReverbParams& params, std::string& error) const {
    params = FactoryPresets[preset];
    return applyOverrides(params, error);
}

bool CommonOptions::settingRecord(const ReverbParamsEx* loaded, ReverbParamsEx& record, std::string& error) const {
    if (loaded) {
        record = *loaded;
        if (!applyOverrides(record.params, error)) return false;
    } else {
        // A fresh record takes the preset's params with stereo output on. A loaded record keeps
        // its own stereoOutput.
        record = ReverbParamsEx();
        if (!presetRecord(record.params, error)) return false;
        record.stereoOutput = 1;
    }
    // --mono-out clears stereo output in both branches.
    if (monoOut) record.stereoOutput = 0;
    return true;
}

bool CommonOptions::checkCommon(std::string& error) const {
    if (presetGiven && !loadSettings.empty()) {
        error = "give either --preset or --load-settings, not both";
        return false;
    }
    // Checked now, so that a typo fails before any work.
    ReverbParams scratch;
    return presetRecord(scratch, error);
}

ArgumentReader::ArgumentReader(std::vector<std::string> args) : args_(std::move(args)) {}

bool ArgumentReader::next() {
    if (next_ >= args_.size()) return false;
    name_ = args_[next_++];
    // These are reset on every name, so an earlier inline value cannot carry over to the next
    // option.
    inlineValue_.clear();
    hasInlineValue_ = false;
    // Only names longer than "--" that start with it are split, at the first '='. For example,
    // "--set=a=b" gives the name "--set" and the value "a=b". A lone "--" and single-dash forms
    // such as "-o=x" stay whole.
    if (name_.size() > 2 && name_.compare(0, 2, "--") == 0) {
        const size_t eq = name_.find('=');
        if (eq != std::string::npos) {
            inlineValue_ = name_.substr(eq + 1);
            name_.resize(eq);
            hasInlineValue_ = true;
        }
    }
    return true;
}

bool ArgumentReader::value(std::string& out, std::string& error) {
    // An inline value takes precedence and uses up no further argument.
    if (hasInlineValue_) {
        out = inlineValue_;
        return true;
    }
    if (next_ >= args_.size()) {
        error = "option " + name_ + " needs a value";
        return false;
    }
    // Otherwise the next argument is taken as it stands, even if it begins with '-'.
    out = args_[next_++];
    return true;
}

bool ArgumentReader::pathValue(std::string& out, std::string& error) {
    if (!value(out, error)) return false;
    // This also catches "--output=", whose inline value is empty.
    if (out.empty()) {
        error = "option " + name_ + ": the file name is empty";
        return false;
    }
    return true;
}

bool ArgumentReader::intValue(long lo, long hi, int& out, std::string& error) {
    std::string v;
    if (!value(v, error)) return false;
    long n;
    // out is set only when the text is a whole number within lo to hi.
    if (!parseWholeNumber(v.c_str(), lo, hi, n)) {
        error = "option " + name_ + ": '" + v + "' must be a whole number from " + std::to_string(lo) + " to " +
                std::to_string(hi);
        return false;
    }
    out = static_cast<int>(n);
    return true;
}

bool ArgumentReader::readCommon(CommonOptions& o, std::string& error) {
    if (is("-h") || is("--help")) {
        o.help = true;
    } else if (is("--list-presets")) {
        o.listPresets = true;
    } else if (is("-q") || is("--quiet")) {
        o.quiet = true;
    } else if (is("--mono-out")) {
        o.monoOut = true;
    } else if (is("-o") || is("--output")) {
        // Options that take a value return that reader's result directly.
        return pathValue(o.output, error);
    } else if (is("--preset")) {
        std::string v;
        if (!value(v, error)) return false;
        if (!findPreset(v, o.preset, error)) return false;
        // presetGiven is set only after the lookup succeeded.
        o.presetGiven = true;
    } else if (is("--load-settings")) {
        return pathValue(o.loadSettings, error);
    } else if (is("--save-settings")) {
        return pathValue(o.saveSettings, error);
    } else if (is("--set")) {
        std::string v;
        if (!value(v, error)) return false;
        o.overrides.push_back(v);
    } else if (name_.size() > 1 && name_[0] == '-') {
        error = "unknown option " + name_ + " (see --help)";
        return false;
    } else if (name_.empty()) {
        // Not "no input": an empty name is a mistake (an unset variable).
        error = "the input file name is empty";
        return false;
    } else if (o.input.empty()) {
        o.input = name_;
    } else {
        error = "more than one input file: '" + o.input + "' and '" + name_ + "'";
        return false;
    }
    return true;
}

std::string reverbOptionsHelp() {
    // Adjacent literals join at compile time, and the + with fieldHelp()'s result joins everything
    // into one std::string.
    return "  --preset N|NAME          factory preset by number (01 to 10, as the editor\n"
           "                           shows them) or by name, any case (default 01,\n"
           "                           \"Default\"); see --list-presets\n"
           "  --set FIELD=VALUE        set one field of the setting (repeatable), within\n"
           "                           the bounds the editor keeps it to:\n" +
           fieldHelp() +
           "  --mono-out               mono input gives mono output (mono expansion off)\n"
           "  --load-settings FILE     start from a saved setting (the 168 bytes the\n"
           "                           filter persists, as --save-settings writes them)\n"
           "                           instead of a preset; --set and --mono-out apply\n"
           "                           on top\n"
           "  --save-settings FILE     store the setting used, in the same format, once\n"
           "                           the render succeeded; with no input and no output\n"
           "                           only the setting is stored\n";
}

bool printHelpOrPresets(const CommonOptions& options, const std::string& usage) {
    // Help is checked first, so when both are asked for only the usage prints. A true result tells
    // the caller that something was printed.
    if (options.help) {
        std::fputs(usage.c_str(), stdout);
        return true;
    }
    if (options.listPresets) {
        std::fputs(presetList().c_str(), stdout);
        return true;
    }
    return false;
}
