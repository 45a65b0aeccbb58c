// The North American 1927 filter: fits a NAD27 datum code to the region the chart lies in.
#include <algorithm>
#include <cmath>
#include <iterator>

#include <tiff60vl/georef.h>

#include "datum/datum_code.h"
#include "datum/nad27.h"
#include "datum/nad27_regions.h"

namespace vl {
namespace {

// Checks a regional NAD27 datum code against the chart's position and can replace it with a better
// fitting one. FilterNAD27 builds the chart's box from its reference points, shifts it and each
// region box into the same positive ranges, and scores each pair with Nad27OverlapPercent. The
// region with the highest score wins, and its code is then compared with the caller's. Codes
// outside the NAD27 list pass through unchanged.
constexpr uint32_t kNas = PackDatumCode("NAS");

// clang-format off
constexpr uint32_t kNad27Codes[] = {
    kNas,                 PackDatumCode("NASA"), PackDatumCode("NASB"), PackDatumCode("NASC"),
    PackDatumCode("NASD"), PackDatumCode("NASE"), PackDatumCode("NASF"), PackDatumCode("NASG"),
    PackDatumCode("NASH"), PackDatumCode("NASI"), PackDatumCode("NASJ"), PackDatumCode("NASL"),
    PackDatumCode("NASN"), PackDatumCode("NASO"), PackDatumCode("NASP"), PackDatumCode("NASQ"),
    PackDatumCode("NASR"), PackDatumCode("NAST"), PackDatumCode("NASU"), PackDatumCode("NASV"),
    PackDatumCode("NASW"),
};
// clang-format on
static_assert(std::size(kNad27Codes) == 21);

// Moves latitudes to 0..180 and longitudes to 0..360 so that boxes compare as plain
// ranges; a box across the antimeridian keeps a west edge below zero.
GeoBox Shifted(const GeoBox& box, bool wrapWest) {
  GeoBox out{box.north + 90.0, box.south + 90.0, box.east + 180.0, box.west + 180.0};
  // A chart from 170 to -170 shifts to west 350 and east 10; taking 360 off the west edge leaves
  // the plain range -10 to 10.
  if (wrapWest && out.east < out.west) out.west -= 360.0;
  return out;
}

bool Within(double v, double low, double high) {
  return low <= v && v <= high;
}

// Pixel extremes are kept as whole pixels; truncation without the undefined behaviour of
// converting an out-of-range double to int.
double WholePixel(double v) {
  return std::trunc(v);
}

GeoBox ChartExtent(const RefPoint* points, int32_t count, int32_t phaseShift) {
  // The box starts inside out, so that points can replace its edges. With no points it stays that
  // way and overlaps no region.
  GeoBox box{-180.0, 180.0, -361.0, 360.0};
  double minX = 9999999.0, minY = 9999999.0, maxX = 0.0, maxY = 0.0;
  // For points without a pixel column, a phase shift of 180 takes the west edge only from
  // longitudes of 0 and up and the east edge only from negative ones.
  const double westLimit = phaseShift == 180 ? 0.0 : -360.0;
  const double eastLimit = phaseShift == 180 ? 0.0 : 360.0;
  for (int32_t i = 0; i < count; ++i) {
    const RefPoint& p = points[i];
    if (p.X == -1.0) {
      if (p.Lon < box.west && p.Lon >= westLimit) box.west = p.Lon;
      if (p.Lon > box.east && p.Lon < eastLimit) box.east = p.Lon;
    } else {
      // Where pixels are known they decide the edges: the lowest X gives the west longitude, and
      // the lowest Y below gives the north latitude.
      if (p.X < minX) {
        minX = WholePixel(p.X);
        box.west = p.Lon;
      }
      if (p.X > maxX) {
        maxX = WholePixel(p.X);
        box.east = p.Lon;
      }
    }
    if (p.Y == -1.0) {
      if (p.Lat > box.north) box.north = p.Lat;
      if (p.Lat < box.south) box.south = p.Lat;
    } else {
      if (p.Y < minY) {
        minY = WholePixel(p.Y);
        box.north = p.Lat;
      }
      if (p.Y > maxY) {
        maxY = WholePixel(p.Y);
        box.south = p.Lat;
      }
    }
  }
  return box;
}

}  // namespace

double Nad27OverlapPercent(const GeoBox& chart, const GeoBox& region) {
  const int lonInside =
      int{Within(chart.west, region.west, region.east)} + int{Within(chart.east, region.west, region.east)};
  const int latInside =
      int{Within(chart.north, region.south, region.north)} + int{Within(chart.south, region.south, region.north)};
  // No chart edge falls within the region's ranges, so either the chart encloses the region, which
  // counts as a full match however small the region is, or the two do not meet.
  if (lonInside == 0 && latInside == 0) {
    const bool regionInsideChart = chart.west < region.west && region.east < chart.east && chart.south < region.south &&
                                   region.north < chart.north;
    return regionInsideChart ? 100.0 : 0.0;
  }
  if (lonInside == 2 && latInside == 2) return 100.0;

  double lonFraction = 1.0;
  if (lonInside != 2) {
    const double covered = std::min(chart.east, region.east) - std::max(chart.west, region.west);
    if (!(covered > 0.0)) return 0.0;
    // A chart from 100 to 110 and a region from 105 to 120 share 5 of 10 degrees, giving 0.5. The
    // chart's width is at least the covered part, so it cannot be zero here.
    lonFraction = covered / (chart.east - chart.west);
  }
  double latFraction = 1.0;
  if (latInside != 2) {
    const double covered = std::min(chart.north, region.north) - std::max(chart.south, region.south);
    if (!(covered > 0.0)) return 0.0;
    latFraction = covered / (chart.north - chart.south);
  }
  return 100.0 * lonFraction * latFraction;
}

}  // namespace vl

// On entry, changed equal to 1 permits replacing a code by the winner's. The result is 1 when the
// code is kept as fitting, is not NAD27 or was corrected, and 0 otherwise.
int32_t FilterNAD27(uint32_t& datumCode, RefPoint* points, int32_t count, int32_t& changed, int32_t phaseShift) {
  using namespace vl;
  if (std::find(std::begin(kNad27Codes), std::end(kNad27Codes), datumCode) == std::end(kNad27Codes)) {
    changed = 0;
    return 1;
  }
  if (points == nullptr || count < 0) count = 0;

  const GeoBox chart = Shifted(ChartExtent(points, count, phaseShift), phaseShift == 180);
  const datum_tables::Nad27Region* winner = nullptr;
  double best = 0.0;
  for (const auto& region : datum_tables::kNad27Regions) {
    const GeoBox box = Shifted({region.north, region.south, region.east, region.west}, true);
    const double percent = Nad27OverlapPercent(chart, box);
    if (percent > best) {
      best = percent;
      winner = &region;
    }
  }

  // Without a match the general NAS code stays, while a regional one becomes undetermined even if
  // changed was not 1 on entry.
  if (winner == nullptr) {
    if (datumCode == kNas) {
      changed = 0;
    } else {
      datumCode = kDatumUndetermined;
      changed = 1;
    }
    return 0;
  }
  if (winner->code == datumCode) {
    changed = 0;
    return 1;
  }
  if (changed != 1) return 0;
  datumCode = winner->code;
  changed = 1;
  return 1;
}
