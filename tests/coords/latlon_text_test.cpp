// Latitude/longitude text: the parse grammar, the text forms with their carries, splits and the small helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include <tiff60vl/coords.h>

#include "coords/latlon.h"

namespace {

// Expected texts spell the degree sign as '^' and the minute mark as '\''.
std::string Marks(std::string s) {
  // Each replacement swaps one byte for one byte, so the text keeps its length. The second test
  // cannot hit a character that the first has just changed.
  for (char& c : s) {
    if (c == '^') c = '\xB0';
    if (c == '\'') c = '\xB4';
  }
  return s;
}

constexpr double kSecondsToMinutes = static_cast<double>(1.0f / 60.0f);

// Turns the result flag and output argument into an optional. The start value -12345.0 lies
// outside any coordinate, so a call that reports success without storing a number shows up as a
// wrong value.
std::optional<double> Parse(const std::string& text, bool latitude, bool wrap) {
  double v = -12345.0;
  if (!vl::ParseCoordinate(text, latitude, wrap, v)) return std::nullopt;
  return v;
}

TEST(LatLonParse, Grammar) {
  enum Kind { kLat, kLon };
  struct Case {
    const char* text;  // '^' and '\'' as in Marks
    Kind kind;
    bool wrap;
    std::optional<double> expected;
  };
  // An empty optional marks the rows whose text must be refused.
  const std::optional<double> kFails;
  // Whole minutes stop at 59, but decimal minutes do not: "45 75.5 N" is 2775.5 minutes, about
  // 46.2583 degrees. In "45 30.5 15 N" the 15 adds nothing, because the minutes already have a
  // fraction. Without wrapping a longitude may reach 360, while 500 is refused; with wrapping one
  // turn comes off, so 181 becomes -179 and 500 becomes 140.
  const Case cases[] = {
      {"45.5", kLat, false, 45.5},
      {"+45.5", kLat, false, 45.5},
      {"-70.25", kLon, false, -70.25},
      {"45.5 S", kLat, false, 45.5},  // nothing after decimal degrees is read
      {"-", kLat, false, 0.0},
      {"90 0 0", kLat, false, 90.0},
      {"90 0 1", kLat, false, kFails},
      {"180 0", kLat, false, kFails},
      {"91 00 N", kLat, false, kFails},
      {"181 0", kLat, false, kFails},
      {"181 0", kLon, false, 181.0},
      {"181 0", kLon, true, -179.0},
      {"45 60 N", kLat, false, kFails},
      {"45 30 60 N", kLat, false, kFails},
      {"45 75.5 N", kLat, false, (45 * 60 + 75.5) / 60.0},
      {"45 30 15.5", kLat, false, kFails},
      {"45 30 15 X", kLat, false, kFails},
      {"70 15 30 N", kLon, false, kFails},
      {"45 30 15 N junk", kLat, false, (45 * 60 + 30 + 15 * kSecondsToMinutes) * (1.0 / 60.0)},
      {"45^30'15''N", kLat, false, (45 * 60 + 30 + 15 * kSecondsToMinutes) * (1.0 / 60.0)},
      {"45-30-15-S", kLat, false, -(45 * 60 + 30 + 15 * kSecondsToMinutes) * (1.0 / 60.0)},
      {"45 30.5 s", kLat, false, -(45 * 60 + 30.5) / 60.0},
      {"45 30N", kLat, false, 45.5},
      {"45 30 15 ", kLat, false, kFails},  // a trailing blank asks for a hemisphere letter
      {"N45 30", kLat, false, 45.5},
      {"45 30.5 15 N", kLat, false, (45 * 60 + 30.5) / 60.0},
      {"070 15 W", kLon, false, -70.25},
      {"070 15 w", kLon, false, -70.25},
      {"45 30 15 E", kLat, false, kFails},
      {"500 0 0", kLon, false, kFails},
      {"500 0 0", kLon, true, 140.0},
      {"360 E", kLon, false, 360.0},
      {"360 E", kLon, true, 0.0},
      {"45.5.5", kLat, false, kFails},
      {"abc", kLat, false, kFails},
      {"", kLon, false, kFails},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = Parse(Marks(c.text), c.kind == kLat, c.wrap);
    // Presence is compared first, because the values may be dereferenced only when both sides hold
    // one. A mismatch ends the whole test, so later rows do not run.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      // The tolerance absorbs the difference between dividing by 60 and multiplying by 1.0 / 60.0,
      // yet is small enough to notice a double precision seconds factor.
      EXPECT_NEAR(*got, *c.expected, 1e-12);
    }
  }
}

