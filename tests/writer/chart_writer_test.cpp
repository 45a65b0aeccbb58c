// The chart writer and bitmap savers: pixels, palettes and georeference as libtiff, GDAL and listgeo read them.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tiff60vl/tiff60vl.h>

#include "writer/code_tables.h"
#include "writer/tile_check.h"
#include "writer/writer_support.h"

namespace {

using vltest::writer::have;
using vltest::writer::make_bitmap;
using vltest::writer::run;
using vltest::writer::ScratchDir;

// The georeference arguments of a save, with defaults that work as they stand: no projection,
// WGS84, degrees. A point is latitude, longitude, row, column. The two corners lie 43.0 - 42.92 =
// 0.08 degrees apart over 80 rows and 0.1 degrees over 100 columns, which gives 0.001 degrees per
// pixel both ways.
struct Georef {
  int projection = -1, datum = 8, unit = 9102, model = 1;
  std::vector<double> params;
  std::vector<TAPPL_REFPOINT> points = {{43.0, -70.0, 0, 0}, {42.92, -69.9, 80, 100}};
};

// Saves with square tiles when tile is above 0 and through TIF_Save otherwise, and returns the
// library's code, where 0 is success. The tests change one field of Georef at a time and leave the
// rest valid.
int32_t save(const std::string& path, const std::vector<uint8_t>& bmp, const Georef& g, int compression = 1,
             int tile = 0) {
  // An empty vector's data() may or may not be null, so the case without parameters passes null
  // explicitly.
  const double* p = g.params.empty() ? nullptr : g.params.data();
  if (tile > 0)
    return TIF_Save_Tiled(path.c_str(), bmp.data(), bmp.size(), g.projection, g.datum, static_cast<int>(g.params.size()),
                          p, static_cast<int>(g.points.size()), 0, g.points.data(), 80000, compression, 300, tile, tile,
                          g.unit, g.model);
  // The last two arguments switch rotation off with an angle of 0. TIF_Save_Tiled takes no such
  // pair, so only an untiled save resets a rotation set earlier.
  return TIF_Save(path.c_str(), bmp.data(), bmp.size(), g.projection, g.datum, static_cast<int>(g.params.size()), p,
                  static_cast<int>(g.points.size()), 0, g.points.data(), 80000, compression, 300, g.unit, g.model, 0,
                  0.0);
}

// Binary mode keeps CR LF pairs and image bytes as they are on disk. A file that can't be opened
// reads as an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WriterCodeTables, MapCodesAndNames) {
  struct Row {
    int32_t (*fn)(int32_t, int32_t, const char**);
    int32_t value, direction, result;
    const char* name;
  };
  // The direction selects the mapping. For datums, 0 and 1 lead from the library's own code to an
  // outside one, 2 and 3 lead back. The way back need not return to the start: 2 gives 4267 in
  // direction 1, but 4267 gives 1 in direction 3. An unknown direction such as 7 gives -1 and
  // still sets a name.
  const Row rows[] = {
      {vl::datum_code, 80, 2, 3, "NAD83"},       {vl::datum_code, 4267, 3, 1, "NAD27"},
      {vl::datum_code, 4326, 3, 8, "WGS84"},     {vl::datum_code, 2002, 2, 5, ""},
      {vl::datum_code, 77, 2, 0, "Datum Unknown"}, {vl::datum_code, 2, 1, 4267, "NAD29"},
      {vl::datum_code, 5, 1, 0, ""},             {vl::datum_code, 8, 0, 119, "WGS84"},
      {vl::datum_code, 1, 7, -1, "String Not Supported"},
      {vl::projection_code, 19, 0, 101, "UTM"},  {vl::projection_code, 15, 0, 18, "Lambert Conformal Conic"},
      {vl::projection_code, -1, 0, -1, "No Projection"}, {vl::projection_code, 42, 0, 0, "Projection Unknown"},
      {vl::projection_code, 17, 1, 22, ""},      {vl::projection_code, 42, 1, 42, "Projection Unknown"},
  };
  for (const Row& r : rows) {
    // Starts as null, which EXPECT_STREQ treats as different from "", so the rows with an empty
    // name also prove that the function set one.
    const char* name = nullptr;
    EXPECT_EQ(r.fn(r.value, r.direction, &name), r.result) << r.value << "/" << r.direction;
    EXPECT_STREQ(name, r.name) << r.value << "/" << r.direction;
  }
  EXPECT_STREQ(vl::reference_unit_name(9006), "Foot");
  EXPECT_STREQ(vl::reference_unit_name(9010), "Unsupported String");
  EXPECT_STREQ(vl::reference_unit_name(9105), "Unknown Reference Unit");
  EXPECT_STREQ(vl::rep_type_name(0), "No Reference Unit");
  EXPECT_STREQ(vl::rep_type_name(3), "Reverse Projection Model");
}

