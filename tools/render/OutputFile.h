#pragma once
// A file written under a temporary name next to its destination and renamed
// over it only when complete, so an existing file is never left half-written.
// A symbolic link as the destination is followed: its target is replaced and
// the link stays. An existing file keeps its mode (and owner, where the
// process may set it); a destination that exists but is not a regular file
// (a device, a FIFO, a folder) is refused.

#include <string>

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // removes the temporary unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool create(const std::string& path, std::string& error);
    int fd() const { return fd_; }
    // The descriptor was closed through a stream that wrapped it.
    void fdClosed() { fd_ = -1; }
    // Closes the descriptor (if still open) and renames the temporary to
    // the destination.
    bool commit(std::string& error);

private:
    std::string path_;    // as given, for messages
    std::string target_;  // what path leads to through any links
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
};

// The file a path names once symbolic links are followed, also when the
// last link dangles (then the file it would create). False with a reason.
bool resolveLinks(const std::string& path, std::string& target, std::string& error);

// Both paths name one existing file (the same device and inode), however
// they are spelt.
bool sameFile(const std::string& a, const std::string& b);

// Both paths name one file: the same existing file, or for a file still to
// be made the same place once links and the folder are resolved.
bool samePlace(const std::string& a, const std::string& b);

// Removes the temporary of any OutputFile still open when the process is
// interrupted.
void installInterruptCleanup();
