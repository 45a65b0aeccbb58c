// The raw directory dump: its lines against tiffdump on real files, its edge forms, hostile bytes.
#include "platform/scoped_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <tiff60vl/diag.h>
#include <tiff60vl/writer.h>

#include "support/interop_dir.h"
#include "writer/writer_support.h"

#include "support/run_command.h"

namespace {

std::string run(const std::string& command) { return vltest::runCommand(command); }

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The result code is not looked at. The buffer starts zeroed and the text is taken up to its first
// zero, so a call that writes nothing yields an empty string.
std::string dump(const std::vector<uint8_t>& bytes, int index, int mode) {
  std::vector<char> buffer(1 << 20, '\0');
  PrintTifHdr(bytes.data(), bytes.size(), index, mode, 0, buffer.data(), buffer.size(), 0x4949);
  return buffer.data();
}

struct Row {
  int type;
  unsigned count;
  std::string first;  // first value of a single integer entry, else empty
};

// The position is the TIFF type number less one: "BYTE" at index 0 is type 1 and "64BIT FLOAT" at
// index 11 is type 12.
constexpr const char* kTypes[] = {"BYTE",         "ASCII",       "SHORT",         "LONG",
                                  "RATIONAL",     "SIGNED BYTE", "8BITS UNDEFINED", "SIGNED SHORT",
                                  "SIGNED LONG",  "SIGNED RATIONAL", "32BIT FLOAT", "64BIT FLOAT"};

// tag -> (type, count, value) of the first directory as our dump in mode 2 gives them.
std::map<unsigned, Row> our_rows(const std::string& text) {
  std::map<unsigned, Row> rows;
  // Only the mode 2 line form matches. The pattern starts at the line feed and stops before the
  // next line break, so neighbouring entries can both match. The last group takes digits only and
  // stays empty for text such as "abc".
  static const std::regex line(R"(\n0x([0-9a-f]+): .* \(([A-Z0-9 ]+)\): len = (\d+); rawval = \d+; interpval = ([0-9]*))");
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
    int type = 0;
    for (int t = 0; t < 12; ++t)
      if ((*it)[2] == kTypes[t]) type = t + 1;
    // Tags are printed in hexadecimal, hence base 16. Should a tag occur twice, the later entry
    // replaces the earlier one.
    rows[std::stoul((*it)[1], nullptr, 16)] = {type, static_cast<unsigned>(std::stoul((*it)[3])), (*it)[4]};
  }
  return rows;
}

std::map<unsigned, Row> tiffdump_rows(const std::string& text) {
  std::map<unsigned, Row> rows;
  // With a single directory nothing is found, and substr with npos then takes the whole text.
  const size_t second = text.find("\nDirectory 1:");
  const std::string first = text.substr(0, second);
  // "Name (tag) TYPE (n) count<values>", or "tag (0xhex) TYPE (n) ..." for a tag libtiff does not name.
  static const std::regex line(R"(\n(\S+) \((\d+|0x[0-9a-f]+)\) [A-Za-z0-9]+ \((\d+)\) (\d+)<([^>\n]*))");
  for (std::sregex_iterator it(first.begin(), first.end(), line), end; it != end; ++it) {
    // The tag number changes its place. In "ImageWidth (256)" it stands in the parentheses, in
    // "40000 (0x9c40)" it comes first, so a hexadecimal second column means that the first one is
    // the decimal tag.
    const std::string tag = std::string((*it)[2]).rfind("0x", 0) == 0 ? std::string((*it)[1]) : std::string((*it)[2]);
    const int type = std::stoi((*it)[3]);
    const unsigned count = static_cast<unsigned>(std::stoul((*it)[4]));
    // Types 1, 3 and 4 are BYTE, SHORT and LONG. For other types or longer counts the value stays
    // empty, and the comparison leaves it out.
    const bool single_integer = count == 1 && (type == 1 || type == 3 || type == 4);
    rows[std::stoul(tag)] = {type, count, single_integer ? std::string((*it)[5]) : std::string()};
  }
  return rows;
}

// Our mode-2 dump of the first directory names every entry tiffdump names, with its type, count and value.
void expect_like_tiffdump(const std::filesystem::path& path) {
  // The quotes keep a path with blanks in one piece, and error output is dropped so that only the
  // listing is parsed.
  const std::string theirs = run("tiffdump '" + path.string() + "' 2>/dev/null");
  if (theirs.find("\nDirectory 0:") == std::string::npos) return;  // a file tiffdump refuses
  const auto expected = tiffdump_rows(theirs);
  const auto got = our_rows(dump(read_bytes(path), 0, 2));
  SCOPED_TRACE(path.filename().string());
  for (const auto& [tag, row] : expected) {
    if (row.type > 12) continue;  // tiffdump names no type beyond 12 either
    auto it = got.find(tag);
    // A missing tag leaves this helper only; the calling test goes on with its next file. The
    // check must come before the iterator is used.
    ASSERT_NE(it, got.end()) << "tag " << tag;
    EXPECT_EQ(it->second.type, row.type) << "tag " << tag;
    EXPECT_EQ(it->second.count, row.count) << "tag " << tag;
    if (!row.first.empty()) {
      EXPECT_EQ(it->second.first, row.first) << "tag " << tag;
    }
  }
  // The loop finds entries that we lack; the equal sizes also rule out entries that only our dump
  // lists.
  EXPECT_EQ(got.size(), expected.size());
}

