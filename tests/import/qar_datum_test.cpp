// Datum checks on parsed QAR records: the NAD27 filter of a QAR chart and the old datum shifts.
#include <gtest/gtest.h>

#include <string>

#include <tiff60vl/georef.h>
#include <tiff60vl/import.h>

#include "companions/qar/qar_record.h"
#include "datum/datum_code.h"
#include "georef/old_datum_names.h"
#include "platform/scoped_files.h"

namespace {

_QARHeaderRec Parse(const std::string& body) {
  _QARHeaderRec rec;
  const std::string text = "qar-header format=1, level=raster, kind=base\n" + body;
  EXPECT_EQ(QAR_ParseHeaderText(&rec, text.data(), text.size()), 0) << "line " << rec.statusLine;
  return rec;
}

const std::string kVermontBox =
    "boundary-point lat=45, lon=-72\nboundary-point lat=45, lon=-71\n"
    "boundary-point lat=44, lon=-71\nboundary-point lat=44, lon=-72\n";
const std::string kMidPacificBox =
    "boundary-point lat=1, lon=-160\nboundary-point lat=1, lon=-159\nboundary-point lat=0, lon=-159\n";

TEST(QarNad27, FilterRunsOnTheBoundaryWithThePhaseShift) {
  const uint32_t nasc = vl::PackDatumCode("NASC");
  struct Case {
    const char* what;
    std::string body;
    uint32_t code;
    int32_t changedIn;
    int32_t result;
    uint32_t codeOut;
    int32_t changedOut;
  };
  // clang-format off
  const Case cases[] = {
      {"fits its region",   kVermontBox + "phase-shift value=0\n",    nasc, 1, 1, nasc, 0},
      {"outside every box", kMidPacificBox + "phase-shift value=0\n", nasc, 1, 0, vl::kDatumUndetermined, 1},
      {"no phase shift",    kMidPacificBox,                           nasc, 1, 1, nasc, 0},
      {"another code",      kMidPacificBox + "phase-shift value=0\n", vl::PackDatumCode("NASB"), 1, 1,
                            vl::PackDatumCode("NASB"), 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    _QARHeaderRec rec = Parse(c.body);
    uint32_t code = c.code;
    int32_t changed = c.changedIn;
    EXPECT_EQ(FilterNAD27ForQAR(code, &rec, changed), c.result) << c.what;
    EXPECT_EQ(code, c.codeOut) << c.what;
    EXPECT_EQ(changed, c.changedOut) << c.what;
  }
  uint32_t code = nasc;
  int32_t changed = 1;
  EXPECT_EQ(FilterNAD27ForQAR(code, nullptr, changed), 1);
  EXPECT_EQ(changed, 0);
}

TEST(OldDatumShiftLines, ShapesOfTheShiftFile) {
  struct Case {
    const char* line;
    bool kept;
    double lat, lon;
  };
  constexpr double kNone = vl::kNoShift;
  // clang-format off
  const Case cases[] = {
      {"NLA01=(Rev/Min)1.5/2.5;x", true, -90.0, -150.0},
      {"NLA01=(Norm/Sec)3/;x",     true, 3.0, kNone},
      {"NLA01=(norm/DEG)1/2",      true, 3600.0, 7200.0},
      {"NLA01=(Norm/Sec)7",        true, kNone, kNone},
      {"NLA01=(Norm/Sec)/2;",      true, 0.0, 2.0},   // an empty latitude is 0 seconds, not none
      {"NLA01=(Rev/Sec)abc/2;",    true, 0.0, -2.0},  // so is one that holds no number
      {"NLA01=(Norm/Sec)1/x;",     true, 1.0, 0.0},   // a longitude before ';' that holds no number
      {"NLA01=(Norm/Min)0.5e1/ 2.5x;", true, 300.0, 150.0},
      {"NLA01=(Norm/Sec)nan/0x10;", true, 0.0, 0.0},  // decimal numbers only
      {"NLA01=(Norm/Sec)1/x",      false, 0, 0},  // no digit where the longitude should be
      {"NLA01=(Back/Sec)1/2;",     false, 0, 0},
      {"NLA01=(Norm/Seconds)1/2;", false, 0, 0},
      {"NLA01 (Norm/Sec)1/2;",     false, 0, 0},
      {"NLA01=Norm/Sec)1/2;",      false, 0, 0},
      {"=(Norm/Sec)1/2;",          false, 0, 0},  // a nameless line would fit every chart
  };
  // clang-format on
  for (const Case& c : cases) {
    vl::OldDatumShift r{};
    ASSERT_EQ(vl::ParseOldDatumShiftLine(c.line, r), c.kept) << c.line;
    if (!c.kept) continue;
    EXPECT_EQ(r.name, "NLA01");
    EXPECT_DOUBLE_EQ(r.lat, c.lat) << c.line;
    EXPECT_DOUBLE_EQ(r.lon, c.lon) << c.line;
  }
}

class OldDatumShifts : public ::testing::Test {
 protected:
  void SetUp() override { vl::releaseOldDatumNameList(); }
  void TearDown() override { vl::releaseOldDatumNameList(); }
  void UseChartFolder() {
    vltest::scoped::writeFile(settings_, "[VELMORA\\HELMDECK\\3.00\\DIRECTORIES]\nCharts = " + folder_ / "" + "\n");
  }

  vltest::scoped::TempFolder folder_;
  std::string settings_ = folder_ / "settings.ini";
  vltest::scoped::ScopedEnv env_{"TIFF60VL_SETTINGS", settings_};
  _QARHeaderRec release1_ = Parse("edition release=1\n");
  _QARHeaderRec release2_ = Parse("edition release=2\n");
};

TEST_F(OldDatumShifts, ShiftFileInTheChartFolder) {
  UseChartFolder();
  vltest::scoped::writeFile(folder_ / "NVXDatum.dat",
                            "DATE=01/15/1999;\n"
                            "NLA01=(Rev/Min)1.5/2.5;first\n"
                            "NLB=(Norm/Sec)3/;latitude only\n");
  double shift = 9.0;
  EXPECT_EQ(FilterForOldDatumShifts("nla01_2.tif", &release1_, shift, 0), 1);
  EXPECT_DOUBLE_EQ(shift, -90.0);
  EXPECT_EQ(FilterForOldDatumShifts("NLA01_2", &release1_, shift, 1), 1);
  EXPECT_DOUBLE_EQ(shift, -150.0);
  // No longitude shift: a shift of 0 stays, any other is negated.
  shift = 0.0;
  EXPECT_EQ(FilterForOldDatumShifts("NLB07_1", &release1_, shift, 1), 0);
  shift = 4.0;
  EXPECT_EQ(FilterForOldDatumShifts("NLB07_1", &release1_, shift, 1), 1);
  EXPECT_DOUBLE_EQ(shift, -4.0);
  // Only charts of release 1 are corrected; unknown charts never.
  shift = 5.0;
  EXPECT_EQ(FilterForOldDatumShifts("NLA01_2", &release2_, shift, 0), 0);
  EXPECT_EQ(FilterForOldDatumShifts("XYZ", &release1_, shift, 0), 0);
  EXPECT_EQ(FilterForOldDatumShifts("NLA01_2", nullptr, shift, 0), 0);
  EXPECT_DOUBLE_EQ(shift, 5.0);
}

TEST_F(OldDatumShifts, BuiltInListWithoutAShiftFileAndRetryWithoutAFolder) {
  double shift = 2.0;
  // No chart folder yet: nothing is loaded, and the next call tries again.
  EXPECT_EQ(FilterForOldDatumShifts("NLA01_1", &release1_, shift, 0), 0);
  EXPECT_DOUBLE_EQ(shift, 2.0);
  UseChartFolder();  // the folder has no shift file: the built-in names, without shifts
  EXPECT_EQ(FilterForOldDatumShifts("NLA01_1", &release1_, shift, 0), 1);
  EXPECT_DOUBLE_EQ(shift, -2.0);
  EXPECT_EQ(FilterForOldDatumShifts("NLZ01_1", &release1_, shift, 0), 0);
}

}  // namespace
