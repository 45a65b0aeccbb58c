// QAR chart import: base charts, updates on top of them, the fit of old charts and the correction table.
#include <gtest/gtest.h>

#include <tiff60vl/georef.h>
#include <tiff60vl/header.h>
#include <tiff60vl/import.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "georef/projection_support.h"
#include "import/qar_import.h"
#include "platform/scoped_files.h"

namespace {

// Lets unique_ptr release a record through the library's own function instead of delete;
// unique_ptr does not call it for a null pointer.
struct RecordDeleter {
  void operator()(_QARHeaderRec* r) const { QAR_FreeRecord(r); }
};
using Record = std::unique_ptr<_QARHeaderRec, RecordDeleter>;

// Headers from SetupVelmoraHeader and blocks from AllocateVelmoraTmpMem are both held this way, so
// they must go back through FreeVelmoraHeaderMem and never through delete.
struct HeaderDeleter {
  void operator()(void* h) const { FreeVelmoraHeaderMem(h); }
};
using Header = std::unique_ptr<VelmoraPrivHeaders, HeaderDeleter>;

// Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives an
// empty string and no error here.
std::string ReadSample(const std::string& name) {
  std::ifstream in(std::string(TIFF60VL_TEST_DATA) + "/qar/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// EXPECT and not ASSERT, because an ASSERT needs a function returning void. After a failed parse
// the test goes on with whatever the record holds.
Record Parse(const std::string& text) {
  Record r(QAR_NewRecord());
  EXPECT_EQ(QAR_ParseHeaderText(r.get(), text.data(), text.size()), 0) << text;
  return r;
}

// The sample with the lines of each token replaced (an empty replacement drops them; a token not in
// the sample gets its line appended).
std::string Variant(std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
  // The edits run in order, each on the result of the one before, so a later edit also sees lines
  // that an earlier one put in.
  for (const auto& [token, line] : edits) {
    std::istringstream in(text);
    std::string out, l;
    bool replaced = false;
    while (std::getline(in, l)) {
      // The added space makes the whole first word match: the token "edition" would leave an
      // "edition-info" line alone.
      if (l.rfind(token + " ", 0) == 0) {
        // The replacement is written once, at the place of the first match, and further lines of
        // the token are dropped. Five "ref-point" lines with an empty replacement therefore all
        // vanish.
        if (!replaced && !line.empty()) out += line + "\n";
        replaced = true;
        continue;
      }
      out += l + "\n";
    }
    // With an empty replacement for a token that the text lacks, this adds just a blank line.
    if (!replaced) out += line + "\n";
    text = out;
  }
  return text;
}

// Owns the records of one import. A null member stands for a record that is not given, which is
// how a plain base chart has no update.
struct Chart {
  Record chart, raster, chartUpdate, rasterUpdate;
};

Header Import(Chart& c, const char* fileName = "/charts/14986_1.QRF", int32_t indexFlag = 1, int32_t* size = nullptr) {
  // Zeroed first, so that fields not set here, such as Existing, read as null. The request only
  // borrows the records; the Chart keeps them and must outlive the call.
  VLNvxRequest r{};
  r.Version = 3;
  r.Chart = c.chart.get();
  r.ChartUpdate = c.chartUpdate.get();
  r.Raster = c.raster.get();
  r.RasterUpdate = c.rasterUpdate.get();
  r.FileName = fileName;
  r.IndexFlag = indexFlag;
  Header h(static_cast<VelmoraPrivHeaders*>(SetupVelmoraHeader(&r, SRC_NVX)));
  // Size is an output of the request and is copied even when no header came back.
  if (size != nullptr) *size = r.Size;
  return h;
}

// The stored form of a header, checked the way a reader of a file checks it.
bool StoredFormAccepted(VelmoraPrivHeaders* h) {
  VLHeaderWrapper w{};
  // Size goes in as the length of the header in memory and is read again after the conversion, so
  // a length written back by the call is the one checked.
  w.Size = static_cast<uint32_t>(h->V3.StaticHdSize);
  w.Header = h;
  VelmoraPrivHeaders* stored = ConvertVelmoraHeaderReferences(&w, VLCVT_TO_STORED, 0);
  if (stored == nullptr) return false;
  const bool ok = CheckVLFileOffsets(stored, 0, static_cast<int32_t>(w.Size)) == 1;
  // The stored form is a block of its own and is released here; the caller's header stays usable,
  // and tests go on reading it.
  FreeVelmoraHeaderMem(stored);
  return ok;
}

// A packed double of the header, read by value (a reference to it would be misaligned).
double Value(double d) {
  return d;
}

// A missing text becomes "(null)", since building a std::string from a null pointer is undefined.
// A comparison then fails with a readable message.
std::string Text(VelmoraPrivHeaders* h, VLField f) {
  const char* t = GetCharPtrVLField(h, f);
  return t != nullptr ? t : "(null)";
}

// Googletest builds a new fixture object for each test, so a test may replace base.raster or
// base.chart without touching the others.
class QarImport : public ::testing::Test {
 protected:
  void SetUp() override {
    base.chart = Parse(ReadSample("base_chart.qarh"));
    base.raster = Parse(ReadSample("import_raster.qarh"));
  }
  // Parses its own copies of the base records instead of sharing those of base, because a Chart
  // owns what it holds. Only the raster update varies between callers.
  Chart WithUpdate(const std::string& updateText) {
    Chart c;
    c.chart = Parse(ReadSample("base_chart.qarh"));
    c.raster = Parse(ReadSample("import_raster.qarh"));
    c.chartUpdate = Parse(ReadSample("import_chart_update.qarh"));
    c.rasterUpdate = Parse(updateText);
    return c;
  }
  Chart base;
};

TEST_F(QarImport, BaseChartFillsTheHeaderAndStoresWithinItsBlock) {
  int32_t size = 0;
  Header h = Import(base, "/charts/14986_1.QRF", 1, &size);
  ASSERT_TRUE(h) << GetQARStatusMsg();
  const ImageHeader3& v = h->V3;
  EXPECT_EQ(size, v.StaticHdSize);
  // The unary plus yields a temporary copy of the field. EXPECT_EQ binds its arguments by
  // reference, which a packed field does not allow; Value does the same job for doubles.
  EXPECT_EQ(+v.Version, 3);
  EXPECT_EQ(+v.SrcFmt, 1u);
  EXPECT_EQ(+v.Width, 1280);
  EXPECT_EQ(+v.Height, 960);
  EXPECT_EQ(+v.ChartScale, 40000);
  EXPECT_EQ(+v.SrcFileVersion, (1u << 16) | 3u) << "major 3 in the low half, minor 1 in the high half";
  EXPECT_EQ(+v.EditionNum, 12);
  EXPECT_EQ(+v.BaseVersionMajor, 12);
  EXPECT_EQ(+v.SrcVersion, 0u);
  EXPECT_EQ(+v.ReleaseVersionNum, 1);
  EXPECT_EQ(+v.Projection, 0x4D430000u);
  EXPECT_EQ(Value(v.CentralMeridian), 41.5);
  EXPECT_EQ(Value(v.PrimaryParallel), -32767.0);
  EXPECT_EQ(+v.DepthUnit, 1u);
  EXPECT_EQ(+v.ActualColors, 4);
  EXPECT_EQ(+v.WhiteValIndex, 1);
  EXPECT_EQ(+v.NumRefPoints, 5);
  EXPECT_EQ(+v.NumResiduals, 5);
  EXPECT_EQ(+v.NumNavBoundaries, 4);
  EXPECT_EQ(+v.AgencyMgr.Count, 1);
  EXPECT_EQ(+v.ChartInfoCacheMgr.Count, 2);
  EXPECT_EQ(+v.NOTEMgr.Count, 1);
  EXPECT_EQ(+v.LINKMgr.Count, 1);
  EXPECT_EQ(Text(h.get(), VLF_ChartName), "Approaches to Harbour Bay");
  EXPECT_EQ(Text(h.get(), VLF_FileName), "14986_1");
  EXPECT_EQ(Text(h.get(), VLF_Edition), "12.0");
  EXPECT_EQ(Text(h.get(), VLF_CDRegion), "NE,MA");
  uint32_t* rows = SDKN_GetStripPtrs(h.get());
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows[3], 262144u);
  EXPECT_EQ(GetQARParsingStatus(), 0);
  EXPECT_TRUE(StoredFormAccepted(h.get()));
  // With no buffer and a length of zero the printer still returns a positive number, so the dump
  // can be exercised without providing room for it.
  EXPECT_GT(PrintVLHdrToBuffer(h.get(), 0, nullptr, 0, nullptr, 0), 0);
}

TEST_F(QarImport, UpdateEmbedsTheBaseAndMapsItsRectanglesToTiles) {
  Chart c = WithUpdate(ReadSample("import_update.qarh"));
  Header h = Import(c);
  ASSERT_TRUE(h) << GetQARStatusMsg();
  const ImageHeader3& v = h->V3;
  ASSERT_NE(+v.BaseHeader, 0u);
  VelmoraPrivHeaders* b = SDKN_GetBaseHdr(h.get());
  // If the lookup handed back the header itself, the two chart names below would be read from the
  // same place and the embedded base would go unchecked.
  ASSERT_NE(b, h.get());
  EXPECT_EQ(Text(b, VLF_ChartName), "Approaches to Harbour Bay");
  EXPECT_EQ(Text(h.get(), VLF_ChartName), "Approaches to Harbour Bay (revised)");
  EXPECT_EQ(+v.UpdateVersionMajor, 12);
  EXPECT_EQ(+v.UpdateVersionMinor, 1);
  EXPECT_EQ(+v.SrcVersion, 1u);
  EXPECT_EQ(+v.DisplayVersion, 1u);
  ASSERT_NE(+v.UpdateText, 0u) << "the update text has a slot but no field number";
  // UpdateText is a byte offset from the start of the header, not a pointer, hence the addition.
  // Offset 0 would point at the header itself, so it is ruled out first.
  EXPECT_STREQ(reinterpret_cast<const char*>(h.get()) + v.UpdateText, "Buoy relocated; light characteristics revised");
  EXPECT_EQ(Text(h.get(), VLF_EditionDate), "03/15/2004");
  EXPECT_EQ(+v.AgencyMgr.Count, 2);

  // Rectangle 0 spans tiles (1..2, 1..2) counted from 1, rectangle 1 lies inside tile (2, 1).
  ASSERT_EQ(+v.PatchRectMgr.Count, 2);
  // Rectangle 0 covers 2 x 2 tiles and rectangle 1 lies in one of these, so four distinct tiles
  // are counted and not five.
  EXPECT_EQ(+v.PatchdTileMgr.Count, 4);
  EXPECT_EQ(+v.PatchdTileMgr.ArraySlots, 2);
  int32_t across = 0, down = 0;
  ASSERT_GT(GetTileSpecs(h.get(), &across, &down), 0);
  EXPECT_EQ(across, 5) << "the grid reaches the tile of pixel (width, height)";
  // The probes count columns and rows from 1. Four lie in rectangle 0; (3, 1) is just right of it
  // and (4, 4) is well away from both rectangles.
  const struct {
    int32_t column, row;
    bool updated;
  } tiles[] = {{1, 1, true}, {2, 1, true}, {1, 2, true}, {2, 2, true}, {3, 1, false}, {4, 4, false}};
  for (const auto& t : tiles)
    EXPECT_EQ(IsTileUpdated(t.column, t.row, h.get()) != 0, t.updated) << t.column << "," << t.row;
  uint32_t* changed = SDKN_GetPatchPtrs(h.get());
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed[0], 1u);
  EXPECT_EQ(changed[1], 2u);
  EXPECT_TRUE(StoredFormAccepted(h.get()));
  // These two take no header, so their answers come from state kept outside h. Ask them before
  // another import runs.
  EXPECT_EQ(vl::TileXRefRectangles(), 2);
  EXPECT_EQ(vl::TileXRefMultiplier(), 1);
}

TEST_F(QarImport, UpdateThatDoesNotFitItsBaseLeavesTheBaseChart) {
  const std::string update = ReadSample("import_update.qarh");
  // Each case spoils one line of an update that otherwise fits. The base chart is edition 12.0 of
  // release 1, so an update for release 2 is refused, and so is one that claims version 12.0
  // itself.
  const struct {
    const char* why;
    std::vector<std::pair<std::string, std::string>> edits;
  } cases[] = {
      {"another release", {{"applies-to-release", "applies-to-release value=2"}}},
      {"no base version", {{"applies-to-version", ""}}},
      {"the base version itself", {{"applies-to-version", "applies-to-version major=12, minor=0"}}},
      {"another base edition date", {{"edition-info", "edition-info edition=12.1, base-edition-date=01/01/2003"}}},
  };
  for (const auto& k : cases) {
    Chart c = WithUpdate(Variant(update, k.edits));
    int32_t size = 0;
    Header h = Import(c, "/charts/14986_1.QRF", 1, &size);
    ASSERT_TRUE(h) << k.why;
    EXPECT_EQ(+h->V3.BaseHeader, 0u) << k.why;
    // The size must be that of the base chart alone, with no room still counted for the rejected
    // update.
    EXPECT_EQ(size, h->V3.StaticHdSize) << k.why;
    // The status describes the latest import, so it has to be read before the loop imports the
    // next case. A header did come back, which makes this the way to learn that the update was
    // dropped.
    EXPECT_EQ(GetQARParsingStatus(), -7) << k.why;
    EXPECT_STRNE(GetQARStatusMsg(), "") << k.why;
  }
}

TEST_F(QarImport, UpdateNotMergedIsReported) {
  // A base chart whose edition is itself an update (minor above 0) takes no update; neither does a request
  // with one update record only. Either way the base chart comes back and the status says so.
  Chart minor = WithUpdate(ReadSample("import_update.qarh"));
  minor.raster = Parse(Variant(ReadSample("import_raster.qarh"),
                               {{"edition-info", "edition-info edition=12.1, base-edition-date=03/15/2004"}}));
  Chart half = WithUpdate(ReadSample("import_update.qarh"));
  // Leaves the chart-level update without its raster-level partner.
  half.rasterUpdate.reset();
  for (Chart* c : {&minor, &half}) {
    int32_t size = 0;
    Header h = Import(*c, "/charts/14986_1.QRF", 1, &size);
    ASSERT_TRUE(h) << GetQARStatusMsg();
    EXPECT_EQ(+h->V3.BaseHeader, 0u);
    EXPECT_EQ(size, h->V3.StaticHdSize);
    EXPECT_EQ(GetQARParsingStatus(), QAR_STATUS_UPDATE_NOT_APPLIED);
    // Looks for a part of the message, so text around the phrase may change freely.
    EXPECT_NE(std::string(GetQARStatusMsg()).find("Update NOT applied"), std::string::npos) << GetQARStatusMsg();
  }
  // Run after two imports that ended with a report, this also shows that an old status does not
  // carry over into the next import.
  Header plain = Import(base);
  ASSERT_TRUE(plain);
  EXPECT_EQ(GetQARParsingStatus(), 0) << "no update given, nothing to report";
}

// An NCE update is a new edition: its base version is one major step past the base chart's and its
// own base edition date stands. Whether the application takes such updates is read once per process.
TEST_F(QarImport, NceUpdateIsANewEditionWhereTheSettingsAllowIt) {
  vltest::scoped::TempFolder dir;
  const std::string path = dir / "settings.ini";
  // The section name contains the version the library reports for itself, so it is asked for and
  // not written out. The doubled backslashes are single ones in the file.
  const std::string section = std::string("[VELMORA\\HELMDECK\\") + GetCurrentNVXVersion() + "\\DIRECTORIES]\n";
  vltest::scoped::ScopedEnv env("TIFF60VL_SETTINGS", path);
  // This first file holds only the folder entry, which is what the probe on the next line looks
  // for.
  std::ofstream(path, std::ios::trunc) << section << "Charts=" << dir.path().string() << "\n";
  // Without this probe, a build that takes its settings from elsewhere would fail the first case
  // for a reason unrelated to updates.
  if (!GetHelmDeckKey("Charts")) GTEST_SKIP() << "the folder settings do not read the settings file in this build";

  // The base chart is edition 12, so one major step further is 13.0. The base edition date
  // deliberately differs from that of the base chart.
  const std::string update =
      Variant(ReadSample("import_update.qarh"),
              {{"applies-to-version", "applies-to-version major=13, minor=0"},
               {"edition-info", "edition-info edition=13.0, base-edition-date=01/01/2005"}});
  // The first case is spelled in lower case and still applies, so the kind is compared without
  // regard to case. The second turns the setting off; the third keeps it on but names another
  // kind, and then the ordinary fit rules refuse major 13.
  const struct {
    const char* setting;
    const char* kind;
    bool applied;
  } cases[] = {
      {"PatchNCE=TRUE", "nce", true},
      {"PatchNCE=FALSE", "NCE", false},
      {"PatchNCE=TRUE", "ROUTINE", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.setting) + " " + k.kind);
    // Rewrites the whole file for the case; the unnamed stream closes it at the end of the
    // statement, before the setting is read.
    std::ofstream(path, std::ios::trunc) << section << "Charts=" << dir.path().string() << "\n" << k.setting << "\n";
    // The setting is remembered after its first reading. Forgetting it must come after the file is
    // written and before the import, or the second case would still see TRUE from the first.
    vl::georef::forgetNcePatchSupport();
    Chart c = WithUpdate(update);
    c.chartUpdate = Parse(ReadSample("import_chart_update.qarh") + "update kind=" + k.kind + "\n");
    Header h = Import(c);
    ASSERT_TRUE(h) << GetQARStatusMsg();
    EXPECT_EQ(+h->V3.BaseHeader != 0u, k.applied);
    EXPECT_EQ(GetQARParsingStatus(), k.applied ? 0 : -7);
    // The checks below read fields of a merged update, which the refused cases do not have.
    if (!k.applied) continue;
    EXPECT_EQ(+h->V3.UpdateVersionMajor, 13);
    EXPECT_EQ(+h->V3.UpdateVersionMinor, 0);
    EXPECT_EQ(Text(h.get(), VLF_BaseDate), "01/01/2005");
    EXPECT_TRUE(StoredFormAccepted(h.get()));
  }
  // Drops the answer of the last case, so that a later test in the same process does not inherit
  // it.
  vl::georef::forgetNcePatchSupport();
}

