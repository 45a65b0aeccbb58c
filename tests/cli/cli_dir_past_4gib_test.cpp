// tiff60vl dir on a BigTIFF whose second directory, value lists and tiles lie past 4 GiB, against tiffdump.
#include "cli/cli_test_support.h"
#include "fileio/fileio_fixture.h"
#include "support/run_command.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vltest::runTool;

// Writes a sparse BigTIFF byte by byte, lists both of its directories with the tool and with
// tiffdump, and compares them entry by entry. The writer builds directories from little-endian
// fields, a parser turns tiffdump's text into a map by tag, and the test walks the tool's JSON
// against that map. Far data starts at 2^32 + 4096, so an offset cut to 32 bits would become 4096,
// which lies in a hole behind the first directory and reads as zeros.
constexpr uint64_t kFar = (uint64_t{1} << 32) + 4096;

// The n lowest bytes, lowest first: le(43, 2) gives 2B 00. Higher bytes are dropped, and n may be
// at most 8, the width of v.
std::string le(uint64_t v, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
  return out;
}

// Little-endian order puts a SHORT held in the value word into its first bytes, so one 64-bit
// field serves all types here.
struct Entry {
  uint16_t tag, type;
  uint64_t count, value;  // the value word: a number that fits it, else the offset of the values
};

// An 8-byte count, 20 bytes per entry and the 8-byte offset of the next directory, 0 for the last:
// 236 bytes for eleven entries. Entries are written as given, so the caller lists tags in
// ascending order, as TIFF requires.
std::string directory(const std::vector<Entry>& entries, uint64_t next) {
  std::string b = le(entries.size(), 8);
  for (const Entry& e : entries) b += le(e.tag, 2) + le(e.type, 2) + le(e.count, 8) + le(e.value, 8);
  return b + le(next, 8);
}

// A 512 x 512 grey image in four tiles and a reduced 256 x 256 one: the first directory near the start, its
// offset lists and text past 4 GiB, the second directory and every tile past 4 GiB; holes in between.
bool writeFarBigTiff(const std::string& path) {
  // Four 8-byte values fill 32 bytes, so the counts follow the offsets directly. The 20-byte text
  // ends before the second directory at +128, which in turn ends well before the tiles.
  const uint64_t offsetsAt = kFar, countsAt = kFar + 32, textAt = kFar + 64, secondAt = kFar + 128;
  const uint64_t tilesAt = kFar + 4096, tileBytes = 65536;
  // 19 characters and the closing NUL, which a TIFF ASCII count includes.
  const std::string text("past the 4 GiB mark", 20);
  const std::vector<Entry> first = {{256, 3, 1, 512}, {257, 3, 1, 512}, {258, 3, 1, 8},   {259, 3, 1, 1},
                                    {262, 3, 1, 1},   {270, 2, 20, textAt}, {277, 3, 1, 1}, {322, 3, 1, 256},
                                    {323, 3, 1, 256}, {324, 16, 4, offsetsAt}, {325, 16, 4, countsAt}};
  // With a single tile, its offset and byte count fit the value word, so this directory needs no
  // lists elsewhere.
  const std::vector<Entry> second = {{254, 4, 1, 1},   {256, 3, 1, 256}, {257, 3, 1, 256},
                                     {258, 3, 1, 8},   {259, 3, 1, 1},   {262, 3, 1, 1},
                                     {277, 3, 1, 1},   {322, 3, 1, 256}, {323, 3, 1, 256},
                                     {324, 16, 1, tilesAt + 4 * tileBytes}, {325, 16, 1, tileBytes}};
  std::string offsets, counts;
  for (uint64_t k = 0; k < 4; ++k) offsets += le(tilesAt + k * tileBytes, 8), counts += le(tileBytes, 8);
  // The header is 16 bytes long and names 16 as the first directory's offset, so that directory
  // must follow it directly.
  const std::string head = std::string("II", 2) + le(43, 2) + le(8, 2) + le(0, 2) + le(16, 8);
  return vltest::fileio::writeSparseFile(path, tilesAt + 5 * tileBytes,
                                         {{0, head + directory(first, secondAt)},
                                          {offsetsAt, offsets},
                                          {countsAt, counts},
                                          {textAt, text},
                                          {secondAt, directory(second, 0)},
                                          {tilesAt + 4 * tileBytes, std::string(16, '\xAB')}});
}