TEST(LatLonParse, SecondsUseTheSinglePrecisionFactorAndNegativeZeroSurvives) {
  const auto v = Parse("45 30 15 N", true, false);
  ASSERT_TRUE(v);
  // Exact equality fixes the order of the arithmetic too: the parts are summed in minutes and then
  // multiplied by 1.0 / 60.0. The next check shows that the plain double formula gives another
  // number.
  EXPECT_EQ(*v, (45 * 60 + 30 + 15 * kSecondsToMinutes) * (1.0 / 60.0));
  EXPECT_NE(*v, 45.0 + 30.0 / 60.0 + 15.0 / 3600.0);
  const auto z = Parse("-0", false, false);
  ASSERT_TRUE(z);
  // Negative zero compares equal to zero, so only the sign bit can tell that the minus was kept.
  EXPECT_TRUE(std::signbit(*z));
}

TEST(LatLonParse, OverlongNumberRunFails) {
  // The limit is 255 characters in one number. 255 ones are about 1.1e254, still finite in a
  // double, so length and not overflow decides here. In the last check the point counts as well:
  // "1." and 254 zeros make 256 characters although the value is just 1.
  EXPECT_FALSE(Parse(std::string(256, '1'), false, true));
  EXPECT_TRUE(Parse(std::string(255, '1'), false, true));
  EXPECT_FALSE(Parse("1." + std::string(254, '0'), false, false));
}

TEST(LatLonParse, PairOfTexts) {
  struct Case {
    const char* lat;
    const char* lon;
    // The two functions report differently. GetDegLLFromLLStrings2 gives 0 when at least one text
    // was long enough and nothing failed to parse, otherwise -1; GetDegLLFromLLStrings gives 1
    // only when both coordinates were read.
    int32_t result2, result1;
    double lat2, lon2;  // out of GetDegLLFromLLStrings2 (starting from -1, -1)
  };
  const Case cases[] = {
      {"45.5", "-70.25", 0, 1, 45.5, -70.25},
      {"4", "-70.25", 0, 0, -1.0, -70.25},  // short latitude: not parsed, Lat untouched
      {"45.5", "7", 0, 0, 45.5, -1.0},      // short longitude after a latitude
      {"4", "7", -1, 0, -1.0, -1.0},
      {"45.5", "500 0", -1, 0, 45.5, -1.0},  // a latitude already stored stays
      {"95.5", "70", -1, 0, -1.0, -1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lat) + " / " + c.lon);
    // The -1 values stay visible in a field that the call leaves alone, which separates an unread
    // coordinate from a stored one.
    dLatLonPoint p{-1.0, -1.0};
    EXPECT_EQ(GetDegLLFromLLStrings2(c.lat, c.lon, &p, 0), c.result2);
    EXPECT_EQ(p.Lat, c.lat2);
    EXPECT_EQ(p.Lon, c.lon2);
    // A fresh point keeps the first call's results out of the second call.
    dLatLonPoint q{-1.0, -1.0};
    EXPECT_EQ(GetDegLLFromLLStrings(c.lat, c.lon, &q, 0), c.result1);
  }
  dLatLonPoint p{};
  // Missing arguments give each function's own failure value, -1 or 0. A latitude of 500 is
  // refused even with the last argument set to 1.
  EXPECT_EQ(GetDegLLFromLLStrings2(nullptr, "1", &p, 0), -1);
  EXPECT_EQ(GetDegLLFromLLStrings("45", "70", nullptr, 0), 0);
  EXPECT_EQ(GetDegLLFromLLStrings("500 0", "70", &p, 1), 0);
}

