#pragma once
// A one-line progress bar on stderr, drawn only when stderr is a terminal.

#include <cstdint>

class ProgressBar {
public:
    ProgressBar(const char* program, bool wanted);
    // done and total in any one unit; total 0 draws nothing.
    void Update(int64_t done, int64_t total);
    void Finish();

private:
    const char* program_;
    bool enabled_;
    int shown_ = -1;  // percent last drawn
};
