// The JSON of header, dir, qar and qar-import: one typed member per field.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"
#include "platform/scoped_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

using vltest::runTool;
using nlohmann::json;

namespace {
const std::string kData = TIFF60VL_TEST_DATA;
}

// Numbers are compared as JSON numbers, so a field written as the string "64" would fail here.
TEST(CliJson, HeaderFieldsAreTypedMembers) {
  const auto run = runTool({"header", kData + "/sample_utm33n.tif", "--json"});
  ASSERT_EQ(run.code, 0) << run.err;
  const json f = json::parse(run.out)["fields"];
  EXPECT_EQ(f["width"], 64);
  EXPECT_EQ(f["height"], 64);
  EXPECT_EQ(f["projection"], 101);  // a GeoTIFF's synthesized header holds numeric codes
  EXPECT_EQ(f["datum_name"], "WGS_84");
  EXPECT_TRUE(f["mag_var"].is_null()) << "an unset real is null, not -32767";
  ASSERT_EQ(f["nav_boundaries"].size(), 4u);
  EXPECT_NEAR(f["nav_boundaries"][0]["lat"].get<double>(), 48.7530130032, 1e-9);
  // The array's length must agree with the count stored beside it, whatever that count is.
  EXPECT_EQ(f["ref_points"].size(), f["num_ref_points"].get<size_t>());
}

TEST(CliJson, QarCodesAreTheirFourCharacters) {
  const std::string qar = kData + "/qar/";
  const auto import = runTool({"--json", "qar-import", qar + "base_chart.qarh", qar + "base_raster.qarh"});
  ASSERT_EQ(import.code, 0) << import.err;
  const json j = json::parse(import.out);
  EXPECT_EQ(j["fields"]["projection"], "MC");
  EXPECT_EQ(j["fields"]["width"], 6400);
  EXPECT_EQ(j["fields"]["chart_name"], "Approaches to Harbour Bay");
  // The sample's datum code is one the datum library does not know: the header says UND, and so does a warning.
  EXPECT_EQ(j["fields"]["datum"], "UND");
  ASSERT_EQ(j["warnings"].size(), 1u);
  EXPECT_NE(j["warnings"][0].get<std::string>().find("'NAR'"), std::string::npos);

  const auto parsed = runTool({"--json", "qar", qar + "base_raster.qarh"});
  ASSERT_EQ(parsed.code, 0) << parsed.err;
  // The checks sit inside a loop that skips other records, so this flag is what fails the test
  // when no projection record turns up.
  bool seen = false;
  const json files = json::parse(parsed.out);
  for (const json& r : files[0]["records"]) {
    // The default "" lets a record without a token be skipped instead of throwing.
    if (r.value("token", "") != "projection") continue;
    seen = true;
    EXPECT_EQ(r["values"]["datum-code"], "NAR");
    EXPECT_EQ(r["values"]["parameter-1"], 41.5);
    EXPECT_TRUE(r["values"].contains("parameter-4-name"));
  }
  EXPECT_TRUE(seen);
}

