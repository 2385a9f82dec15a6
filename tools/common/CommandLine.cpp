#include "CommandLine.h"

#include <cstdio>

#include "FactoryPresets.h"
#include "ParamOptions.h"

bool CommonOptions::applyOverrides(ReverbParams& params, std::string& error) const {
    for (const std::string& s : overrides)
        if (!applyOverride(s, params, error)) return false;
    return true;
}

bool CommonOptions::presetRecord(ReverbParams& params, std::string& error) const {
    params = FactoryPresets[preset];
    return applyOverrides(params, error);
}

ArgumentReader::ArgumentReader(std::vector<std::string> args) : args_(std::move(args)) {}

bool ArgumentReader::next() {
    if (next_ >= args_.size()) return false;
    name_ = args_[next_++];
    inlineValue_.clear();
    hasInlineValue_ = false;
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
    if (hasInlineValue_) {
        out = inlineValue_;
        return true;
    }
    if (next_ >= args_.size()) {
        error = "option " + name_ + " needs a value";
        return false;
    }
    out = args_[next_++];
    return true;
}

bool ArgumentReader::pathValue(std::string& out, std::string& error) {
    if (!value(out, error)) return false;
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
        return pathValue(o.output, error);
    } else if (is("--preset")) {
        std::string v;
        if (!value(v, error)) return false;
        if (!findPreset(v, o.preset)) {
            error = "unknown preset '" + v + "' (0..9 or a name; see --list-presets)";
            return false;
        }
        o.presetGiven = true;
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

bool printHelpOrPresets(const CommonOptions& options, const char* usage) {
    if (options.help) {
        std::fputs(usage, stdout);
        return true;
    }
    if (options.listPresets) {
        std::fputs(presetList().c_str(), stdout);
        return true;
    }
    return false;
}
