#include "SettingFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "AudioFiles.h"
#include "OutputFile.h"
#include "SavedSetting.h"
#include "SettingsStream.h"

bool loadSettingFile(const std::string& path, ReverbParamsEx& record, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    struct stat st;
    if (!f || fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        error = "cannot open settings " + quoted(path) + ": " + std::strerror(f ? (errno ? errno : EISDIR) : errno);
        if (f) std::fclose(f);
        return false;
    }
    uint8_t bytes[SAVED_SETTING_READ];
    const size_t got = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    const std::string problem = savedSettingProblem(bytes, got, S_ISREG(st.st_mode) ? st.st_size : got);
    if (!problem.empty()) {
        error = quoted(path) + " " + problem;
        return false;
    }
    // Read as the filter reads it: a name without its NUL, any stereoOutput.
    return SettingsStream::parse(bytes, got, &record) == SettingsStream::Status::OK;
}

bool saveSettingFile(const std::string& path, const ReverbParamsEx& record, std::string& error) {
    uint8_t bytes[SettingsStream::BYTES];
    SettingsStream::encode(record, bytes);
    OutputFile out;
    std::string why;
    if (!out.create(path, why)) {
        error = "cannot write settings " + quoted(path) + ": " + why;
        return false;
    }
    const ssize_t wrote = ::write(out.fd(), bytes, sizeof bytes);
    if (wrote != static_cast<ssize_t>(sizeof bytes)) {
        error = "cannot write settings " + quoted(path) + ": " + std::strerror(wrote < 0 ? errno : ENOSPC);
        return false;
    }
    if (!out.commit(why)) {
        error = "cannot write settings " + quoted(path) + ": " + why;
        return false;
    }
    return true;
}
