// Opening chart files for the commands, and the library set up as the commands want it.
#pragma once

#include <tiff60vl/chart.hpp>

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace vlcli {

using ChartFile = vl::ChartFile;

/// Opens path for reading in TrueColor display mode (files are described and converted as they are), for
/// this thread and this open only: the process-wide display mode is left as it is;
/// on failure returns nothing and sets error to the library's error text.
std::optional<ChartFile> openChart(const std::string& path, std::string& error);

/// Sets the library up as every command wants it, once: the georeference hooks installed and
/// message boxes kept off standard error (their text is kept for lastLibraryError). Call it
/// before each operation: it forgets the messages of the one before.
void prepareLibrary();

/// `--threads N` of the commands that write images. Call applyThreads(threads) before the write: 0 (the
/// option not given) leaves the count to TIFF60VL_THREADS, the settings file or the machine.
void addThreadsOption(CLI::App& cmd, int& threads);
void applyThreads(int threads);

/// The library's last-error text; when it is empty, fallback followed by the message boxes shown
/// since prepareLibrary, if any.
std::string lastLibraryError(const std::string& fallback);

}  // namespace vlcli
