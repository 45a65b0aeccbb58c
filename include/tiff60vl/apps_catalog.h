/* The catalogue of chart files: which files a set of paths covers, one GeoJSON feature per chart (its
 * footprint and header facts), and the FeatureCollection of many charts described on several threads and
 * written as it is made. JSON crosses this boundary as text (UTF-8). */
#ifndef TIFF60VL_APPS_CATALOG_H
#define TIFF60VL_APPS_CATALOG_H

#include <tiff60vl/export.h>

/* C++ only: a C program sees nothing of this family. */
#ifdef __cplusplus
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vl {

/// \brief Sets the library up for describing files from several threads at once (prepareLibrary). Each
/// thread's openChart reads in TrueColor for that thread alone, so the caller's display mode stays as it is.
/// Call it before the threads start.
TIFF60VL_API void prepareForThreads();

/// \brief The files a catalogue covers: files named as they are, folders searched recursively for
/// .tif/.tiff files in name order. False with error when a folder cannot be read.
TIFF60VL_API bool collectChartFiles(const std::vector<std::string>& inputs, std::vector<std::string>& files,
                                    std::string& error);

/// \brief One GeoJSON feature for a chart file, on one line: its footprint polygon in lon/lat with its
/// "bbox" (null geometry without a georeference) and its properties; a file that cannot be opened gives a
/// feature whose "error" property holds the library's error text. Bytes of file names that are not UTF-8
/// become U+FFFD. Safe to call from several threads for different files once prepareForThreads has run.
TIFF60VL_API std::string catalogFeature(const std::string& path);

/// \brief The FeatureCollection text of features (each one catalogFeature text), in their order, one feature
/// a line.
TIFF60VL_API std::string catalogText(const std::vector<std::string>& features);

/// \brief The pieces of that text, for writing it feature by feature: the head, what goes before the feature
/// of an index, and the tail.
TIFF60VL_API const char* catalogHead();
TIFF60VL_API const char* catalogSeparator(size_t index);
TIFF60VL_API const char* catalogTail();

/// \brief How writeCatalog works and whom it tells.
struct CatalogOptions {
  unsigned threads = 1;  ///< describing threads, at least 1
  /// Hears the count of files described so far after each one (from the describing threads, one call at a
  /// time).
  std::function<void(size_t done)> progress;
  /// Asked before each file; true: no further file is described.
  std::function<bool()> stop;
  /// Asked after each file; true once the process is short of memory (a reserve it set aside was given
  /// back): no further file is described, as when an allocation fails.
  std::function<bool()> memoryShort;
  /// How the out-of-memory message tells the caller to ask for fewer threads, in the caller's own words
  /// (the tool names its option).
  std::string fewerThreads = "describe on fewer threads";
};

/// \brief Describes files on options.threads threads (prepareForThreads must have run) and writes their
/// FeatureCollection to out, in the files' order, byte for byte what catalogText gives. Once out fails, or
/// options.stop answers true, no further file is described. No more threads run than the process's limit of
/// open files lets describe side by side, and a file that could not be opened for want of descriptors is
/// described again once the other threads are done. Out of memory, no further file is described and
/// resourceFailure (when given) says which file could not be; so it says when files could not be opened for
/// want of descriptors even one at a time. The catalogue is then incomplete. Returns the count of the files
/// described that could not be.
TIFF60VL_API size_t writeCatalog(const std::vector<std::string>& files, const CatalogOptions& options,
                                 std::ostream& out, std::string* resourceFailure = nullptr);

}  // namespace vl

#endif
#endif
