// tiff60vl jpeg on the layouts GDAL writes beside RGB: grey charts, predictors, 1 and 16 bits. Each output
// is read back by GDAL and compared with the source as a viewer sees it (colour maps applied).
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "writer/writer_support.h"

namespace {

using vltest::runTool;
using vltest::writer::run;
using vltest::writer::ScratchDir;

// make SRC CREATION-OPTIONS... : a 150 x 100 tiled UTM chart of a pattern; compare SRC OUT: the largest
// difference of any colour of any pixel, or "unreadable".
constexpr const char* kHelper = R"PY(
import sys
import numpy as np
from osgeo import gdal
gdal.UseExceptions()
def colours(path):
    ds = gdal.Open(path)
    bands = [ds.GetRasterBand(i + 1) for i in range(ds.RasterCount)]
    arrays = [b.ReadAsArray().astype(np.int64) for b in bands]
    ct = bands[0].GetColorTable()
    if ct is not None and len(arrays) == 1:
        lut = np.array([ct.GetColorEntry(i)[:3] for i in range(ct.GetCount())] + [(0, 0, 0)] * 256)
        return [lut[arrays[0], k] for k in range(3)]
    return arrays * 3 if len(arrays) == 1 else arrays
if sys.argv[1] == "make":
    bits, bands = int(sys.argv[3]), int(sys.argv[4])
    y, x = np.mgrid[0:100, 0:150]
    kind = gdal.GDT_UInt16 if bits == 16 else gdal.GDT_Byte
    mem = gdal.GetDriverByName("MEM").Create("", 150, 100, bands, kind)
    for b in range(bands):
        v = (x * (3 + b) + y * 5 + ((x // 7) ^ (y // 5)) * 11) % 256
        mem.GetRasterBand(b + 1).WriteArray(v % 2 if bits == 1 else v * 257 if bits == 16 else v)
    mem.SetGeoTransform((500000, 30, 0, 5400000, 0, -30))
    mem.SetProjection("EPSG:32633")
    options = ["TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64"] + sys.argv[5:] + (["NBITS=1"] if bits == 1 else [])
    gdal.GetDriverByName("GTiff").CreateCopy(sys.argv[2], mem, options=options)
else:
    try:
        a, b = colours(sys.argv[2]), colours(sys.argv[3])
        print(max(int(np.abs(p - q).max()) for p, q in zip(a, b)))
    except Exception:
        print("unreadable")
)PY";

struct LayoutCase {
  const char* name;
  int bits, bands;
  const char* creation;     // GDAL creation options of the source
  const char* compression;  // of the output
  bool palette;             // --palette
};

// Outputs must hold the source's colours, or not be written at all: never a file that decodes to other
// colours or not at all.
TEST(CliJpegGdalLayouts, OutputsShowTheSourceColoursOrAreRefused) {
  if (!vltest::writer::have("gdal_translate") || run("/usr/bin/python3 -c 'import osgeo.gdal, numpy' && echo ok").empty())
    GTEST_SKIP() << "GDAL and its Python module are needed";
  ScratchDir dir("tiff60vl_jpeg_gdal_layouts");
  const std::string helper = dir.file("helper.py");
  std::ofstream(helper) << kHelper;
  const LayoutCase cases[] = {
      {"grey, re-coded", 8, 1, "", "deflate", false},
      {"grey, tiles copied", 8, 1, "", "none", false},
      {"grey, palette indices", 8, 1, "COMPRESS=LZW", "zstd", true},
      {"RGB with a predictor, tiles copied", 8, 3, "COMPRESS=LZW PREDICTOR=2", "lzw", false},
      {"grey with a predictor, tiles copied", 8, 1, "COMPRESS=DEFLATE PREDICTOR=2", "deflate", false},
      {"1 bit as palette indices", 1, 1, "", "none", true},
      {"16 bits as palette indices", 16, 1, "", "none", true},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = dir.file("src.tif"), out = dir.file("out.tif");
    std::filesystem::remove(out);
    run("/usr/bin/python3 '" + helper + "' make '" + src + "' " + std::to_string(c.bits) + " " +
        std::to_string(c.bands) + " " + c.creation);
    ASSERT_TRUE(std::filesystem::exists(src));
    std::vector<std::string> args = {"jpeg", "--compression", c.compression, src, out};
    if (c.palette) args.insert(args.begin() + 1, "--palette");
    const auto result = runTool(args);
    if (result.code != 0) {
      EXPECT_FALSE(std::filesystem::exists(out)) << result.err;
      continue;
    }
    EXPECT_EQ(run("gdalinfo -checksum '" + out + "' 2>&1 | grep -c ERROR"), "0\n");
    EXPECT_EQ(run("/usr/bin/python3 '" + helper + "' compare '" + src + "' '" + out + "'"), "0\n");
  }
}

}  // namespace
#endif
