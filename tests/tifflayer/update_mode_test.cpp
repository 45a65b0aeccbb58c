// A file opened for update keeps every tag of the directory it rewrites: each edit made through the layer
// is compared with the same edit made by tiffset on a copy (tiffdump, listgeo and gdalinfo of both).
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <tiff60vl/header.h>

#include "cli/cli_test_support.h"
#include "header/header_memory.h"
#include "tifflayer/tifflayer_fixture.h"

namespace {

// What a tool prints about a file, without the lines that name it or say where its directory lies.
std::string described(const std::string& tool, const std::string& path) {
  std::istringstream lines(vltest::runCommand(tool + " '" + path + "' 2>/dev/null"));
  std::string kept, line;
  while (std::getline(lines, line))
    if (line.find(path) == std::string::npos && line.rfind("Directory ", 0) != 0 &&
        line.rfind("TIFF Directory at offset", 0) != 0)
      kept += line + "\n";
  return kept;
}

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stored chart header of a file, as plain libtiff reads the tag.
std::vector<uint8_t> stored_header(const std::string& path) {
  std::vector<uint8_t> bytes;
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = ::TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return bytes;
  uint32_t count = 0;
  const uint8_t* data = nullptr;
  if (TIFFGetField(tif, TIFFTAG_VL_CHARTHEADER, &count, &data) == 1) bytes.assign(data, data + count);
  ::TIFFClose(tif);
  return bytes;
}

// The chart header made anew with another chart scale, put in place of the directory's and marked.
void swap_header(TIFF* tif) {
  TIFFChartDirExt* ext = TIFFGetChartDirExt(tif);
  ASSERT_NE(ext->Header.Header, nullptr);
  const size_t extent = vl::headerBlockExtent(ext->Header.Header);
  auto* fresh = static_cast<VelmoraPrivHeaders*>(AllocateVelmoraTmpMem(static_cast<int32_t>(extent), 8));
  ASSERT_NE(fresh, nullptr);
  std::memcpy(fresh, ext->Header.Header, extent);
  ASSERT_EQ(SetLongVLField(fresh, VLF_ChartScale, 123456), 1);
  ASSERT_EQ(TIF_ReplaceVLHeader(ext, ext->Header.Header, fresh), 1);
  TIFFSetField(tif, TIFFTAG_VL_CHARTHEADER);
}

// A pixel scale half again the one read, set by the layer's edit and then by the reference.
double g_new_scale[3] = {};

void set_new_scale(TIFF* tif) {
  const TIFFChartDirExt* ext = TIFFGetChartDirExt(tif);
  for (int i = 0; i < 3; ++i) g_new_scale[i] = 1.5 * ext->PixelScale[i];
  TIFFSetField(tif, TIFFTAG_VL_MODELPIXELSCALE, g_new_scale);
}

using Reference = std::function<void(const std::string& path)>;

// The edit made by tiffset.
Reference tiffset(const std::string& args) {
  return [args](const std::string& path) {
    ASSERT_EQ(std::system(("tiffset " + args + " '" + path + "' 2>/dev/null").c_str()), 0) << args;
  };
}

// tiffset sets no array of a tag libtiff does not know: such an edit is made by libtiff alone, through the
// definition libtiff makes for a tag it meets in a file (a 32-bit count beside the values).
template <typename T>
void libtiff_set_array(const std::string& path, uint32_t tag, const T* values, uint32_t count) {
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = ::TIFFOpen(path.c_str(), "r+");
  ASSERT_NE(tif, nullptr);
  EXPECT_EQ(TIFFSetField(tif, tag, count, values), 1) << tag;
  EXPECT_EQ(::TIFFRewriteDirectory(tif), 1);
  ::TIFFClose(tif);
}

void libtiff_pixel_scale(const std::string& path) {
  libtiff_set_array(path, TIFFTAG_VL_MODELPIXELSCALE, g_new_scale, 3);
}

// The header bytes our edit stored.
void same_header_as_ours(const std::string& path) {
  const std::vector<uint8_t> header = stored_header(std::filesystem::path(path).parent_path() / "ours.tif");
  ASSERT_FALSE(header.empty());
  libtiff_set_array(path, TIFFTAG_VL_CHARTHEADER, header.data(), static_cast<uint32_t>(header.size()));
}

// What an edit needs in the file it edits.
enum Needs { kAnything, kChartHeader, kPixelScale };

struct Edit {
  const char* what;
  std::function<void(TIFF*)> ours;
  Reference theirs;  // the same edit without the layer; null for none
  bool georef_edit;  // changes what GDAL reads as the georeference
  Needs needs;
};

void PrintTo(const Edit& edit, std::ostream* os) { *os << edit.what; }

const Edit kEdits[] = {
    {"nothing", [](TIFF*) {}, nullptr, false, kAnything},
    {"Artist", [](TIFF* t) { TIFFSetField(t, TIFFTAG_ARTIST, "someone"); }, tiffset("-s 315 someone"), false,
     kAnything},
    {"ImageDescription, vl::TIFFWriteDirectory",
     [](TIFF* t) {
       TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, "a chart");
       EXPECT_EQ(vl::TIFFWriteDirectory(t), 1);
     },
     tiffset("-s 270 'a chart'"), false, kAnything},
    {"ImageDescription, TIFFRewriteDirectory",
     [](TIFF* t) {
       TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, "a chart");
       EXPECT_EQ(::TIFFRewriteDirectory(t), 1);
     },
     tiffset("-s 270 'a chart'"), false, kAnything},
    {"ModelPixelScale", set_new_scale, libtiff_pixel_scale, true, kPixelScale},
    {"ModelPixelScale, TIFFRewriteDirectory",
     [](TIFF* t) {
       set_new_scale(t);
       EXPECT_EQ(::TIFFRewriteDirectory(t), 1);
     },
     libtiff_pixel_scale, true, kPixelScale},
    {"chart header swapped", swap_header, same_header_as_ours, false, kChartHeader},
    {"chart header swapped, TIFFRewriteDirectory",
     [](TIFF* t) {
       swap_header(t);
       EXPECT_EQ(::TIFFRewriteDirectory(t), 1);
     },
     same_header_as_ours, false, kChartHeader},
};

