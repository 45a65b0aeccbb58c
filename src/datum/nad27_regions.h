// Areas of the regional North American 1927 datums, in degrees.
#pragma once

#include <cstdint>
#include <iterator>

#include "datum/datum_code.h"

namespace vl::datum_tables {

// Supplies the boxes that FilterNAD27 compares a chart with, each tied to one regional datum code.
// An area that is not a rectangle is spread over several rows with the same code, as NASQ is with
// four. The filter scores rows one by one and never adds up those of one code, so a chart lying
// across two NASQ boxes gets only the better of the two scores. The boxes may overlap, within a
// code and between codes.
struct Nad27Region {
  // The filter writes this code into the caller's datum code when the row wins. It should also be
  // in the filter's own list of NAD27 codes, or a chart that already carries it would pass
  // unchecked.
  uint32_t code;
  // Latitudes are positive north of the equator, and north must be greater than south, because the
  // overlap test treats the pair as a plain range.
  double north;
  double south;
  // Longitudes are negative west of Greenwich. An east edge below the west edge marks a box across
  // the antimeridian: the NASV row, 180 to -163, is shifted by the filter to the range 0 to 17.
  double east;
  double west;
};

// The order breaks ties between equally good regions: the first one wins. Boxes 23
// and 24 straddle the antimeridian (west is east of east).
// clang-format off
inline constexpr Nad27Region kNad27Regions[] = {
    {PackDatumCode("NASR"), 23.5, 22.5, -74.0, -74.666},
    {PackDatumCode("NASQ"), 27.5, 23.33, -74.66, -79.5},
    {PackDatumCode("NASQ"), 23.66, 22.5, -72.55, -76.5},
    {PackDatumCode("NASQ"), 23.66, 21.5, -72.55, -75.0},
    {PackDatumCode("NASQ"), 23.66, 20.66, -72.55, -74.167},
    {PackDatumCode("NAST"), 23.83, 21.0, -79.0, -87.0},
    {PackDatumCode("NAST"), 23.167, 20.167, -77.0, -79.0},
    {PackDatumCode("NAST"), 22.0, 19.33, -75.0, -78.5},
    {PackDatumCode("NAST"), 21.167, 19.33, -73.83, -78.5},
    {PackDatumCode("NASN"), 18.5, 12.0, -87.0, -91.0},
    {PackDatumCode("NASN"), 14.56, 12.0, -87.0, -93.0},
    {PackDatumCode("NASN"), 17.5, 6.0, -81.0, -90.0},
    {PackDatumCode("NASO"), 10.66, 6.0, -77.167, -81.0},
    {PackDatumCode("NASP"), 20.167, 16.5, -78.5, -82.0},
    {PackDatumCode("NASP"), 19.33, 16.5, -73.75, -82.0},
    {PackDatumCode("NASP"), 20.5, 16.5, -66.0, -73.75},
    {PackDatumCode("NASP"), 22.167, 16.5, -60.0, -72.6},
    {PackDatumCode("NASP"), 20.5, 15.0, -60.0, -66.0},
    {PackDatumCode("NASL"), 32.55, 21.0, -114.8, -120.0},
    {PackDatumCode("NASL"), 32.0, 21.0, -112.7, -120.0},
    {PackDatumCode("NASL"), 31.33, 21.0, -106.0, -120.0},
    {PackDatumCode("NASL"), 25.95, 14.56, -90.0, -108.0},
    {PackDatumCode("NASL"), 23.0, 18.5, -85.0, -93.0},
    {PackDatumCode("NASW"), 54.0, 50.6666, 180.0, 170.0},
    {PackDatumCode("NASV"), 55.5, 50.6666, -163.0, 180.0},
    {PackDatumCode("NASD"), 71.6666, 54.5, -140.0, -169.0},
    {PackDatumCode("NASD"), 61.5, 59.5, -136.5, -141.5},
    {PackDatumCode("NASF"), 60.0, 49.0, -110.0, -139.0},
    {PackDatumCode("NASJ"), 70.0, 60.4, -129.0, -141.0},
    {PackDatumCode("NASJ"), 70.0, 60.0, -129.0, -141.0},
    {PackDatumCode("NASI"), 75.0, 49.0, -102.0, -110.0},
    {PackDatumCode("NASI"), 75.0, 60.0, -80.0, -129.0},
    {PackDatumCode("NASH"), 60.0, 49.0, -79.5, -102.0},
    {PackDatumCode("NASH"), 60.0, 48.5, -79.5, -94.0},
    {PackDatumCode("NASH"), 60.0, 48.25, -79.5, -92.0},
    {PackDatumCode("NASH"), 60.0, 46.8, -79.5, -86.2},
    {PackDatumCode("NASH"), 46.8, 42.95, -79.05, -82.47},
    {PackDatumCode("NASH"), 46.0, 43.75, -76.35, -82.47},
    {PackDatumCode("NASG"), 63.0, 46.0, -70.56, -79.5},
    {PackDatumCode("NASG"), 46.0, 45.0, -71.55, -76.35},
    {PackDatumCode("NASG"), 63.0, 47.5, -53.0, -79.5},
    {PackDatumCode("NASG"), 48.0, 45.65, -53.0, -67.75},
    {PackDatumCode("NASG"), 48.0, 45.2, -53.0, -67.45},
    {PackDatumCode("NASG"), 48.0, 43.0, -53.0, -67.0},
    {PackDatumCode("NASC"), 50.0, 32.5, -83.5, -127.0},
    {PackDatumCode("NASC"), 35.0, 31.8, -112.0, -115.25},
    {PackDatumCode("NASC"), 35.0, 31.2, -99.5, -113.33},
    {PackDatumCode("NASC"), 35.0, 27.5, -99.5, -106.5},
    {PackDatumCode("NASC"), 45.4, 25.93, -79.5, -100.0},
    {PackDatumCode("NASC"), 32.5, 23.75, -79.5, -84.0},
    {PackDatumCode("NASC"), 45.0, 29.0, -66.5, -84.0},
    {PackDatumCode("NASC"), 45.66, 44.0, -66.9, -71.53},
    {PackDatumCode("NASC"), 47.5, 45.0, -67.75, -69.8},
    {PackDatumCode("NASC"), 47.0, 45.0, -67.75, -70.4},
    {PackDatumCode("NASC"), 46.0, 44.0, -67.75, -71.7},
};
// clang-format on
static_assert(std::size(kNad27Regions) == 55);

}  // namespace vl::datum_tables
