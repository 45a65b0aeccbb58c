// Description files as the source of a chart write: photo descriptions and image metadata.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

}  // namespace
