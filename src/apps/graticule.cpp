// A chart's graticule in pixels: meridians and parallels at intervals that put several across the image,
// traced through its georeference, over a pole and across the antimeridian too, with labels kept apart.
#include <tiff60vl/chart_outline.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

namespace vl {
namespace {

// clang-format off
constexpr double kSteps[] = {30, 20, 15, 10, 5, 2, 1,
                             30 / 60.0, 20 / 60.0, 15 / 60.0, 10 / 60.0, 5 / 60.0, 2 / 60.0, 1 / 60.0,
                             30 / 3600.0, 20 / 3600.0, 15 / 3600.0, 10 / 3600.0, 5 / 3600.0, 2 / 3600.0, 1 / 3600.0};
// clang-format on
constexpr int kFewestLines = 3;
constexpr int kGridSide = 33;     // image points sampled to find the chart's extent
constexpr int kTraceSteps = 512;  // points along each line

// Lines at multiples of step strictly inside (from, to), the poles left out (a parallel there is a point).
std::vector<double> multiples(double from, double to, double step, bool latitude) {
  std::vector<double> out;
  const double margin = step * 1e-9;
  for (double k = std::ceil((from + margin) / step); k * step < to - margin; ++k) {
    const double v = k * step;
    if (!latitude || std::fabs(v) < 90.0 - margin) out.push_back(v);
  }
  return out;
}

// The largest step with several lines inside the range.
double stepFor(double from, double to, bool latitude) {
  for (double s : kSteps)
    if (multiples(from, to, s, latitude).size() >= static_cast<size_t>(kFewestLines)) return s;
  return kSteps[std::size(kSteps) - 1];
}

std::string angleLabel(double value, double step, bool latitude) {
  if (!latitude) value = std::remainder(value, 360.0);
  const char hemisphere = latitude ? (value < 0 ? 'S' : 'N') : (value < 0 ? 'W' : 'E');
  const long seconds = std::lround(std::fabs(value) * 3600.0);
  char text[40];
  if (step >= 1.0)
    std::snprintf(text, sizeof text, "%ld*%c", seconds / 3600, hemisphere);
  else if (step >= 1 / 60.0)
    std::snprintf(text, sizeof text, "%ld*%02ld'%c", seconds / 3600, seconds / 60 % 60, hemisphere);
  else
    std::snprintf(text, sizeof text, "%ld*%02ld'%02ld\"%c", seconds / 3600, seconds / 60 % 60, seconds % 60,
                  hemisphere);
  return text;
}

struct Box {
  double x, y, w, h;
  // gap: the paper kept between two labels.
  bool overlaps(const Box& o, double gap) const {
    return x < o.x + o.w + gap && o.x < x + w + gap && y < o.y + o.h + gap && o.y < y + h + gap;
  }
};

class Tracer {
 public:
  Tracer(uint32_t width, uint32_t length, const PointArrayConversion& toPixels)
      : w_(width), h_(length), toPixels_(toPixels) {}

  bool inside(const PixelPoint& p) const { return p.x >= 0 && p.y >= 0 && p.x <= w_ && p.y <= h_; }

  // The line through the points (lat[k], lon[k]), in pieces that break where it cannot be converted or jumps.
  GraticuleLine trace(bool meridian, double value, const std::vector<double>& lat, std::vector<double> lon) const {
    for (double& l : lon) l = std::remainder(l, 360.0);
    std::vector<double> x(lat.size()), y(lat.size());
    toPixels_(lat.size(), lat.data(), lon.data(), x.data(), y.data());
    GraticuleLine line{meridian, value, {}};
    const double jump = (w_ + h_) / 4.0;
    std::vector<PixelPoint> piece;
    bool seen = false;  // the piece has a point inside the image
    auto finish = [&] {
      if (piece.size() >= 2 && seen) line.pieces.push_back(std::move(piece));
      piece.clear();
      seen = false;
    };
    for (size_t k = 0; k < x.size(); ++k) {
      if (!std::isfinite(x[k]) || !std::isfinite(y[k])) {
        finish();
        continue;
      }
      const PixelPoint p{x[k], y[k]};
      if (!piece.empty() && std::hypot(p.x - piece.back().x, p.y - piece.back().y) > jump) finish();
      piece.push_back(p);
      seen = seen || inside(p);
    }
    finish();
    return line;
  }

