// Rows of the writer's code-and-name tables.
#pragma once

#include <cstdint>

namespace vl::codes {

inline constexpr int32_t kNone = -1;  // no such code in this column

struct DatumRow {
  int32_t appIndex;
  int32_t chartCode;
  int32_t epsgCode;      // 0: no EPSG system
  const char* name;      // name in both directions
  const char* epsgName;  // name when the EPSG code is asked for, when it differs
};

// clang-format off
inline constexpr DatumRow kDatumRows[] = {
  {1, 81,   4267, "NAD27", nullptr},
  {2, 2000, 4267, "",      "NAD29"},
  {3, 80,   4269, "NAD83", nullptr},
  {4, 2001, 2001, "",      nullptr},
  {5, 2002, 0,    "",      nullptr},
  {6, 2003, 0,    "",      nullptr},
  {7, 118,  4322, "",      nullptr},
  {8, 119,  4326, "WGS84", nullptr},
};

// Chart code or EPSG system -> application index; a code that appears in no row gives 0 "Datum Unknown".
struct DatumLookupRow {
  int32_t chartCode;
  int32_t epsgCode;
  int32_t appIndex;
  const char* name;
};
inline constexpr DatumLookupRow kDatumLookupRows[] = {
  {80,   4269,  3, "NAD83"},
  {81,   4267,  1, "NAD27"},
  {118,  4322,  7, ""},
  {119,  4326,  8, "WGS84"},
  {2001, kNone, 4, ""},
  {2002, kNone, 5, ""},
  {2003, kNone, 6, ""},
};

struct ProjectionRow {
  int32_t appIndex;
  int32_t chartCode;
  const char* name;
};
inline constexpr ProjectionRow kProjectionRows[] = {
  {-1, -1,  "No Projection"},
  {1,  2,   ""}, {2, 2, "Mercator"}, {3, 3, "Transverse Mercator"}, {4, 4, ""}, {5, 2, ""}, {6, 2, ""},
  {7,  2,   ""}, {8, 2, ""}, {9, 55, ""}, {10, 54, ""}, {11, 2, ""}, {12, 2, ""}, {13, 2, ""}, {14, 2, ""},
  {15, 18,  "Lambert Conformal Conic"}, {16, 7, ""}, {17, 23, "Polyconic"}, {18, 7, ""}, {19, 101, "UTM"},
  {20, 10,  "Rectified"},
};

// The way back: application index -> the other system's projection number.
struct ProjectionBackRow {
  int32_t from;
  int32_t to;
};
inline constexpr ProjectionBackRow kProjectionBackRows[] = {
  {0, 7}, {1, 7}, {2, 7}, {5, 7}, {6, 7}, {7, 7}, {8, 7}, {9, 7}, {10, 7}, {11, 7}, {12, 7}, {13, 7}, {14, 7},
  {16, 7}, {18, 7}, {3, 1}, {19, 1}, {4, 3}, {15, 8}, {17, 22},
};

struct NameRow {
  int32_t first;
  int32_t last;
  const char* name;
};
inline constexpr NameRow kReferenceUnitNames[] = {
  {-1, -1, "No Reference Unit"}, {0, 0, "Unknown Unit"}, {9001, 9001, "Meter"}, {9002, 9002, "Foot"},
  {9003, 9003, "Foot-US Survey"}, {9004, 9004, "Foot-Mod_American"}, {9005, 9005, "Foot-Clarke"},
  {9006, 9006, "Foot"}, {9007, 9013, "Unsupported String"}, {9014, 9014, "Fathom"},
  {9015, 9015, "Mile-Int Nautical"}, {9101, 9101, "Radian"}, {9102, 9102, "Degree"}, {9103, 9103, "Minute"},
  {9104, 9104, "Second"},
};
inline constexpr NameRow kRepTypeNames[] = {
  {-1, 0, "No Reference Unit"}, {1, 1, "Linear Scaled Model"}, {2, 2, "Sampled RefPoint Model"},
  {3, 3, "Reverse Projection Model"},
};
// clang-format on

static_assert(sizeof kDatumRows / sizeof kDatumRows[0] == 8);
static_assert(sizeof kProjectionRows / sizeof kProjectionRows[0] == 21);

}  // namespace vl::codes
