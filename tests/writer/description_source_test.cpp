// Description files as the source of a chart write: photo descriptions and image metadata.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <tiff60vl/tiff60vl.h>

#include "writer/writer_support.h"

namespace {

using vltest::writer::have;
using vltest::writer::run;
using vltest::writer::ScratchDir;

std::string data(const char* name) { return std::string(TIFF60VL_TEST_DATA) + "/" + name; }

// An 8-bit (or 24-bit) stripped request of a 16 x 8 image whose pixels come from memory.
struct Request {
  std::string path;
  std::vector<uint8_t> pixels;
  VLDescriptionSource source{};
  VLWriteRequest request{};
  Request(std::string out, int bits) : path(std::move(out)) {
    const int width = 16, height = 8;
    pixels.assign(static_cast<size_t>(width * bits / 8 + 3) / 4 * 4 * height, 0);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i);
    source.kind = 3;
    source.jpegQuality = 75;
    request.path = path.c_str();
    request.pixels = pixels.data();
    request.width = width;
    request.height = height;
    request.samplesPerPixel = bits == 24 ? 3 : 1;
    request.bitsPerSample = 8;
    request.compression = COMPRESSION_NONE;
    request.xResolution = request.yResolution = 300;
    request.chartScale = 24000;
    request.referenceUnit = 9001;
    request.repType = 1;
    request.source = &source;
  }
};

// The chart header's source format of a written file as the library reads it back; -1 without one.
int32_t stored_format(const std::string& path) {
  TIFF* tif = vl::TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return -2;
  int32_t format = -1;
  TIFFChartDirExt* ext = TIFFGetChartDirExt(tif);
  if (ext != nullptr && ext->Header.Header != nullptr) GetIntegerVal(ext->Header.Header, VLF_SrcFmt, format);
  vl::TIFFClose(tif);
  return format;
}

TEST(DescriptionSource, PhotoDescriptionWritesAnObliquePhotoWithThePaletteFile) {
  ScratchDir dir("vl_description_photo");
  const std::string palette = dir.file("palette.bin");
  {
    std::ofstream out(palette, std::ios::binary);
    for (int i = 0; i < 256; ++i) out << static_cast<char>(i) << static_cast<char>(255 - i) << static_cast<char>(128);
  }
  const std::string description = data("photo/sample_photo.oph.txt");
  Request r(dir.file("wilson.tif"), 8);
  r.source.photoDescFile = description.c_str();
  r.source.paletteFile = palette.c_str();
  // The descriptor's own file receives the header built from the description.
  TIFF* slot = vl::TIFFOpen(dir.file("slot.tif").c_str(), "w");
  ASSERT_NE(slot, nullptr);
  r.source.file = slot;
  ASSERT_EQ(TIF_WriteFile(&r.request, 0), 0) << RetrieveTIFFErrorString(nullptr);
  int32_t slot_format = -1;
  ASSERT_NE(TIFFGetChartDirExt(slot), nullptr);
  ASSERT_NE(TIFFGetChartDirExt(slot)->Header.Header, nullptr);
  GetIntegerVal(TIFFGetChartDirExt(slot)->Header.Header, VLF_SrcFmt, slot_format);
  EXPECT_EQ(slot_format, 8);
  vl::TIFFClose(slot);
  std::filesystem::remove(dir.file("slot.tif"));

  const std::string written = dir.file("wilson.oph");
  EXPECT_EQ(std::string(r.request.path), written);
  EXPECT_FALSE(std::filesystem::exists(dir.file("wilson.tif")));
  EXPECT_EQ(dir.entries(), 2u);  // the palette file and the chart, no temporary
  EXPECT_EQ(stored_format(written), 8);

  TIFF* tif = vl::TIFFOpen(written.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  ASSERT_EQ(::TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue), 1);
  EXPECT_EQ(red[255], 65535);
  EXPECT_EQ(green[255], 0);
  EXPECT_EQ(blue[1], 32896);
  vl::TIFFClose(tif);
}

TEST(DescriptionSource, UnreadableDescriptionLeavesNothingBehind) {
  ScratchDir dir("vl_description_missing");
  const std::string garbage = dir.file("garbage.txt");
  std::ofstream(garbage) << "not a photo description\n";
  const std::string missing = dir.file("missing.oph.txt");
  struct Case {
    const char* description;
    std::string error;
  } cases[] = {
      {missing.c_str(), "WriteTIFHdr: Can't open PhotoDesc file:\n" + missing + "\n Aborting!"},
      {nullptr, "WriteTIFHdr: Can't open PhotoDesc file! Aborting"},
      {garbage.c_str(), "WriteTIFHdr: Can't find requested PhotoDesc file info! Aborting"},
  };
  for (const Case& c : cases) {
    Reset_TIFFErrorString();
    Request r(dir.file("photo.oph"), 24);
    r.source.photoDescFile = c.description;
    EXPECT_EQ(TIF_WriteFile(&r.request, 0), -1);
    EXPECT_EQ(std::string(RetrieveTIFFErrorString(nullptr)), c.error);
    EXPECT_EQ(dir.entries(), 1u) << "only the garbage file may remain";
  }
}