TEST(DirDump, ListsTheTagsTypesCountsAndValuesThatTiffdumpLists) {
  if (run("command -v tiffdump").empty()) GTEST_SKIP() << "tiffdump not installed";
  if (!std::filesystem::exists(vltest::interopDir())) GTEST_SKIP() << "no interop corpus";
  int files = 0;
  for (const auto& item : std::filesystem::directory_iterator(vltest::interopDir())) {
    const auto path = item.path();
    if (path.extension() != ".tif" && path.extension() != ".tiff") continue;
    expect_like_tiffdump(path);
    ++files;
  }
  // Without a minimum, a folder holding no TIFF files would pass without comparing anything.
  EXPECT_GT(files, 5);
}

TEST(DirDump, ListsOurOwnFilesLikeTiffdump) {
  if (run("command -v tiffdump").empty()) GTEST_SKIP() << "tiffdump not installed";
  const vltest::scoped::TempFolder scratch;
  const std::filesystem::path dir = scratch.path();
  const TAPPL_REFPOINT points[2] = {{43.0, -70.0, 0, 0}, {42.9, -69.9, 40, 50}};
  struct Case {
    const char* name;
    int bits, compression, tile, model;
  };
  // The rows cover uncompressed strips, LZW tiles of 24 bits and PackBits tiles, so the comparison
  // meets different sets of tags.
  const Case cases[] = {{"strips8.tif", 8, 1, 0, 1}, {"tiles24.tif", 24, 5, 32, 2}, {"packbits8.tif", 8, 32773, 16, 1}};
  for (const Case& c : cases) {
    const auto bmp = vltest::writer::make_bitmap(50, 40, c.bits);
    const std::string out = (dir / c.name).string();
    ASSERT_EQ(TIFLib_Save(out.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, points, 80000, c.compression,
                          300, c.tile, c.tile, 9102, c.model, c.tile > 0 ? 1 : 0),
              0);
    expect_like_tiffdump(out);
  }
}

// A small little-endian file with two directories built by hand.
std::vector<uint8_t> two_directory_file(uint16_t second_type) {
  std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  // Numbers are appended low byte first, as the "II" mark promises, and a 32-bit number goes out
  // as its low half followed by its high half.
  auto put16 = [&](uint16_t v) { b.push_back(v & 0xFF), b.push_back(v >> 8); };
  auto put32 = [&](uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    put16(tag), put16(type), put32(count), put32(value);
  };
  put16(2);
  entry(256, 3, 1, 64);
  entry(259, 3, 1, 32773);
  // The sum is 38: 8 bytes of header, 2 for the entry count, two entries of 12 and 4 for this
  // link. Adding an entry above must change it, and the offset expected in EdgeForms with it.
  put32(8 + 2 + 24 + 4);  // next directory right behind
  put16(2);
  entry(257, second_type, 1, 7);
  // Four bytes, the zero included, fit into the value field itself, so no offset is needed. Read
  // as a number they are 0x00636261, or 6513249, the raw value that EdgeForms expects.
  entry(33432, 2, 4, 'a' | 'b' << 8 | 'c' << 16);
  put32(0);
  return b;
}

TEST(DirDump, EdgeForms) {
  const auto file = two_directory_file(3);
  const std::string first = dump(file, 0, 0);
  EXPECT_EQ(first.find("Byte ordr"), std::string::npos);
  EXPECT_NE(first.find("\r\nImageWidth (SHORT): len = 1; val = 64"), std::string::npos) << first;
  EXPECT_NE(first.find("Compression (SHORT): len = 1; val = 32773 [PackBits]"), std::string::npos);
  EXPECT_NE(first.find("\r\n Another IFD at offset 38\r\n"), std::string::npos);

  const std::string second = dump(file, 1, 2);
  // rfind with position 0 matches only at the very start, so this is a prefix test. Mode 2 opens
  // with the byte order line, which mode 0 leaves out.
  EXPECT_EQ(second.rfind("\r\nByte ordr = 4949: native (INTEL [little-endian])", 0), 0u) << second;
  EXPECT_NE(second.find("0x8298: Copyright (ASCII): len = 4; rawval = 6513249; interpval = abc"), std::string::npos);
  EXPECT_EQ(second.substr(second.size() - 5), "abc\r\n");  // the last directory ends with a bare line break

  // An index beyond the chain dumps the last directory reached.
  EXPECT_EQ(dump(file, 9, 2).substr(dump(file, 9, 2).find("0x101")), second.substr(second.find("0x101")));

  const std::string odd = dump(two_directory_file(13), 1, 0);
  EXPECT_NE(odd.find("ImageLength (UNKNOWN DATA TYPE: 13): len = 1; rawval = 7;\r\n    (unable to interpret val)"),
            std::string::npos)
      << odd;
  EXPECT_NE(odd.find("Copyright (ASCII): len = 4; val = abc"), std::string::npos);  // the rest is still dumped
}

