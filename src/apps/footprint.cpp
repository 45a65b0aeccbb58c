// A chart's footprint in longitude/latitude: its image outline through the georeference, continuous in
// longitude, cut at the antimeridian and closed over a pole, as GeoJSON (RFC 7946) wants polygons.
#include <tiff60vl/chart_outline.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vl {
namespace {

struct Sample {
  double x, y, lon, lat;
};

// Neighbouring samples whose longitudes differ by more than this get samples between them: near a pole the
// longitude turns fast along the outline, and the ring must follow it without a jump it cannot place.
constexpr double kLargestTurn = 10.0;
constexpr size_t kMostSamples = 4096;
constexpr int kRefinements = 10;

double wrapped(double degrees) { return degrees - 360.0 * std::round(degrees / 360.0); }

bool convert(const PointArrayConversion& toLatLon, std::vector<Sample>& samples, size_t first) {
  const size_t count = samples.size() - first;
  std::vector<double> x(count), y(count), lat(count), lon(count);
  for (size_t k = 0; k < count; ++k) x[k] = samples[first + k].x, y[k] = samples[first + k].y;
  toLatLon(count, x.data(), y.data(), lat.data(), lon.data());
  for (size_t k = 0; k < count; ++k) {
    // A wild fit may give longitudes no turn of the Earth brings near the others.
    if (!std::isfinite(lat[k]) || !std::isfinite(lon[k]) || std::fabs(lon[k]) > 1e6) return false;
    samples[first + k].lat = lat[k];
    samples[first + k].lon = lon[k];
  }
  return true;
}

// The outline's samples: top-left, down the left edge, along the bottom, up the right edge and back along the
// top (counter-clockwise once the rows run south), closed; then more where the longitude turns fast.
bool sampleOutline(uint32_t width, uint32_t length, const PointArrayConversion& toLatLon, int perEdge,
                   std::vector<Sample>& samples) {
  const double w = width, h = length;
  const double corners[5][2] = {{0, 0}, {0, h}, {w, h}, {w, 0}, {0, 0}};
  for (int edge = 0; edge < 4; ++edge)
    for (int i = 0; i < perEdge; ++i) {
      const double t = static_cast<double>(i) / perEdge;
      samples.push_back({corners[edge][0] + t * (corners[edge + 1][0] - corners[edge][0]),
                         corners[edge][1] + t * (corners[edge + 1][1] - corners[edge][1]), 0, 0});
    }
  samples.push_back({0, 0, 0, 0});
  if (!convert(toLatLon, samples, 0)) return false;
  for (int pass = 0; pass < kRefinements; ++pass) {
    std::vector<Sample> between;
    std::vector<size_t> after;
    for (size_t i = 0; i + 1 < samples.size(); ++i)
      if (std::fabs(wrapped(samples[i + 1].lon - samples[i].lon)) > kLargestTurn) {
        between.push_back({(samples[i].x + samples[i + 1].x) / 2, (samples[i].y + samples[i + 1].y) / 2, 0, 0});
        after.push_back(i);
      }
    if (between.empty() || samples.size() + between.size() > kMostSamples) break;
    if (!convert(toLatLon, between, 0)) return false;
    std::vector<Sample> merged;
    merged.reserve(samples.size() + between.size());
    for (size_t i = 0, next = 0; i < samples.size(); ++i) {
      merged.push_back(samples[i]);
      if (next < after.size() && after[next] == i) merged.push_back(between[next++]);
    }
    samples.swap(merged);
  }
  return true;
}

using Ring = std::vector<LonLat>;

// Twice the signed area: positive for a counter-clockwise ring (longitude east, latitude north).
double signedArea(const Ring& ring) {
  double sum = 0;
  for (size_t i = 0; i + 1 < ring.size(); ++i) sum += ring[i].lon * ring[i + 1].lat - ring[i + 1].lon * ring[i].lat;
  return sum;
}

// Counter-clockwise, as RFC 7946 asks of an outer ring; the first vertex stays first.
void counterClockwise(Ring& ring) {
  if (ring.size() > 3 && signedArea(ring) < 0) std::reverse(ring.begin() + 1, ring.end() - 1);
}

void appendDistinct(Ring& ring, LonLat p) {
  if (ring.empty() || ring.back().lon != p.lon || ring.back().lat != p.lat) ring.push_back(p);
}

void close(Ring& ring) {
  if (!ring.empty()) appendDistinct(ring, ring.front());
}

// The part of a closed ring west (or east) of the meridian `at`, closed. A vertex on the meridian belongs to
// both sides and is taken once; an edge gets a point on the meridian only where it crosses it.
Ring clipAt(const Ring& ring, double at, bool west) {
  auto inside = [&](const LonLat& p) { return west ? p.lon <= at : p.lon >= at; };
  Ring out;
  for (size_t i = 0; i + 1 < ring.size(); ++i) {
    const LonLat& a = ring[i];
    const LonLat& b = ring[i + 1];
    if (inside(a)) appendDistinct(out, a);
    if ((a.lon - at) * (b.lon - at) < 0) {
      const double t = (at - a.lon) / (b.lon - a.lon);
      appendDistinct(out, {at, a.lat + t * (b.lat - a.lat)});
    }
  }
  if (out.size() > 1 && out.back().lon == out.front().lon && out.back().lat == out.front().lat) out.pop_back();
  close(out);
  return out;
}

// A ring round a pole, its longitudes continuous and gaining one turn: from where it crosses the antimeridian
// once round to there again, then along the antimeridian to the pole, along the pole's line and back down.
Ring aroundPole(std::vector<LonLat> points, int pole) {
  if (points.back().lon < points.front().lon) std::reverse(points.begin(), points.end());
  const size_t m = points.size() - 1;  // points[m] is points[0] a turn on
  auto at = [&](size_t k) {            // the ring followed on round a second time
    LonLat p = points[k % m];
    if (k >= m) p.lon = points[k - m].lon + (points[m].lon - points[0].lon);
    return p;
  };
  const double start = -180.0 + 360.0 * std::ceil((points[0].lon + 180.0) / 360.0);
  // The ring gains a turn over its m edges, so one of them reaches the antimeridian.
  size_t i = 0;
  while (i < m && !(at(i).lon < start && at(i + 1).lon >= start)) ++i;
  if (points[0].lon == start || i == m) i = 0;  // the first vertex lies on the antimeridian
  const LonLat a = at(i), b = at(i + 1);
  const double t = b.lon != a.lon ? (start - a.lon) / (b.lon - a.lon) : 0.0;
  const double crossing = a.lat + t * (b.lat - a.lat);
  const double shift = start + 180.0;
  Ring ring;
  appendDistinct(ring, {-180.0, crossing});
  for (size_t k = i + 1; k <= i + m; ++k) {
    LonLat p = at(k);
    p.lon -= shift;
    if (p.lon > -180.0 && p.lon < 180.0) appendDistinct(ring, p);
  }
  appendDistinct(ring, {180.0, crossing});
  appendDistinct(ring, {180.0, 90.0 * pole});
  appendDistinct(ring, {-180.0, 90.0 * pole});
  close(ring);
  return ring;
}

}  // namespace

