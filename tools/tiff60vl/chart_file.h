// An open chart file for the commands: the TIFF handle, its chart record and header.
#pragma once

#include <tiff60vl/tiff60vl.h>

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>

namespace vlcli {

struct TiffCloser {
  void operator()(TIFF* tif) const;
};

/// A chart file opened for reading through the library's TIFF layer.
class ChartFile {
 public:
  /// Opens path in TrueColor display mode; on failure returns nothing and sets error to the library's error text.
  static std::optional<ChartFile> open(const std::string& path, std::string& error);

  TIFF* tiff() const { return tif_.get(); }
  /// The current directory's chart record (never null for an open file).
  TIFFChartDirExt* record() const;
  /// The in-memory chart header of the current directory, or null.
  VelmoraPrivHeaders* header() const;
  /// True when the header carries a fitted georeference the transforms can use.
  bool georeferenced() const;

 private:
  std::unique_ptr<TIFF, TiffCloser> tif_;
};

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
