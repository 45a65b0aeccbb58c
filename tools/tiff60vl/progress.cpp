// Drawing the progress bar in place, one line of standard error; Ctrl-C during a write.
#include "progress.h"

#include <unistd.h>

#include <cstdio>

#include <tiff60vl/writer.h>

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

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
ProgressBar* g_bar = nullptr;

void onInterrupt(int) { g_interrupted = 1; }

}  // namespace

WriteProgress::WriteProgress(bool shown) : bar_(shown) {
  g_interrupted = 0;
  g_bar = &bar_;
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previous_);
}

WriteProgress::~WriteProgress() {
  sigaction(SIGINT, &previous_, nullptr);
  g_bar = nullptr;
}

// Called on the writer's thread, in file order: answers 0 (stop) once Ctrl-C was pressed.
int32_t WriteProgress::callback(void*, int32_t percent) {
  if (g_interrupted) return 0;
  if (g_bar != nullptr) g_bar->update(percent);
  return 1;
}

bool WriteProgress::interrupted() { return g_interrupted != 0; }

bool WriteProgress::stopped(int32_t rc) const { return rc == TIF_WRITE_STOPPED || (g_interrupted && rc != 0); }

}  // namespace vlcli
