#pragma once
// A file written under a temporary name next to its destination and renamed
// over it only when complete, so an existing file is never left half-written.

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
    std::string path_;
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
};

// Removes the temporary of any OutputFile still open when the process is
// interrupted.
void installInterruptCleanup();