struct Source {
  const char* what;
  std::string (*make)(const vltest::ScratchFolder&);
  bool has_chart_header;
  bool has_pixel_scale;
};

// A chart the library saved, re-encoded by the library: the copy carries the chart header tag.
std::string our_chart(const vltest::ScratchFolder& dir) {
  const std::string data = TIFF60VL_TEST_DATA, saved = dir.path("saved.tif"), out = dir.path("source_chart.tif");
  const auto save = vltest::runTool(
      {"save", data + "/chart64.bmp", "--georef", data + "/chart64.geo.json", "-o", saved, "--tiled", "32", "32"});
  EXPECT_EQ(save.code, 0) << save.err;
  const auto copy = vltest::runTool({"jpeg", saved, out, "--compression", "lzw"});
  EXPECT_EQ(copy.code, 0) << copy.err;
  return out;
}

// User-defined keys (no EPSG code) bring GeoDoubleParams beside the key directory and GeoASCIIParams.
std::string gdal_user_defined(const vltest::ScratchFolder& dir) {
  const std::string out = dir.path("source_gdal.tif");
  EXPECT_EQ(std::system(("gdal_create -q -of GTiff -outsize 32 24 -bands 1 -ot Byte -burn 7 -a_srs '+proj=tmerc "
                         "+lat_0=0 +lon_0=15.5 +k=0.9996 +x_0=500000 +y_0=0 +ellps=WGS84 +units=m +no_defs' "
                         "-a_ullr 500000 5400000 500960 5399280 '" +
                         out + "'")
                            .c_str()),
            0);
  return out;
}

