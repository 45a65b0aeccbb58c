// The conversions of a file's georeference (its exact GeoTIFF model, or the chart header's fit), with the
// ranges inside which their answers mean something.
#include <tiff60vl/apps_chart.h>
#include <tiff60vl/apps_convert.h>
#include <tiff60vl/tiff60vl.h>

#include "geotiff/exact_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace vl {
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

// What every conversion refuses before it is tried, and a pixel it answers that lies too far out, whichever
// model converts: the same answer for the same point with or without --polynomial.
struct InputCheck {
  PixelBounds bounds;
  std::string chartSize;
  bool toGeographic = true;
  bool projectedPairs = false;  // the other side is easting/northing, not latitude/longitude

  InputCheck(const ChartFile& file, bool toGeo, bool projected = false) : toGeographic(toGeo), projectedPairs(projected) {
    uint32_t w = 0, h = 0;
    ::TIFFGetField(file.tiff(), TIFFTAG_IMAGEWIDTH, &w);
    ::TIFFGetField(file.tiff(), TIFFTAG_IMAGELENGTH, &h);
    bounds.width = w;
    bounds.height = h;
    chartSize = std::to_string(w) + " x " + std::to_string(h) + " chart";
  }
  bool accepts(double a, double b) const {
    if (toGeographic) return bounds.contains(a, b);
    if (projectedPairs) return std::isfinite(a) && std::isfinite(b);
    return a >= -90.0 && a <= 90.0 && b >= -180.0 && b <= 180.0;
  }
  // An answer in pixels must lie within the bounds (a NaN never does).
  bool answerable(double outA, double outB) const { return toGeographic || bounds.contains(outA, outB); }
  // The reason a point is refused, empty when it is not.
  std::string refusal(double a, double b) const {
    if (toGeographic) {
      if (bounds.contains(a, b)) return {};
      return "pixel (" + number(a) + ", " + number(b) + ") lies too far outside the " + chartSize +
             " for its georeference (" + bounds.text() + ")";
    }
    if (projectedPairs) return std::isfinite(a) && std::isfinite(b) ? std::string() : "the numbers must be finite";
    if (!(a >= -90.0 && a <= 90.0)) return "latitude " + number(a) + " is outside -90..90";
    if (!(b >= -180.0 && b <= 180.0)) return "longitude " + number(b) + " is outside -180..180";
    return {};
  }
  std::string farOutside(double a, double b) const {
    if (projectedPairs)
      return "easting " + number(a) + ", northing " + number(b) + " lies too far outside the " + chartSize +
             " for its georeference";
    return "latitude " + number(a) + ", longitude " + number(b) + " lies too far outside the " + chartSize +
           " for its georeference";
  }
};

// A one-point conversion behind the refusals every model shares: convert(a, b, r) answers a point the check
// let through (r.ok with r.a, r.b, or the reason).
template <class Convert>
Converter checked(const ChartFile& file, bool toGeographic, Convert convert, bool projectedPairs = false) {
  return [check = InputCheck(file, toGeographic, projectedPairs), convert](double a, double b) {
    Converted r;
    r.reason = check.refusal(a, b);
    if (!r.reason.empty()) return r;
    convert(a, b, r);
    if (r.ok && !check.answerable(r.a, r.b)) {
      r.ok = false;
      r.reason = check.farOutside(a, b);
    }
    return r;
  };
}

enum class FitVerdict { Ok, NotConverted, NoLatitude };

// The chart header's fit at one point, for the one-point and the array conversions alike.
FitVerdict fitAt(const VelmoraPrivHeaders* header, bool toGeographic, double a, double b, double& ra, double& rb) {
  RefPoint p{};
  if (toGeographic) {
    p.X = a;
    p.Y = b;
    if (!GEO_XYToLatLon2(&p, header)) return FitVerdict::NotConverted;
    ra = p.Lat;
    rb = p.Lon;
    if (!std::isfinite(ra) || !std::isfinite(rb) || std::fabs(ra) > 90.0) return FitVerdict::NoLatitude;
  } else {
    p.Lat = a;
    p.Lon = b;
    if (!GEO_LatLonToXY2(&p, header)) return FitVerdict::NotConverted;
    ra = p.X;
    rb = p.Y;
  }
  return FitVerdict::Ok;
}

