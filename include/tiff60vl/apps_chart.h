/* Opening chart files as the command-line tool and the Python module open them, with the library set up
 * as they want it and the library's error text on failure. */
#ifndef TIFF60VL_APPS_CHART_H
#define TIFF60VL_APPS_CHART_H

#include <tiff60vl/export.h>

/* C++ only: a C program sees nothing of this family. */
#ifdef __cplusplus
#include <tiff60vl/chart.hpp>

#include <optional>
#include <string>

namespace vl {

/// \brief Opens path for reading in TrueColor display mode (files are described and converted as they are),
/// for this thread and this open only: the process-wide display mode is left as it is. A file of any
/// compression scheme libtiff knows opens (its pixels may not decode). On failure returns nothing and sets
/// error to the library's error text.
TIFF60VL_API std::optional<ChartFile> openChart(const std::string& path, std::string& error);

/// \brief Sets the library up as the faces want it, once: the georeference hooks installed and message boxes
/// kept off standard error (their text is kept for lastLibraryError). Safe to call from several threads; call
/// it before each operation: it forgets this thread's messages of the one before.
TIFF60VL_API void prepareLibrary();

/// \brief The library's last-error text; when it is empty, fallback followed by the message boxes this thread
/// saw since prepareLibrary, if any.
TIFF60VL_API std::string lastLibraryError(const std::string& fallback);

}  // namespace vl

#endif
#endif
