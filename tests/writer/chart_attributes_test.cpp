// The chart attributes object: defaults, the common-text constructor and the setters.
#include <tiff60vl/writer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Setter = void (TIFFChartAttributes::*)(const char*);
// Pairs a setter with the data member it must fill. Both are pointers to members, so one loop can
// call (a.*set)(text) and then read a.*member.
struct TextMember {
  Setter set;
  std::string TIFFChartAttributes::*member;
};

// A text takes part in the tests below only through its row here. A row that paired a setter with
// another text's member would fail the setter test.
const std::vector<TextMember> kTexts{
    {&TIFFChartAttributes::SetEditionDate, &TIFFChartAttributes::editionDate},
    {&TIFFChartAttributes::SetExpirationDate, &TIFFChartAttributes::expirationDate},
    {&TIFFChartAttributes::SetChartNumber, &TIFFChartAttributes::chartNumber},
    {&TIFFChartAttributes::SetScanDate, &TIFFChartAttributes::scanDate},
    {&TIFFChartAttributes::SetChartTitle, &TIFFChartAttributes::chartTitle},
    {&TIFFChartAttributes::SetMidLat, &TIFFChartAttributes::midLat},
    {&TIFFChartAttributes::SetInsetQARPName, &TIFFChartAttributes::insetQARPName},
    {&TIFFChartAttributes::SetInsetQARPNumber, &TIFFChartAttributes::insetQARPNumber},
    {&TIFFChartAttributes::SetStatePlaneSys, &TIFFChartAttributes::statePlaneSys},
    {&TIFFChartAttributes::SetFileName, &TIFFChartAttributes::fileName},
    {&TIFFChartAttributes::SetStdParallel1, &TIFFChartAttributes::stdParallel1},
    {&TIFFChartAttributes::SetStdParallel2, &TIFFChartAttributes::stdParallel2},
    {&TIFFChartAttributes::SetCentralMeridian, &TIFFChartAttributes::centralMeridian},
};

// The common text must not reach the numbers, so both constructors are held to the same values. Of
// these, reserved4 alone starts away from zero.
void expectDefaultNumbers(const TIFFChartAttributes& a) {
  EXPECT_EQ(a.chartScale, 0);
  EXPECT_EQ(a.chartAngle, 0.0f);
  EXPECT_EQ(a.numInsets, 0);
  EXPECT_EQ(a.magVar, 0.0);
  EXPECT_EQ(a.pixelsPerInch, 0);
  EXPECT_EQ(a.projection, 0);
  EXPECT_EQ(a.phaseShift, 0.0);
  EXPECT_EQ(a.lonInterval, 0.0f);
  EXPECT_EQ(a.reserved4, 9);
  EXPECT_EQ(a.reserved5, 0);
}

TEST(ChartAttributes, DefaultsAndCommonText) {
  const TIFFChartAttributes empty;
  const TIFFChartAttributes common("N/A");
  const TIFFChartAttributes fromNull(nullptr);
  for (const TextMember& t : kTexts) {
    EXPECT_EQ(empty.*t.member, "");
    EXPECT_EQ(common.*t.member, "N/A");
    // A null common text counts as no text and gives empty strings.
    EXPECT_EQ(fromNull.*t.member, "");
  }
  expectDefaultNumbers(empty);
  expectDefaultNumbers(common);
}

TEST(ChartAttributes, EachSetterReplacesOnlyItsOwnText) {
  for (const TextMember& t : kTexts) {
    TIFFChartAttributes a("N/A");
    (a.*t.set)("first");
    (a.*t.set)("second");
    // Rows are told apart by address: the one just set must hold "second", replaced and not
    // appended, while the other twelve keep "N/A".
    for (const TextMember& other : kTexts) EXPECT_EQ(a.*other.member, &other == &t ? "second" : "N/A");
    (a.*t.set)(nullptr);
    // Null empties the text; it does not bring back "N/A".
    EXPECT_EQ(a.*t.member, "");
  }
}

TEST(ChartAttributes, OwnsCopiesOfItsTexts) {
  std::string title = "Approaches";
  TIFFChartAttributes a;
  a.SetChartTitle(title.c_str());
  // Changes the caller's string after the call, which must not show in the object.
  title.assign("overwritten");
  EXPECT_EQ(a.chartTitle, "Approaches");
}

}  // namespace
