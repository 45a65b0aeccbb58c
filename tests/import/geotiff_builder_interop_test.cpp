// GeoTIFFs written by GDAL get a synthesized chart header when opened; with the built-in hooks, its
// polynomials agree with gdaltransform on the same files.
#include <tiff60vl/frame.h>
#include <tiff60vl/georef.h>
#include <tiff60vl/header.h>
#include <tiff60vl/import.h>
#include <tiff60vl/tifflayer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "frame/frame_settings.h"
#include "support/interop_dir.h"

namespace {

namespace fs = std::filesystem;

// The shell's exit status answers: it is zero only if gdal_translate was found and ran. Tests that
// need the tools call this first and skip themselves otherwise.
bool haveGdal() {
  return std::system("gdal_translate --version >/dev/null 2>&1") == 0;
}

// Owns one temporary directory for the length of a test. Tests declare it before any OpenChart, so
// that destruction in reverse order closes the chart first and removes its file afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array and not
    // a pointer to a literal. If it fails, m_path stays empty.
    char tmpl[] = "/tmp/vl_geotiff_builder_XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (made != nullptr) m_path = made;
  }
  ~ScratchDir() {
    // The error_code overload keeps remove_all from throwing out of a destructor.
    std::error_code ec;
    if (!m_path.empty()) fs::remove_all(m_path, ec);
  }
  std::string file(const char* name) const { return (m_path / name).string(); }

 private:
  fs::path m_path;
};

// The redirection is appended to the text, so it applies to the last command of the line. Paths
// have to arrive already quoted, as the callers do with single quotes.
bool run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// gdaltransform from the file's pixel/line to longitude/latitude on the given geographic system.
std::vector<std::pair<double, double>> gdalPixelToLonLat(const std::string& file, const std::string& geographic,
                                                         const std::vector<std::pair<double, double>>& pixels) {
  std::ostringstream cmd;
  // Seventeen significant digits carry a double through text unchanged, so both sides work on the
  // same pixel position.
  cmd.precision(17);
  // No source system is given, so gdaltransform takes the file's own georeferencing and reads the
  // input as pixel and line. With -output_xy it leaves out the height; otherwise a third number on
  // each line would put the pairs read below out of step.
  cmd << "gdaltransform -output_xy -t_srs '" << geographic << "' '" << file << "' <<'EOF' 2>/dev/null\n";
  for (const auto& [x, y] : pixels) cmd << x << ' ' << y << '\n';
  cmd << "EOF\n";
  // Holds longitude first and latitude second, in the order of the input pixels. Reading stops at
  // the first line that is not two numbers, so a failure shows as a short or empty result; callers
  // compare sizes before they index it.
  std::vector<std::pair<double, double>> out;
  FILE* pipe = popen(cmd.str().c_str(), "r");
  if (pipe == nullptr) return out;
  double a = 0, b = 0;
  while (std::fscanf(pipe, "%lf %lf", &a, &b) == 2) out.emplace_back(a, b);
  pclose(pipe);
  return out;
}

// Holds a chart open for one scope. The header it hands out belongs to the open chart, so tests
// use it only while this object lives and do not free it.
struct OpenChart {
  TIFF* tif = nullptr;
  explicit OpenChart(const std::string& path) { tif = vl::TIFFOpen(path.c_str(), "r"); }
  ~OpenChart() {
    if (tif != nullptr) vl::TIFFClose(tif);
  }
  // Null stands for a failed open, a missing directory extension or a chart without a header, so
  // one check on the result covers all three.
  VelmoraPrivHeaders* header() const {
    TIFFChartDirExt* ext = tif ? TIFFGetChartDirExt(tif) : nullptr;
    return ext ? ext->Header.Header : nullptr;
  }
};

// The expected scale follows from the corner coordinates and the 64 pixel side: 1920 m / 64 is 30
// m, which gives 300000, and 160 m / 64 is 2.5 m, which gives 25000.
struct UtmCase {
  const char* name;
  const char* srs;
  const char* ullr;
  const char* geographic;
  int32_t chartScale;  // the larger pixel size times 10000
};