// Reads a written file back with libtiff and compares every pixel with the bitmap's pattern.
void expect_pattern(const std::string& path, int width, int height, int bits) {
  // The leading :: picks libtiff's own open instead of vl::TIFFOpen, so the library's reader has
  // no part in the check.
  TIFF* tif = ::TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  std::vector<uint8_t> image(static_cast<size_t>(width) * height * 3);
  // The image buffer keeps three bytes per pixel at either depth; an 8-bit file fills just the
  // first of them.
  const int bpp = bits == 24 ? 3 : 1;
  if (TIFFIsTiled(tif)) {
    uint32_t tw = 0, tl = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tl);
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
    for (uint32_t y = 0; y < static_cast<uint32_t>(height); y += tl)
      for (uint32_t x = 0; x < static_cast<uint32_t>(width); x += tw) {
        ASSERT_GT(TIFFReadTile(tif, tile.data(), x, y, 0, 0), 0);
        // Tiles at the right and bottom edges are stored full size, so the bounds drop their
        // padding. With 32-pixel tiles on a width of 100, the last tile starts at 96 and gives 4
        // columns. Inside the tile a row is still tw pixels long.
        for (uint32_t j = 0; j < tl && y + j < static_cast<uint32_t>(height); ++j)
          for (uint32_t i = 0; i < tw && x + i < static_cast<uint32_t>(width); ++i)
            for (int c = 0; c < bpp; ++c)
              image[((y + j) * width + x + i) * 3 + c] = tile[(j * tw + i) * bpp + c];
      }
  } else {
    std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tif)));
    for (int y = 0; y < height; ++y) {
      ASSERT_EQ(TIFFReadScanline(tif, line.data(), static_cast<uint32_t>(y), 0), 1);
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < bpp; ++c) image[(y * width + x) * 3 + c] = line[x * bpp + c];
    }
  }
  ::TIFFClose(tif);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The weight 2 on y makes flipped or swapped axes show up. At x 99, y 69 the value is 99 +
      // 138 = 237, so a 100 x 70 image stays below 256 even with the 2 added for red.
      const uint8_t v = static_cast<uint8_t>(x + 2 * y);
      // The bitmap holds B, G, R: the file R, G, B.
      if (bits == 24) {
        // Blue holds v and red v + 2, so exchanged channels differ by 2 and fail here.
        ASSERT_EQ(image[(y * width + x) * 3], static_cast<uint8_t>(v + 2)) << x << "," << y;
        ASSERT_EQ(image[(y * width + x) * 3 + 2], v) << x << "," << y;
      } else {
        ASSERT_EQ(image[(y * width + x) * 3], v) << x << "," << y;
      }
    }
}

