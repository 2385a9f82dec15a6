/*
 * Draws a 40-cell bar, redrawn in place after a carriage return only when the whole percent
 * changes, and ended by finish with a newline if anything was drawn.
 */
#include "Progress.h"

#include <unistd.h>

#include <cstdio>

Progress::Progress(int64_t total, bool wanted)
    : total_(total), enabled_(wanted && total > 0 && isatty(STDERR_FILENO)) {}

void Progress::update(int64_t done) {
    if (!enabled_) return;
    const int percent = static_cast<int>(done >= total_ ? 100 : done * 100 / total_);
    if (percent == shown_) return;
    shown_ = percent;
    char bar[41];
    // At 50% the first 20 cells are '#'.
    for (int i = 0; i < 40; ++i) bar[i] = i < percent * 40 / 100 ? '#' : '.';
    bar[40] = 0;
    std::fprintf(stderr, "\rlxrender: [%s] %3d%%", bar, percent);
    std::fflush(stderr);
}

void Progress::finish() {
    if (enabled_ && shown_ >= 0) std::fprintf(stderr, "\n");
    shown_ = -1;
}