TEST(GeoTIFFBuilderInterop, UtmCornersAndCentreAgreeWithGdaltransform) {
  if (!haveGdal()) GTEST_SKIP() << "GDAL tools are needed for this test";
  // The hooks have to be in place before the chart is opened, because the header, with its
  // polynomials, is built during the open.
  TIFLib_UseBuiltinGeorefHooks();
  // clang-format off
  const UtmCase cases[] = {
    {"utm33n_wgs84", "EPSG:32633", "500000 5400000 501920 5398080", "+proj=longlat +datum=WGS84 +no_defs", 300000},
    // A southern zone: the summary's zone is negative and the false northing is taken off.
    {"utm33s_wgs84", "EPSG:32733", "400000 6200000 401920 6198080", "+proj=longlat +datum=WGS84 +no_defs", 300000},
    {"utm17n_nad27", "EPSG:26717", "630000 4830000 631920 4828080", "+proj=longlat +datum=NAD27 +no_defs", 300000},
    {"utm33n_2m5", "EPSG:32633", "500000 5400000 500160 5399840", "+proj=longlat +datum=WGS84 +no_defs", 25000},
  };
  // clang-format on
  ScratchDir dir;
  for (const UtmCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file((std::string(c.name) + ".tif").c_str());
    ASSERT_TRUE(run(std::string("gdal_create -of GTiff -outsize 64 64 -bands 1 -ot Byte -a_srs ") + c.srs +
                    " -a_ullr " + c.ullr + " -mo TIFFTAG_XRESOLUTION=72 -mo TIFFTAG_YRESOLUTION=72 '" + path + "'"));
    OpenChart chart(path);
    ASSERT_NE(chart.tif, nullptr);
    VelmoraPrivHeaders* h = chart.header();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->V2.Version, 2);
    EXPECT_EQ(h->V2.SrcFmt, 7u);
    EXPECT_EQ(h->V2.NumRefPoints, 25);
    EXPECT_EQ(h->V2.ChartScale, c.chartScale);
    EXPECT_EQ(h->V2.Projection, 101u);

    // Pairs are column, then row. The last pixel is 63, not 64, and the final pair checks a
    // fractional position.
    const std::vector<std::pair<double, double>> pixels{{0, 0}, {63, 0}, {0, 63}, {63, 63}, {32, 32}, {10.5, 47.25}};
    const auto expected = gdalPixelToLonLat(path, c.geographic, pixels);
    ASSERT_EQ(expected.size(), pixels.size());
    for (size_t k = 0; k < pixels.size(); ++k) {
      // RefPoint is initialized as Lat, Lon, Y, X, so the row goes in before the column. Swapping
      // them would still compile and would pass at pixels such as 0,0 and 32,32.
      RefPoint pt{0.0, 0.0, pixels[k].second, pixels[k].first};
      ASSERT_EQ(GEO_XYToLatLon2(&pt, h), 1);
      // A millionth of a degree is about 0.11 m on the ground, a small part of even the 2.5 m
      // pixel.
      EXPECT_NEAR(pt.Lon, expected[k].first, 1e-6) << "pixel " << pixels[k].first << ", " << pixels[k].second;
      EXPECT_NEAR(pt.Lat, expected[k].second, 1e-6) << "pixel " << pixels[k].first << ", " << pixels[k].second;
    }
    // The navigation boundary runs round the image corners in the fixed order.
    const auto* bounds = reinterpret_cast<const RefPoint*>(GetBytePtrVLField(h, VLF_NavBoundaries));
    ASSERT_NE(bounds, nullptr);
    ASSERT_EQ(h->V2.NumNavBoundaries, 4);
    // In X, Y order this goes down the left edge, along the bottom and back up the right edge.
    const double order[4][2] = {{0, 0}, {0, 63}, {63, 63}, {63, 0}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(bounds[i].X, order[i][0]);
      EXPECT_EQ(bounds[i].Y, order[i][1]);
      RefPoint pt{0.0, 0.0, bounds[i].Y, bounds[i].X};
      GEO_XYToLatLon2(&pt, h);
      // Each stored corner position must be what the header's own polynomial yields there, so only
      // a few units in the last place are allowed, not the wider tolerance used against GDAL.
      EXPECT_DOUBLE_EQ(bounds[i].Lat, pt.Lat);
      EXPECT_DOUBLE_EQ(bounds[i].Lon, pt.Lon);
    }
  }
}

