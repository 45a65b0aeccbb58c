// What a chart file is, as JSON: its header fields, its CRS and its catalogue feature. The CLI's
// index command and the Python module share this unit, so both describe a chart alike.
#pragma once

#include "apps_names.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vlcli {

/// Sets the library up for describing files from several threads at once (prepareLibrary). Each
/// thread's openChart reads in TrueColor for that thread alone, so the caller's display mode stays as
/// it is. Call it before the threads start.
void prepareForThreads();

/// The failure text of a file that is a TIFF but neither a chart nor a GeoTIFF.
std::string notAChartText(const std::string& path);

/// Every field of the header that its version holds, by name: numbers as numbers, texts as text.
/// Blocks (palettes, record lists, coefficient blocks) are left out.
nlohmann::json headerFields(VelmoraPrivHeaders* header);

/// The file's CRS: "EPSG:n" when its exact model's CRS has a code, else what that CRS was built from
/// (a PROJ string); without an exact model "EPSG:n" from the GeoKeys (projected CRS first, then
/// geographic), or nothing.
std::optional<std::string> crsOf(const ChartFile& file);

/// A text of the exact model's CRS (GEO_CRS_WKT, ...), empty without one.
std::string exactCrsText(TIFF* tif, int32_t what);

/// Whether the file converts at all: through its exact GeoTIFF model, or the chart header's fit.
bool convertible(const ChartFile& file);

/// The files a catalogue covers: files named as they are, folders searched recursively for
/// .tif/.tiff files in name order. False with error when a folder cannot be read.
bool collectChartFiles(const std::vector<std::string>& inputs, std::vector<std::string>& files, std::string& error);

/// One GeoJSON feature for a chart file: its footprint polygon in lon/lat (null without a
/// georeference) and its properties; a file that cannot be opened gives a feature whose "error"
/// property holds the library's error text. Safe to call from several threads for different files
/// once prepareForThreads has run.
nlohmann::json catalogFeature(const std::string& path);

/// The FeatureCollection text of features (each one serialised JSON), in their order, one feature
/// a line.
std::string catalogText(const std::vector<std::string>& features);

/// The pieces of that text, for writing it feature by feature: the head, what goes before the
/// feature of an index, and the tail.
const char* catalogHead();
const char* catalogSeparator(size_t index);
const char* catalogTail();

}  // namespace vlcli