Converter fittedModel(const ChartFile& file, bool toGeographic) {
  const VelmoraPrivHeaders* header = file.header();
  return checked(file, toGeographic, [header, toGeographic](double a, double b, Converted& r) {
    switch (fitAt(header, toGeographic, a, b, r.a, r.b)) {
      case FitVerdict::Ok: r.ok = true; break;
      case FitVerdict::NotConverted:
        r.reason = toGeographic ? "the georeference cannot convert this pixel" : "the georeference cannot convert this point";
        break;
      case FitVerdict::NoLatitude: r.reason = "the georeference gives no latitude for this pixel (" + number(r.a) + ")"; break;
    }
  });
}

// The header's fit over whole arrays: the one-point conversion's verdicts, without making its reasons.
BatchConverter fittedModelArrays(const ChartFile& file, bool toGeographic) {
  const VelmoraPrivHeaders* header = file.header();
  return [header, check = InputCheck(file, toGeographic)](size_t count, const double* a, const double* b, double* outA,
                                                          double* outB) {
    for (size_t k = 0; k < count; ++k) {
      double ra = NAN, rb = NAN;
      const bool ok = check.accepts(a[k], b[k]) && fitAt(header, check.toGeographic, a[k], b[k], ra, rb) == FitVerdict::Ok &&
                      check.answerable(ra, rb);
      outA[k] = ok ? ra : NAN;
      outB[k] = ok ? rb : NAN;
    }
  };
}

const char* exactFailure(int32_t status) {
  switch (status) {
    case GEO_EXACT_NOT_A_NUMBER: return "the numbers must be finite";
    case GEO_EXACT_OUT_OF_RANGE: return "the latitude must lie in -90..90 and the longitude in -360..360";
    case GEO_EXACT_NOT_CONVERTIBLE: return "the file's projection has no value at this point";
    default: return "the file has no exact model";
  }
}

// Through the file's own GeoTIFF model and CRS, as GDAL converts it.
Converter exactModel(const ChartFile& file, bool toGeographic) {
  TIFF* tif = file.tiff();
  return checked(file, toGeographic, [tif, toGeographic](double a, double b, Converted& r) {
    const double in[2] = {a, b};
    double out[2] = {};
    int32_t status = GEO_EXACT_NO_MODEL;
    if (toGeographic)
      GEO_XYToLatLonExact(tif, 1, in, out, &status);
    else
      GEO_LatLonToXYExact(tif, 1, in, out, &status);
    if (status != GEO_EXACT_OK) {
      r.reason = std::string(toGeographic ? "pixel " : "latitude/longitude ") + number(a) + ", " + number(b) + ": " +
                 exactFailure(status);
      return;
    }
    r.ok = true;
    r.a = out[0];
    r.b = out[1];
  });
}

// The exact model over whole arrays: the library's array conversion, then the same refusals as exactModel.
BatchConverter exactModelArrays(const ChartFile& file, bool toGeographic) {
  const InputCheck check(file, toGeographic);
  TIFF* tif = file.tiff();
  std::string why;
  const ExactModel* model = exactModelOf(tif, why);
  return [tif, model, check, toGeographic](size_t count, const double* a, const double* b, double* outA, double* outB) {
    const auto refuse = [&](size_t first, size_t n) {
      for (size_t k = first; k < first + n; ++k)
        if (!check.accepts(a[k], b[k]) || !check.answerable(outA[k], outB[k])) outA[k] = outB[k] = NAN;
    };
    if (model == nullptr) {  // as the array functions answer without a model: NaN, and why
      toGeographic ? GEO_XYToLatLonExactArrays(tif, count, a, b, outA, outB, nullptr)
                   : GEO_LatLonToXYExactArrays(tif, count, a, b, outA, outB, nullptr);
      return;
    }
    // Each share is refused where it lies too far out on the thread that converted it, not in one pass over
    // all the points after them.
    convertExact(*model, toGeographic ? ExactDirection::PixelToGeographic : ExactDirection::GeographicToPixel, count,
                 {a, b, 1}, {outA, outB, 1}, nullptr, {}, refuse);
  };
}