TEST(CliJson, DirEntriesCarryTheirValues) {
  const auto run = runTool({"--json", "dir", kData + "/sample_utm33n.tif"});
  ASSERT_EQ(run.code, 0) << run.err;
  const json j = json::parse(run.out);
  // As tiffdump prints the file: ImageWidth SHORT 1<64>, ModelTiepoint DOUBLE 6<0 0 0 500000 5400000 0>.
  bool width = false, ties = false, ascii = false;
  for (const json& e : j["entries"]) {
    // The whole object is compared, so a missing, renamed or additional member fails too, not just
    // a wrong value.
    if (e["tag"] == 256) width = e == json({{"tag", 256}, {"name", "ImageWidth"}, {"type", "SHORT"}, {"count", 1}, {"values", {64}}, {"complete", true}});
    if (e["tag"] == 33922) ties = e["values"] == json({0.0, 0.0, 0.0, 500000.0, 5400000.0, 0.0});
    // The text keeps its '|' separators but must come without the NUL that ends a TIFF ASCII
    // value.
    if (e["tag"] == 34737) ascii = e["values"] == "WGS 84 / UTM zone 33N|WGS 84|";
  }
  EXPECT_TRUE(width && ties && ascii) << run.out;
  EXPECT_FALSE(j["dump"].get<std::string>().empty());
}
// A whole number beyond what a signed 64-bit integer holds (an 8-byte LONG8 of all ones, which tiffdump
// prints as 18446744073709551615) stays a positive number instead of wrapping to a negative one.
TEST(CliJson, DirValuesBeyondSigned64BitsStayPositive) {
  // The file is built by hand: an 8-byte header, one directory of nine entries, the LONG8 value,
  // then a single pixel byte.
  const vltest::scoped::TempFolder scratch;
  const std::string path = (scratch.path() / "long8.tif").string();
  // The explicit length 8 matters: the literal holds NUL bytes, and without it the string would
  // end after "II*". The header says little-endian, with the directory at offset 8.
  std::string bytes("II*\0\x08\0\0\0", 8);
  // Appends the low n bytes of v, least significant first, to match the "II" byte order: put(258,
  // 2) adds 02 01.
  auto put = [&](uint64_t v, int n) {
    for (int k = 0; k < n; ++k) bytes += static_cast<char>((v >> (8 * k)) & 0xFF);
  };
  const uint16_t count = 9;
  // The directory takes 2 bytes of count, 12 per entry and 4 for the next-directory offset: 8 + 2
  // + 108 + 4 puts the LONG8 at 122 and the pixel at 130. Adding an entry means raising count, or
  // both offsets go wrong.
  const uint32_t long8At = 8 + 2 + 12 * count + 4, pixelAt = long8At + 8;
  put(count, 2);
  const uint32_t shorts[][2] = {{256, 1}, {257, 1}, {258, 8}, {259, 1}, {262, 1}};
  // Each entry is tag, type 3 (SHORT), count 1 and value, 2 + 2 + 4 + 4 bytes. Tags must keep
  // ascending through the entries below, as TIFF requires.
  for (const auto& e : shorts) put(e[0], 2), put(3, 2), put(1, 4), put(e[1], 4);
  put(273, 2), put(4, 2), put(1, 4), put(pixelAt, 4);
  put(278, 2), put(3, 2), put(1, 4), put(1, 4);
  put(279, 2), put(4, 2), put(1, 4), put(1, 4);
  // Type 16 is LONG8. Its 8 bytes do not fit the entry's 4-byte value field, so the field holds
  // their offset.
  put(65000, 2), put(16, 2), put(1, 4), put(long8At, 4);
  put(0, 4);
  put(~uint64_t{0}, 8);
  bytes += '\0';
  vltest::scoped::writeFile(path, bytes);
  const auto run = runTool({"--json", "dir", path});
  ASSERT_EQ(run.code, 0) << run.err;
  const json j = json::parse(run.out);
  bool found = false;
  for (const json& e : j["entries"])
    if (e["tag"] == 65000) {
      found = true;
      ASSERT_TRUE(e["values"].is_array() && e["values"].size() == 1u) << e;
      // As a double the expected value rounds to 2^64; a wrapped value would read as -1 and fail.
      EXPECT_DOUBLE_EQ(e["values"][0].get<double>(), 18446744073709551615.0) << e;
    }
  EXPECT_TRUE(found) << run.out;
}

// Chart texts are single-byte code pages, and file names and input lines are whatever bytes they are:
// none of them may end the JSON output.
TEST(CliJson, BytesThatAreNotUtf8StillGiveJson) {
  const vltest::scoped::TempFolder scratch;
  const std::string chart = (scratch.path() / "latin1_chart.qarh").string();
  std::string text = vltest::scoped::readFile(kData + "/qar/base_chart.qarh");
  const std::string name = "Approaches to Harbour Bay";
  ASSERT_NE(text.find(name), std::string::npos);
  // The literal is split because a hex escape takes every hex digit after it: unsplit, \xE9 would
  // swallow the "be" of "bec".
  text.replace(text.find(name), name.size(), "Approches de Qu\xE9" "bec");
  vltest::scoped::writeFile(chart, text);
  const std::string raster = kData + "/qar/base_raster.qarh";
  // This file is never created, so info fails and has to quote the odd name in its error.
  const std::string unnamed = (scratch.path() / "ch\xE9.tif").string();

  // One run of the tool: its arguments, what it reads on standard input, and the exit code
  // expected.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int code;
  };
  const Case cases[] = {
      {{"--json", "qar-import", chart, raster}, "", 0},
      {{"--json", "qar", chart}, "", 0},
      {{"--json", "info", unnamed}, "", 1},
      {{"--json", "xy2ll", kData + "/sample_utm33n.tif"}, "1 \xFF\n", 1},
  };
  for (const Case& c : cases) {
    // args[1] names the command in the messages below, which relies on --json coming first in each
    // case.
    const auto run = runTool(c.args, c.input);
    EXPECT_EQ(run.code, c.code) << c.args[1] << ": " << run.err;
    EXPECT_TRUE(json::accept(run.out)) << c.args[1] << ": " << run.out;
  }
  // The indexes here and below pick cases by position, 2 for info and 0 for qar-import, so
  // reordering the table breaks them.
  const std::string refused = json::parse(runTool(cases[2].args).out)["error"];
  EXPECT_NE(refused.find("ch\uFFFD.tif"), std::string::npos) << "the name, its odd byte replaced: " << refused;
  const auto import = runTool(cases[0].args);
  ASSERT_EQ(import.code, 0) << import.err;
  EXPECT_EQ(json::parse(import.out)["fields"]["chart_name"], "Approches de Qu\u00E9" "bec") << "a Latin-1 text";
}
#endif
