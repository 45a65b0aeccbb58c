// An open chart file for the commands: the TIFF handle, its chart record and header.
#pragma once

#include <tiff60vl/tiff60vl.h>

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
/// numbered error boxes kept off standard error.
void prepareLibrary();

/// The library's last-error text, or fallback when it is empty.
std::string lastLibraryError(const std::string& fallback);
// Forgets the last message box text, before a call whose failure may be told only there.
void clearLastMessage();

}  // namespace vlcli