TEST(DescriptionSource, MetadataWritesAnAerialPhoto) {
  ScratchDir dir("vl_description_metadata");
  const std::string metadata = data("doq/sample_doq.txt");
  const std::string palette = data("doq/sample_palette.txt");
  Request r(dir.file("point.tif"), 8);
  r.source.metadataFile = metadata.c_str();
  r.source.paletteFile = palette.c_str();
  ASSERT_EQ(TIF_WriteFile(&r.request, 0), 0) << RetrieveTIFFErrorString(nullptr);
  EXPECT_FALSE(std::filesystem::exists(dir.file("point.tif")));
  const std::string written = dir.file("point.sph");
  EXPECT_EQ(stored_format(written), 10);
  // The colour map follows the palette text the header was built from (a grey ramp), not its raw bytes.
  TIFF* tif = vl::TIFFOpen(written.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  ASSERT_EQ(::TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue), 1);
  EXPECT_EQ(red[1], 257);
  EXPECT_EQ(blue[200], 200 * 257);
  vl::TIFFClose(tif);
  if (have("listgeo")) {
    const std::string geo = run("listgeo " + written + " 2>&1");
    EXPECT_NE(geo.find("Code-26910 (NAD83 / UTM zone 10N)"), std::string::npos) << geo;
  }

  // A written aerial photo serves as the source image of the next: its header and georeference carry over.
  Request copy(dir.file("copy.tif"), 8);
  copy.source.sourceImage = written.c_str();
  copy.source.paletteFile = palette.c_str();
  ASSERT_EQ(TIF_WriteFile(&copy.request, 0), 0) << RetrieveTIFFErrorString(nullptr);
  EXPECT_EQ(stored_format(dir.file("copy.sph")), 10);
  if (have("listgeo")) {
    const std::string geo = run("listgeo " + dir.file("copy.sph") + " 2>&1");
    EXPECT_NE(geo.find("Code-26910 (NAD83 / UTM zone 10N)"), std::string::npos) << geo;
  }
  ASSERT_TRUE(std::filesystem::remove(dir.file("copy.sph")));

  Reset_TIFFErrorString();
  Request missing(dir.file("other.sph"), 24);
  const std::string absent = dir.file("absent.txt");
  missing.source.metadataFile = absent.c_str();
  EXPECT_EQ(TIF_WriteFile(&missing.request, 0), -1);
  EXPECT_EQ(std::string(RetrieveTIFFErrorString(nullptr)), "WriteTIFHdr: Can't open MetaData file:\n" + absent + "\n Aborting!");
  EXPECT_EQ(dir.entries(), 1u);
}

// A grey ramp palette file: 256 R, G, B triplets.
std::string write_palette(const ScratchDir& dir) {
  const std::string path = dir.file("palette.bin");
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < 256; ++i) out << static_cast<char>(i) << static_cast<char>(i) << static_cast<char>(i);
  return path;
}

