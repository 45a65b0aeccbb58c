// translate of sources whose blocks are not the output's units (strips, tiles of another size, separate planes)
// into 512 x 512 tiles: the same bytes on any number of threads, the source's pixels, and a memory peak that
// follows the rows of tiles being written, not the workers times the source blocks each one touches.
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "cli/cli_test_support.h"
#include "writer/writer_support.h"

namespace {

using vltest::runTool;
using vltest::writer::file_bytes;
using vltest::writer::have;
using vltest::writer::run;
using vltest::writer::ScratchDir;

// make PATH WIDTH HEIGHT OPTIONS...: a georeferenced RGB chart of a pattern that differs in every pixel, with
// GDAL's creation options; checksums PATH: the band checksums GDAL reads.
constexpr const char* kHelper = R"PY(
import sys
import numpy as np
from osgeo import gdal
gdal.UseExceptions()
if sys.argv[1] == "make":
    w, h = int(sys.argv[3]), int(sys.argv[4])
    ds = gdal.GetDriverByName("GTiff").Create(sys.argv[2], w, h, 3, gdal.GDT_Byte, options=sys.argv[5:])
    ds.SetGeoTransform((500000, 30, 0, 5400000, 0, -30))
    ds.SetProjection("EPSG:32633")
    x = np.arange(w)[None, :]
    for r0 in range(0, h, 512):
        y = np.arange(r0, min(h, r0 + 512))[:, None]
        for b in range(3):
            ds.GetRasterBand(b + 1).WriteArray(((x * (b + 3) + y * (7 - b) + (x * y) // 97) % 256).astype(np.uint8), 0, r0)
    ds = None
else:
    ds = gdal.Open(sys.argv[2])
    print(" ".join(str(ds.GetRasterBand(i + 1).Checksum()) for i in range(ds.RasterCount)))
)PY";

struct Helper {
  ScratchDir dir;
  std::string script;
  explicit Helper(const char* name) : dir(name), script(dir.path.string() + "/helper.py") { std::ofstream(script) << kHelper; }
  std::string operator()(const std::string& arguments) const {
    return run("/usr/bin/python3 '" + script + "' " + arguments + " 2>&1");
  }
};

bool have_gdal_python() { return run("/usr/bin/python3 -c 'from osgeo import gdal; print(1)' 2>/dev/null") == "1\n"; }

// Growth of this process's peak resident memory, in KiB, while `work` runs in a child of it.
long peak_growth_kib(const std::function<int()>& work) {
  auto hwm = [] {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1L;
  };
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const long before = hwm();
    const int code = work();
    const long growth = code == 0 ? hwm() - before : -1;
    [[maybe_unused]] const ssize_t put = ::write(fds[1], &growth, sizeof growth);
    ::_exit(0);
  }
  ::close(fds[1]);
  long growth = -1;
  if (child < 0 || ::read(fds[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) growth = -1;
  ::close(fds[0]);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return growth;
}

// Each source layout in the cloud-optimised layout (which retiles strips into 512 x 512 tiles and joins separate
// planes) and, for strips, in the plain one: one output whatever the thread count, holding the source's pixels.
TEST(RetiledSourcesThreads, SameBytesOnAnyThreadCountAndTheSourcesPixels) {
  if (!have_gdal_python()) GTEST_SKIP() << "GDAL and its Python module are needed";
  const Helper helper("tiff60vl_retiled_sources");
  struct Case {
    const char* name;
    const char* options;
    const char* tiles;  // what tiffinfo says of the output's blocks: strips are retiled, tiles kept
    const char* layout = "cog";
  };
  // 1100 x 700: rows and columns of 512-pixel tiles end short; blocks straddle the tiles' edges.
  const Case cases[] = {
      {"strips_of_one_row", "COMPRESS=LZW BLOCKYSIZE=1", "Tile Width: 512 Tile Length: 512"},
      {"strips_of_seven_rows", "COMPRESS=DEFLATE BLOCKYSIZE=7", "Tile Width: 512 Tile Length: 512"},
      {"strips_separate_planes", "INTERLEAVE=BAND BLOCKYSIZE=5", "Tile Width: 512 Tile Length: 512"},
      {"tiles_of_48_by_80", "TILED=YES BLOCKXSIZE=48 BLOCKYSIZE=80 COMPRESS=LZW", "Tile Width: 48 Tile Length: 80"},
      {"tiles_separate_planes", "TILED=YES BLOCKXSIZE=64 BLOCKYSIZE=32 INTERLEAVE=BAND", "Tile Width: 64 Tile Length: 32"},
      // The plain layout keeps strips, in the writer's rows per strip (2 at this width): the source's own, or
      // others.
      {"strips_of_the_writers_rows", "COMPRESS=LZW BLOCKYSIZE=2", "Rows/Strip: 2", "plain"},
      {"strips_of_other_rows", "COMPRESS=DEFLATE BLOCKYSIZE=7", "Rows/Strip: 2", "plain"},
      {"strips_of_other_rows_separate_planes", "INTERLEAVE=BAND BLOCKYSIZE=3", "Rows/Strip: 2", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = helper.dir.path.string() + "/" + c.name + ".tif";
    std::string options;
    std::istringstream words(c.options);
    for (std::string w; words >> w;) options += " '" + w + "'";
    ASSERT_EQ(helper("make '" + src + "' 1100 700" + options), "");
    const std::string sums = helper("checksums '" + src + "'");
    // One output name: the name is written into the file.
    const std::string out = helper.dir.path.string() + "/" + c.name + "_cog.tif";
    std::string first;
    for (const char* threads : {"1", "2", "7", "16"}) {
      SCOPED_TRACE(threads);
      const auto written = runTool({"translate", "--layout", c.layout, "--compression", "lzw", "--threads", threads, src, out});
      ASSERT_EQ(written.code, 0) << written.err;
      if (first.empty()) {
        first = file_bytes(out);
        EXPECT_EQ(helper("checksums '" + out + "'"), sums);
        EXPECT_NE(run("tiffinfo '" + out + "' 2>/dev/null").find(c.tiles),
                  std::string::npos);
      }
      EXPECT_TRUE(file_bytes(out) == first);
    }
  }
}

// A wide source in strips of one row: every 512 x 512 tile takes 512 strips, and every strip goes into all the
// tiles of its row. Decoded once for all workers and let go after the last of those tiles, the strips held at
// once are a few rows of tiles' worth (here about 3 x 18 MiB), however many threads write.
TEST(RetiledSources, StripsHeldFollowTheRowsOfTilesNotTheWorkers) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TIFF60VL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TIFF60VL_SANITIZED 1
#endif
#endif
#ifdef TIFF60VL_SANITIZED
  GTEST_SKIP() << "a sanitizer's own memory hides the writer's";
#endif
  if (!have_gdal_python()) GTEST_SKIP() << "GDAL and its Python module are needed";
  const Helper helper("tiff60vl_retiled_memory");
  const std::string src = helper.dir.path.string() + "/wide.tif", out = helper.dir.path.string() + "/wide_cog.tif";
  // 12000 x 2048 RGB, uncompressed: 36000 bytes a strip, 70 MiB in all.
  ASSERT_EQ(helper("make '" + src + "' 12000 2048 BLOCKYSIZE=1"), "");
  const long growth = peak_growth_kib([&] {
    return runTool({"translate", "--layout", "cog", "--overviews", "2", "--compression", "none", "--threads", "12",
                    src, out})
        .code;
  });
  ASSERT_GE(growth, 0) << "the write failed";
  // Each of 12 workers keeping the strips it decoded came to about 900 MiB here; shared, under 100 MiB.
  EXPECT_LT(growth, 200 * 1024) << growth << " KiB";
}

}  // namespace
#endif