// Kept as tiffdump prints them, so the comparison is text against text.
struct Listed {
  std::string type, count, values;
};

// tiffdump's entries of directory index: tag -> type name, count and the values between the angle brackets.
std::map<int, Listed> tiffdumpEntries(const std::string& dump, int index, std::string& next) {
  std::map<int, Listed> rows;
  // The colon keeps index 1 from matching directory 10. A missing heading gives an empty map,
  // which the caller's size check reports.
  const size_t at = dump.find("Directory " + std::to_string(index) + ":");
  if (at == std::string::npos) return rows;
  std::istringstream text(dump.substr(at));
  std::string line;
  std::getline(text, line);
  std::smatch m;
  if (std::regex_search(line, m, std::regex(R"(next (\d+))"))) next = m[1];
  // Fits lines such as ImageWidth (256) SHORT (3) 1<512>, giving tag 256, type SHORT, count 1 and
  // value 512. Other lines are passed over, and an empty line ends the directory.
  static const std::regex entry(R"(^\S+ \((\d+)\) (\S+) \(\d+\) (\d+)<(.*)>$)");
  while (std::getline(text, line) && !line.empty())
    if (std::regex_match(line, m, entry)) rows[std::stoi(m[1])] = {m[2], m[3], m[4]};
  return rows;
}

TEST(CliDirPastFourGiB, ListsEveryDirectoryAsTiffdumpDoes) {
  if (vltest::runCommand("command -v tiffdump").empty()) GTEST_SKIP() << "tiffdump not installed";
  vltest::fileio::TempFolder folder;
  const std::string path = folder.path("far.tif");
  // Where the sparse file cannot be made, the test skips.
  if (!writeFarBigTiff(path)) GTEST_SKIP() << "no sparse file past 4 GiB beside " << path;
  const std::string dump = vltest::runCommand("tiffdump '" + path + "' 2>&1");

  for (int index = 0; index < 2; ++index) {
    SCOPED_TRACE("directory " + std::to_string(index));
    std::string next;
    const auto expected = tiffdumpEntries(dump, index, next);
    ASSERT_EQ(expected.size(), 11u) << dump;
    const auto run = runTool({"--json", "dir", path, "--index", std::to_string(index)});
    ASSERT_EQ(run.code, 0) << run.err;
    const auto listed = nlohmann::json::parse(run.out);
    const auto& entries = listed.at("entries");
    ASSERT_EQ(entries.size(), expected.size()) << run.out;
    const std::string text = listed.at("dump");
    for (const auto& e : entries) {
      const int tag = e.at("tag");
      SCOPED_TRACE("tag " + std::to_string(tag));
      ASSERT_EQ(expected.count(tag), 1u);
      const Listed& want = expected.at(tag);
      EXPECT_EQ(e.at("type"), want.type);
      EXPECT_EQ(std::to_string(e.at("count").get<uint64_t>()), want.count);
      std::string values;
      if (e.at("values").is_string()) {
        // tiffdump shows the closing NUL as \0, while the JSON string comes without it.
        values = e.at("values").get<std::string>() + "\\0";
      } else {
        for (const auto& v : e.at("values")) values += (values.empty() ? "" : " ") + std::to_string(v.get<uint64_t>());
      }
      EXPECT_EQ(values, want.values);
      // The library's dump reads the same values where they lie, past 4 GiB.
      if (want.type == "LONG8") {
        // The dump prints a single value after len = 1 and a list as numbered items, so k has to
        // follow the value's place in the list.
        std::istringstream numbers(want.values);
        int k = 0;
        for (std::string v; numbers >> v; ++k)
          EXPECT_NE(text.find(want.count == "1" ? "(LONG8): len = 1; val = " + v : std::to_string(k) + ") " + v),
                    std::string::npos)
              << text;
      }
      if (want.type == "ASCII") {
        EXPECT_NE(text.find("val = past the 4 GiB mark"), std::string::npos) << text;
      }
    }
    // 0 marks the last directory. For the first, the dump must name 4294971520, which is 2^32 +
    // 4096 + 128.
    if (next != "0") {
      EXPECT_NE(text.find("Another IFD at offset " + next), std::string::npos) << text;
    }
  }
}

}  // namespace
