/*
 * Checks the process-wide settings, the routines a host program can install, and the library's
 * start and exit. The fixture saves the settings before each test and restores them afterwards.
 * The coefficient and point hooks cannot be taken out again, because their setters ignore null, so
 * tests that look at the unset state first ask whether a hook is already there. Small recording
 * routines keep what they receive in globals, where the tests compare it.
 */
#include <tiff60vl/frame.h>

#include "frame/frame_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every test leaves the process-wide settings as it found them.
class SettingsAndHooks : public testing::Test {
 protected:
  void TearDown() override {
    SetErrorResetMode(errorResetMode_);
    SetAuxResolution(auxResolution_);
    SetJPEGOptimization(jpegOptimization_);
    SetVelmoraHeaderVersion(headerVersion_);
    SetExportDiagnostics(exportDiagnostics_);
    SetTIFFDevelLogMessageRoutine(nullptr);
  }
  // These initialisers run before the test body and so hold the values in force before it;
  // DefaultsAtLoad depends on that to see the defaults.
  int32_t errorResetMode_ = GetErrorResetMode();
  int32_t auxResolution_ = vl::auxResolution();
  int32_t jpegOptimization_ = vl::jpegOptimization();
  int32_t headerVersion_ = GetVelmoraHeaderVersion();
  int32_t exportDiagnostics_ = vl::exportDiagnostics();
};

TEST_F(SettingsAndHooks, DefaultsAtLoad) {
  // CTest runs every test in a fresh process; run together, earlier tests may have moved them.
  if (!std::getenv("TIFF60VL_TEST_MODE")) GTEST_SKIP() << "needs a fresh process";
  EXPECT_EQ(errorResetMode_, 1);
  EXPECT_EQ(auxResolution_, 0);
  EXPECT_EQ(jpegOptimization_, 1);
  EXPECT_EQ(headerVersion_, 2);
  EXPECT_EQ(exportDiagnostics_, 0);
  EXPECT_EQ(vl::knownApplicationFlag(), 0);
  EXPECT_FALSE(vl::coefficientXformIsSet());
}

TEST_F(SettingsAndHooks, SettersAnswerAsDocumented) {
  EXPECT_EQ(SetErrorResetMode(0), errorResetMode_);
  // The answer is the value being replaced, here the 0 from the line above. The new value is
  // stored without a range check, so 5 reads back as 5.
  EXPECT_EQ(SetErrorResetMode(5), 0);
  EXPECT_EQ(GetErrorResetMode(), 5);
  EXPECT_EQ(SetAuxResolution(300), auxResolution_);
  EXPECT_EQ(SetAuxResolution(0), 300);
  EXPECT_EQ(SetJPEGOptimization(0), jpegOptimization_);
  EXPECT_EQ(SetJPEGOptimization(7), 0);
  EXPECT_EQ(vl::jpegOptimization(), 7);
  // This setter answers with the new version, not with the one it replaces.
  EXPECT_EQ(SetVelmoraHeaderVersion(3), 3);
  EXPECT_EQ(GetVelmoraHeaderVersion(), 3);
  // Setting 0 right after 1 shows that the answer is a constant 0: a setter returning the old
  // value would give 1 there.
  for (int32_t flag : {1, 0, -4}) {
    EXPECT_EQ(SetExportDiagnostics(flag), 0);
    EXPECT_EQ(vl::exportDiagnostics(), flag);
  }
}

// Holds the arguments of the latest call, so the test can check that each one arrives in its own
// position.
struct FitCall {
  int32_t pointCount;
  void* refPoints;
  void* residuals;
  void* coefficients;
  intptr_t arg5, arg6;
  int32_t arg7, arg8, arg9, chartScale;
};
FitCall g_fit;

int32_t recordFit(int32_t n, void* p, void* r, void* c, intptr_t a5, intptr_t a6, int32_t a7, int32_t a8, int32_t a9,
                  int32_t scale) {
  g_fit = {n, p, r, c, a5, a6, a7, a8, a9, scale};
  // Differs from the 80000 and 9 passed as tenth argument, so the result tells this routine apart
  // from the unset case, which hands that argument back.
  return -77;
}

int32_t otherFit(int32_t, void*, void*, void*, intptr_t, intptr_t, int32_t, int32_t, int32_t, int32_t) {
  return 5;
}