// The phase shift belongs to the fit and its evaluation: the stored points keep the longitudes of the
// record, and the header turns them back into their pixels across the 180th meridian.
TEST_F(QarImport, ReferencePointsAcrossTheDateLineKeepTheirLongitudes) {
  std::string points;
  std::vector<RefPoint> want;
  // Sixteen points in a 4 x 4 grid, 400 pixels apart across and 300 down.
  for (int i = 0; i < 16; ++i) {
    const int x = (i % 4) * 400, y = (i / 4) * 300;
    double lon = 179.8 + x * 0.0004;
    // Columns 0 and 1 stay east at 179.8 and 179.96. Column 2 gives 180.12 and becomes -179.88,
    // column 3 gives 180.28 and becomes -179.72, so the grid straddles the meridian.
    if (lon > 180.0) lon -= 360.0;
    const double lat = -17.0 - y * 0.0005;
    char line[160];
    std::snprintf(line, sizeof line, "ref-point x=%d, y=%d, lat=%.6f, lon=%.6f\n", x, y, lat, lon);
    points += line;
    // The expected values are read back from the printed line, because six decimals may round the
    // computed ones and the stored points are compared exactly below. The members of RefPoint run
    // latitude, longitude, y, x, so y comes before x here.
    want.push_back(RefPoint{std::strtod(std::strchr(std::strstr(line, "lat="), '=') + 1, nullptr),
                            std::strtod(std::strchr(std::strstr(line, "lon="), '=') + 1, nullptr),
                            static_cast<double>(y), static_cast<double>(x)});
  }
  // The new points are added after Variant has run; put in earlier, they would be dropped with the
  // sample's own ref-point lines.
  base.raster = Parse(
      Variant(ReadSample("import_raster.qarh"),
              {{"source-version", "source-version value=1.0"}, {"phase-shift", "phase-shift value=180"},
               {"residual", ""}, {"ref-point", ""}}) +
      points);
  Header h = Import(base);
  ASSERT_TRUE(h) << GetQARStatusMsg();
  const ImageHeader3& v = h->V3;
  EXPECT_EQ(Value(v.PhaseShift), 180.0);
  // Asserted because the copy below reads exactly 16 points from the header.
  ASSERT_EQ(+v.NumRefPoints, 16);
  std::vector<RefPoint> stored(16);
  // RefPoints is a byte offset into the header and need not be aligned for doubles, so the points
  // are copied out and not read through a cast pointer.
  std::memcpy(stored.data(), reinterpret_cast<const std::byte*>(h.get()) + v.RefPoints, 16 * sizeof(RefPoint));
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(stored[i].Lon, want[i].Lon);
    EXPECT_EQ(stored[i].Lat, want[i].Lat);
    // The conversion works in place: latitude and longitude go in, X and Y are filled. The reverse
    // call further down starts from X and Y.
    RefPoint pixel{want[i].Lat, want[i].Lon, 0.0, 0.0};
    ASSERT_EQ(GEO_LatLonToXY2(&pixel, h.get()), 1);
    EXPECT_NEAR(pixel.X, want[i].X, 0.05);
    EXPECT_NEAR(pixel.Y, want[i].Y, 0.05);
    RefPoint geo{0.0, 0.0, want[i].Y, want[i].X};
    ASSERT_EQ(GEO_XYToLatLon2(&geo, h.get()), 1);
    // The result must be in the record's own range, -179.88 and not 180.12. At 0.0004 degrees per
    // pixel the tolerance of 1e-6 degrees is 0.0025 pixel.
    EXPECT_NEAR(geo.Lon, want[i].Lon, 1e-6);
  }
}