TEST(ChartWriter, PixelsArriveTopDownInFileOrder) {
  ScratchDir dir("tiff60vl_writer_pixels");
  struct Case {
    int bits, compression, tile;
  };
  // Compression 1 is none, 5 is LZW and 32773 is PackBits. Neither 32 nor 48 divides 100 or 70, so
  // both tiled cases have partly filled tiles at the right and bottom edges.
  const Case cases[] = {{8, 1, 0}, {24, 1, 0}, {8, 5, 32}, {24, 32773, 48}, {24, 5, 0}};
  for (const Case& c : cases) {
    const std::string out = dir.file("pixels.tif");
    ASSERT_EQ(save(out, make_bitmap(100, 70, c.bits), Georef{}, c.compression, c.tile), 0)
        << RetrieveTIFFErrorString(nullptr);
    // An ASSERT inside the helper ends only the helper, so the remaining cases still run after a
    // mismatch.
    expect_pattern(out, 100, 70, c.bits);
  }
}

TEST(ChartWriter, PaletteEntriesScaleToSixteenBits) {
  ScratchDir dir("tiff60vl_writer_palette");
  auto bmp = make_bitmap(16, 16, 8);
  // Palette entries follow the 40-byte header, four bytes each in the order blue, green, red,
  // unused. Entry 7 starts at 40 + 28 = 68, so its red byte is at 70.
  bmp[40 + 4 * 7 + 2] = 255;  // entry 7: R 255
  bmp[40 + 4 * 7 + 1] = 128;  // G 128
  bmp[40 + 4 * 7 + 0] = 0;
  ASSERT_EQ(save(dir.file("p.tif"), bmp, Georef{}), 0);
  TIFF* tif = ::TIFFOpen(dir.file("p.tif").c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  // The three pointers refer to arrays owned by the open TIFF and must be read before it is
  // closed.
  ASSERT_EQ(TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b), 1);
  EXPECT_EQ(r[7], 65535);
  // Scaling multiplies by 257, which maps 255 to 65535 exactly; 128 * 257 = 32896. A plain shift
  // by 8 would give 32768.
  EXPECT_EQ(g[7], 32896);
  EXPECT_EQ(b[7], 0);
  ::TIFFClose(tif);
}