// A projected source image written smaller: its model, with pixels as much larger as the image is smaller,
// places the reference points of the output; layout 4 keeps the source's tie point under those pixels.
TEST(DescriptionSource, SmallerCopiesOfAProjectedImageStayInPlace) {
  ScratchDir dir("vl_description_scaled");
  const std::string palette = write_palette(dir);
  const std::string source = data("sample_utm33n.tif");  // 64 x 64, 30 m pixels, UTM 33N on WGS 84
  Request r(dir.file("small.tif"), 8);                    // 16 x 8: pixels 4 x 8 times larger
  r.source.sourceImage = source.c_str();
  r.source.paletteFile = palette.c_str();
  r.request.repType = 2;
  Reset_TIFFErrorString();
  ASSERT_EQ(TIF_WriteFile(&r.request, 0), 0) << RetrieveTIFFErrorString(nullptr);
  EXPECT_STREQ(RetrieveTIFFErrorString(nullptr), "");
  const std::string written = dir.file("small.sph");
  TIFF* tif = vl::TIFFOpen(written.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  VelmoraPrivHeaders* h = TIFFGetChartDirExt(tif)->Header.Header;
  ASSERT_NE(h, nullptr);
  int32_t count = 0, width = 0, height = 0, edition = 0;
  GetIntegerVal(h, VLF_NumRefPoints, count);
  GetIntegerVal(h, VLF_Width, width);
  GetIntegerVal(h, VLF_Height, height);
  GetIntegerVal(h, VLF_EditionNum, edition);
  EXPECT_EQ(count, 25);
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 8);
  EXPECT_EQ(edition, 1) << "an edition counts from 1";
  EXPECT_STREQ(GetCharPtrVLField(h, VLF_FileExt), "sph") << "renamed for its kind";
  EXPECT_EQ(h->V2.JPEGQuality, 75);
  // The colour index table of an aerial photo is named after the chart.
  const char* index = GetCharPtrVLField(h, VLF_XColorCvtTableFile);
  EXPECT_EQ(std::string(index != nullptr ? index : ""), dir.file("small.hix"));
  // The last grid point, output pixel (15, 7), is source pixel (60, 56).
  const auto* points = reinterpret_cast<const RefPoint*>(GetBytePtrVLField(h, VLF_RefPoints));
  ASSERT_NE(points, nullptr);
  const RefPoint last = points[24];
  EXPECT_EQ(last.X, 15.0);
  EXPECT_EQ(last.Y, 7.0);
  vl::TIFFClose(tif);
  if (have("gdaltransform")) {
    std::istringstream peer(run("echo 60 56 | gdaltransform -t_srs EPSG:4326 " + source));
    double lon = 0.0, lat = 0.0;
    peer >> lon >> lat;
    EXPECT_NEAR(last.Lon, lon, 1e-7);
    EXPECT_NEAR(last.Lat, lat, 1e-7);
  }
  if (have("gdalinfo")) {
    const std::string info = run("gdalinfo " + written + " 2>&1");
    // Back in the zone's metres through the forward projection: within a millimetre of the source's grid.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(\(15,7\) -> \(([-0-9.]+),([-0-9.]+),0\))"))) << info;
    EXPECT_NEAR(std::stod(m[1]), 500000.0 + 60 * 30.0, 1e-3);
    EXPECT_NEAR(std::stod(m[2]), 5400000.0 - 56 * 30.0, 1e-3);
  }

  Request four(dir.file("four.tif"), 8);
  four.source.sourceImage = source.c_str();
  four.source.paletteFile = palette.c_str();
  four.request.layout = 4;
  ASSERT_EQ(TIF_WriteFile(&four.request, 0), 0) << RetrieveTIFFErrorString(nullptr);
  if (have("gdalinfo")) {
    const std::string info = run("gdalinfo " + dir.file("four.sph") + " 2>&1");
    EXPECT_NE(info.find("Origin = (500000.000000000000000,5400000.000000000000000)"), std::string::npos) << info;
    EXPECT_NE(info.find("Pixel Size = (120.000000000000000,-240.000000000000000)"), std::string::npos) << info;
  }

  // A geographic source has no projected model to scale: its points stay as they are, and the caller is told.
  const std::string geographic = dir.file("geographic.tif");
  const auto bmp = vltest::writer::make_bitmap(64, 32, 8);
  const TAPPL_REFPOINT ties[] = {{43.0, -70.0, 0, 0}, {42.9, -69.9, 31, 63}};
  ASSERT_EQ(TIF_Save_Tiled(geographic.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, ties, 80000, 1, 300,
                           32, 32, 9102, 2),
            0);
  Request geo(dir.file("geo.tif"), 8);
  geo.source.sourceImage = geographic.c_str();
  geo.source.paletteFile = palette.c_str();
  geo.request.referenceUnit = 9102;
  Reset_TIFFErrorString();
  ASSERT_EQ(TIF_WriteFile(&geo.request, 0), 0) << RetrieveTIFFErrorString(nullptr);
  EXPECT_STREQ(RetrieveTIFFErrorString(nullptr),
               "WriteTIFHdr: Projected RefPt(s) NOT saved to allow scaling of Geographic RefPts");

  // Without pixels in memory, a tiled output of the source's size takes the source image's tiles.
  Request tiles(dir.file("tiles.tif"), 8);
  tiles.source.sourceImage = geographic.c_str();
  tiles.source.paletteFile = palette.c_str();
  tiles.request.referenceUnit = 9102;
  tiles.request.pixels = nullptr;
  tiles.request.width = 64;
  tiles.request.height = 32;
  tiles.request.tileWidth = tiles.request.tileLength = 32;
  tiles.request.layout = 3;
  tiles.request.compression = COMPRESSION_LZW;
  ASSERT_EQ(TIF_WriteFile(&tiles.request, 0), 0) << RetrieveTIFFErrorString(nullptr);
  std::vector<uint8_t> expected(32 * 32), got(32 * 32);
  for (const auto& [path, buffer] : {std::pair{geographic, &expected}, std::pair{dir.file("tiles.sph"), &got}}) {
    TIFF* t = ::TIFFOpen(path.c_str(), "r");
    ASSERT_NE(t, nullptr) << path;
    ASSERT_EQ(TIFFReadEncodedTile(t, 1, buffer->data(), static_cast<tmsize_t>(buffer->size())), 32 * 32) << path;
    ::TIFFClose(t);
  }
  EXPECT_EQ(got, expected);
  tiles.request.width = 60;
  EXPECT_EQ(TIF_WriteFile(&tiles.request, 0), -1) << "tiles of another image size do not fit";
}

}  // namespace
