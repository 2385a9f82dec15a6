#include "OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The one temporary in progress, for the interrupt handler.
char pendingTemp[4096];

void onInterrupt(int sig) {
    if (pendingTemp[0]) unlink(pendingTemp);
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

void installInterruptCleanup() {
    signal(SIGINT, onInterrupt);
    signal(SIGTERM, onInterrupt);
    signal(SIGHUP, onInterrupt);
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) close(fd_);
    if (!temp_.empty() && !committed_) unlink(temp_.c_str());
    pendingTemp[0] = 0;
}

bool OutputFile::create(const std::string& path, std::string& error) {
    path_ = path;
    std::string pattern = path + ".tmp-XXXXXX";
    if (pattern.size() >= sizeof pendingTemp) {
        error = path + ": path too long";
        return false;
    }
    fd_ = mkstemp(&pattern[0]);
    if (fd_ < 0) {
        error = path + ": cannot create a file next to it: " + std::strerror(errno);
        return false;
    }
    temp_ = pattern;
    std::memcpy(pendingTemp, temp_.c_str(), temp_.size() + 1);
    // mkstemp makes the file private; give it the mode a plain create would.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
    return true;
}

bool OutputFile::commit(std::string& error) {
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && close(fd) != 0) {
        error = path_ + ": " + std::strerror(errno);
        return false;
    }
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        error = path_ + ": cannot replace: " + std::strerror(errno);
        return false;
    }
    committed_ = true;
    pendingTemp[0] = 0;
    return true;
}