TEST(ChartWriter, GdalReadsTheGeoreferenceWeWrote) {
  if (!have("gdalinfo")) GTEST_SKIP() << "gdalinfo not installed";
  ScratchDir dir("tiff60vl_writer_gdal");
  const auto bmp = make_bitmap(100, 80, 8);
  // One tie point with pixel scale: origin and pixel size of the two corners.
  ASSERT_EQ(save(dir.file("one.tif"), bmp, Georef{}), 0);
  const std::string one = run("gdalinfo '" + dir.file("one.tif") + "' 2>&1");
  EXPECT_NE(one.find("Origin = (-70.000000000000000,43.000000000000000)"), std::string::npos) << one;
  EXPECT_NE(one.find("Pixel Size = (0.001000000000000,-0.001000000000000)"), std::string::npos) << one;
  EXPECT_NE(one.find("WGS 84"), std::string::npos);
  // Searches the raw bytes, so the text would be found in whichever tag it was stored.
  EXPECT_EQ(slurp(dir.file("one.tif")).find("VelMora"), std::string::npos);
  TIFF* tif = ::TIFFOpen(dir.file("one.tif").c_str(), "r");
  void* header = nullptr;
  uint32_t n = 0;
  EXPECT_EQ(TIFFGetField(tif, TIFFTAG_VL_CHARTHEADER, &n, &header), 0);  // kind 1 carries GeoTIFF tags alone
  ::TIFFClose(tif);

  // Several tie points: the same control points.
  Georef many;
  many.model = 2;
  // On a straight line between the corners, row 40 would lie at 43.0 - 40 * 0.001 = 42.96. The
  // point says 42.95, so reading that back shows it was stored as given and not worked out from
  // the other two.
  many.points.push_back({42.95, -69.95, 40, 50});
  ASSERT_EQ(save(dir.file("gcps.tif"), bmp, many), 0);
  const std::string gcps = run("gdalinfo '" + dir.file("gcps.tif") + "' 2>&1");
  // GDAL prints column before row and longitude before latitude, the reverse of the order in the
  // point, and its Id counts from 1.
  EXPECT_NE(gcps.find("GCP[  2]: Id=3, Info=\n          (50,40) -> (-69.95,42.95,0)"), std::string::npos) << gcps;

  // Rotation: the ModelTransformation, kept for the next (tiled) save as well.
  ASSERT_EQ(TIF_Save(dir.file("rot.tif").c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0,
                     Georef{}.points.data(), 80000, 1, 300, 9102, 1, 1, 30.0),
            0);
  // Must directly follow the rotated TIF_Save: the tiled save picks up the angle left by that
  // call, and an untiled save() in between would reset it.
  ASSERT_EQ(save(dir.file("rot_tiled.tif"), bmp, Georef{}, 1, 32), 0);
  for (const char* name : {"rot.tif", "rot_tiled.tif"}) {
    const std::string rot = run("gdalinfo -json '" + dir.file(name) + "' 2>&1");
    // The 30 degrees passed in come back as 360 - 30 = 330, turned into radians here. The cosine
    // is about 0.866 and the sine -0.5, so the second number is about 0.000866 and the third
    // +0.0005.
    const double a = 330.0 * 0.017453292519887722;
    std::smatch m;
    // GDAL lists origin x, x per column, x per row, origin y, y per column, y per row. Groups 1 to
    // 6 follow that order.
    ASSERT_TRUE(std::regex_search(rot, m, std::regex(R"("geoTransform":\s*\[\s*([-0-9.e]+),\s*([-0-9.e]+),\s*([-0-9.e]+),\s*([-0-9.e]+),\s*([-0-9.e]+),\s*([-0-9.e]+))")))
        << rot;
    EXPECT_NEAR(std::stod(m[1]), -70.0, 1e-9);
    EXPECT_NEAR(std::stod(m[2]), std::cos(a) * 0.001, 1e-12);
    EXPECT_NEAR(std::stod(m[3]), -std::sin(a) * 0.001, 1e-12);
    EXPECT_NEAR(std::stod(m[4]), 43.0, 1e-9);
    EXPECT_NEAR(std::stod(m[6]), -std::cos(a) * 0.001, 1e-12);
  }
  // The rotation outlives the call that set it, so an unrotated save puts it back to zero for the
  // tests that run after this one.
  TIF_Save(dir.file("reset.tif").c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, Georef{}.points.data(),
           80000, 1, 300, 9102, 1, 0, 0.0);
}