TEST(DirDump, NamesTagsByTheirTables) {
  struct Case {
    uint16_t tag;
    int mode;
    const char* name;
  };
  // In mode 0 an unknown tag mostly carries its number in the name; in mode 2 the line already
  // starts with the number, so the name leaves it out. Tag 335 shows no number in mode 0 either.
  const Case cases[] = {
      {34968, 0, "VelMora Header (BYTE)"}, {34016, 0, "Site (BYTE)"},
      {34029, 0, "ColorCharacterization (BYTE)"}, {260, 0, "Unknown Tag: 0x104; (BYTE)"},
      {260, 2, "Unknown Tag; (BYTE)"}, {335, 0, "Unknown Tag (BYTE)"}, {40000, 0, "Unknown Tag: 0x9c40; (BYTE)"},
      {347, 0, "JPEGTables(V2) (BYTE)"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0};
    // One entry of type BYTE with count 1 and value 5, followed by a zero link that ends the
    // chain.
    b.insert(b.end(), {static_cast<uint8_t>(c.tag & 0xFF), static_cast<uint8_t>(c.tag >> 8), 1, 0, 1, 0, 0, 0, 5, 0,
                       0, 0, 0, 0, 0, 0});
    EXPECT_NE(dump(b, 0, c.mode).find(c.name), std::string::npos) << c.tag << "\n" << dump(b, 0, c.mode);
  }
}

TEST(DirDump, RefusesWhatLiesOutsideTheBytes) {
  auto file = two_directory_file(3);
  // Every cut of the file, and a value offset pointing past the end, dump without reading outside the bytes.
  for (size_t n = 0; n <= file.size(); ++n) {
    // Each length gets its own copy, so bytes behind the cut are not there to be read by mistake,
    // and a memory checker can see an overrun.
    std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(n));
    std::vector<char> small(64, '\0');
    PrintTifHdr(cut.data(), cut.size(), 1, 2, 0, small.data(), small.size(), 0x4949);
    // The length stays below the buffer size only if the cut text still ends with a zero inside
    // the 64 bytes.
    EXPECT_LT(std::strlen(small.data()), small.size());
  }
  // The second entry starts at 22 and its count at 26. 200 SHORT values need 400 bytes, but the
  // file has 68.
  file[8 + 2 + 12 + 4] = 200;  // Compression count 200: its values would lie past the end
  EXPECT_NE(dump(file, 0, 0).find("lie outside the"), std::string::npos);
  const std::vector<uint8_t> not_tiff = {'P', 'K', 3, 4, 0, 0, 0, 0};
  std::vector<char> buffer(256, '\0');
  EXPECT_EQ(PrintTifHdr(not_tiff.data(), not_tiff.size(), 0, 0, 0, buffer.data(), buffer.size(), 0x4949), -1);
}

TEST(DirDump, ForFileHeadsTheTextAndLogWritesTtx) {
  const vltest::scoped::TempFolder scratch;
  const std::filesystem::path dir = scratch.path();
  const auto tif = dir / "two.tif";
  const auto bytes = two_directory_file(3);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the dump opens it.
  std::ofstream(tif, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Filling with 'x' shows that the call ends its text with a zero itself.
  std::vector<char> buffer(4096, 'x');
  const int32_t n = PrintTifHdrForFile(tif.c_str(), 0, 0, 0, buffer.data(), buffer.size(), 0x4949);
  EXPECT_EQ(std::string(buffer.data()).rfind("\r\nTIFF/Geo Header Info for file " + tif.string() + "\r\n", 0), 0u);
  // The result counts the characters without the terminating zero.
  EXPECT_EQ(n, static_cast<int32_t>(std::strlen(buffer.data())));
  EXPECT_EQ(PrintTifHdrForFile((dir / "missing.tif").c_str(), 0, 0, 0, buffer.data(), buffer.size(), 0), -1);

  ASSERT_GT(LogTifHdrForFile(tif.c_str(), 0, 0, 0, "extra\nline", 0x4949), 0);
  // The log lies beside the image under the same name, with the extension replaced by .ttx.
  std::ifstream in(dir / "two.ttx", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("ImageWidth"), std::string::npos);
  // The extra text closes the log with its line feed turned into CR LF, which makes 5 + 2 + 4 = 11
  // bytes.
  EXPECT_EQ(text.substr(text.size() - 11), "extra\r\nline");
}

}  // namespace