TEST_F(QarImport, OldChartsAreFittedToTheirReferencePoints) {
  std::string raster = ReadSample("import_raster.qarh");
  std::string points;
  // Two rows of five points: x runs from 0 to 1200 in steps of 300, y is 0 or 900.
  for (int i = 0; i < 10; ++i) {
    const int x = (i % 5) * 300, y = (i / 5) * 900;
    // to_string prints six decimals. The small term in x survives that, being 0.00003 at x = 300
    // and 0.00012 at x = 1200, so latitude is not a function of y alone.
    points += "ref-point x=" + std::to_string(x) + ", y=" + std::to_string(y) +
              ", lat=" + std::to_string(41.75 - y * 0.0005 + 1e-7 * x) +
              ", lon=" + std::to_string(-70.75 + x * 0.0004) + "\n";
  }
  // With the projection and residual lines gone, the projection has to come from its name on the
  // geometry line and the residuals have to be computed by the import.
  raster = Variant(
      raster,
      {{"source-version", "source-version value=1.0"},
       {"geometry", "geometry scale=40000, datum=\"NAD83\", projection=TRANSVERSE MERCATOR, depth-unit=FATHOMS"},
       {"projection", ""},
       {"residual", ""},
       {"ref-point", ""}});
  base.raster = Parse(raster + points);
  Header h = Import(base);
  ASSERT_TRUE(h) << GetQARStatusMsg();
  const ImageHeader3& v = h->V3;
  EXPECT_EQ(+v.Projection, 0x54430000u);
  EXPECT_EQ(+v.DepthUnit, 2u);
  ASSERT_EQ(+v.NumRefPoints, 10);
  // The record has no residual lines, so ten residuals, one for each point, show that the import
  // made them from its own fit.
  ASSERT_EQ(+v.NumResiduals, 10);
  const auto* bytes = reinterpret_cast<const std::byte*>(h.get());
  std::vector<RefPoint> refs(10), residuals(10), again(10);
  std::memcpy(refs.data(), bytes + v.RefPoints, 10 * sizeof(RefPoint));
  std::memcpy(residuals.data(), bytes + v.Residuals, 10 * sizeof(RefPoint));
  GeoStruct3 geo{};
  // Repeats the fit from the stored points, with the scale of 40000 from the geometry line. The
  // arguments must agree with those of the import, or the comparisons below would set two
  // different fits against each other.
  ASSERT_EQ(GEO_Transform3(10, refs.data(), again.data(), &geo, 0.0, 1, 2, 2, 40000), 1);
  for (int i = 0; i < 10; ++i) {
    EXPECT_NEAR(residuals[i].Lat, again[i].Lat, 1e-9);
    EXPECT_NEAR(residuals[i].X, again[i].X, 1e-6);
  }
  GeoStruct3 stored{};
  // Copied out because the structure sits in the packed header and may be misaligned there.
  std::memcpy(&stored, &v.GeoStruct, sizeof stored);
  EXPECT_EQ(stored.Lat.Degree, geo.Lat.Degree);
  for (int k = 0; k < 12; ++k) EXPECT_DOUBLE_EQ(stored.Lat.Coefficients[k], geo.Lat.Coefficients[k]) << k;
}

