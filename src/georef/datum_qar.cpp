// Datum checks that read a parsed QAR record: the NAD27 filter of a QAR chart and old datum shifts.
#include <tiff60vl/georef.h>
#include <tiff60vl/import.h>

#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "georef/datum.h"
#include "datum/datum_code.h"
#include "georef/old_datum_names.h"

int32_t FilterNAD27ForQAR(uint32_t& datumCode, const _QARHeaderRec* raster, int32_t& changed) {
  if (datumCode != vl::PackDatumCode("NASC")) {
    changed = 0;
    return 1;
  }
  CQarRecParse parse;
  double phase = 0.0;
  if (raster == nullptr || parse.GetRealVal(raster, QAR_RT_PhaseShift, QAR_F_Name, phase, 0) != 1) {
    // Nothing to decide with: the code stands and was not replaced.
    changed = 0;
    return 1;
  }
  int32_t last = -1;
  const int32_t count = parse.GetRecordCount(raster, QAR_RT_BoundaryPoint, last);
  std::vector<RefPoint> points;
  try {
    points.reserve(static_cast<std::size_t>(last + 1));
  } catch (const std::bad_alloc&) {
    changed = 0;
    return 1;
  }
  for (int32_t i = 0; count > 0 && i <= last; ++i) {
    double lat = 0.0;
    double lon = 0.0;
    if (parse.GetRealVal(raster, QAR_RT_BoundaryPoint, QAR_F_Lat, lat, i) == 1 &&
        parse.GetRealVal(raster, QAR_RT_BoundaryPoint, QAR_F_Lon, lon, i) == 1) {
      points.push_back(RefPoint{lat, lon, -1.0, -1.0});
    }
  }
  // Truncated to an int as the filter takes it; a value beyond the int range is no phase shift.
  const double t = std::trunc(phase);
  const int32_t phaseShift = std::fabs(t) < 2147483647.0 ? static_cast<int32_t>(t) : 0;
  return FilterNAD27(datumCode, points.data(), static_cast<int32_t>(points.size()), changed, phaseShift);
}

int32_t FilterForOldDatumShifts(const char* chartName, _QARHeaderRec* record, double& shift, int32_t which) {
  if (record == nullptr || chartName == nullptr) return 0;
  const std::vector<vl::OldDatumShift>* list = vl::OldDatumShiftList();
  if (list == nullptr) return 0;
  const std::string_view chart(chartName);
  CQarRecParse parse;
  for (const vl::OldDatumShift& r : *list) {
    if (chart.size() < r.name.size() || !vl::EqualNoCase(chart.substr(0, r.name.size()), r.name)) continue;
    uint32_t release = 0;
    if (parse.GetBinaryVal(record, QAR_RT_Edition, QAR_F_Name, release, 0) != 1 || release != 1) continue;
    const double candidate = which == 0 ? r.lat : which == 1 ? r.lon : vl::kNoShift;
    if (candidate != vl::kNoShift) {
      shift = candidate;
      return 1;
    }
    if (shift == 0.0) return 0;
    shift = -shift;
    return 1;
  }
  return 0;
}
