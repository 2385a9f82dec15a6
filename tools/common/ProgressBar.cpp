#include "ProgressBar.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {
bool isTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}
}  // namespace

ProgressBar::ProgressBar(const char* program, bool wanted, std::FILE* stream)
    : program_(program), stream_(stream), enabled_(wanted && isTerminal(stream)) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update(int64_t done, int64_t total) {
    if (!enabled_ || total <= 0) return;
    const int percent = static_cast<int>(done >= total ? 100 : done * 100 / total);
    if (percent == shown_) return;
    shown_ = percent;
    char bar[41];
    for (int i = 0; i < 40; ++i) bar[i] = i < percent * 40 / 100 ? '#' : '.';
    bar[40] = 0;
    std::fprintf(stream_, "\r%s: [%s] %3d%%", program_, bar, percent);
    std::fflush(stream_);
}

void ProgressBar::finish() {
    if (enabled_ && shown_ >= 0) std::fprintf(stream_, "\n");
    shown_ = -1;
}