TEST(ChartWriter, ListgeoShowsTheUtmCodeOfTheZone) {
  if (!have("listgeo")) GTEST_SKIP() << "listgeo not installed";
  ScratchDir dir("tiff60vl_writer_utm");
  struct Case {
    // The zone is a double because it travels as the first projection parameter.
    double lat, zone;
    int datum;
    const char* expected;
    const char* geographic;  // the datum's own system, so that PROJ shifts nothing
  };
  // The expected code is a base plus the zone: 32600 for WGS84 north, 32700 for south, 26900 for
  // NAD83 and 26700 for NAD27. Latitude -33 alone moves zone 19 from 32619 to 32719. Longitude
  // -70.5 belongs to zone 19, so the cases with 18 show that the zone is taken from the parameter
  // and not from the point.
  const Case cases[] = {{42.0, 19, 8, "32619", "4326"},
                        {-33.0, 19, 8, "32719", "4326"},
                        {42.0, 18, 3, "26918", "4269"},
                        {42.0, 18, 1, "26718", "4267"}};
  for (const Case& c : cases) {
    Georef g;
    g.projection = 19;
    g.datum = c.datum;
    // Unit 9001 is the metre, as the projected system needs; the default is degrees.
    g.unit = 9001;
    g.params = {c.zone};
    g.points = {{c.lat, -70.5, 0, 0}};
    ASSERT_EQ(save(dir.file("utm.tif"), make_bitmap(32, 32, 8), g), 0) << RetrieveTIFFErrorString(nullptr);
    const std::string geo = run("listgeo '" + dir.file("utm.tif") + "' 2>&1");
    EXPECT_NE(geo.find(std::string("ProjectedCRSGeoKey (Short,1): Code-") + c.expected), std::string::npos) << geo;
    const std::string info = run("tiffinfo -D '" + dir.file("utm.tif") + "' 2>&1");
    // libtiff's own tool knows no GeoTIFF tag; any other warning is ours.
    const std::string rest = std::regex_replace(info, std::regex("[^\n]*Unknown field with tag (33550|33922|34264|34735|34736|34737)[^\n]*\n"), "");
    EXPECT_EQ(rest.find("Warning"), std::string::npos) << info;
    // Without these tools only the comparison of coordinates is skipped; the code of the zone has
    // been checked by now.
    if (!have("cs2cs") || !have("gdalinfo")) continue;
    // The tie point lies where PROJ puts the reference point in that zone (EPSG axis order: latitude first).
    const std::string proj = run("echo '" + std::to_string(c.lat) + " -70.5' | cs2cs -f %.4f EPSG:" + c.geographic + " EPSG:" +
                                 c.expected + " 2>/dev/null");
    const std::string info_json = run("gdalinfo -json '" + dir.file("utm.tif") + "' 2>&1");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info_json, m, std::regex(R"("geoTransform":\s*\[\s*([-0-9.e]+),\s*[-0-9.e]+,\s*[-0-9.e]+,\s*([-0-9.e]+))")));
    double e = 0, n = 0;
    // Takes the first two numbers of the cs2cs output, easting and northing, and leaves the rest
    // unread.
    ASSERT_EQ(std::sscanf(proj.c_str(), "%lf %lf", &e, &n), 2) << proj;
    // The reference point sits at pixel 0, 0, so the origin of the image must be the projected
    // point itself, here to within a centimetre.
    EXPECT_NEAR(std::stod(m[1]), e, 0.01) << c.expected;
    EXPECT_NEAR(std::stod(m[2]), n, 0.01) << c.expected;
  }
}

TEST(ChartWriter, RejectsBadArgumentsBeforeWriting) {
  ScratchDir dir("tiff60vl_writer_reject");
  const auto bmp = make_bitmap(16, 16, 8);
  const std::string out = dir.file("r.tif");
  Georef g;
  EXPECT_EQ(save(out, bmp, g, 7), -1000);  // JPEG is for re-encoding only
  g.unit = 9050;
  EXPECT_EQ(save(out, bmp, g), -1000);
  // Starts again from valid values, so that datum 42 and not the earlier unit causes the refusal.
  g = Georef{};
  g.datum = 42;
  EXPECT_EQ(save(out, bmp, g), -1000);
  auto cut = bmp;
  cut.resize(cut.size() - 1);  // the rows reach beyond the block
  EXPECT_EQ(save(out, cut, Georef{}), -1000);
  EXPECT_EQ(save(out, bmp, Georef{}, 1, 20), -1000);  // tiles must be multiples of 16
  // Counts the whole folder, so a refused save may not leave a temporary file behind either.
  EXPECT_EQ(dir.entries(), 0u);
}

