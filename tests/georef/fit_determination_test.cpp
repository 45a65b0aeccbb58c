// Which degree a point set determines: fits the points determine keep their coefficients to the
// bit; fits they do not determine fall back, block by block, to the highest degree they do.
#include <tiff60vl/georef.h>
#include <tiff60vl/geotiff.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "geotiff/projected_grid.h"

namespace {

// The 5 x 5 grid the GeoTIFF builder fits for a north UTM image on WGS 84.
std::vector<RefPoint> utmGrid(int32_t zone, double easting, double northing, double pixel, uint32_t width,
                              uint32_t length, int side = 5) {
  GeoKeyDirInfo summary{};
  summary.utmZone = zone;
  summary.geographicType = 4326;
  std::vector<RefPoint> pts(static_cast<size_t>(side * side));
  vl::projectedModelGrid(easting, northing, pixel, pixel, width, length, summary, side, side, pts.data());
  return pts;
}

// Reference points as a chart import gives them: scattered over the image, not on a grid.
std::vector<RefPoint> scattered(int n, double lat0, double lon0, double degPerPixel) {
  std::vector<RefPoint> pts;
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 8) % 10000) / 10000.0;
  };
  for (int i = 0; i < n; ++i) {
    RefPoint p{};
    p.X = 3000.0 * next();
    p.Y = 2400.0 * next();
    p.Lat = lat0 - p.Y * degPerPixel + 1e-9 * p.X * p.Y;
    p.Lon = lon0 + p.X * degPerPixel / std::cos(lat0 * M_PI / 180.0) + 2e-10 * p.Y * p.Y;
    pts.push_back(p);
  }
  return pts;
}

struct Case {
  const char* name;
  std::vector<RefPoint> pts;
  double phase;
  int32_t automatic, lonX, latY, scale;
};

std::vector<Case> determinedCases() {
  std::vector<Case> c;
  // GeoTIFF builder grids: degree 2 below scale 200000, cubic up to 2000000.
  c.push_back({"utm33 2.5 m", utmGrid(33, 500000, 5400000, 2.5, 64, 64), 0, 1, 2, 2, 25000});
  c.push_back({"utm11 60 m", utmGrid(11, 440720, 3751320, 60, 100, 100), 0, 1, 2, 2, 600000});
  c.push_back({"utm18 30 m", utmGrid(18, 101985, 2826915, 30, 7910, 7180), 0, 1, 2, 2, 300000});
  c.push_back({"utm33 150 m", utmGrid(33, 300000, 6000000, 150, 1500, 1200), 0, 1, 2, 2, 1500000});
  // Chart imports: reference points scattered over the image.
  c.push_back({"4 points", scattered(4, 41.5, -70.2, 1e-4), 0, 1, 2, 2, 80000});
  c.push_back({"6 points small scale", scattered(6, 41.5, -70.2, 1e-3), 0, 1, 2, 2, 3000000});
  c.push_back({"9 points", scattered(9, 41.5, -70.2, 1e-4), 0, 1, 2, 2, 80000});
  c.push_back({"14 points cubic", scattered(14, 60.0, 20.0, 1e-3), 0, 1, 2, 2, 1000000});
  c.push_back({"30 points degree 5", scattered(30, 60.0, 20.0, 5e-3), 0, 1, 2, 2, 5000000});
  c.push_back({"20 points manual 2/4", scattered(20, -33.0, 151.0, 1e-4), 0, 0, 2, 4, 0});
  c.push_back({"12 points across 180", scattered(12, 52.0, 179.5, 1e-4), 180.0, 1, 2, 2, 500000});
  // A 6 x 6 grid of rows determines the fifth power of its row.
  c.push_back({"utm33 300 m 6 x 6", utmGrid(33, 300000, 6000000, 300, 800, 700, 6), 0, 1, 2, 2, 3000000});
  return c;
}

// One fitted block as text: the four degrees and every coefficient in hexadecimal, so that the
// comparison is to the bit.
template <typename Geo>
std::string fitText(const Case& c, int32_t* result) {
  Geo g;
  std::memset(&g, 0, sizeof g);
  std::vector<RefPoint> res(c.pts.size());
  *result = sizeof(Geo) == sizeof(GeoStruct2)
                ? GEO_Transform2(static_cast<int32_t>(c.pts.size()), c.pts.data(), res.data(),
                                 reinterpret_cast<GeoStruct2*>(&g), c.phase, c.automatic, c.lonX, c.latY, c.scale)
                : GEO_Transform3(static_cast<int32_t>(c.pts.size()), c.pts.data(), res.data(),
                                 reinterpret_cast<GeoStruct3*>(&g), c.phase, c.automatic, c.lonX, c.latY, c.scale);
  std::ostringstream out;
  out << g.Lat.Degree << ' ' << g.Lon.Degree << ' ' << g.Y.Degree << ' ' << g.X.Degree;
  const auto put = [&out](const auto& poly) {
    for (double v : poly.Coefficients) {
      char buf[40];
      std::snprintf(buf, sizeof buf, " %a", v);
      out << buf;
    }
  };
  put(g.Lat);
  put(g.Lon);
  put(g.Y);
  put(g.X);
  return out.str();
}

const char* kGolden = TIFF60VL_TEST_DATA "/golden/fit_coefficients.txt";

TEST(FitDetermination, DeterminedFitsKeepTheirCoefficients) {
  std::map<std::string, std::string> stored;
  std::ofstream regenerate;
  if (const char* out = std::getenv("TIFF60VL_WRITE_FIT_GOLDEN")) regenerate.open(out);
  {
    std::ifstream in(kGolden);
    std::string line;
    while (std::getline(in, line)) {
      const size_t bar = line.find('|');
      if (bar != std::string::npos) stored[line.substr(0, bar)] = line.substr(bar + 1);
    }
  }
  for (const Case& c : determinedCases()) {
    for (int version : {2, 3}) {
      const std::string key = std::string(c.name) + " v" + std::to_string(version);
      SCOPED_TRACE(key);
      int32_t result = 0;
      const std::string text = version == 2 ? fitText<GeoStruct2>(c, &result) : fitText<GeoStruct3>(c, &result);
      EXPECT_EQ(result, 1);
      if (regenerate.is_open()) {
        regenerate << key << '|' << text << '\n';
        continue;
      }
      ASSERT_EQ(stored.count(key), 1u) << "no stored coefficients";
      EXPECT_EQ(text, stored[key]);
    }
  }
}

}  // namespace
