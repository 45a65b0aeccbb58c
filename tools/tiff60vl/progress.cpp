// Drawing the progress bar in place, one line of standard error.
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace vlcli {

ProgressBar::~ProgressBar() {
  if (shown_ && last_ >= 0) std::fputs("\n", stderr);
}

void ProgressBar::update(int32_t percent) {
  if (!shown_ || percent == last_) return;
  last_ = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  const int filled = last_ / 2;
  std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "##################################################", 50 - filled, "",
               last_);
  std::fflush(stderr);
}

bool progressWanted(bool json) { return !json && ::isatty(STDERR_FILENO) == 1; }

}  // namespace vlcli
