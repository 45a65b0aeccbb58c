// Reference-mode decisions: when a chart is positioned by its inverse projection.
#include "georef/projection_support.h"
#include "platform/scoped_files.h"

#include <tiff60vl/georef.h>
#include <tiff60vl/header.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMercator = 0x4D430000;            // "MC"
constexpr uint32_t kTransverseMercator = 0x544D0000;  // "TM"

// The default deleter would call delete on a block that makeHeader got from AllocateVelmoraTmpMem;
// this one hands it to FreeVelmoraHeaderMem.
struct FreeHeader {
  void operator()(VelmoraPrivHeaders* h) const { FreeVelmoraHeaderMem(h); }
};
using HeaderPtr = std::unique_ptr<VelmoraPrivHeaders, FreeHeader>;

// A version-3 header from the header allocator, with its navigation boundary points
// laid out behind the fixed part.
HeaderPtr makeHeader(uint32_t projection, int32_t scale, uint16_t sourceMajor, uint32_t refMode,
                     const std::vector<double>& boundaryLats = {}) {
  const size_t size = VL_HEADER3_SIZE + boundaryLats.size() * sizeof(RefPoint);
  auto* h = static_cast<VelmoraPrivHeaders*>(AllocateVelmoraTmpMem(static_cast<int32_t>(size), 8));
  InitVLHeader(h, 3);
  h->V3.Projection = projection;
  h->V3.ChartScale = scale;
  h->V3.SrcFileVersion = sourceMajor;  // minor in the high half stays 0
  h->V3.RefMode = refMode;
  if (!boundaryLats.empty()) {
    auto* bytes = reinterpret_cast<unsigned char*>(h);
    for (size_t i = 0; i < boundaryLats.size(); ++i) {
      const RefPoint p{boundaryLats[i], 10.0, 0.0, 0.0};
      std::memcpy(bytes + VL_HEADER3_SIZE + i * sizeof p, &p, sizeof p);
    }
    h->V3.NumNavBoundaries = static_cast<int16_t>(boundaryLats.size());
    // NavBoundaries is a byte offset from the start of the header, not a pointer, so the points
    // begin right after the fixed part.
    h->V3.NavBoundaries = VL_HEADER3_SIZE;
  }
  return HeaderPtr(h);
}

