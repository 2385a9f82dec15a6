#pragma once
// A one-line progress bar, drawn only when its stream is a terminal.

#include <cstdint>
#include <cstdio>

class ProgressBar {
public:
    // program: the name the bar starts with; drawn on stream (stderr unless
    // a host keeps its own lines apart from others' there).
    ProgressBar(const char* program, bool wanted, std::FILE* stream = stderr);
    // Finishes, so that a message after a failure starts on a line of its own.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    // done of total, in any one unit; a total of 0 or less draws nothing.
    void update(int64_t done, int64_t total);
    // Ends the line, if a bar was drawn.
    void finish();

private:
    const char* program_;
    std::FILE* stream_;
    bool enabled_;
    int shown_ = -1;  // percent last drawn
};
