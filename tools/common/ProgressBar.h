#pragma once
// A one-line progress bar on stderr, drawn only when stderr is a terminal.

#include <cstdint>

class ProgressBar {
public:
    // program: the name the bar starts with.
    ProgressBar(const char* program, bool wanted);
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
    bool enabled_;
    int shown_ = -1;  // percent last drawn
};