// A 9 x 9 grid over an image, its last row and column on the last pixel.
std::vector<std::pair<double, double>> checkGrid(double width, double length) {
  // Gives 81 positions, column by column. With a width of 800 the columns are 0, 100 and so on to
  // 700, then 799, since 800 would lie past the last pixel. A width of 791 steps by 98.875, so
  // fractional positions are covered too.
  std::vector<std::pair<double, double>> pixels;
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j <= 8; ++j)
      pixels.emplace_back(i == 8 ? width - 1 : width * i / 8.0, j == 8 ? length - 1 : length * j / 8.0);
  return pixels;
}

// The worst distance, in pixels of the given size, between the header's polynomials and
// gdaltransform over the check grid, in both directions.
constexpr double kModelTolerance = 0.05;  // pixels

// toGeographic is the error from pixel to longitude and latitude, toPixel the error of the
// opposite conversion. Both are in pixels, so one tolerance serves charts of any pixel size.
struct Deviation {
  double toGeographic = 0, toPixel = 0;
};
Deviation worstAgainstGdal(const std::string& path, const char* geographic, VelmoraPrivHeaders* h, double width,
                           double length, double pixelMetres) {
  const auto pixels = checkGrid(width, length);
  const auto expected = gdalPixelToLonLat(path, geographic, pixels);
  Deviation d;
  // A short answer from gdaltransform must not look like perfect agreement, so both errors become
  // far larger than any limit the tests set.
  if (expected.size() != pixels.size()) return {1e9, 1e9};
  for (size_t k = 0; k < pixels.size(); ++k) {
    const auto [lon, lat] = expected[k];
    RefPoint pt{0.0, 0.0, pixels[k].second, pixels[k].first};
    GEO_XYToLatLon2(&pt, h);
    // Degrees become metres at about 111320 m each, and a degree of longitude shrinks with the
    // cosine of the latitude. A latitude error of 0.0001 degrees is 11.1 m, or 0.037 of a 300 m
    // pixel, just inside the 0.05 limit.
    const double north = (pt.Lat - lat) * 111320.0;
    const double east = (pt.Lon - lon) * 111320.0 * std::cos(lat * M_PI / 180.0);
    d.toGeographic = std::max(d.toGeographic, std::hypot(north, east) / pixelMetres);
    // Starts from GDAL's position and not from the one just computed, so that errors in the two
    // polynomials cannot cancel each other.
    RefPoint back{lat, lon, 0.0, 0.0};
    GEO_LatLonToXY2(&back, h);
    d.toPixel = std::max(d.toPixel, std::hypot(back.X - pixels[k].first, back.Y - pixels[k].second));
  }
  return d;
}

