// What each source format needs, the format named by a file extension, and small helpers of the builders.
#include <tiff60vl/import.h>

#include <array>
#include <cstring>
#include <strings.h>

#include "header/ref_tables.h"

namespace {

// Answers small questions about source formats for the import: which one a file name suggests, and
// whether a format needs boundaries or reference points.
struct ExtensionFormat {
  const char* extension;
  SRC_CHRT_HDR_FMT format;
};

// clang-format off
constexpr std::array<ExtensionFormat, 6> kExtensionFormats = {{
  {".aer", SRC_AERONAUTICAL},
  {".sph", SRC_AERIAL_PHOTO},
  {".oph", SRC_OBLIQUE_PHOTO},
  {".gph", SRC_GROUND_PHOTO},
  {".tif", SRC_GENERIC_TIFF},
  {".thd", SRC_HDR_INFO_ONLY},
}};
// clang-format on

}  // namespace

extern "C" {

SRC_CHRT_HDR_FMT GetFileTypeFromName(const char* fileName) {
  if (fileName == nullptr) return SRC_UNSPECIFIED;
  // Only the last dot counts, and case does not matter: "a.b.TIF" matches ".tif", while
  // "chart.tif.gz" is unspecified.
  const char* dot = std::strrchr(fileName, '.');
  if (dot == nullptr) return SRC_UNSPECIFIED;
  for (const ExtensionFormat& row : kExtensionFormats)
    if (strcasecmp(dot, row.extension) == 0) return row.format;
  return SRC_UNSPECIFIED;
}

int TIF_Need_NavBounds(SRC_CHRT_HDR_FMT format) {
  const auto f = static_cast<int32_t>(format);
  // The range test comes first, so the table is asked only about 1 to 13.
  return f >= 1 && f <= 13 && vl::sourceNeedsNavBounds(static_cast<uint32_t>(f)) ? 1 : 0;
}

int TIF_Need_RefPts(SRC_CHRT_HDR_FMT format) {
  switch (static_cast<int32_t>(format)) {
    case 1: case 3: case 4: case 5: case 8: case 9: case 10: case 11: case 12: case 13: return 1;
    default: return 0;
  }
}

int SetupNOAAHeader(void) { return 0; }

// Takes half the difference off the larger value, so the order of arguments does not matter: 10
// and 4 give 10 - 3 = 7.
double MidValue(double a, double b) {
  const double larger = a > b ? a : b;
  const double smaller = a > b ? b : a;
  return larger - (larger - smaller) / 2.0;
}

}  // extern "C"