TEST_F(QarImport, ReferenceModeOfSmallScaleCharts) {
  const std::string raster = ReadSample("import_raster.qarh");
  // Three points give a Mercator chart mode 1 and no complaint. The same three leave a transverse
  // one in mode 0 with status -11, while five points clear the status. A header comes back in all
  // three cases.
  const struct {
    const char* projection;
    int refPoints;
    uint32_t refMode;
    int32_t status;
  } cases[] = {
      {"MERCATOR", 3, 1, 0},
      {"TRANSVERSE", 3, 0, -11},
      {"TRANSVERSE", 5, 0, 0},
  };
  for (const auto& k : cases) {
    std::string points;
    // Odd points are pushed down by 100, giving y = 0, 300, 400, 700, 800, so the pixels do not
    // lie on one straight line.
    for (int i = 0; i < k.refPoints; ++i)
      points += "ref-point x=" + std::to_string(i * 300) + ", y=" + std::to_string(i * 200 + (i % 2) * 100) +
                ", lat=" + std::to_string(41.7 - i * 0.1) + ", lon=" + std::to_string(-70.7 + i * 0.1) + "\n";
    base.raster = Parse(Variant(raster, {{"source-version", "source-version value=1.0"},
                                         {"geometry", std::string("geometry scale=100000, projection=") + k.projection},
                                         {"projection", ""},
                                         {"residual", ""},
                                         {"ref-point", ""},
                                         {"boundary-point", ""}}) +
                        points);
    Header h = Import(base);
    ASSERT_TRUE(h) << k.projection;
    EXPECT_EQ(+h->V3.RefMode, k.refMode) << k.projection << " " << k.refPoints;
    EXPECT_EQ(GetQARParsingStatus(), k.status) << k.projection << " " << k.refPoints;
  }
}