// Pixels to and from a named CRS through the file's exact model, or its header's fit; the CRS's pairs are latitude, longitude
// (geographic) or easting, northing, while the library takes longitude first.
void convertToCrs(TIFF* tif, const TargetCrs& crs, bool toGeographic, size_t count, const double* a, const double* b,
                  double* outA, double* outB, int32_t* status) {
  if (toGeographic) {
    if (crs.geographic)
      GEO_XYToCrsArrays(tif, crs.text.c_str(), count, a, b, outB, outA, status);
    else
      GEO_XYToCrsArrays(tif, crs.text.c_str(), count, a, b, outA, outB, status);
  } else if (crs.geographic) {
    GEO_CrsToXYArrays(tif, crs.text.c_str(), count, b, a, outA, outB, status);
  } else {
    GEO_CrsToXYArrays(tif, crs.text.c_str(), count, a, b, outA, outB, status);
  }
}

}  // namespace

std::optional<TargetCrs> targetCrs(const std::string& text, std::string& why) {
  const int32_t kind = GEO_CrsKind(text.c_str());
  if (kind == 0) {
    why = lastLibraryError("PROJ reads no CRS in \"" + text + "\"");
    return std::nullopt;
  }
  return TargetCrs{text, kind == 1};
}

Converter makeConverter(const ChartFile& file, bool toGeographic, const TargetCrs& crs) {
  TIFF* tif = file.tiff();
  return checked(
      file, toGeographic,
      [tif, toGeographic, crs](double a, double b, Converted& r) {
        double ra = NAN, rb = NAN;
        int32_t status = GEO_EXACT_NO_MODEL;
        convertToCrs(tif, crs, toGeographic, 1, &a, &b, &ra, &rb, &status);
        if (status != GEO_EXACT_OK) {
          const bool projected = !toGeographic && !crs.geographic;
          r.reason = std::string(toGeographic ? "pixel " : projected ? "easting/northing " : "latitude/longitude ") +
                     number(a) + ", " + number(b) + ": " +
                     (projected && status == GEO_EXACT_OUT_OF_RANGE ? "the easting and northing must lie within 1e9"
                                                                    : exactFailure(status));
          return;
        }
        r.ok = true;
        r.a = ra;
        r.b = rb;
      },
      !toGeographic && !crs.geographic);
}

BatchConverter makeBatchConverter(const ChartFile& file, bool toGeographic, const TargetCrs& crs) {
  const InputCheck check(file, toGeographic, !toGeographic && !crs.geographic);
  TIFF* tif = file.tiff();
  return [tif, check, toGeographic, crs](size_t count, const double* a, const double* b, double* outA, double* outB) {
    convertToCrs(tif, crs, toGeographic, count, a, b, outA, outB, nullptr);
    for (size_t k = 0; k < count; ++k)
      if (!check.accepts(a[k], b[k]) || !check.answerable(outA[k], outB[k])) outA[k] = outB[k] = NAN;
  };
}

bool hasExactModel(const ChartFile& file) { return GEO_HasExactModel(file.tiff()) == 1; }

std::optional<std::string> noGeoreference(const ChartFile& file, const std::string& path, bool polynomial) {
  if ((!polynomial && hasExactModel(file)) || file.georeferenced()) return std::nullopt;
  const std::string why = lastLibraryError("");
  return path + ": the file has no georeference to convert with" + (why.empty() ? "" : " (" + why + ")");
}

