/*
 * Checks the version texts and the version record. Fixed texts are compared in full, while the
 * library's own text contains a date and a time and is therefore matched against a pattern.
 */
#include <tiff60vl/frame.h>

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

TEST(Version, TextsAndRecord) {
  EXPECT_STREQ(Get_Rastelle_Version_String(), "Rastelle:2.0");

  const char* full = Get_Rastelle_FullVersion_String();
  EXPECT_STREQ(full, "Rastelle:2.0 with 2 dependencies:\n    ZLib:0.95\n");
  EXPECT_EQ(full, Get_Rastelle_FullVersion_String()) << "one static buffer";

  const RastelleVersionInfo* info = Get_Rastelle_Version_Info();
  EXPECT_EQ(info->size, 148u);
  EXPECT_EQ(info->major, 5u);
  EXPECT_EQ(info->minor, 2u);
  EXPECT_EQ(info->release, 0u);
  EXPECT_EQ(info->build, 6u);
  EXPECT_STREQ(info->name, "Rastelle:2.0");
  // The name has 12 characters and its terminator sits at index 12, so from 13 on the rest of the
  // array must be zero.
  for (size_t i = 13; i < sizeof info->name; ++i) EXPECT_EQ(info->name[i], 0) << i;

  std::regex form(R"(Velmora TIFF lib vers 5\.2\.0\.6 - [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2})");
  EXPECT_TRUE(std::regex_match(GetVL_TIFFVersion(), form)) << GetVL_TIFFVersion();
}
