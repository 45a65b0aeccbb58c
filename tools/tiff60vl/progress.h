// The progress bar of long commands, drawn on standard error only when it is a terminal.
#pragma once

#include <csignal>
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

/// A file write of a command, for as long as it lives: the writer's I/O callback draws the bar, and Ctrl-C
/// becomes a stop request that the callback hands to the writer (which then leaves no output). The SIGINT
/// handling of before comes back after. One at a time in the process.
class WriteProgress {
 public:
  explicit WriteProgress(bool shown);
  ~WriteProgress();
  WriteProgress(const WriteProgress&) = delete;
  WriteProgress& operator=(const WriteProgress&) = delete;

  /// The I/O callback to give the writer.
  static int32_t callback(void* buffer, int32_t percent);
  /// Whether the write's result rc means the user stopped it: the writer's stop, or a failure after Ctrl-C.
  /// A Ctrl-C that came once the file was complete and in place changes nothing: the file was written.
  bool stopped(int32_t rc) const;
  /// Whether Ctrl-C came during this write (for work that is not a writer call, such as a catalogue).
  static bool interrupted();

 private:
  ProgressBar bar_;
  struct sigaction previous_ {};
};

}  // namespace vlcli
