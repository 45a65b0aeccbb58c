// tiff60vl jpeg on the layouts GDAL writes beside RGB (grey charts, predictors, 1 and 16 bits) and on every
// form that places a chart. Each output is read back by GDAL and compared with the source: pixels as a viewer
// sees them (colour maps applied), and the georeference.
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
if sys.argv[1] == "place":
    # place SRC KIND: a 150 x 100 tiled RGB chart placed by one of the raster-to-model forms.
    y, x = np.mgrid[0:100, 0:150]
    mem = gdal.GetDriverByName("MEM").Create("", 150, 100, 3, gdal.GDT_Byte)
    for b in range(3):
        mem.GetRasterBand(b + 1).WriteArray((x * 2 + y * (b + 1)) % 256)
    kind = sys.argv[3]
    srs = "EPSG:4326" if kind == "geographic" else "EPSG:32633"
    if kind == "control_points":
        from osgeo import osr
        s = osr.SpatialReference()
        s.SetFromUserInput(srs)
        mem.SetGCPs([gdal.GCP(500000 + 30 * px, 5400000 - 30 * ln, 0, px, ln)
                     for px, ln in [(0, 0), (150, 0), (150, 100), (0, 100)]], s.ExportToWkt())
    else:
        mem.SetGeoTransform({"rotated": (500000, 28, -10, 5400000, -10, -28),
                             "geographic": (10.0, 0.001, 0, 50.0, 0, -0.001)}.get(kind, (500000, 30, 0, 5400000, 0, -30)))
        mem.SetProjection(srs)
    if kind == "pixel_is_point":
        mem.SetMetadataItem("AREA_OR_POINT", "Point")
    gdal.GetDriverByName("GTiff").CreateCopy(sys.argv[2], mem, options=["TILED=YES", "BLOCKXSIZE=64", "BLOCKYSIZE=64"])
elif sys.argv[1] == "georef":
    # georef FILE: the georeference as GDAL reads it, in a form two files can be compared by.
    ds = gdal.Open(sys.argv[2])
    gt = ds.GetGeoTransform(can_return_null=True)
    print("transform", None if gt is None else [round(v, 6) for v in gt])
    print("gcps", [(g.GCPPixel, g.GCPLine, round(g.GCPX, 6), round(g.GCPY, 6)) for g in ds.GetGCPs()])
    print("area", ds.GetMetadataItem("AREA_OR_POINT"))
    s = ds.GetSpatialRef() or ds.GetGCPSpatialRef()
    print("crs", None if s is None else s.GetAuthorityCode(None))
elif sys.argv[1] == "make":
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

bool haveGdalPython() {
  return vltest::writer::have("gdal_translate") && !run("/usr/bin/python3 -c 'import osgeo.gdal, numpy' && echo ok").empty();
}

// A scratch folder with the helper script in it; helper("make ...") runs it and hands back what it printed.
struct GdalHelper {
  ScratchDir dir;
  std::string script;
  explicit GdalHelper(const char* name) : dir(name), script(dir.file("helper.py")) { std::ofstream(script) << kHelper; }
  std::string operator()(const std::string& arguments) const {
    return run("/usr/bin/python3 '" + script + "' " + arguments);
  }
};

struct LayoutCase {
  const char* name;
  int bits, bands;
  const char* creation;     // GDAL creation options of the source
  const char* compression;  // of the output
  bool palette;             // --palette
  const char* refusal = nullptr;  // what the message of a refusal must name, when one is due
};

// Outputs must hold the source's colours, or not be written at all: never a file that decodes to other
// colours or not at all.
TEST(CliJpegGdalLayouts, OutputsShowTheSourceColoursOrAreRefused) {
  if (!haveGdalPython()) GTEST_SKIP() << "GDAL and its Python module are needed";
  const GdalHelper helper("tiff60vl_jpeg_gdal_layouts");
  const LayoutCase cases[] = {
      {"grey, re-coded", 8, 1, "", "deflate", false},
      {"grey, tiles copied", 8, 1, "", "none", false},
      {"grey, palette indices", 8, 1, "COMPRESS=LZW", "zstd", true},
      {"RGB with a predictor, tiles copied", 8, 3, "COMPRESS=LZW PREDICTOR=2", "lzw", false},
      {"grey with a predictor, tiles copied", 8, 1, "COMPRESS=DEFLATE PREDICTOR=2", "deflate", false},
      {"1 bit as palette indices", 1, 1, "", "none", true},
      {"16 bits as palette indices", 16, 1, "", "none", true},
      {"RGB in separate planes", 8, 3, "INTERLEAVE=BAND", "deflate", false},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = helper.dir.file("src.tif"), out = helper.dir.file("out.tif");
    std::filesystem::remove(out);
    helper("make '" + src + "' " + std::to_string(c.bits) + " " + std::to_string(c.bands) + " " + c.creation);
    ASSERT_TRUE(std::filesystem::exists(src));
    std::vector<std::string> args = {"jpeg", "--compression", c.compression, src, out};
    if (c.palette) args.insert(args.begin() + 1, "--palette");
    const auto result = runTool(args);
    if (c.refusal != nullptr) {
      EXPECT_NE(result.err.find(c.refusal), std::string::npos) << result.err;
    }
    if (result.code != 0) {
      EXPECT_FALSE(std::filesystem::exists(out)) << result.err;
      continue;
    }
    EXPECT_EQ(run("gdalinfo -checksum '" + out + "' 2>&1 | grep -c ERROR"), "0\n");
    EXPECT_EQ(helper("compare '" + src + "' '" + out + "'"), "0\n");
  }
}

// A re-encoded chart is placed where its source is, whatever form places it: a rotated ModelTransformation,
// control points, PixelIsPoint, a geographic tie point. JPEG writes a provisional directory first.
TEST(CliJpegGdalLayouts, OutputsArePlacedAsTheSourceIs) {
  if (!haveGdalPython()) GTEST_SKIP() << "GDAL and its Python module are needed";
  const GdalHelper helper("tiff60vl_jpeg_gdal_placement");
  for (const char* kind : {"rotated", "control_points", "pixel_is_point", "geographic"}) {
    for (const char* compression : {"jpeg", "deflate"}) {
      SCOPED_TRACE(std::string(kind) + ", " + compression);
      const std::string src = helper.dir.file("src.tif"), out = helper.dir.file("out.tif");
      std::filesystem::remove(out);
      helper("place '" + src + "' " + kind);
      ASSERT_TRUE(std::filesystem::exists(src));
      const auto result = runTool({"jpeg", "--compression", compression, src, out});
      ASSERT_EQ(result.code, 0) << result.err;
      const std::string expected = helper("georef '" + src + "'");
      EXPECT_NE(expected.find("crs 32633"), expected.find("crs 4326")) << expected;
      EXPECT_EQ(helper("georef '" + out + "'"), expected);
    }
  }
}

}  // namespace
#endif