TEST(ProjectionSupport, ForceInverseProjection) {
  struct Case {
    const char* what;
    uint32_t projection;
    int32_t scale;
    uint16_t major;
    uint32_t refMode;
    std::vector<double> boundaryLats;
    int32_t result;
    uint32_t refModeAfter;
  };
  // For Mercator the scale limit depends on the source's major version: major 2 is forced from
  // 500000 on, 500000 included, and major 1 only above 80000. A boundary latitude beyond 60
  // degrees north or south forces majors 1 and 2 even at 40000, but not major 3. A mode already
  // set to 1 stays, except for transverse Mercator, where it is reset to 0.
  const Case cases[] = {
      {"major 2 at 500000", kMercator, 500000, 2, 0, {}, 1, 1},
      {"major 2 at 499999", kMercator, 499999, 2, 0, {}, 0, 0},
      {"major 1 above 80000", kMercator, 80001, 1, 0, {}, 1, 1},
      {"major 0 at 80000", kMercator, 80000, 0, 0, {}, 0, 0},
      {"major 3 never", kMercator, 9000000, 3, 0, {61.0}, 0, 0},
      {"already inverse", kMercator, 1000, 3, 1, {}, 1, 1},
      {"boundary at 61", kMercator, 40000, 1, 0, {50.0, 61.0}, 1, 1},
      {"boundary at -60.5", kMercator, 40000, 2, 0, {-60.5}, 1, 1},
      {"boundary at exactly 60", kMercator, 40000, 1, 0, {60.0, -60.0}, 0, 0},
      {"transverse Mercator", kTransverseMercator, 9000000, 1, 1, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeaderPtr h = makeHeader(c.projection, c.scale, c.major, c.refMode, c.boundaryLats);
    EXPECT_EQ(ForceInverseProjection(h.get()), c.result);
    EXPECT_EQ(h->V3.RefMode, c.refModeAfter);
  }
}

TEST(ProjectionSupport, BoundaryPointsOutsideTheBlockAreIgnored) {
  HeaderPtr h = makeHeader(kMercator, 40000, 1, 0, {75.0});
  h->V3.NumNavBoundaries = 2;  // the second point would lie past the block
  // The first point, at 75 degrees, is inside the block and would force the mode by itself. The
  // result 0 shows that a count too large for the block discards the whole list, not just the
  // missing point.
  EXPECT_EQ(ForceInverseProjection(h.get()), 0);
  h->V3.NumNavBoundaries = 1;
  // This offset is 16 below the 32-bit signed limit, so adding the size of a point in 32 bits
  // would overflow and could slip past a bounds check.
  h->V3.NavBoundaries = 0x7FFFFFF0;
  EXPECT_EQ(ForceInverseProjection(h.get()), 0);
  EXPECT_EQ(h->V3.RefMode, 0u);
}

TEST(ProjectionSupport, IsGeoRefModeSupported) {
  struct Case {
    const char* what;
    uint32_t projection;
    int32_t scale;
    uint16_t major;
    uint32_t refMode;
    int32_t mode;
    int32_t result;
  };
  // A mode equal to the header's own is accepted before projection or scale count, as the first
  // row shows with a scale of 1000. Otherwise mode 1 needs Mercator and a scale strictly above the
  // limit: 500000 fails for major 2 here, although ForceInverseProjection accepts it.
  const Case cases[] = {
      {"mode equal to the header's", kTransverseMercator, 1000, 2, 1, 1, 1},
      {"mode 0 always", kTransverseMercator, 1000, 2, 1, 0, 1},
      {"mode 2 always", kTransverseMercator, 1000, 2, 0, 2, 1},
      {"major 2 needs more than 500000", kMercator, 500000, 2, 0, 1, 0},
      {"major 2 above 500000", kMercator, 500001, 2, 0, 1, 1},
      {"major 1 above 80000", kMercator, 80001, 1, 0, 1, 1},
      {"major 1 at 80000", kMercator, 80000, 1, 0, 1, 0},
      {"not Mercator", kTransverseMercator, 9000000, 1, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeaderPtr h = makeHeader(c.projection, c.scale, c.major, c.refMode);
    EXPECT_EQ(IsGeoRefModeSupported(h.get(), c.mode), c.result);
  }

  // Forced at 500000 (major 2): its own mode is then accepted, though it would not be granted.
  HeaderPtr forced = makeHeader(kMercator, 500000, 2, 0);
  ASSERT_EQ(ForceInverseProjection(forced.get()), 1);
  EXPECT_EQ(IsGeoRefModeSupported(forced.get(), 1), 1);
  // Mode 0 is accepted for the headers above, so this 0 comes from the null header alone.
  EXPECT_EQ(IsGeoRefModeSupported(nullptr, 0), 0);
}

TEST(ProjectionSupport, VersionTwoHeadersHaveNoReferenceMode) {
  alignas(8) unsigned char bytes[VL_HEADER2_SIZE];
  auto* h = reinterpret_cast<VelmoraPrivHeaders*>(bytes);
  ASSERT_EQ(InitVLHeader(h, 2), 1);
  h->V2.Projection = kMercator;
  h->V2.ChartScale = 9000000;
  unsigned char before[VL_HEADER2_SIZE];
  // The copy is taken after the fields are set, so the comparison below covers just what
  // ForceInverseProjection does. Mercator at 9000000 is far above both scale limits of version 3.
  std::memcpy(before, bytes, sizeof before);
  EXPECT_EQ(ForceInverseProjection(h), 0);
  EXPECT_EQ(std::memcmp(before, bytes, sizeof before), 0) << "a version-2 header is left alone";
  EXPECT_EQ(IsGeoRefModeSupported(h, 0), 1);
  EXPECT_EQ(IsGeoRefModeSupported(h, 1), 0);
  EXPECT_EQ(IsGeoRefModeSupported(h, 2), 1);
  EXPECT_EQ(ForceInverseProjection(nullptr), 0);
}

}  // namespace

namespace {

TEST(ProjectionSupport, NcePatchSwitchIsReadOnceFromTheSettings) {
  vltest::scoped::TempFolder dir;
  const std::string path = dir / "settings.ini";
  const std::string section = std::string("[VELMORA\\HELMDECK\\") + GetCurrentNVXVersion() + "\\DIRECTORIES]\n";
  auto writeSettings = [&](const char* line) {
    // Each call rewrites the whole file and closes it at the end of the statement, so the next
    // read sees complete text. Charts stays in it for the probe below.
    std::ofstream(path, std::ios::trunc) << section << "Charts=/charts\n" << line << "\n";
  };
  vltest::scoped::ScopedEnv env("TIFF60VL_SETTINGS", path);
  writeSettings("");
  if (!GetHelmDeckKey("Charts")) GTEST_SKIP() << "the folder settings do not read the settings file in this build";

  struct Case {
    const char* line;
    int32_t want;
  };
  const Case cases[] = {{"PatchNCE=TRUE", 1}, {"PatchNCE=true", 1}, {"PatchNCE=FALSE", 0},
                        {"PatchNCE=yes", 0},  {"PatchNCE=", 0},     {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    writeSettings(c.line);
    // The answer is cached after the first call, so without this the first case's result would be
    // returned for all the others.
    vl::georef::forgetNcePatchSupport();
    EXPECT_EQ(IsNCEPatchSupported(), c.want);
    // The file now says the opposite of the expected answer, so an unchanged result can only come
    // from the cache.
    writeSettings(c.want ? "PatchNCE=FALSE" : "PatchNCE=TRUE");
    EXPECT_EQ(IsNCEPatchSupported(), c.want) << "kept from the first call";
  }
  // Drops the answer taken from this temporary file, so that later tests in the same process do
  // not inherit it.
  vl::georef::forgetNcePatchSupport();
}

}  // namespace
