// The `--threads N` option of the commands that write images.
#include "threads_option.h"

#include <tiff60vl/tiff60vl.h>

namespace vlcli {

void addThreadsOption(CLI::App& cmd, int& threads) {
  cmd.add_option("--threads", threads, "Threads that compress tiles (default: all; 1 writes on one thread)")
      ->check(CLI::Range(1, 256));
}

void applyThreads(int threads) { TIF_SetWriterThreads(threads); }

}  // namespace vlcli