TEST(GeoTIFFBuilderInterop, CoarseUtmChartAgreesWithGdaltransformBetweenItsReferencePoints) {
  // 300 m pixels: the chart scale asks for the fifth power of the row, which five rows of
  // reference points cannot determine; the fit falls back to the fourth.
  const std::string path = vltest::interopFile("RGB.byte.tif");
  if (!fs::exists(path)) GTEST_SKIP() << "interop corpus not found";
  if (!haveGdal()) GTEST_SKIP() << "GDAL tools are needed for this test";
  TIFLib_UseBuiltinGeorefHooks();
  // The display mode is shared by the whole process and matters while the file is opened. It is
  // put back straight after the open, ahead of the first assertion, because a failed ASSERT leaves
  // the test at once.
  const int previousMode = TIFF_GetDisplayMode();
  TIFF_SetTrueColorDisplayMode(3, nullptr);  // an RGB image, read as it is
  OpenChart chart(path);
  TIFF_SetTrueColorDisplayMode(previousMode, nullptr);
  VelmoraPrivHeaders* h = chart.header();
  ASSERT_NE(h, nullptr);
  // At 10000 per metre this means pixels over 200 m. The degree check on the next line then shows
  // that the fit did fall back.
  EXPECT_GT(h->V2.ChartScale, 2000000);
  EXPECT_LE(h->V2.GeoStruct.Lat.Degree, 4);
  const char* wgs84 = "+proj=longlat +datum=WGS84 +no_defs";
  // Between reference points, where an undetermined fit was hundreds of kilometres off.
  const auto at = gdalPixelToLonLat(path, wgs84, {{395, 50}});
  ASSERT_EQ(at.size(), 1u);
  RefPoint pt{0.0, 0.0, 50, 395};
  ASSERT_EQ(GEO_XYToLatLon2(&pt, h), 1);
  // This tolerance is about 11 m, or 0.04 of one of these pixels.
  EXPECT_NEAR(pt.Lat, at[0].second, 1e-4);
  EXPECT_NEAR(pt.Lon, at[0].first, 1e-4);
  const Deviation d = worstAgainstGdal(path, wgs84, h, 791, 718, 300.04);
  EXPECT_LT(d.toGeographic, 0.05);
  EXPECT_LT(d.toPixel, 0.05);
}

// FNV-1a over a built header's stored bytes.
uint64_t headerHash(const std::string& path, int32_t* points) {
  TIFF_SetTrueColorDisplayMode(3, nullptr);
  TIFF* tif = vl::TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return 0;
  const TIFFChartDirExt* ext = TIFFGetChartDirExt(tif);
  // A chart without a header returns this starting value with points at zero, and a file that does
  // not open returns 0. Neither gets past the caller's check for 25 points.
  uint64_t h = 1469598103934665603ull;
  *points = 0;
  if (ext != nullptr && ext->Header.Header != nullptr) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(ext->Header.Header);
    // Every byte counts, so a change of layout, of a stored string or of the last bit of a
    // coefficient gives another hash. The multiplication wraps modulo 2^64, as unsigned arithmetic
    // is defined to do.
    for (uint32_t i = 0; i < ext->Header.Size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    *points = ext->Header.Header->V2.NumRefPoints;
  }
  vl::TIFFClose(tif);
  return h;
}