TEST(ChartWriter, AFailedWriteLeavesThePreviousFileAndNoTemporary) {
  ScratchDir dir("tiff60vl_writer_faults");
  const std::string out = dir.file("chart.tif");
  { std::ofstream(out) << "previous"; }
  // Unwritable folder.
  EXPECT_NE(save(dir.file("missing/chart.tif"), make_bitmap(16, 16, 8), Georef{}), 0);
  // A full disk: a size limit in a child that ignores SIGXFSZ.
  const auto big = make_bitmap(512, 512, 24);
  // The size limit applies to a whole process, so it is set in a child and the test program itself
  // keeps writing without one.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // By default SIGXFSZ would kill the child. Ignored, it turns the write beyond the limit into
    // an ordinary error that the writer has to handle.
    signal(SIGXFSZ, SIG_IGN);
    // 64 * 1024 = 65536 bytes, far below the 512 * 512 * 3 = 786432 bytes of uncompressed pixels,
    // so the write breaks off partway.
    rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    // _exit leaves without running the exit handlers or flushing the buffers inherited from the
    // parent. Code 1 means the save reported a failure, which is the result wanted here.
    _exit(save(out, big, Georef{}) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal has no exit code, so this comes before WEXITSTATUS is used.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(slurp(out), "previous");
  EXPECT_EQ(dir.entries(), 1u);
  // A write that works replaces it in one step.
  ASSERT_EQ(save(out, make_bitmap(16, 16, 8), Georef{}), 0);
  // "II" opens a little-endian TIFF, so the old text is gone.
  EXPECT_EQ(slurp(out).substr(0, 2), "II");
  EXPECT_EQ(dir.entries(), 1u);
}

TEST(ChartWriter, ExportDiagnosticsLeaveAHdrRecord) {
  ScratchDir dir("tiff60vl_writer_diag");
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  SetExportDiagnostics(1);
  Georef g;
  g.params = {1.5};
  const int32_t rc = save(dir.file("diag.tif"), make_bitmap(16, 16, 8), g);
  // The switch and the working folder are put back before the first assertion, so a failed save
  // can't pass them on to later tests.
  SetExportDiagnostics(0);
  std::filesystem::current_path(cwd);
  ASSERT_EQ(rc, 0);
  const std::string text = slurp(dir.file("diagHdr.txt"));
  EXPECT_EQ(text.rfind("TIF_Save @ ", 0), 0u) << text;
  EXPECT_NE(text.find("\r\nnDatum = 8 (WGS84)\r\n"), std::string::npos);
  EXPECT_NE(text.find(" Param0 = 1.500000\r\n"), std::string::npos);
  // Points are numbered from 0 and written as column, row, longitude, latitude, so this is the
  // second corner.
  EXPECT_NE(text.find(" RefPt1 = 100/80/-69.900000/42.920000\r\n"), std::string::npos);
  EXPECT_NE(text.find("ImageWidth (SHORT): len = 1; val = 16"), std::string::npos);
  // A doubled CR would mean that a line already ending in CR LF had its line feed translated once
  // more.
  EXPECT_EQ(text.find("\r\r"), std::string::npos);
}

// Progress callback: returning 0 asks the copy to stop, which happens at the first report of 50
// percent or more.
int32_t stop_at_half(void*, int32_t percent) { return percent >= 50 ? 0 : 1; }

TEST(ChartWriter, ReEncodesTiledChartsAndStopsCleanly) {
  ScratchDir dir("tiff60vl_writer_reencode");
  const std::string src = dir.file("src.tif");
  ASSERT_EQ(save(src, make_bitmap(100, 70, 8), Georef{}, 32773, 32), 0);
  // The source is PackBits and the target LZW, so the tiles have to be decoded and compressed
  // again.
  ASSERT_EQ(TIF_SaveCvtJPEG(src.c_str(), dir.file("lzw.tif").c_str(), 5, nullptr), 0) << RetrieveTIFFErrorString(nullptr);
  expect_pattern(dir.file("lzw.tif"), 100, 70, 8);
  // Same compression: tiles copied raw.
  ASSERT_EQ(TIF_SaveCvtJPEG(src.c_str(), dir.file("raw.tif").c_str(), 32773, nullptr), 0);
  expect_pattern(dir.file("raw.tif"), 100, 70, 8);
  EXPECT_EQ(TIF_SaveCvtJPEG(src.c_str(), dir.file("stop.tif").c_str(), 5, stop_at_half), -6463);
  EXPECT_FALSE(std::filesystem::exists(dir.file("stop.tif")));
  // The display mode is shared by the whole process and decides whether a copy is allowed: mode 3
  // gives -5000. The old mode is saved here and set again below.
  const int mode = TIFF_GetDisplayMode();
  TIFF_SetTrueColorDisplayMode(3, nullptr);
  EXPECT_EQ(TIF_SaveCvtJPEG(src.c_str(), dir.file("mode.tif").c_str(), 5, nullptr), -5000);
  TIFF_SetTrueColorDisplayMode(mode, std::filesystem::temp_directory_path().c_str());
  // The source, the LZW copy and the raw copy; neither the stopped nor the refused one left
  // anything.
  EXPECT_EQ(dir.entries(), 3u);
}

// The message routine has no argument for the caller's own data, so the text reaches the test
// through this global. Tests clear it first, or an older message could satisfy them.
std::string g_last_box;
int32_t record_box(const char* text, uint32_t) {
  g_last_box = text;
  return 1;
}

// The layout tags of an 8-bit image of side x side pixels in 32 x 32 tiles.
void set_tiled_layout(TIFF* tif, uint32_t side, uint16_t samples, uint16_t photometric) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, 32);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, 32);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
}

