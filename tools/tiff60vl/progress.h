// The progress bar of long commands, drawn on standard error only when it is a terminal.
#pragma once

#include <cstdint>

namespace vlcli {

class ProgressBar {
 public:
  /// shown: whether to draw at all (the command asks isatty and leaves JSON output alone).
  explicit ProgressBar(bool shown) : shown_(shown) {}
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void update(int32_t percent);
  bool shown() const { return shown_; }

 private:
  bool shown_;
  int32_t last_ = -1;
};

/// Whether a command's progress goes to the terminal: standard error is one, and the output is not JSON.
bool progressWanted(bool json);

}  // namespace vlcli