TEST(LatLonFormat, FormsCarriesAndTurnover) {
  struct Case {
    double lat, lon;
    LL_UNITS units;
    bool wrap;
    const char* latText;  // null: the call fails
    const char* lonText;
  };
  // 45.5125 degrees are 45 degrees and 30.75 minutes, or 30 minutes 45 seconds. LL_DEG_MIN drops
  // the 45 seconds and prints 30, while the one-decimal form rounds to 30.8. 89.99999 is 59.9994
  // minutes, which four decimals can show, so nothing carries; one decimal would round it to 60.0.
  // When 179.99999 rounds up to 180 the letter changes from E to W, and for the negative value
  // from W to E.
  const Case cases[] = {
      {45.5125, -70.25, LL_DEG_MIN_SEC, false, " 45^ 30' 45'' N", "070^ 15' 00'' W"},
      {45.5125, -70.25, LL_DEG_MIN, false, " 45^ 30' N", "070^ 15' W"},
      {45.5125, -70.25, LL_DEG_MIN_1, false, " 45^ 30.8' N", "070^ 15.0' W"},
      {45.5125, -70.25, LL_DEG_MIN_2, false, " 45^ 30.75' N", "070^ 15.00' W"},
      {45.5125, -70.25, LL_DEG_MIN_3, false, " 45^ 30.750' N", "070^ 15.000' W"},
      {45.5125, -70.25, LL_DEG_MIN_4, false, " 45^ 30.7500' N", "070^ 15.0000' W"},
      {45.5125, -70.25, LL_COMPACT_DEG_MIN, false, "4530.750,N", "07015.000,W"},
      // 59.9999 minutes round up through the minutes into the degrees.
      {45.99999, 179.99999, LL_DEG_MIN_1, false, " 46^ 00.0' N", "180^ 00.0' W"},
      {0.0, -179.99999, LL_DEG_MIN, false, " 00^ 00' N", "180^ 00' E"},
      {10.999999, 10.999999, LL_DEG_MIN_2, false, " 11^ 00.00' N", "011^ 00.00' E"},
      {10.9999999, -10.9999999, LL_DEG_MIN_SEC, false, " 11^ 00' 00'' N", "011^ 00' 00'' W"},
      {89.99999, 0.0, LL_DEG_MIN_4, false, " 89^ 59.9994' N", "000^ 00.0000' W"},
      {-0.0, -0.0, LL_DEG_MIN_1, false, " 00^ 00.0' N", "000^ 00.0' W"},
      {-33.5, 180.0, LL_DEG_MIN_1, false, " 33^ 30.0' S", "180^ 00.0' E"},
      {90.0, 200.0, LL_DEG_MIN_1, false, " 90^ 00.0' N", "200^ 00.0' E"},
      {90.0, 200.0, LL_DEG_MIN_1, true, " 90^ 00.0' N", "160^ 00.0' W"},
      {0.0, 180.5, LL_DEG_MIN_1, false, " 00^ 00.0' N", "179^ 30.0' W"},
      {0.0, 400.0, LL_DEG_MIN_1, false, nullptr, nullptr},
      {0.0, 1000.0, LL_DEG_MIN_1, true, nullptr, nullptr},  // still beyond a turn after its one wrap
      {0.0, NAN, LL_DEG_MIN_1, true, nullptr, nullptr},
      {90.0001, 0.0, LL_DEG_MIN_1, false, nullptr, nullptr},
      {45.0, 70.0, LL_DECIMAL_DEG, false, nullptr, nullptr},
      {45.0, 70.0, static_cast<LL_UNITS>(0), false, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat << " / " << c.lon << " units " << c.units << " wrap " << c.wrap);
    char lat[LL_TEXT_SIZE] = "untouched", lon[LL_TEXT_SIZE] = "untouched";
    const int32_t ok = GetLLStringsFromDegLL({c.lat, c.lon}, lat, lon, c.units, c.wrap ? 1 : 0);
    ASSERT_EQ(ok, c.latText != nullptr ? 1 : 0);
    if (ok == 0) continue;
    // The right side is a std::string, so the characters of the buffer are compared and not its
    // address.
    EXPECT_EQ(lat, Marks(c.latText));
    EXPECT_EQ(lon, Marks(c.lonText));
  }
}

