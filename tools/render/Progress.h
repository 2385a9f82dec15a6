#pragma once
// A one-line progress bar on stderr, drawn only when stderr is a terminal.

#include <cstdint>

class Progress {
public:
    Progress(int64_t total, bool wanted);
    void update(int64_t done);
    void finish();

private:
    int64_t total_;
    bool enabled_;
    int shown_ = -1;  // percent last drawn
};
