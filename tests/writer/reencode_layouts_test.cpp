// translate over every layout GDAL writes (strips, tiles, separate planes, 16 bits, RGBA, 1-, 2-, 4- and 8-bit
// palettes) and each codec: every output read by gdalinfo -checksum, tiffinfo -D and listgeo, its pixels compared
// with the source's through GDAL, and what an output cannot hold refused before anything is written.
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "writer/writer_support.h"

namespace {

using vltest::runTool;
using vltest::writer::have;
using vltest::writer::run;
using vltest::writer::ScratchDir;

// make SRC BITS BANDS PALETTE OPTIONS...: a 300 x 200 UTM chart of a smooth pattern (a colour table of 2^BITS
// entries when PALETTE is 1, the last band an alpha when ALPHA=YES is among the options);
// compare SRC OUT: the largest and the mean difference of any sample, with colour tables applied, or
// "unreadable".
constexpr const char* kHelper = R"PY(
import sys
import numpy as np
from osgeo import gdal
gdal.UseExceptions()
def samples(path):
    ds = gdal.Open(path)
    bands = [ds.GetRasterBand(i + 1) for i in range(ds.RasterCount)]
    arrays = [b.ReadAsArray().astype(np.int64) for b in bands]
    ct = bands[0].GetColorTable()
    if ct is not None and len(arrays) == 1:
        lut = np.array([ct.GetColorEntry(i)[:3] for i in range(ct.GetCount())] + [(0, 0, 0)] * 256)
        return [lut[arrays[0], k] for k in range(3)]
    return arrays
if sys.argv[1] == "make":
    bits, bands, palette = int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] == "1"
    y, x = np.mgrid[0:200, 0:300]
    kind = gdal.GDT_UInt16 if bits == 16 else gdal.GDT_Byte
    mem = gdal.GetDriverByName("MEM").Create("", 300, 200, bands, kind)
    top = (1 << bits) - 1 if bits < 8 else 255
    for b in range(bands):
        v = (x + y * (b + 1) + 40 * b) % 256
        mem.GetRasterBand(b + 1).WriteArray(v * 257 if bits == 16 else v * top // 255)
    if palette:
        ct = gdal.ColorTable()
        for i in range(1 << min(bits, 8)):
            ct.SetColorEntry(i, (i * 37 % 256, i * 91 % 256, i * 53 % 256, 255))
        mem.GetRasterBand(1).SetRasterColorTable(ct)
    mem.SetGeoTransform((500000, 30, 0, 5400000, 0, -30))
    mem.SetProjection("EPSG:32633")
    options = sys.argv[6:] + ([f"NBITS={bits}"] if bits < 8 else [])
    gdal.GetDriverByName("GTiff").CreateCopy(sys.argv[2], mem, options=options)
else:
    # compare SRC OUT...: per output the largest difference of any sample and the mean one; with JPEG outputs,
    # also the mean difference of GDAL's own JPEG of the source at quality 75, last.
    a = samples(sys.argv[2])
    for out in sys.argv[3:]:
        try:
            b = samples(out)
            if len(a) != len(b):
                raise ValueError
            d = [np.abs(p - q) for p, q in zip(a, b)]
            print(max(int(e.max()) for e in d), round(float(np.mean([e.mean() for e in d])), 2))
        except Exception:
            print("unreadable")
    if any(out.endswith("jpeg.tif") for out in sys.argv[3:]):
        ref = sys.argv[2] + ".gdal_jpeg.tif"
        rgb = gdal.Open(sys.argv[2]).RasterCount == 3
        gdal.Translate(ref, sys.argv[2], creationOptions=["COMPRESS=JPEG", "JPEG_QUALITY=75", "TILED=YES"] +
                       (["PHOTOMETRIC=YCBCR"] if rgb else []))
        b = samples(ref)
        print(round(float(np.mean([np.abs(p - q).mean() for p, q in zip(a, b)])), 2))
)PY";

bool have_gdal_python() {
  return have("gdal_translate") && have("tiffinfo") && have("listgeo") &&
         !run("/usr/bin/python3 -c 'import osgeo.gdal, numpy' && echo ok").empty();
}

std::string checksums(const std::string& path) {
  const std::string info = run("gdalinfo -checksum '" + path + "' 2>&1");
  std::string sums;
  for (size_t at = info.find("Checksum="); at != std::string::npos; at = info.find("Checksum=", at + 1))
    sums += info.substr(at, info.find('\n', at) - at) + ";";
  return info.find("ERROR") != std::string::npos || sums.empty() ? info : sums;
}

struct Layout {
  const char* name;
  int bits, bands;
  bool palette;
  const char* creation;  // GDAL creation options of the source
};

