// The `--threads N` option of the commands that write images.
#pragma once

#include <CLI/CLI.hpp>

namespace vlcli {

/// Adds `--threads N` to cmd. Call applyThreads(threads) before the write: 0 (the option not given) leaves
/// the count to TIFF60VL_THREADS, the settings file or the machine.
void addThreadsOption(CLI::App& cmd, int& threads);
void applyThreads(int threads);

}  // namespace vlcli