TEST_F(SettingsAndHooks, CoefficientHookPassesThroughAndCannotBeRemoved) {
  double points[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  double residuals[8] = {};
  unsigned char coefficients[416];
  // Filling the block with a non-zero pattern makes a stray write visible, even one that writes
  // zeros.
  std::memset(coefficients, 0xA5, sizeof coefficients);

  if (!vl::coefficientXformIsSet()) {
    // Not set: the tenth argument comes back and nothing pointed at is touched.
    EXPECT_EQ(TIFFTransformCoefficients(2, points, residuals, coefficients, 0, 0, 1, 2, 2, 80000), 80000);
    for (unsigned char b : coefficients) ASSERT_EQ(b, 0xA5);
    for (double r : residuals) ASSERT_EQ(r, 0.0);
  }

  EXPECT_EQ(SetTIFFCoefficientXformRoutine(recordFit), recordFit);
  // Pointer-carrying arguments keep their full width.
  const intptr_t wide = static_cast<intptr_t>(INTPTR_MAX - 12345);
  // With 64-bit pointers this value does not fit into 32 bits, so a narrower parameter anywhere on
  // the way would change it.
  EXPECT_EQ(TIFFTransformCoefficients(2, points, residuals, coefficients, wide, -1, 1, 2, 2, 80000), -77);
  EXPECT_EQ(g_fit.pointCount, 2);
  EXPECT_EQ(g_fit.refPoints, points);
  EXPECT_EQ(g_fit.residuals, residuals);
  EXPECT_EQ(g_fit.coefficients, coefficients);
  EXPECT_EQ(g_fit.arg5, wide);
  EXPECT_EQ(g_fit.arg6, -1);
  EXPECT_EQ(g_fit.arg7, 1);
  EXPECT_EQ(g_fit.arg8, 2);
  EXPECT_EQ(g_fit.arg9, 2);
  EXPECT_EQ(g_fit.chartScale, 80000);

  // The setter answers null but leaves recordFit in place, as the next call shows. Only another
  // routine can replace it.
  EXPECT_EQ(SetTIFFCoefficientXformRoutine(nullptr), nullptr);
  EXPECT_EQ(TIFFTransformCoefficients(0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 9), -77) << "hook kept";
  SetTIFFCoefficientXformRoutine(otherFit);
  EXPECT_EQ(TIFFTransformCoefficients(0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 9), 5);
}

// Fills the first two values of the record from the last two. With Y = 10, X = 20 and an offset of
// 0.5, Lat becomes 10.5 and Lon -20. The result 3 cannot be mistaken for the stub's 0.
int32_t writeCorner(void* point, void* coefficients, intptr_t, intptr_t) {
  double* record = static_cast<double*>(point);  // Lat, Lon, Y, X
  record[0] = record[2] + *static_cast<double*>(coefficients);
  record[1] = -record[3];
  return 3;
}

TEST_F(SettingsAndHooks, PointHooksRunTheStubUntilSet) {
  double corner[4] = {0, 0, 10, 20};
  double offset = 0.5;
  // The stub runs while nothing is set; it answers 0 and writes nothing.
  if (!vl::xyToLatLonIsSet() && !vl::latLonToXYIsSet()) {
    EXPECT_EQ(TIFFXYToLatLon(corner, &offset, 0, 0), 0);
    EXPECT_EQ(TIFFLatLonToXY(corner, &offset, 0, 0), 0);
    EXPECT_EQ(corner[0], 0.0);
    EXPECT_EQ(corner[1], 0.0);
  }
  EXPECT_EQ(SetTIFFXYToLatLonRoutine(writeCorner), writeCorner);
  // Null is answered with null but not stored, so the call below still reaches writeCorner.
  EXPECT_EQ(SetTIFFXYToLatLonRoutine(nullptr), nullptr);
  EXPECT_EQ(TIFFXYToLatLon(corner, &offset, 0, 0), 3);
  EXPECT_EQ(corner[0], 10.5);
  EXPECT_EQ(corner[1], -20.0);
  // The two directions have separate hooks, so this one has to be set on its own.
  EXPECT_EQ(SetTIFFLatLonToXYRoutine(writeCorner), writeCorner);
  EXPECT_EQ(TIFFLatLonToXY(corner, &offset, 0, 0), 3);
}

std::vector<std::pair<std::string, int32_t>> g_develLines;
void collectLine(const char* text, int32_t level) {
  g_develLines.emplace_back(text, level);
}

TEST_F(SettingsAndHooks, DevelopmentLogRoutineCanBeRemoved) {
  // The vector is global, so lines from an earlier run in the same process would spoil the count
  // below.
  g_develLines.clear();
  EXPECT_EQ(SetTIFFDevelLogMessageRoutine(collectLine), collectLine);
  // The caller passes no level; the routine receives 12 along with the text.
  vl::emitDevelLogLine("Hdr Version: 3");
  EXPECT_EQ(SetTIFFDevelLogMessageRoutine(nullptr), nullptr);
  vl::emitDevelLogLine("dropped");
  // Unlike the coefficient and point hooks, this routine is really removed by null, so the second
  // line is lost and a single entry remains.
  ASSERT_EQ(g_develLines.size(), 1u);
  EXPECT_EQ(g_develLines[0].first, "Hdr Version: 3");
  EXPECT_EQ(g_develLines[0].second, 12);

  // The other log routines are stored as given, null included.
  EXPECT_EQ(SetTIFFLogMessageRoutine(collectLine), collectLine);
  EXPECT_EQ(SetTIFFLogMessageRoutine(nullptr), nullptr);
  EXPECT_EQ(SetTIFFLogBinaryRoutine(nullptr), nullptr);
  EXPECT_EQ(SetTIFFDevelLogBinaryRoutine(nullptr), nullptr);
}

TEST(Lifecycle, InitStartsCompanionsWhateverTheCaller) {
  // An unknown caller first: the flag, once set, is never cleared.
  if (vl::knownApplicationFlag() == 0) {
    // Flipping one bit gives a code that is certain to differ from the application's own. The
    // result is still 1, and only the flag shows that the caller was not recognised.
    EXPECT_EQ(TIFLib_Init(vl::applicationCode() ^ 1), 1) << "the QAR library's start-up result";
    EXPECT_EQ(vl::knownApplicationFlag(), 0);
  }
  EXPECT_EQ(TIFLib_Init(vl::applicationCode()), 1);
  EXPECT_EQ(vl::knownApplicationFlag(), 1);
  // A later call with a different code neither fails nor resets the flag.
  EXPECT_EQ(TIFLib_Init(0), 1);
  EXPECT_EQ(vl::knownApplicationFlag(), 1);

  EXPECT_EQ(TIFLib_Exit(), 0) << "no correction entries were loaded to release";
  EXPECT_EQ(TIFLib_Exit(), 0) << "a second exit finds nothing left to release";
}

}  // namespace
