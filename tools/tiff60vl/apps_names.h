// The library's application calls the commands make, by the names the commands use them by. Declarations,
// not a using-directive: the whole of namespace vl would bring vl::TIFFOpen beside libtiff's ::TIFFOpen.
#pragma once

#include <tiff60vl/apps_catalog.h>
#include <tiff60vl/apps_chart.h>
#include <tiff60vl/apps_convert.h>
#include <tiff60vl/apps_json.h>
#include <tiff60vl/tiff60vl.h>

#include <nlohmann/json.hpp>

#include <cstdint>

namespace vlcli {

using vl::ChartFile;
using vl::convertible;
using vl::crsOf;
using vl::exactCrsText;
using vl::lastLibraryError;
using vl::notAChartText;
using vl::openChart;
using vl::prepareLibrary;

using vl::BatchConverter;
using vl::Converted;
using vl::Converter;
using vl::hasExactModel;
using vl::makeBatchConverter;
using vl::makeConverter;
using vl::noGeoreference;
using vl::polynomialDeviation;
using vl::polynomialWarning;
using vl::polynomialWarningOf;
using vl::referenceDeviation;
using vl::referenceWarning;
using vl::TargetCrs;
using vl::targetCrs;

using vl::fourCharacterCode;
using vl::latin1ToUtf8;

using vl::CatalogOptions;
using vl::collectChartFiles;
using vl::prepareForThreads;
using vl::writeCatalog;

/// The header's fields (vl::headerJson) as a value to place in a command's JSON output.
inline nlohmann::ordered_json headerFields(VelmoraPrivHeaders* header, uint32_t size) {
  return nlohmann::ordered_json::parse(vl::headerJson(header, size));
}

}  // namespace vlcli