const Layout kLayouts[] = {
    {"RGB strips (GDAL's default)", 8, 3, false, ""},
    {"RGB LZW strips with a predictor", 8, 3, false, "COMPRESS=LZW PREDICTOR=2"},
    {"RGB JPEG strips", 8, 3, false, "COMPRESS=JPEG PHOTOMETRIC=YCBCR JPEG_QUALITY=90"},
    {"RGB separate planes in strips", 8, 3, false, "INTERLEAVE=BAND"},
    {"RGB separate planes in tiles", 8, 3, false, "INTERLEAVE=BAND TILED=YES BLOCKXSIZE=64 BLOCKYSIZE=64"},
    {"RGBA tiles", 8, 4, false, "ALPHA=YES TILED=YES"},
    {"RGBA strips", 8, 4, false, "ALPHA=YES"},
    {"16-bit grey tiles", 16, 1, false, "TILED=YES COMPRESS=DEFLATE"},
    {"16-bit RGB strips", 16, 3, false, ""},
    {"1-bit palette strips", 1, 1, true, ""},
    {"2-bit palette strips", 2, 1, true, ""},
    {"4-bit palette tiles", 4, 1, true, "TILED=YES BLOCKXSIZE=64 BLOCKYSIZE=32"},
    {"8-bit palette strips", 8, 1, true, "COMPRESS=DEFLATE"},
};

// One layout per case, so that the cases run side by side.
class ReencodeLayouts : public ::testing::TestWithParam<size_t> {};

TEST_P(ReencodeLayouts, EveryCodecKeepsThePixelsOrIsRefusedUpFront) {
  if (!have_gdal_python()) GTEST_SKIP() << "GDAL, its Python module and libtiff's and libgeotiff's tools are needed";
  const Layout& layout = kLayouts[GetParam()];
  const std::string scratch = "tiff60vl_reencode_layouts_" + std::to_string(GetParam());
  ScratchDir dir(scratch.c_str());
  const std::string helper = dir.file("helper.py");
  std::ofstream(helper) << kHelper;
  const std::vector<std::string> codecs = {"deflate", "lzw", "zstd", "none", "jpeg"};
  {
    SCOPED_TRACE(layout.name);
    const std::string src = dir.file("src.tif");
    std::filesystem::remove(src);
    run("/usr/bin/python3 '" + helper + "' make '" + src + "' " + std::to_string(layout.bits) + " " +
        std::to_string(layout.bands) + " " + (layout.palette ? "1 " : "0 ") + layout.creation);
    ASSERT_TRUE(std::filesystem::exists(src));
    const std::string source_sums = checksums(src);
    // JPEG holds 8-bit grey and RGB samples only: anything else is refused, and nothing is written.
    const bool jpeg_fits = layout.bits == 8 && layout.bands != 4 && !layout.palette;
    std::string written;
    for (const std::string& codec : codecs) {
      SCOPED_TRACE(codec);
      const std::string out = dir.file(("out_" + codec + ".tif").c_str());
      std::filesystem::remove(out);
      const auto r = runTool({"translate", "--compression", codec, src, out});
      if (codec == "jpeg" && !jpeg_fits) {
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.err.find("JPEG"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
        continue;
      }
      ASSERT_EQ(r.code, 0) << r.err;
      written += " '" + out + "'";
      const std::string sums = checksums(out);
      EXPECT_NE(sums.find("Checksum="), std::string::npos) << sums;
      if (codec != "jpeg") {
        EXPECT_EQ(sums, source_sums);
      }
      const std::string dump = run("tiffinfo -D '" + out + "' 2>&1");
      EXPECT_EQ(dump.find("Error"), std::string::npos) << dump;
      EXPECT_NE(run("listgeo '" + out + "' 2>&1").find("ModelTiepointTag"), std::string::npos);
    }
    // A palette chart asked for palette indices is re-encoded as it is.
    if (layout.palette) {
      const std::string out = dir.file("out_palette.tif");
      const auto r = runTool({"translate", "--palette", "--compression", "lzw", src, out});
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(checksums(out), source_sums);
      EXPECT_EQ(run("/usr/bin/python3 '" + helper + "' compare '" + src + "' '" + out + "'"), "0 0.0\n");
    }
    // Lossless outputs hold the source's samples exactly; a JPEG one is as close to them as GDAL's own JPEG.
    std::istringstream diffs(run("/usr/bin/python3 '" + helper + "' compare '" + src + "'" + written));
    std::string line;
    for (const std::string& codec : codecs) {
      if (codec == "jpeg" && !jpeg_fits) continue;
      SCOPED_TRACE(codec);
      ASSERT_TRUE(std::getline(diffs, line));
      if (codec != "jpeg") {
        EXPECT_EQ(line, "0 0.0");
        continue;
      }
      std::string gdal;
      ASSERT_TRUE(std::getline(diffs, gdal));
      const double ours = std::stod(line.substr(line.find(' ') + 1)), theirs = std::stod(gdal);
      EXPECT_LE(ours, theirs * 1.25 + 0.5) << "ours " << line << ", GDAL's " << gdal;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(GdalLayouts, ReencodeLayouts, ::testing::Range<size_t>(0, std::size(kLayouts)));

}  // namespace
#endif
