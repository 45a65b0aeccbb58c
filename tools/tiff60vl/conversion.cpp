// The conversion of the fitted georeference, with the ranges inside which its answers mean something.
#include "conversion.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace vlcli {
namespace {

std::string number(double v) {
  char text[48];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// The chart's fit holds over its image; within one image size beyond its edges it still says
// roughly where a point lies, farther out it says nothing (a cubic of 1e9 pixels is any number).
struct PixelBounds {
  double width = 0, height = 0;
  bool contains(double x, double y) const {
    return x >= -width && x <= 2 * width && y >= -height && y <= 2 * height;
  }
  std::string text() const {
    return "x " + number(-width) + ".." + number(2 * width) + ", y " + number(-height) + ".." + number(2 * height);
  }
};

}  // namespace

Converter makeConverter(const ChartFile& file, bool toGeographic) {
  PixelBounds bounds;
  uint32_t w = 0, h = 0;
  TIFFGetField(file.tiff(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(file.tiff(), TIFFTAG_IMAGELENGTH, &h);
  bounds.width = w;
  bounds.height = h;
  VelmoraPrivHeaders* header = file.header();
  const std::string chartSize = std::to_string(w) + " x " + std::to_string(h) + " chart";
  return [header, bounds, toGeographic, chartSize](double a, double b) {
    Converted r;
    RefPoint p{};
    if (toGeographic) {
      if (!bounds.contains(a, b)) {
        r.reason = "pixel (" + number(a) + ", " + number(b) + ") lies too far outside the " + chartSize +
                   " for its georeference (" + bounds.text() + ")";
        return r;
      }
      p.X = a;
      p.Y = b;
      if (!GEO_XYToLatLon2(&p, header)) return r.reason = "the georeference cannot convert this pixel", r;
      r.a = p.Lat;
      r.b = p.Lon;
      if (!std::isfinite(r.a) || !std::isfinite(r.b) || std::fabs(r.a) > 90.0)
        return r.reason = "the georeference gives no latitude for this pixel (" + number(r.a) + ")", r;
    } else {
      if (!(a >= -90.0 && a <= 90.0)) return r.reason = "latitude " + number(a) + " is outside -90..90", r;
      if (!(b >= -180.0 && b <= 180.0)) return r.reason = "longitude " + number(b) + " is outside -180..180", r;
      p.Lat = a;
      p.Lon = b;
      if (!GEO_LatLonToXY2(&p, header)) return r.reason = "the georeference cannot convert this point", r;
      r.a = p.X;
      r.b = p.Y;
      if (!std::isfinite(r.a) || !std::isfinite(r.b) || !bounds.contains(r.a, r.b))
        return r.reason = "latitude " + number(a) + ", longitude " + number(b) + " lies too far outside the " +
                          chartSize + " for its georeference",
               r;
    }
    r.ok = true;
    return r;
  };
}

}  // namespace vlcli