TEST(LatLonFormat, LongestTextsFitAndSizedFormRefusesSmallBuffers) {
  char lat[LL_TEXT_SIZE], lon[LL_TEXT_SIZE];
  ASSERT_EQ(GetLLStringsFromDegLL({-89.5, -359.5}, lat, lon, LL_DEG_MIN_SEC, 0), 1);
  // A three-digit degree field, minutes, seconds, marks and letter make 15 characters; the
  // remaining byte holds the terminating zero.
  EXPECT_EQ(std::string(lat).size(), LL_TEXT_SIZE - 1u);
  EXPECT_EQ(std::string(lon).size(), LL_TEXT_SIZE - 1u);
  ASSERT_EQ(GetLLStringsFromDegLL({-89.5, -359.5}, lat, lon, LL_DEG_MIN_4, 0), 1);
  EXPECT_EQ(std::string(lon).size(), LL_TEXT_SIZE - 1u);
  char small[12];
  EXPECT_EQ(GetLLStringsFromDegLLSized({1.0, 2.0}, small, sizeof small, lon, sizeof lon, LL_DEG_MIN_1, 0),
            0);  // the latitude needs 13 bytes
  // "00200.000,E" has 11 characters and fills the 12 bytes exactly with its zero, so a buffer
  // without a spare byte is accepted.
  EXPECT_EQ(GetLLStringsFromDegLLSized({1.0, 2.0}, lat, sizeof lat, small, sizeof small, LL_COMPACT_DEG_MIN, 0), 1);
  EXPECT_STREQ(small, "00200.000,E");
  EXPECT_EQ(GetLLStringsFromDegLL({1.0, 2.0}, nullptr, lon, LL_DEG_MIN_1, 0), 0);
}