 private:
  double w_, h_;
  const PointArrayConversion& toPixels_;
};

// Where a label of a line may go, best first: beside the edge where the line leaves the image (meridians
// the top edge first, parallels the left), else at points along the line.
std::vector<Box> labelPlaces(const GraticuleLine& line, double w, double h, double bw, double bh) {
  enum Edge { Top, Bottom, Left, Right };
  std::vector<std::pair<Edge, PixelPoint>> exits;
  auto in = [&](const PixelPoint& p) { return p.x >= 0 && p.y >= 0 && p.x <= w && p.y <= h; };
  for (const auto& piece : line.pieces)
    for (size_t k = 0; k + 1 < piece.size(); ++k) {
      const PixelPoint a = piece[k], b = piece[k + 1];
      if (in(a) == in(b)) continue;
      const PixelPoint inner = in(a) ? a : b, outer = in(a) ? b : a;
      const Edge edge = outer.y < 0 ? Top : outer.y > h ? Bottom : outer.x < 0 ? Left : Right;
      exits.emplace_back(edge, inner);
    }
  const Edge order[2][4] = {{Left, Right, Top, Bottom}, {Top, Bottom, Left, Right}};
  std::vector<Box> places;
  auto place = [&](double x, double y) {
    places.push_back({std::clamp(x, 0.0, std::max(0.0, w - bw)), std::clamp(y, 0.0, std::max(0.0, h - bh)), bw, bh});
  };
  for (Edge edge : order[line.meridian ? 1 : 0])
    for (const auto& [e, p] : exits) {
      if (e != edge) continue;
      switch (edge) {
        case Top: place(p.x + 3, 1); break;
        case Bottom: place(p.x + 3, h - bh - 1); break;
        case Left: place(1, p.y - bh - 1); break;
        case Right: place(w - bw - 1, p.y - bh - 1); break;
      }
    }
  // A ring round a pole leaves the image nowhere: along it, beside the line.
  for (const auto& piece : line.pieces)
    for (size_t k = 0; k < piece.size(); k += std::max<size_t>(1, piece.size() / 16))
      if (in(piece[k])) place(piece[k].x + 2, piece[k].y - bh - 1);
  return places;
}

}  // namespace

bool chartGraticule(uint32_t width, uint32_t length, const PointArrayConversion& toLatLon,
                    const PointArrayConversion& toPixels, const GraticuleLabelLayout& labelSize, Graticule& out) {
  out = Graticule{};
  if (width == 0 || length == 0 || !toLatLon || !toPixels) return false;
  const double w = width, h = length;

  // The chart's extent in latitude and longitude, from a grid over the image.
  std::vector<double> gx, gy;
  for (int i = 0; i < kGridSide; ++i)
    for (int j = 0; j < kGridSide; ++j) {
      gx.push_back(w * i / (kGridSide - 1));
      gy.push_back(h * j / (kGridSide - 1));
    }
  std::vector<double> glat(gx.size()), glon(gx.size());
  toLatLon(gx.size(), gx.data(), gy.data(), glat.data(), glon.data());
  double latMin = 90, latMax = -90;
  std::vector<double> lons;
  for (size_t k = 0; k < gx.size(); ++k) {
    if (!std::isfinite(glat[k]) || !std::isfinite(glon[k])) continue;
    latMin = std::min(latMin, glat[k]);
    latMax = std::max(latMax, glat[k]);
    lons.push_back(std::remainder(glon[k], 360.0));
  }
  if (lons.empty()) return false;

  // A pole whose pixel lies in the image: every meridian runs to it.
  const double poleLat[2] = {90.0, -90.0}, poleLon[2] = {0.0, 0.0};
  double poleX[2], poleY[2];
  toPixels(2, poleLat, poleLon, poleX, poleY);
  int pole = 0;
  for (int k = 0; k < 2; ++k)
    if (std::isfinite(poleX[k]) && std::isfinite(poleY[k]) && poleX[k] >= 0 && poleY[k] >= 0 && poleX[k] <= w &&
        poleY[k] <= h)
      pole = k == 0 ? 1 : -1;
  if (pole == 1) latMax = 90.0;
  if (pole == -1) latMin = -90.0;

  // Longitudes: the whole circle round a pole, else the shortest arc holding every sample (across 180 it
  // runs on past 180).
  double lonMin = -180.0, lonMax = 180.0;
  const bool fullCircle = pole != 0;
  if (!fullCircle) {
    std::sort(lons.begin(), lons.end());
    double gap = lons.front() + 360.0 - lons.back();
    size_t start = 0;
    for (size_t k = 1; k < lons.size(); ++k)
      if (lons[k] - lons[k - 1] > gap) gap = lons[k] - lons[k - 1], start = k;
    lonMin = lons[start];
    lonMax = start == 0 ? lons.back() : lons[start - 1] + 360.0;
  }

  // One interval for both where the chart allows; round a pole the meridians stay as the circle gives them.
  const double latStep = stepFor(latMin, latMax, true);
  const double lonStep = fullCircle ? 30.0 : stepFor(lonMin, lonMax, false);
  out.parallelInterval = std::min(latStep, lonStep);
  out.meridianInterval = fullCircle ? lonStep : out.parallelInterval;

  // Lines run a little past the sampled extent so that they reach the image's edges.
  const double latPad = (latMax - latMin) * 0.05, lonPad = fullCircle ? 0.0 : (lonMax - lonMin) * 0.05;
  const double traceLatMin = std::max(-90.0, latMin - latPad), traceLatMax = std::min(90.0, latMax + latPad);
  const double traceLonMin = lonMin - lonPad, traceLonMax = lonMax + lonPad;
  const Tracer tracer(width, length, toPixels);
  std::vector<double> lat(kTraceSteps + 1), lon(kTraceSteps + 1);
  const std::vector<double> meridians =
      fullCircle ? multiples(-180.0 - out.meridianInterval / 2, 180.0 - out.meridianInterval / 2, out.meridianInterval, false)
                 : multiples(lonMin, lonMax, out.meridianInterval, false);
  for (double value : meridians) {
    for (int k = 0; k <= kTraceSteps; ++k) {
      lat[k] = traceLatMin + (traceLatMax - traceLatMin) * k / kTraceSteps;
      lon[k] = value;
    }
    GraticuleLine line = tracer.trace(true, value, lat, lon);
    if (!line.pieces.empty()) out.lines.push_back(std::move(line));
  }
  for (double value : multiples(latMin, latMax, out.parallelInterval, true)) {
    for (int k = 0; k <= kTraceSteps; ++k) {
      lat[k] = value;
      lon[k] = traceLonMin + (traceLonMax - traceLonMin) * k / kTraceSteps;
    }
    GraticuleLine line = tracer.trace(false, value, lat, lon);
    if (!line.pieces.empty()) out.lines.push_back(std::move(line));
  }

  std::vector<Box> taken;
  for (const PixelBox& b : labelSize.keepClear) taken.push_back({b.x, b.y, b.width, b.height});
  for (const GraticuleLine& line : out.lines) {
    const double step = line.meridian ? out.meridianInterval : out.parallelInterval;
    GraticuleLabel label{line.meridian, line.value, angleLabel(line.value, step, !line.meridian), 0, 0};
    const double bw = labelSize.charWidth * label.text.size() + labelSize.padding, bh = labelSize.height;
    for (const Box& b : labelPlaces(line, w, h, bw, bh)) {
      if (std::any_of(taken.begin(), taken.end(), [&](const Box& t) { return t.overlaps(b, labelSize.padding); })) continue;
      taken.push_back(b);
      label.x = b.x, label.y = b.y;
      out.labels.push_back(std::move(label));
      break;
    }
  }
  return true;
}

}  // namespace vl