// A rotated grid: ModelTransformation in place of the tie point and pixel scale.
std::string gdal_rotated(const vltest::ScratchFolder& dir) {
  const std::string vrt = dir.path("rotated.vrt"), out = dir.path("source_rotated.tif");
  std::FILE* f = std::fopen(vrt.c_str(), "w");
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return out;
  std::fputs(
      "<VRTDataset rasterXSize='32' rasterYSize='24'><SRS>EPSG:32633</SRS>"
      "<GeoTransform>500000, 28.125, 4.1666666666667, 5400000, 9.375, -37.5</GeoTransform>"
      "<VRTRasterBand dataType='Byte' band='1'/></VRTDataset>",
      f);
  std::fclose(f);
  EXPECT_EQ(std::system(("gdal_translate -q '" + vrt + "' '" + out + "'").c_str()), 0);
  return out;
}

const Source kSources[] = {
    {"a chart the library saved", our_chart, true, true},
    {"a GDAL GeoTIFF of user-defined keys", gdal_user_defined, false, true},
    {"a rotated GDAL GeoTIFF", gdal_rotated, false, false},
};

class UpdateMode : public vltest::LayerTest, public ::testing::WithParamInterface<Edit> {};

TEST_P(UpdateMode, TheEditKeepsEveryOtherTagAsLibtiffAloneDoes) {
  const Edit& edit = GetParam();
  vltest::ScratchFolder dir;
  for (const Source& source : kSources) {
    if ((edit.needs == kChartHeader && !source.has_chart_header) || (edit.needs == kPixelScale && !source.has_pixel_scale))
      continue;
    SCOPED_TRACE(source.what);
    const std::string original = source.make(dir);
    const std::string before = described("tiffdump", original);
    ASSERT_NE(before.find("34735"), std::string::npos) << "no GeoKey directory\n" << before;
    ASSERT_EQ(before.find("34968") != std::string::npos, source.has_chart_header) << before;
    const std::string ours = dir.path("ours.tif"), theirs = dir.path("theirs.tif");
    std::filesystem::copy_file(original, ours, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(original, theirs, std::filesystem::copy_options::overwrite_existing);

    TIFF* tif = vl::TIFFOpen(ours.c_str(), "r+");
    ASSERT_NE(tif, nullptr) << last_error();
    edit.ours(tif);
    vl::TIFFClose(tif);
    if (edit.theirs) edit.theirs(theirs);

    if (!edit.theirs) {  // nothing set: nothing written
      EXPECT_EQ(bytes_of(ours), bytes_of(original));
    } else {
      EXPECT_EQ(described("tiffdump", ours), described("tiffdump", theirs));
      EXPECT_EQ(described("tiffinfo", ours), described("tiffinfo", theirs));
      EXPECT_EQ(described("listgeo", ours), described("listgeo", theirs));
    }
    // An edit of another tag leaves GDAL the georeference the file had (an edit of the georeference is
    // GDAL's to read as it reads libtiff's edit, which the dumps above compare).
    if (!edit.georef_edit) {
      EXPECT_EQ(described("gdalinfo -nomd -checksum", ours), described("gdalinfo -nomd -checksum", original));
    }

    // The layer reads the edit back with the rest of the georeference.
    tif = vl::TIFFOpen(ours.c_str(), "r");
    ASSERT_NE(tif, nullptr) << last_error();
    const TIFFChartDirExt* ext = TIFFGetChartDirExt(tif);
    ASSERT_NE(ext->Header.Header, nullptr);
    EXPECT_NE(ext->GeoKeyDirectory, nullptr);
    if (edit.needs == kChartHeader) {
      EXPECT_EQ(*GetLongVLField(ext->Header.Header, VLF_ChartScale), 123456);
    }
    if (edit.georef_edit) {
      EXPECT_EQ(ext->PixelScale[0], g_new_scale[0]);
    }
    vl::TIFFClose(tif);
  }
}

std::string edit_name(const ::testing::TestParamInfo<Edit>& info) {
  std::string name;
  for (const char* c = info.param.what; *c != '\0'; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Edits, UpdateMode, ::testing::ValuesIn(kEdits), edit_name);

}  // namespace
#endif