TEST_F(QarImport, CurrentSourceVersionKeepsThePolynomialModeOfASmallScaleMercatorChart) {
  // Only charts of source major version below 3 are moved to the inverse projection, so the major number
  // must be read from the half of the version field that holds it.
  base.raster = Parse(Variant(ReadSample("import_raster.qarh"),
                              {{"geometry", "geometry scale=200000, datum=\"NAD83\", projection=MERCATOR"}}));
  Header h = Import(base);
  ASSERT_TRUE(h) << GetQARStatusMsg();
  // The low 16 bits hold the major number and the high 16 the minor one: version 3.1 is stored as
  // 0x00010003, which gives 3 and then 1.
  EXPECT_EQ(+h->V3.SrcFileVersion & 0xFFFFu, 3u);
  EXPECT_EQ(+h->V3.SrcFileVersion >> 16, 1u);
  // Makes sure that the sample's boundary points came through; the small-scale cases of the test
  // above drop theirs.
  EXPECT_GT(+h->V3.NumNavBoundaries, 0);
  EXPECT_EQ(+h->V3.RefMode, 0u) << "POLYNOMIAL as the raster record says";
}

TEST_F(QarImport, LambertChartsOfOneSeriesGetTheirParallels) {
  const std::string raster =
      Variant(ReadSample("import_raster.qarh"), {{"source-version", "source-version value=1.0"},
                                                 {"geometry", ""},
                                                 {"projection", "projection projection-code='LE'"}});
  // Both imports use the same record and differ only in file name, so the parallels can come only
  // from the name: 1498601 reads as chart 14986, panel 1. The values are compared exactly, so
  // 47.0333333 must be stored with these very digits.
  const struct {
    const char* file;
    double second, third;
  } cases[] = {{"1498601.QRF", 47.0333333, 48.05}, {"1500001.QRF", -32767.0, -32767.0}};
  for (const auto& k : cases) {
    base.raster = Parse(raster);
    Header h = Import(base, k.file);
    ASSERT_TRUE(h) << k.file;
    // The slots are counted from CentralMeridian as the first, so "second" is compared with
    // PrimaryParallel and "third" with SecondParallel.
    EXPECT_EQ(Value(h->V3.PrimaryParallel), k.second) << k.file;
    EXPECT_EQ(Value(h->V3.SecondParallel), k.third) << k.file;
  }
}

TEST_F(QarImport, MercatorParameterOfVersionTwoMovesToTheSecondSlot) {
  base.raster = Parse(Variant(ReadSample("import_raster.qarh"),
                              {{"source-version", "source-version value=2.0"},
                               {"geometry", "geometry scale=40000, projection=MERCATOR, projection-parameter=45.0"},
                               {"projection", ""}}));
  Header h = Import(base);
  ASSERT_TRUE(h);
  EXPECT_EQ(Value(h->V3.CentralMeridian), -32767.0);
  // The single parameter 45.0 lands in this slot, while the three others checked here all read
  // -32767.0.
  EXPECT_EQ(Value(h->V3.PrimaryParallel), 45.0);
  EXPECT_EQ(Value(h->V3.SecondParallel), -32767.0);
  EXPECT_EQ(Value(h->V3.MidLat), -32767.0);
}

