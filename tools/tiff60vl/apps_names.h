// The library's application calls the commands make, by the names the commands use them by. Declarations,
// not a using-directive: the whole of namespace vl would bring vl::TIFFOpen beside libtiff's ::TIFFOpen.
#pragma once

#include <tiff60vl/apps_chart.h>
#include <tiff60vl/apps_convert.h>
#include <tiff60vl/tiff60vl.h>

namespace vlcli {

using vl::ChartFile;
using vl::lastLibraryError;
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

}  // namespace vlcli
