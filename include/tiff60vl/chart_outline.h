/* The apps family's drawing and cataloguing of a chart's georeference: its footprint in longitude/latitude
 * and its graticule in pixels, as the command-line tool and the Python module give them. C++ only. */
#ifndef TIFF60VL_CHART_OUTLINE_H
#define TIFF60VL_CHART_OUTLINE_H

#include <tiff60vl/export.h>

/* C++ only: a C program sees nothing of this. */
#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vl {

/** \brief Converts count points at once, a[k], b[k] to outA[k], outB[k]; NaN in both outputs where a point
 *  cannot be converted. Pixels to latitude/longitude (degrees, north and east positive) or the reverse. */
using PointArrayConversion =
    std::function<void(size_t count, const double* a, const double* b, double* outA, double* outB)>;

/** \brief A point of a footprint: longitude, latitude in degrees. */
struct LonLat {
  double lon = 0, lat = 0;
};

/** \brief A chart's outline on the ground as GeoJSON wants it: one polygon, or several (a chart cut at the
 *  antimeridian), each one closed outer ring, counter-clockwise, longitudes within +-180. A chart holding a
 *  pole is one polygon whose ring runs along the pole's line from 180 to -180, so that it holds the pole. */
struct Footprint {
  std::vector<std::vector<LonLat>> polygons;
  int pole = 0; /**< +1 the north pole lies inside, -1 the south pole, 0 neither */
  /** Its bounding box as RFC 7946 gives one: west, south, east, north; west greater than east for a chart
   *  that crosses the antimeridian, -180 and 180 for one that holds a pole. */
  double west = 0, south = 0, east = 0, north = 0;
};

/** \brief The outline of a width x length image (pixel edges: (0, 0) is the outer corner of the first pixel)
 *  through toLatLon (pixels to latitude/longitude): samplesPerEdge points along each edge, starting at
 *  pixel (0, 0), and more where the longitude turns fast (near a pole). False when the image is empty or a
 *  point of the outline cannot be converted. */
TIFF60VL_API bool chartFootprint(uint32_t width, uint32_t length, const PointArrayConversion& toLatLon,
                                 int samplesPerEdge, Footprint& out);

/** \brief A point in image pixels (pixel edges, as chartFootprint counts them). */
struct PixelPoint {
  double x = 0, y = 0;
};

/** \brief One graticule line, a meridian (constant longitude) or a parallel, in pieces of connected points
 *  inside and a little beyond the image. */
struct GraticuleLine {
  bool meridian = false;
  double value = 0; /**< its longitude or latitude, degrees */
  std::vector<std::vector<PixelPoint>> pieces;
};

/** \brief A line's label: its text and the top-left corner of its box, in image pixels. */
struct GraticuleLabel {
  bool meridian = false;
  double value = 0;
  std::string text; /**< "48*45'N": degrees, and minutes and seconds where the interval needs them, '*' for the degree sign */
  double x = 0, y = 0;
};

/** \brief What chartGraticule traced: its intervals, its lines, and labels whose boxes do not overlap. */
struct Graticule {
  double meridianInterval = 0, parallelInterval = 0; /**< degrees */
  std::vector<GraticuleLine> lines;
  std::vector<GraticuleLabel> labels;
};

/** \brief A box in image pixels: its top-left corner and its size. */
struct PixelBox {
  double x = 0, y = 0, width = 0, height = 0;
};

/** \brief How labels are laid out, in image pixels: charWidth a character plus padding wide, height high,
 *  padding apart, and clear of the boxes in keepClear (a legend the caller draws, say). */
struct GraticuleLabelLayout {
  double charWidth = 6, padding = 1, height = 9;
  std::vector<PixelBox> keepClear;
};

/** \brief The graticule of a width x length image traced through its georeference (toLatLon: pixels to
 *  latitude/longitude; toPixels: the reverse) at intervals that put several meridians and several parallels
 *  across the image, whole degrees down to seconds. Over a pole the parallels are closed rings round it and
 *  the meridians meet at it; across the antimeridian the meridians run on past 180. A label sits inside the
 *  image where its line leaves it, or along the line where it leaves none; one that would overlap another,
 *  or a box to keep clear, is left out. False when no point of the image converts. */
TIFF60VL_API bool chartGraticule(uint32_t width, uint32_t length, const PointArrayConversion& toLatLon,
                                 const PointArrayConversion& toPixels, const GraticuleLabelLayout& labels,
                                 Graticule& out);

}  // namespace vl
#endif

#endif