TEST_F(QarImport, RequestsWithoutRecordsAreRefused) {
  VLNvxRequest r{};
  r.Version = 3;
  r.Chart = base.chart.get();
  // The chart record alone is not enough: with neither a raster record nor an existing header the
  // call returns null.
  EXPECT_EQ(SetupVelmoraHeader(&r, SRC_NVX), nullptr);
  EXPECT_EQ(GetQARParsingStatus(), -10);
  // Import asks for the index by default, and without rows per block it cannot be built. The last
  // check passes the same record with the index switched off.
  base.raster = Parse(Variant(ReadSample("import_raster.qarh"), {{"rows-per-block", ""}}));
  EXPECT_FALSE(Import(base));
  EXPECT_EQ(GetQARParsingStatus(), -9);
  EXPECT_TRUE(Import(base, "x.QRF", 0)) << "without an index no rows per block are needed";
}

TEST_F(QarImport, UpdateWithoutItsChangedBlockIndexBuildsNothing) {
  // One entry stands in place of the sample's list, which is too short for this chart.
  Chart c = WithUpdate(Variant(ReadSample("import_update.qarh"), {{"changed-block", "changed-block block=1"}}));
  // Unlike an update that does not fit, which falls back to the base chart, this one yields no
  // header at all.
  EXPECT_FALSE(Import(c));
  EXPECT_EQ(GetQARParsingStatus(), -3) << "the raster-level record's status: too few entries";
}

TEST_F(QarImport, LinkedChartTakesItsLinkDateAsLastChange) {
  // The line is appended to the sample text and so relies on that text ending with a line break.
  base.raster = Parse(ReadSample("import_raster.qarh") + "chart-link linked=true, date=07/04/2005\n");
  Header h = Import(base);
  ASSERT_TRUE(h);
  EXPECT_EQ(+h->V3.ChartDataLink, 10u);
  EXPECT_EQ(Text(h.get(), VLF_LastChangeDate), "07/04/2005");
  EXPECT_TRUE(StoredFormAccepted(h.get()));
}

TEST_F(QarImport, LatestAgencyCorrectionIsTheLastChangeOfAnEdition) {
  // The replacement for "agency-record" contains a line break. Variant writes it once, so the
  // sample's one record turns into two.
  base.raster = Parse(Variant(ReadSample("import_raster.qarh"),
                              {{"edition-info", "edition-info edition=12.1, base-edition-date=03/15/2004"},
                               {"agency-record",
                                "agency-record agency=A, last-correction-date=3/15/98\n"
                                "agency-record agency=B, last-correction-date=01-02-2003"}}));
  Header h = Import(base);
  ASSERT_TRUE(h);
  EXPECT_EQ(+h->V3.AgencyMgr.Count, 2);
  // Compared as texts, "3/15/98" would win because '3' sorts after '0'. As dates 2003 is later
  // than 1998, and the winner is stored in its original spelling.
  EXPECT_EQ(Text(h.get(), VLF_LastChangeDate), "01-02-2003");
  // The plain 12.0 sample gives 0 and an update merged onto its base gives 1; a chart that is
  // itself edition 12.1, with no base given, gives 2.
  EXPECT_EQ(+h->V3.SrcVersion, 2u);
  EXPECT_EQ(+h->V3.UpdateVersionMinor, 1);
}

TEST_F(QarImport, DatumNamesThatNoTableKnows) {
  base.raster = Parse(Variant(ReadSample("import_raster.qarh"),
                              {{"source-version", "source-version value=2.0"},
                               {"geometry", "geometry scale=40000, datum=\"Nowhere 1900\", projection=MERCATOR"}}));
  Header h = Import(base);
  ASSERT_TRUE(h);
  EXPECT_EQ(+h->V3.Datum, 0x554E4400u);
  EXPECT_EQ(Text(h.get(), VLF_DatumShortName), "Unknown");
  // The datum library's record of the undetermined datum names it.
  EXPECT_EQ(Text(h.get(), VLF_DatumName), "UNKNOWN");

  base.raster = Parse(Variant(ReadSample("import_raster.qarh"),
                              {{"source-version", "source-version value=2.0"},
                               {"geometry", "geometry scale=40000, datum=\"NAD83\", projection=MERCATOR"}}));
  // The assignment releases the header of the first half before h takes over the new one.
  h = Import(base);
  ASSERT_TRUE(h);
  EXPECT_EQ(+h->V3.Datum, 0x4E415243u) << "NARC";
  EXPECT_GE(+h->V3.DatumIndex, 0);
}

TEST_F(QarImport, ExistingHeaderStandsInForTheChartRecord) {
  Header first = Import(base);
  ASSERT_TRUE(first);
  // Chart stays null on purpose: the name, vendor, notes and links checked below have to come from
  // the existing header.
  VLNvxRequest r{};
  r.Version = 3;
  r.Raster = base.raster.get();
  r.Existing = first.get();
  r.FileName = "/charts/14986_1.QRF";
  r.IndexFlag = 1;
  Header h(static_cast<VelmoraPrivHeaders*>(SetupVelmoraHeader(&r, SRC_NVX)));
  ASSERT_TRUE(h) << GetQARStatusMsg();
  EXPECT_EQ(Text(h.get(), VLF_ChartName), "Approaches to Harbour Bay");
  EXPECT_EQ(Text(h.get(), VLF_Vendor), "Example Chart Office");
  EXPECT_EQ(+h->V3.NOTEMgr.Count, 1);
  EXPECT_EQ(+h->V3.LINKMgr.Count, 1);
  ASSERT_EQ(+h->V3.ChartInfoCacheMgr.Count, 2);
  EXPECT_TRUE(StoredFormAccepted(h.get())) << "every text of the copied records lies in the new block";
  // Releases the source before the dump, so that the texts printed next must come from the new
  // header's own block.
  first.reset();
  char dump[65536];
  ASSERT_GT(PrintVLHdrToBuffer(h.get(), 0, nullptr, 0, dump, sizeof dump), 0);
  EXPECT_NE(std::string(dump).find("N0014987.QRF/2"), std::string::npos);
}