// Pins these headers byte for byte. The denser grid may come into play only for charts that need
// it; a deliberate change to what the builder stores for these files needs new hashes here.
TEST(GeoTIFFBuilderInterop, ChartsTheFiveByFiveGridServesKeepTheirHeaders) {
  TIFLib_UseBuiltinGeorefHooks();
  struct Case {
    std::string path;
    uint64_t hash;  // of the header built before the check existed
  };
  const Case cases[] = {
      {std::string(TIFF60VL_TEST_DATA) + "/sample_utm33n.tif",   0x6dd8d1bfe20bdff6ull},
      {vltest::interopFile("utmsmall.tif"),   0xe6b5ce6e48124ac8ull},
      {vltest::interopFile("cog_rgb.tif"),   0xd03e17c0566dbcf1ull},
      {vltest::interopFile("pix4d_alpha_nodata.tif"),   0xd90ae8cc9f950672ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A missing corpus file is passed over, not made a reason to skip the test, so the remaining
    // files are still checked.
    if (!fs::exists(c.path)) continue;
    int32_t points = 0;
    const uint64_t hash = headerHash(c.path, &points);
    EXPECT_EQ(points, 25);
    EXPECT_EQ(hash, c.hash);
  }
}

TEST(GeoTIFFBuilderInterop, UtmChartsFromThirtyMetresToOneKilometreStayWithinTheTolerance) {
  if (!haveGdal()) GTEST_SKIP() << "GDAL tools are needed for this test";
  TIFLib_UseBuiltinGeorefHooks();
  struct Case {
    double pixel;          // metres
    uint32_t side;         // pixels each way
    double easting0;       // of the image's west edge
    bool denser;           // whether the 5 x 5 grid falls short of the tolerance
  };
  // Square charts centred on zone 33N at 54 degrees north, up to the zone's width, and one off-centre.
  const Case cases[] = {
      {30, 6666, 400000, false},   // 200 km
      {300, 800, 380000, false},   // 240 km
      {300, 1333, 300000, true},   // 400 km: five rows do not pin the fifth power of the row
      {1000, 600, 200000, true},   // 600 km
      {1000, 400, 300000, false},  // 400 km
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    // Pixel size and side together are unique in the table, giving names such as utm_300_1333, so
    // no case overwrites another's file.
    const std::string name = "utm_" + std::to_string(static_cast<int>(c.pixel)) + "_" + std::to_string(c.side);
    SCOPED_TRACE(name);
    const std::string path = dir.file((name + ".tif").c_str());
    std::ostringstream ullr;
    // The default six digits would print a northing such as 5800020 as 5.80002e+06; twelve keep it
    // in plain notation.
    ullr.precision(12);
    // The south-east corner is derived from the size: 1333 pixels of 300 m from 300000 reach
    // 699900 east and 5600100 north.
    ullr << c.easting0 << " 6000000 " << c.easting0 + c.side * c.pixel << ' ' << 6000000 - c.side * c.pixel;
    // SPARSE_OK leaves empty blocks unwritten. The largest image has over 44 million pixels and
    // would otherwise take that many bytes on disk.
    ASSERT_TRUE(run("gdal_create -of GTiff -co SPARSE_OK=TRUE -outsize " + std::to_string(c.side) + " " +
                    std::to_string(c.side) + " -bands 1 -ot Byte -a_srs EPSG:32633 -a_ullr " + ullr.str() + " '" +
                    path + "'"));
    OpenChart chart(path);
    VelmoraPrivHeaders* h = chart.header();
    ASSERT_NE(h, nullptr);
    // Comparing the two truth values checks both directions: a chart the 5 x 5 grid serves must
    // stay at 25 points, and one it does not serve must get more.
    EXPECT_EQ(h->V2.NumRefPoints > 25, c.denser);
    const Deviation d =
        worstAgainstGdal(path, "+proj=longlat +datum=WGS84 +no_defs", h, c.side, c.side, c.pixel);
    EXPECT_LT(d.toGeographic, kModelTolerance);
    EXPECT_LT(d.toPixel, kModelTolerance);
  }
}

TEST(GeoTIFFBuilderInterop, MissingResolutionTagsCountAsSeventyTwoPixelsPerInch) {
  if (!haveGdal()) GTEST_SKIP() << "GDAL tools are needed for this test";
  TIFLib_UseBuiltinGeorefHooks();
  ScratchDir dir;
  const std::string path = dir.file("nores.tif");
  // gdal_create writes no resolution tags unless asked to.
  ASSERT_TRUE(run("gdal_create -of GTiff -outsize 64 64 -bands 1 -ot Byte -a_srs EPSG:32633 "
                  "-a_ullr 500000 5400000 500160 5399840 '" + path + "'"));
  // An auxiliary resolution of 300 must not stand in for the missing tags: both rounds expect the
  // same scale. SetAuxResolution returns the former value, which is restored as soon as the open
  // has built the header.
  for (int32_t aux : {0, 300}) {
    SCOPED_TRACE(aux);
    const int32_t previous = SetAuxResolution(aux);
    OpenChart chart(path);
    SetAuxResolution(previous);
    VelmoraPrivHeaders* h = chart.header();
    ASSERT_NE(h, nullptr);
    // 160 m over 64 pixels is 2.5 m, the same scale as the utm33n_2m5 case, whose file states 72
    // explicitly.
    EXPECT_EQ(h->V2.ChartScale, 25000);
    EXPECT_EQ(h->V2.NumRefPoints, 25);
  }
}

TEST(GeoTIFFBuilderInterop, GeographicTiePointsReproducedWithinResiduals) {
  if (!haveGdal()) GTEST_SKIP() << "GDAL tools are needed for this test";
  TIFLib_UseBuiltinGeorefHooks();
  ScratchDir dir;
  const std::string plain = dir.file("plain.tif");
  const std::string path = dir.file("gcps.tif");
  ASSERT_TRUE(run("gdal_create -of GTiff -outsize 100 80 -bands 1 -ot Byte '" + plain + "'"));
  // Slightly off an affine grid, so that the fit has residuals to report.
  ASSERT_TRUE(
      run("gdal_translate -q -a_srs EPSG:4326 -gcp 0 0 10.0 50.0 -gcp 100 0 11.002 50.0 "
          "-gcp 100 80 11.0 49.2 -gcp 0 80 10.0 49.201 '" +
          plain + "' '" + path + "'"));
  OpenChart chart(path);
  ASSERT_NE(chart.tif, nullptr);
  VelmoraPrivHeaders* h = chart.header();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->V2.ChartScale, 500000);
  // The four tie points themselves become the reference points here, in place of the 5 x 5 grid
  // laid over a projected model.
  ASSERT_EQ(h->V2.NumRefPoints, 4);
  const auto* refs = reinterpret_cast<const RefPoint*>(GetBytePtrVLField(h, VLF_RefPoints));
  const auto* res = reinterpret_cast<const RefPoint*>(GetBytePtrVLField(h, VLF_Residuals));
  ASSERT_NE(refs, nullptr);
  ASSERT_NE(res, nullptr);
  // Rows are X, Y, Lon, Lat, in the order of the -gcp options. The comparisons below also require
  // the header to keep that order and the exact values.
  const double ties[4][4] = {{0, 0, 10.0, 50.0}, {100, 0, 11.002, 50.0}, {100, 80, 11.0, 49.2}, {0, 80, 10.0, 49.201}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(refs[i].X, ties[i][0]);
    EXPECT_EQ(refs[i].Y, ties[i][1]);
    EXPECT_EQ(refs[i].Lon, ties[i][2]);
    EXPECT_EQ(refs[i].Lat, ties[i][3]);
    RefPoint pt{0.0, 0.0, ties[i][1], ties[i][0]};
    ASSERT_EQ(GEO_XYToLatLon2(&pt, h), 1);
    // The stored residual must be no smaller than the polynomial's actual error at the same tie
    // point; 1e-9 only allows for rounding.
    EXPECT_LE(std::fabs(pt.Lon - ties[i][2]), res[i].Lon + 1e-9);
    EXPECT_LE(std::fabs(pt.Lat - ties[i][3]), res[i].Lat + 1e-9);
  }
}

