// The small code-and-name tables of the writer and savers: datums, projections, units, representation types.
#pragma once

#include <cstdint>

namespace vl {

// Application datum index <-> chart datum code / EPSG geographic system.
//   direction 0: index -> chart code; 1: index -> EPSG code; 2: chart code -> index; 3: EPSG code -> index.
// Another direction gives -1 and the name "String Not Supported".
int32_t datum_code(int32_t value, int32_t direction, const char** name);

// Application projection index -> chart projection code (direction other than 1), or back (direction 1).
int32_t projection_code(int32_t value, int32_t direction, const char** name);

// Names of EPSG reference units and of representation types.
const char* reference_unit_name(int32_t unit);
const char* rep_type_name(int32_t type);

}  // namespace vl