// An update on top of an existing updated chart, with no chart-level record: the notes and links are
// those of the existing header, not those of the base chart it was built on.
TEST_F(QarImport, UpdateOfAnExistingChartKeepsItsOwnNotes) {
  Chart first = WithUpdate(ReadSample("import_update.qarh"));
  first.chartUpdate = Parse(ReadSample("import_chart_update.qarh") +
                            "add notice n=3, kind=note, id=N2, qarp-name=N0014986.QRF, qarp-file=14986_1.NOT, "
                            "category=danger, description=\"Wreck reported by the survey launch in 2004\"\n");
  Header existing = Import(first);
  ASSERT_TRUE(existing) << GetQARStatusMsg();
  // Two notes here against one in the embedded base: without this difference the check at the end
  // could not tell which header the notes were taken from.
  ASSERT_EQ(+existing->V3.NOTEMgr.Count, 2);
  ASSERT_EQ(+SDKN_GetBaseHdr(existing.get())->V3.NOTEMgr.Count, 1);

  // Given without a chart-level update. With no existing header, a lone half of an update is not
  // applied; here the existing header supplies the chart-level part.
  Record rasterUpdate = Parse(ReadSample("import_update.qarh"));
  VLNvxRequest r{};
  r.Version = 3;
  r.Raster = base.raster.get();
  r.RasterUpdate = rasterUpdate.get();
  r.Existing = existing.get();
  r.FileName = "/charts/14986_1.QRF";
  r.IndexFlag = 1;
  Header h(static_cast<VelmoraPrivHeaders*>(SetupVelmoraHeader(&r, SRC_NVX)));
  ASSERT_TRUE(h) << GetQARStatusMsg();
  EXPECT_NE(+h->V3.BaseHeader, 0u);
  EXPECT_EQ(+h->V3.NOTEMgr.Count, 2);
  EXPECT_EQ(+h->V3.LINKMgr.Count, 1);
  EXPECT_TRUE(StoredFormAccepted(h.get()));
  // Released before the note is read, for the text must not depend on the old header.
  existing.reset();
  const char* bytes = reinterpret_cast<const char*>(h.get());
  NOTERecord note{};
  // List is a byte offset to an array of records, and adding one record size reaches the second,
  // the note that was added. It is copied because the array may be misaligned.
  std::memcpy(&note, bytes + h->V3.NOTEMgr.List + sizeof(NOTERecord), sizeof note);
  // The record's Description is again an offset from the start of the header, not from the record.
  EXPECT_STREQ(bytes + note.Description, "Wreck reported by the survey launch in 2004");
}

TEST_F(QarImport, VersionTwoRequestsReadMergedRecordsWithoutIndexes) {
  VLNvxRequest r{};
  r.Version = 2;
  r.Chart = base.chart.get();
  r.Raster = base.raster.get();
  r.FileName = "/charts/14986_1.QRF";
  // Set although version 2 has no indexes; the checks below show that it has no effect. The same
  // sample gives one agency under version 3 and none here.
  r.IndexFlag = 1;
  Header h(static_cast<VelmoraPrivHeaders*>(SetupVelmoraHeader(&r, SRC_NVX)));
  ASSERT_TRUE(h) << GetQARStatusMsg();
  EXPECT_EQ(r.Size, +h->V3.StaticHdSize);
  EXPECT_EQ(+h->V3.StripPatchTable, 0u) << "no row-block index";
  EXPECT_EQ(+h->V3.AgencyMgr.Count, 0);
  EXPECT_EQ(Text(h.get(), VLF_ChartName), "Approaches to Harbour Bay");
  EXPECT_TRUE(StoredFormAccepted(h.get()));
  r.Version = 4;
  // Reuses the request with an unknown version. The earlier header is held by h, so the refused
  // call has nothing to release.
  EXPECT_EQ(SetupVelmoraHeader(&r, SRC_NVX), nullptr);
}

TEST_F(QarImport, CorrectionFileInTheChartFolderSetsTheReferenceMode) {
  vltest::scoped::TempFolder folder;
  const std::string settings = folder / "settings.ini";
  vltest::scoped::ScopedEnv env("TIFF60VL_SETTINGS", settings);
  // The slash binds before the plus signs, so folder / "" is the folder's path as text, joined
  // into the line.
  vltest::scoped::writeFile(settings, "[VELMORA\\HELMDECK\\3.00\\DIRECTORIES]\nCharts = " + folder / "" + "\n");
  vltest::scoped::writeFile(folder / "KNQRM.dat", "; corrections\n14986_1\t1\t12.0.0\tZUDRM=POLYNOMIAL\n");
  // Drops any table loaded earlier in this process. It must come after the file is written and
  // before the first import, so that this file is the one looked up.
  ReleaseCorrectionResources();
  // A Mercator chart of small scale is positioned by its inverse projection, unless corrected.
  base.raster =
      Parse(Variant(ReadSample("import_raster.qarh"), {{"source-version", "source-version value=1.0"},
                                                       {"geometry", "geometry scale=100000, projection=MERCATOR"},
                                                       {"projection", ""},
                                                       {"boundary-point", ""}}));
  Header corrected = Import(base, "/charts/14986_1.QRF");
  ASSERT_TRUE(corrected);
  // The entry matches by chart name and by version, 12.0.0 of release 1, and replaces the mode 1
  // that such a chart otherwise gets, as the second import shows.
  EXPECT_EQ(+corrected->V3.RefMode, 0u);
  Header plain = Import(base, "/charts/14987_1.QRF");
  ASSERT_TRUE(plain);
  EXPECT_EQ(+plain->V3.RefMode, 1u) << "a chart without an entry keeps its mode";
  // Returns the number of entries let go: one, as the line starting with a semicolon is no entry.
  // The release also keeps this table from reaching later tests.
  EXPECT_EQ(ReleaseCorrectionResources(), 1);
}