TEST(LatLonSplit, DegreesFromRest) {
  struct Case {
    const char* in;
    int32_t strip;
    int32_t result;
    const char* deg;
    const char* rest;
  };
  // Without stripping, the degree sign stays with the degrees and the minute mark with the rest;
  // with stripping both go. A rest that starts with a point gets a leading zero, so ".5" becomes
  // "0.5". Degrees alone are valid and leave an empty rest, but a single character is refused.
  const Case cases[] = {
      {"45^30.5'", 0, 1, "45^", "30.5'"},
      {"45^30.5'", 1, 1, "45", "30.5"},
      {"45 .5", 0, 1, "45", "0.5"},
      {" -45 30 15'' N", 1, 1, " -45", "30 15 N"},
      {"45", 0, 1, "45", ""},
      {"- ", 0, 0, nullptr, nullptr},
      {"-x45", 0, 0, nullptr, nullptr},
      {"4", 0, 0, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const std::string in = Marks(c.in);
    char deg[32], rest[32];
    ASSERT_EQ(SplitDegreeFromLatLon(in.c_str(), deg, rest, c.strip), c.result);
    if (c.result == 0) continue;
    EXPECT_EQ(deg, Marks(c.deg));
    EXPECT_EQ(rest, Marks(c.rest));
  }
  // Four bytes hold "123" and the zero, so the five digits do not fit and the call reports 0.
  char deg[4], rest[32];
  EXPECT_EQ(SplitDegreeFromLatLonSized("12345 6", deg, sizeof deg, rest, sizeof rest, 0), 0);
  EXPECT_STREQ(deg, "123");  // what was written stays a text
  EXPECT_EQ(SplitDegreeFromLatLon(nullptr, deg, rest, 0), 0);
}

TEST(LatLonSplit, LatitudeFromLongitude) {
  struct Case {
    const char* in;
    int32_t result;
    const char* lat;
    const char* lon;
  };
  // The hemisphere letter closes the latitude, and the longitude begins right behind it, leading
  // blank included. A comma after the letter makes the split fail. A latitude alone succeeds with
  // an empty longitude.
  const Case cases[] = {
      {"45 30.5N 70 15.2W", 1, "45 30.5N", " 70 15.2W"},
      {"45 30.5 N, 70 15.2 W", 0, nullptr, nullptr},
      {"-45.5 -70.25", 1, "-45.5 ", "70.25"},
      {"45.5s70.25e", 1, "45.5s", "70.25e"},
      {"45.5s,70.25e", 0, nullptr, nullptr},
      {"45.5", 1, "45.5", ""},
      {"45.5x", 1, "45.5", ""},
      {"N45", 0, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    char lat[32] = "x", lon[32] = "x";
    ASSERT_EQ(SplitLatFromLong(c.in, lat, lon), c.result);
    if (c.result == 0) continue;
    EXPECT_STREQ(lat, c.lat);
    EXPECT_STREQ(lon, c.lon);
  }
  // Six bytes are too small for "45 30.5N" and also for " 70 15.2W". Swapping the buffers shows
  // that each size is checked on its own.
  char lat[6], lon[32];
  EXPECT_EQ(SplitLatFromLongSized("45 30.5N 70 15.2W", lat, sizeof lat, lon, sizeof lon), 0);
  EXPECT_EQ(SplitLatFromLongSized("45 30.5N 70 15.2W", lon, sizeof lon, lat, sizeof lat), 0);
}

TEST(LatLonHelpers, RangesLettersAndArithmetic) {
  EXPECT_EQ(IsDegLat(-90.0) + IsDegLat(90.0), 2);
  // Values just past the ends and NaN give 0, so the sum stays 0.
  EXPECT_EQ(IsDegLat(90.0000001) + IsDegLat(NAN) + IsDegLon(NAN) + IsDegLon(-180.0000001), 0);
  EXPECT_EQ(IsDeg(180) - IsDeg(181), 1);
  EXPECT_EQ(IsMin(59) - IsMin(60), 1);
  EXPECT_EQ(IsSec(59) - IsSec(60), 1);
  EXPECT_EQ(GetLatDirFromDeg(0.0), 'N');
  EXPECT_EQ(GetLatDirFromDeg(-0.0), 'N');
  EXPECT_EQ(GetLatDirFromDeg(-1e-300), 'S');
  EXPECT_EQ(GetLonDirFromDeg(0.0), 'W');
  EXPECT_EQ(GetLonDirFromDeg(180.0), 'W');
  EXPECT_EQ(GetLonDirFromDeg(-180.0), 'W');
  EXPECT_EQ(GetLonDirFromDeg(179.9), 'E');

  const double minute = static_cast<double>(1.0f / 60.0f), second = static_cast<double>(1.0f / 3600.0f);
  EXPECT_EQ(GetDegLLFromDegMinSec(45, 30, 15, 'N'), 45 + 30 * minute + 15 * second);
  EXPECT_EQ(GetDegLLFromDegMinSec(45, 30, 15, 'W'), -(45 + 30 * minute + 15 * second));
  EXPECT_EQ(GetDegLLFromDegMinSec(45, 30, 15, 's'), 45 + 30 * minute + 15 * second);
  // 25 with two digits means 0.25 minutes, which is 25 / 6000 degrees.
  EXPECT_DOUBLE_EQ(GetDegLLFromDegMinMinDecimal(45, 30, 25, 2, 'S'), -(45 + 30 * minute + 25 / 6000.0));

  struct Case {
    double v;
    unsigned short digits;
    int32_t round, expected, carry;
  };
  // 12.3456 with two digits gives 35 rounded and 34 cut off. 0.96 with one digit rounds to 10
  // tenths, so the digits become 0 and the carry 1. The tie 0.25 gives 2, five digits give 0, and
  // the sign is dropped.
  const Case cases[] = {
      {12.3456, 2, 1, 35, 0}, {12.3456, 2, 0, 34, 0}, {0.96, 1, 1, 0, 1}, {-0.96, 1, 1, 0, 1},
      {0.25, 1, 1, 2, 0},     {1.5, 5, 1, 0, 0},      {NAN, 2, 1, 0, 0},  {-7.12345, 4, 0, 1234, 0},
  };
  for (const auto& c : cases) {
    // The 7 is no valid carry, so each row also proves that the call stores one, even for NaN.
    int32_t carry = 7;
    EXPECT_EQ(GetDecimalPortionFromDouble(c.v, c.digits, c.round, &carry), c.expected) << c.v;
    EXPECT_EQ(carry, c.carry) << c.v;
  }
  EXPECT_EQ(GetDecimalPortionFromDouble(0.96, 1, 1, nullptr), 0);
}

}  // namespace