// Geographic tie points across the antimeridian get one polynomial over both sides; tie points no longitude
// can be open and end, whatever header they get.
TEST(GeoTIFFBuilderInterop, GeographicTiePointsAcrossTheAntimeridianAndBeyondAnyLongitude) {
  if (!haveGdal()) GTEST_SKIP() << "GDAL tools are needed for this test";
  TIFLib_UseBuiltinGeorefHooks();
  ScratchDir dir;
  const std::string plain = dir.file("plain.tif");
  ASSERT_TRUE(run("gdal_create -of GTiff -outsize 100 80 -bands 1 -ot Byte '" + plain + "'"));
  const struct {
    const char* name;
    const char* gcps;
    bool georeferenced;
  } cases[] = {
      {"pacific", "-gcp 0 0 179.5 -10 -gcp 100 0 180.5 -10 -gcp 100 80 180.5 -10.8 -gcp 0 80 179.5 -10.8", true},
      {"beyond", "-gcp 0 0 1e300 -10 -gcp 100 0 -1e300 -10 -gcp 100 80 1e300 -10.8 -gcp 0 80 1e300 -10.8", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file((std::string(c.name) + ".tif").c_str());
    ASSERT_TRUE(run("gdal_translate -q -a_srs EPSG:4326 " + std::string(c.gcps) + " '" + plain + "' '" + path + "'"));
    OpenChart chart(path);
    ASSERT_NE(chart.tif, nullptr);
    // For the impossible longitudes it is enough that the file opens and is closed again by the
    // destructor.
    if (!c.georeferenced) continue;
    VelmoraPrivHeaders* h = chart.header();
    ASSERT_NE(h, nullptr);
    // The chart spans one degree over 100 pixels from 179.5, so column 75 is at 180.25, which must
    // come back as -179.75. Row 40 of 80 is halfway from -10 to -10.8, hence -10.4.
    for (const auto& [x, lon] : {std::pair{25.0, 179.75}, std::pair{75.0, -179.75}}) {
      RefPoint pt{0.0, 0.0, 40.0, x};
      ASSERT_EQ(GEO_XYToLatLon2(&pt, h), 1);
      EXPECT_NEAR(pt.Lon, lon, 1e-9);
      EXPECT_NEAR(pt.Lat, -10.4, 1e-9);
      // The way back starts from the wrapped longitude. If -179.75 were not matched to the
      // polynomial's side of the antimeridian, the column would be off by 360 degrees, or 36000
      // pixels.
      RefPoint back{-10.4, lon, 0.0, 0.0};
      ASSERT_EQ(GEO_LatLonToXY2(&back, h), 1);
      EXPECT_NEAR(back.X, x, 1e-6);
    }
  }
}

TEST(GeoTIFFBuilderInterop, WithoutHooksTheHeaderKeepsEmptyCoefficients) {
  if (!haveGdal()) GTEST_SKIP() << "GDAL tools are needed for this test";
  // Hooks cannot be removed once set; ctest runs every test in a process of its own.
  if (vl::coefficientXformIsSet() || vl::xyToLatLonIsSet()) GTEST_SKIP() << "hooks set by an earlier test";
  ScratchDir dir;
  const std::string path = dir.file("nohooks.tif");
  ASSERT_TRUE(
      run("gdal_create -of GTiff -outsize 16 16 -bands 1 -ot Byte -a_srs EPSG:32633 "
          "-a_ullr 500000 5400000 500160 5399840 -mo TIFFTAG_XRESOLUTION=72 -mo TIFFTAG_YRESOLUTION=72 '" +
          path + "'"));
  OpenChart chart(path);
  VelmoraPrivHeaders* h = chart.header();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->V2.GeoStruct.Lat.Degree, 0);
  const auto* bounds = reinterpret_cast<const RefPoint*>(GetBytePtrVLField(h, VLF_NavBoundaries));
  ASSERT_NE(bounds, nullptr);
  // The chart lies near 48.7 degrees north, so zero can only mean that no position was computed
  // for the corner.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bounds[i].Lat, 0.0);
}