TEST(QarImportRules, TextsAndNumbers) {
  const struct {
    const char* text;
    // The part after the point is read as a whole number, so "12.10" has minor 10 and not 1, and a
    // missing part counts as 0.
    int32_t major, minor;
  } editions[] = {{"7", 7, 0}, {"7.2", 7, 2}, {"12.10", 12, 10}};
  for (const auto& e : editions) {
    // Starting at -1 shows up an output that the call leaves unset, since 0 is a valid result
    // here; the blocks below do the same.
    int32_t major = -1, minor = -1;
    vl::QarImportContext::SplitEdition(e.text, major, minor);
    EXPECT_EQ(major, e.major) << e.text;
    EXPECT_EQ(minor, e.minor) << e.text;
  }
  const struct {
    double value;
    // The fraction is neither a count of hundredths, which would make 3.1 give 10, nor one of
    // tenths, which would make 2.05 give 0.
    int32_t major, minor;
  } versions[] = {{3.1, 3, 1}, {2.05, 2, 5}, {1.0, 1, 0}};
  for (const auto& v : versions) {
    int32_t major = -1, minor = -1;
    vl::QarImportContext::SplitSourceVersion(v.value, major, minor);
    EXPECT_EQ(major, v.major) << v.value;
    EXPECT_EQ(minor, v.minor) << v.value;
  }
  const struct {
    const char* name;
    // With an underscore the panel follows it; without one the last two digits are the panel, so
    // 1498601 splits into 14986 and 01. A name of letters, or "0123", gives 0 for both.
    int32_t chart, panel;
  } names[] = {{"14986_1", 14986, 1}, {"1498601", 14986, 1}, {"abc", 0, 0}, {"0123", 0, 0}};
  for (const auto& n : names) {
    int32_t chart = -1, panel = -1;
    vl::QarImportContext::ChartNumberFromName(n.name, chart, panel);
    EXPECT_EQ(chart, n.chart) << n.name;
    EXPECT_EQ(panel, n.panel) << n.name;
  }
  int32_t y = 0, m = 0, d = 0;
  ASSERT_TRUE(vl::QarImportContext::ReadCorrectionDate("01-02-2003", y, m, d));
  // Checks all three numbers at once: 2003 * 10000 + 1 * 100 + 2 is 20030102. The month comes
  // first, so this is 2 January.
  EXPECT_EQ(y * 10000 + m * 100 + d, 20030102);
  ASSERT_TRUE(vl::QarImportContext::ReadCorrectionDate("3/15/98", y, m, d));
  EXPECT_EQ(y, 1998);
  // A year may have two digits, as 98 for 1998, or four; three are refused.
  EXPECT_FALSE(vl::QarImportContext::ReadCorrectionDate("3/15/198", y, m, d));
}

TEST(QarCorrectionTable, ValueFieldsAndTheirModes) {
  const struct {
    const char* valueField;
    // A value counts when it is a beginning of INVERSE or POLYNOMIAL in either case, so IN is
    // enough while INVERSELY and PI give -1. An equals sign, tabs or blanks may separate it, and a
    // closing semicolon is ignored.
    int32_t mode;
  } cases[] = {
      {"ZUDRM=INV", 1},           {"ZUDRM=inverse;", 1},     {"ZUDRM=POLY", 0},
      {"ZUDRM\tPOLYNOMIAL", 0},   {"ZUDRM \t INVERSE ;", 1}, {"ZUDRM\t=\tINVERSE", 1},
      {"ZUDRM=INVERSELY", -1},     {"ZUDRM=", -1},            {"ZUDRM=IN", 1},
      {"ZUDRM=PI", -1},
  };
  Header h(static_cast<VelmoraPrivHeaders*>(AllocateVelmoraTmpMem(VL_HEADER3_SIZE, 8)));
  InitVLHeader(h.get(), 3);
  // Must agree with the 12.0.0 in the table line, or the lookups would skip the entry.
  h->V3.BaseVersionMajor = 12;
  for (const auto& c : cases) {
    const std::string table = std::string("14986_1\t1\t12.0.0\t") + c.valueField + "\n";
    // Loading replaces the table of the previous round. A line with an unusable value still counts
    // as one entry; its value is judged at the lookup, which then gives -1.
    ASSERT_EQ(vl::LoadCorrectionTable(table.data(), table.size()), 1) << c.valueField;
    EXPECT_EQ(vl::CorrectedProjectionMode("/c/14986_1.QRF", h.get()), c.mode) << c.valueField;
  }
  ReleaseCorrectionResources();
}

TEST(QarCorrectionTable, ProjectionModeOfListedChartsOfTheirVersion) {
  const std::string table =
      "; corrected projection modes\n"
      "14986_1\t1\t12.0.0\tZUDRM=INVERSE;\n"
      "14987_1\t\t0\t12.0.0\tZUDRM=INVERSE\n"
      "bad line\n";
  // Four lines give two entries: the comment and the bad line are passed over. In the entry for
  // 14987_1 the doubled tab still leaves 0 as its release and 12.0.0 as its version.
  ASSERT_EQ(vl::LoadCorrectionTable(table.data(), table.size()), 2);
  Header h(static_cast<VelmoraPrivHeaders*>(AllocateVelmoraTmpMem(VL_HEADER3_SIZE, 8)));
  InitVLHeader(h.get(), 3);
  h->V3.BaseVersionMajor = 12;
  h->V3.ReleaseVersionNum = 1;
  EXPECT_EQ(vl::CorrectedProjectionMode("/c/14986_1.QRF", h.get()), 1);
  EXPECT_EQ(vl::CorrectedProjectionMode("/c/10000_1.QRF", h.get()), -1) << "no entry";
  EXPECT_EQ(vl::CorrectedProjectionMode("/c/14987_1.QRF", h.get()), -1) << "an entry for an older release";
  // The arguments are major, minor, release. The header is 12.0 of release 1, so this equals it.
  EXPECT_EQ(vl::CompareCorrectionVersion(12, 0, 1, h.get()), 0);
  // Major 13 is above the header's 12 and gives 1, although release 0 is below the header's
  // release: major decides first.
  EXPECT_EQ(vl::CompareCorrectionVersion(13, 0, 0, h.get()), 1);
  // The majors are equal and release 0 is below 1, which gives 2 even though minor 5 is above 0.
  EXPECT_EQ(vl::CompareCorrectionVersion(12, 5, 0, h.get()), 2) << "release decides before minor";
  EXPECT_EQ(ReleaseCorrectionResources(), 2);
}

}  // namespace
