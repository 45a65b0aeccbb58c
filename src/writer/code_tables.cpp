// Lookups in the writer's code-and-name tables.
#include "writer/code_tables.h"

#include "writer/code_tables_data.h"

namespace vl {
namespace {

constexpr const char* kNotSupported = "String Not Supported";

// A caller that wants only the code passes null for name. Otherwise it receives a pointer to
// static text, which it must not free.
void put(const char** name, const char* text) {
  if (name != nullptr) *name = text;
}

}  // namespace

int32_t datum_code(int32_t value, int32_t direction, const char** name) {
  using namespace codes;
  switch (direction) {
    case 0:
    case 1:
      for (const DatumRow& row : kDatumRows) {
        if (row.appIndex != value) continue;
        // Index 2 is 2000 with an empty name in direction 0, but 4267 "NAD29" in direction 1.
        // Direction 3 takes 4267 back to index 1, "NAD27", so the trip is not always reversible.
        put(name, direction == 1 && row.epsgName != nullptr ? row.epsgName : row.name);
        return direction == 0 ? row.chartCode : row.epsgCode;
      }
      put(name, "Datum Unknown");
      // Index 5 in direction 1 also gives 0, being a known datum without an EPSG system; only the
      // name tells the two cases apart.
      return 0;
    case 2:
    case 3:
      for (const DatumLookupRow& row : kDatumLookupRows) {
        if ((direction == 2 ? row.chartCode : row.epsgCode) != value) continue;
        put(name, row.name);
        return row.appIndex;
      }
      put(name, "Datum Unknown");
      return 0;
    default:
      put(name, kNotSupported);
      return -1;
  }
}

int32_t projection_code(int32_t value, int32_t direction, const char** name) {
  using namespace codes;
  if (direction == 1) {
    for (const ProjectionBackRow& row : kProjectionBackRows)
      if (row.from == value) {
        put(name, "");
        return row.to;
      }
    put(name, "Projection Unknown");
    // An unmatched value comes back unchanged here, so 20 gives 20, whereas the other directions
    // give 0.
    return value;
  }
  for (const ProjectionRow& row : kProjectionRows)
    if (row.appIndex == value) {
      put(name, row.name);
      return row.chartCode;
    }
  put(name, "Projection Unknown");
  return 0;
}

const char* reference_unit_name(int32_t unit) {
  // Both ends of a row's range count: 9007 to 9013 share one name.
  for (const codes::NameRow& row : codes::kReferenceUnitNames)
    if (unit >= row.first && unit <= row.last) return row.name;
  return "Unknown Reference Unit";
}

const char* rep_type_name(int32_t type) {
  for (const codes::NameRow& row : codes::kRepTypeNames)
    if (type >= row.first && type <= row.last) return row.name;
  return "Unknown Reference Type";
}

}  // namespace vl