TEST(GeoTIFFBuilderInterop, CorpusFilesGetAHeaderOrFailCleanly) {
  const fs::path corpus = vltest::interopDir();
  if (!fs::exists(corpus)) GTEST_SKIP() << "interop corpus not found";
  TIFLib_UseBuiltinGeorefHooks();
  int built = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".tif" && ext != ".tiff") continue;
    SCOPED_TRACE(entry.path().filename().string());
    OpenChart chart(entry.path().string());
    VelmoraPrivHeaders* h = chart.header();
    // Having no header is an accepted outcome for a corpus file; the checks below apply only to
    // headers that were built.
    if (h == nullptr) continue;
    ++built;
    ASSERT_EQ(h->V2.Version, 2);
    EXPECT_EQ(h->V2.SrcFmt, 7u);
    EXPECT_GT(h->V2.NumRefPoints, 0);
    const auto* bounds = reinterpret_cast<const RefPoint*>(GetBytePtrVLField(h, VLF_NavBoundaries));
    ASSERT_NE(bounds, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(bounds[i].Lat) && std::isfinite(bounds[i].Lon));
  }
  // Without this the test would pass even if no file got a header.
  EXPECT_GT(built, 0);
}

TEST(GeoTIFFBuilderInterop, BundledSampleGetsAHeader) {
  TIFLib_UseBuiltinGeorefHooks();
  OpenChart chart(std::string(TIFF60VL_TEST_DATA) + "/sample_utm33n.tif");
  VelmoraPrivHeaders* h = chart.header();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->V2.Width, 64);
  EXPECT_EQ(h->V2.NumRefPoints, 25);
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_FileName), "sample_utm33n");
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_FileExt), "tif");
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_ExpirationDate), "N/A");
  RefPoint pt{0.0, 0.0, 0.0, 0.0};
  GEO_XYToLatLon2(&pt, h);
  EXPECT_NEAR(pt.Lat, 48.75, 0.01);  // 5400 km north of the equator on the central meridian
  // The central meridian of zone 33 is 33 * 6 - 183 = 15 degrees.
  EXPECT_NEAR(pt.Lon, 15.0, 1e-6);
}