std::optional<double> polynomialDeviation(const ChartFile& file) {
  uint32_t width = 0, length = 0;
  ::TIFFGetField(file.tiff(), TIFFTAG_IMAGEWIDTH, &width);
  ::TIFFGetField(file.tiff(), TIFFTAG_IMAGELENGTH, &length);
  if (!hasExactModel(file) || width == 0 || length == 0) return std::nullopt;
  // Three times as dense as the 5 x 5 grid the builder fits, so that a fit exact at its own points but
  // wrong between them shows.
  constexpr int kSide = 17;
  std::vector<double> pixels, latLons;  // pairs: the grid pixels the fit converted, and its latitudes/longitudes
  for (int i = 0; i < kSide; ++i)
    for (int j = 0; j < kSide; ++j) {
      const double x = (width - 1.0) * i / (kSide - 1), y = (length - 1.0) * j / (kSide - 1);
      RefPoint p{0, 0, y, x};
      if (!GEO_XYToLatLon2(&p, file.header())) continue;
      pixels.insert(pixels.end(), {x, y});
      latLons.insert(latLons.end(), {p.Lat, p.Lon});
    }
  const size_t count = pixels.size() / 2;
  std::vector<double> back(pixels.size());
  std::vector<int32_t> status(count);
  if (count > 0) GEO_LatLonToXYExact(file.tiff(), count, latLons.data(), back.data(), status.data());
  double deviation = 0;
  for (size_t k = 0; k < count; ++k)
    if (status[k] == GEO_EXACT_OK)
      deviation = std::max(deviation, std::hypot(back[2 * k] - pixels[2 * k], back[2 * k + 1] - pixels[2 * k + 1]));
  return deviation;
}

std::optional<std::string> polynomialWarning(const ChartFile& file, const std::string& path) {
  const std::optional<double> deviation = polynomialDeviation(file);
  if (!deviation || *deviation <= 0.5) return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", *deviation);
  return path + ": the chart header's polynomial is up to " + text + " px off the file's GeoTIFF georeference";
}

std::optional<std::string> polynomialWarningOf(const std::string& path) {
  std::string error;
  const std::optional<ChartFile> file = openChart(path, error);
  return file ? polynomialWarning(*file, path) : std::nullopt;
}

std::optional<double> referenceDeviation(VelmoraPrivHeaders* header) {
  int32_t count = 0;
  const auto* refs = reinterpret_cast<const RefPoint*>(GetBytePtrVLField(header, VLF_RefPoints));
  if (!GetIntegerVal(header, VLF_NumRefPoints, count) || count <= 0 || refs == nullptr) return std::nullopt;
  std::optional<double> worst;
  for (int32_t i = 0; i < count; ++i) {
    // The polynomial at the point's pixel and one pixel right and down: its scale there.
    RefPoint at{0, 0, refs[i].Y, refs[i].X}, right{0, 0, refs[i].Y, refs[i].X + 1}, down{0, 0, refs[i].Y + 1, refs[i].X};
    if (!GEO_XYToLatLon2(&at, header) || !GEO_XYToLatLon2(&right, header) || !GEO_XYToLatLon2(&down, header)) continue;
    const double latX = right.Lat - at.Lat, latY = down.Lat - at.Lat;
    const double lonX = right.Lon - at.Lon, lonY = down.Lon - at.Lon;
    const double det = latX * lonY - latY * lonX;
    if (!std::isfinite(det) || det == 0) continue;
    const double dLat = refs[i].Lat - at.Lat, dLon = std::remainder(refs[i].Lon - at.Lon, 360.0);
    const double dx = (lonY * dLat - latY * dLon) / det, dy = (latX * dLon - lonX * dLat) / det;
    const double d = std::hypot(dx, dy);
    if (std::isfinite(d)) worst = std::max(worst.value_or(0.0), d);
  }
  return worst;
}

std::optional<std::string> referenceWarning(VelmoraPrivHeaders* header, const std::string& path) {
  // Reference points are measured to the pixel: within one pixel of them a polynomial follows the chart.
  const std::optional<double> deviation = referenceDeviation(header);
  if (!deviation || !(*deviation > 1.0)) return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", *deviation);
  return path + ": the chart header's polynomial is up to " + text + " px off its reference points";
}

BatchConverter makeBatchConverter(const ChartFile& file, bool toGeographic, bool polynomial) {
  if (!polynomial && hasExactModel(file)) return exactModelArrays(file, toGeographic);
  return fittedModelArrays(file, toGeographic);
}

Converter makeConverter(const ChartFile& file, bool toGeographic, bool polynomial) {
  if (!polynomial && hasExactModel(file)) return exactModel(file, toGeographic);
  return fittedModel(file, toGeographic);
}

}  // namespace vl