bool chartFootprint(uint32_t width, uint32_t length, const PointArrayConversion& toLatLon, int samplesPerEdge,
                    Footprint& out) {
  out = Footprint{};
  if (width == 0 || length == 0 || samplesPerEdge < 1 || !toLatLon) return false;
  std::vector<Sample> samples;
  if (!sampleOutline(width, length, toLatLon, samplesPerEdge, samples)) return false;

  // Continuous longitudes: a converter may give 180.5 or -179.5 for the same side.
  std::vector<LonLat> ring;
  ring.reserve(samples.size());
  double meanLatitude = 0;
  for (const Sample& s : samples) {
    const double lon = ring.empty() ? s.lon : ring.back().lon + wrapped(s.lon - ring.back().lon);
    ring.push_back({lon, s.lat});
    meanLatitude += s.lat / samples.size();
  }
  const auto [south, north] =
      std::minmax_element(ring.begin(), ring.end(), [](const LonLat& a, const LonLat& b) { return a.lat < b.lat; });
  out.south = south->lat;
  out.north = north->lat;
  const long turns = std::lround((ring.back().lon - ring.front().lon) / 360.0);
  if (turns == 1 || turns == -1) {
    out.pole = meanLatitude >= 0 ? 1 : -1;
    out.west = -180.0;
    out.east = 180.0;
    (out.pole > 0 ? out.north : out.south) = 90.0 * out.pole;
    Ring polar = aroundPole(std::move(ring), out.pole);
    counterClockwise(polar);
    out.polygons.push_back(std::move(polar));
    return true;
  }
  ring.back() = ring.front();  // a ring that turns not at all closes on itself

  // Moved by whole turns so that the ring starts east of -180; one that then reaches past 180 is cut there,
  // its eastern part moved back a turn.
  const auto [low, high] =
      std::minmax_element(ring.begin(), ring.end(), [](const LonLat& a, const LonLat& b) { return a.lon < b.lon; });
  const double shift = 360.0 * std::floor((low->lon + 180.0) / 360.0);
  const double highest = high->lon - shift;
  for (LonLat& p : ring) p.lon -= shift;
  out.west = low->lon;
  out.east = highest <= 180.0 ? highest : highest - 360.0;
  if (highest <= 180.0) {
    counterClockwise(ring);
    out.polygons.push_back(std::move(ring));
    return true;
  }
  Ring east = clipAt(ring, 180.0, false);
  for (LonLat& p : east) p.lon -= 360.0;
  for (Ring part : {clipAt(ring, 180.0, true), std::move(east)})
    if (part.size() >= 4) {
      counterClockwise(part);
      out.polygons.push_back(std::move(part));
    }
  return !out.polygons.empty();
}

}  // namespace vl