TEST(GeoTIFFBuilderInterop, KeyDirectoryInTheCallersMemoryIsReadWhole) {
  TIFLib_UseBuiltinGeorefHooks();
  OpenChart chart(std::string(TIFF60VL_TEST_DATA) + "/sample_utm33n.tif");
  TIFFChartDirExt* ext = chart.tif ? TIFFGetChartDirExt(chart.tif) : nullptr;
  ASSERT_NE(ext, nullptr);
  ASSERT_NE(ext->GeoKeyDirectory, nullptr);
  ASSERT_NE(chart.header(), nullptr);
  // The file's keys copied into memory of the caller's own, with the file's tie points.
  std::vector<uint16_t> keys(ext->GeoKeyDirectory, ext->GeoKeyDirectory + ext->GeoKeyDirectoryLength);
  // The fourth value of a GeoKey directory is its number of keys. More than one is needed to tell
  // a directory read whole from one cut short after its first entry.
  ASSERT_GT(keys[3], 1u);
  // The tie points are borrowed from the open chart, not copied, so the chart has to stay open
  // until the header has been built.
  GeoTIFFRefPtSet ties{VL_REFPTS_GEOTIFF, ext->NumTiePoints, ext->TiePoints, nullptr};
  VLHeaderWrapper w{};
  w.Aux = chart.tif;
  w.Input[0] = keys.data();
  w.Input[1] = &ties;
  auto* h = static_cast<VelmoraPrivHeaders*>(SetupVelmoraHeader(&w, VL_HDRSRC_GENERIC_GEO));
  ASSERT_NE(h, nullptr);
  // Both null and the pointer with all bits set are ruled out before the header is dereferenced.
  ASSERT_NE(h, reinterpret_cast<VelmoraPrivHeaders*>(~uintptr_t{0}));
  EXPECT_EQ(h->V2.NumRefPoints, 25) << "the 5 x 5 grid of a projected model, as from the file's own keys";
  EXPECT_EQ(h->V2.NumRefPoints, chart.header()->V2.NumRefPoints);
  EXPECT_EQ(h->V2.Projection, chart.header()->V2.Projection);
  EXPECT_EQ(h->V2.UTMGrid, chart.header()->V2.UTMGrid);
  // This header was built for the caller, who frees it; the one from chart.header() stays with the
  // chart.
  FreeVelmoraHeaderMem(h);
}

}  // namespace