// A 64 x 64 RGB JPEG chart in 32 x 32 tiles, tied to the globe by one point and a pixel size, with the
// colour map the palette display modes need.
void write_jpeg_chart(const std::string& path) {
  TIFF* tif = vl::TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  set_tiled_layout(tif, 64, 3, PHOTOMETRIC_YCBCR);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
  // Lets the caller hand over RGB while the file stores YCbCr. The setting belongs to the JPEG
  // codec, so the compression must be set before it.
  TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  std::vector<uint16_t> map(3 * 256, 0);
  TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
  vltest::writer::tie_to_globe(tif);
  std::vector<uint8_t> tile(32 * 32 * 3, 90);
  // 64 / 32 = 2 tiles each way make 4, each 32 * 32 * 3 = 3072 bytes of the flat value 90.
  for (uint32_t t = 0; t < 4; ++t) TIFFWriteEncodedTile(tif, t, tile.data(), static_cast<tmsize_t>(tile.size()));
  vl::TIFFWriteDirectory(tif);
  vl::TIFFClose(tif);
}

// An RGB JPEG chart copied tile for tile decodes with the tables the copy carries; a TIFF without any
// georeference makes no chart.
TEST(ChartWriter, RawJpegCopiesKeepTheirTables) {
  ScratchDir dir("tiff60vl_writer_jpeg");
  const std::string src = dir.file("rgb.tif");
  write_jpeg_chart(src);
  const std::string out = dir.file("copy.tif");
  // 7 is JPEG, the compression the source already has, so the tiles are copied without decoding.
  ASSERT_EQ(TIF_SaveCvtJPEG(src.c_str(), out.c_str(), 7, nullptr), 0) << RetrieveTIFFErrorString(nullptr);
  TIFF* tif = ::TIFFOpen(out.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  // Must come before TIFFTileSize: it makes libtiff deliver full RGB pixels, and the tile size is
  // worked out for that form.
  TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  std::vector<uint8_t> back(static_cast<size_t>(TIFFTileSize(tif)));
  ASSERT_GT(TIFFReadEncodedTile(tif, 3, back.data(), static_cast<tmsize_t>(back.size())), 0);
  // JPEG is lossy, so even a flat tile may come back slightly off 90.
  EXPECT_NEAR(back[100], 90, 3);
  ::TIFFClose(tif);

  const std::string plain = dir.file("plain.tif");
  tif = ::TIFFOpen(plain.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  set_tiled_layout(tif, 32, 1, PHOTOMETRIC_MINISBLACK);
  std::vector<uint8_t> tile(32 * 32, 90);
  TIFFWriteEncodedTile(tif, 0, tile.data(), static_cast<tmsize_t>(tile.size()));
  ::TIFFClose(tif);
  // Records the message instead of showing it. The earlier routine is set again before the checks
  // on the message.
  TIFFMessageBoxRoutine previous = SetMessageBoxRoutine(record_box);
  g_last_box.clear();
  EXPECT_EQ(TIF_SaveCvtJPEG(plain.c_str(), dir.file("none.tif").c_str(), 5, nullptr), -1);
  SetMessageBoxRoutine(previous);
  EXPECT_EQ(g_last_box, "Can't create VelmoraHeader: No Georef Info!");
  EXPECT_EQ(dir.entries(), 3u) << "no output and no temporary of the refused copy";
}

// The header of a chart-file source decides the kind of chart written: an aeronautical chart with a
// conversion palette stays one, with that palette as its colour map; an attribute placeholder that no
// application filled in makes no chart at all.
TEST(ChartWriter, ChartFileSourcesKeepTheKindOfTheirHeader) {
  ScratchDir dir("tiff60vl_writer_kinds");
  const std::string plain = dir.file("plain.tif"), chart = dir.file("chart.tif");
  ASSERT_EQ(save(plain, make_bitmap(64, 64, 8), Georef{}, 5, 32), 0);
  // The re-encoding step gives the copy a chart header, which the plain save does not write.
  ASSERT_EQ(TIF_SaveCvtJPEG(plain.c_str(), chart.c_str(), 5, nullptr), 0) << RetrieveTIFFErrorString(nullptr);
  TIFF* src = vl::TIFFOpen(chart.c_str(), "r");
  ASSERT_NE(src, nullptr);
  TIFFChartDirExt* ext = TIFFGetChartDirExt(src);
  ASSERT_NE(ext->Header.Header, nullptr);
  int32_t format = 0, edition = 0;
  GetIntegerVal(ext->Header.Header, VLF_SrcFmt, format);
  GetIntegerVal(ext->Header.Header, VLF_EditionNum, edition);
  EXPECT_EQ(format, 2);
  EXPECT_EQ(edition, 1);
  // Changes the header in memory only; chart.tif keeps its own. The writes below take their header
  // from ext, so src stays open until the end of the test.
  SetLongVLField(ext->Header.Header, VLF_ChartType, 4);  // "Aero"

  std::vector<uint8_t> palette(4 * 256, 0);
  // Four bytes per entry: the first rises with i and the second falls, so entry 10 holds 10 and
  // 245 and exchanged channels can't go unnoticed.
  for (int i = 0; i < 256; ++i) palette[4 * i] = static_cast<uint8_t>(i), palette[4 * i + 1] = static_cast<uint8_t>(255 - i);
  VLChartFileSource source{2, nullptr, ext, 2, palette.data(), src};
  const std::string aero = dir.file("aero.tif");
  // A different table goes in with the request. If it became the colour map, each value would be
  // 128 * 257 = 32896 instead of the two checked below.
  std::vector<uint8_t> grey(4 * 256, 128);
  VLWriteRequest request = vltest::writer::chart_copy_request(aero, grey.data(), source);
  request.width = request.height = 64;
  request.samplesPerPixel = 1;
  request.bitsPerSample = 8;
  request.compression = COMPRESSION_LZW;
  ASSERT_EQ(TIF_WriteFile(&request, 1), 0) << RetrieveTIFFErrorString(nullptr);
  TIFF* tif = vl::TIFFOpen(aero.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  GetIntegerVal(TIFFGetChartDirExt(tif)->Header.Header, VLF_SrcFmt, format);
  EXPECT_EQ(format, 11);
  uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  ASSERT_EQ(::TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b), 1);
  EXPECT_EQ(r[10], 10 * 257);
  EXPECT_EQ(g[10], 245 * 257);
  vl::TIFFClose(tif);

  // The earlier format 2 with the bit 0x8000 added, which marks the attributes as not filled in.
  SetLongVLField(ext->Header.Header, VLF_SrcFmt, 0x8002);
  source.palette = nullptr;
  // A named string, so that the pointer from c_str() stays valid during the write.
  const std::string refused = dir.file("refused.tif");
  request.path = refused.c_str();
  TIFFMessageBoxRoutine previous = SetMessageBoxRoutine(record_box);
  g_last_box.clear();
  EXPECT_EQ(TIF_WriteFile(&request, 1), -1);
  SetMessageBoxRoutine(previous);
  EXPECT_EQ(g_last_box, "Failure to create VelmoraHeader (Georef Info)!") << RetrieveTIFFErrorString(nullptr);
  EXPECT_FALSE(std::filesystem::exists(refused));
  vl::TIFFClose(src);
}

}  // namespace
