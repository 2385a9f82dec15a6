#include "OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The one temporary in progress, for the interrupt handler.
char pendingTemp[PATH_MAX + 32];

void onInterrupt(int sig) {
    if (pendingTemp[0]) unlink(pendingTemp);
    signal(sig, SIG_DFL);
    raise(sig);
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void installInterruptCleanup() {
    signal(SIGINT, onInterrupt);
    signal(SIGTERM, onInterrupt);
    signal(SIGHUP, onInterrupt);
}

bool resolveLinks(const std::string& path, std::string& target, std::string& error) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = p;
            return true;
        }
        std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = readlink(p.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<size_t>(n) >= link.size()) {
            error = path + ": cannot read the symbolic link: " + std::strerror(n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        const std::string to(link.data(), static_cast<size_t>(n));
        p = to[0] == '/' ? to : folderOf(p) + "/" + to;
    }
    error = path + ": " + std::strerror(ELOOP);
    return false;
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

namespace {

// Where a path leads: links followed, the folder made absolute.
std::string placeOf(const std::string& path) {
    std::string target, error;
    if (!resolveLinks(path, target, error)) return path;
    const size_t slash = target.find_last_of('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    char folder[PATH_MAX];
    if (!realpath(folderOf(target).c_str(), folder)) return target;
    return std::string(folder) + "/" + base;
}

}  // namespace

bool samePlace(const std::string& a, const std::string& b) { return sameFile(a, b) || placeOf(a) == placeOf(b); }

OutputFile::~OutputFile() {
    if (fd_ >= 0) close(fd_);
    if (!temp_.empty() && !committed_) unlink(temp_.c_str());
    pendingTemp[0] = 0;
}

bool OutputFile::create(const std::string& path, std::string& error) {
    path_ = path;
    if (!resolveLinks(path, target_, error)) return false;
    struct stat old;
    const bool exists = stat(target_.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        error = path + ": not a regular file (a folder, device, FIFO or socket); give a file name";
        return false;
    }
    // A short name of our own: one derived from the destination's would not
    // fit beside a name at the file system's length limit.
    std::string pattern = folderOf(target_) + "/.lxrender-XXXXXX";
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
    // Set before any audio is in it. mkstemp makes the file private; a new
    // file gets the mode a plain create would, a replaced one keeps its own.
    // Set-id bits only go with the owner they were meant for.
    if (exists) {
        const bool owned = fchown(fd_, old.st_uid, old.st_gid) == 0;
        fchmod(fd_, old.st_mode & (owned ? 07777 : 0777));
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd_, 0666 & ~mask);
    }
    return true;
}

bool OutputFile::commit(std::string& error) {
    const int fd = fd_;
    fd_ = -1;
    if (fd >= 0 && close(fd) != 0) {
        error = path_ + ": " + std::strerror(errno);
        return false;
    }
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        error = path_ + ": cannot replace: " + std::strerror(errno);
        return false;
    }
    committed_ = true;
    pendingTemp[0] = 0;
    return true;
}
