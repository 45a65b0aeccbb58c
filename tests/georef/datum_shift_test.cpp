// Datum-shift units, the shift file header and the character search helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <tiff60vl/georef.h>

#include "georef/datum.h"
#include "platform/scoped_files.h"

namespace {

// The factors fix the unit codes: 0 to 2 divides by 3600 and 2 to 1 multiplies by 60, so 0 is
// seconds, 1 is minutes and 2 is degrees.
TEST(DatumShift, ConvertShiftVal) {
  struct Row {
    double value;
    int32_t direction, from, to;
    double expected;
  };
  // Direction 1 negates the converted value, so 1.5 minutes become 90 seconds and then -90, while
  // 0 and 2 keep the sign. A unit code outside 0 to 2, here 3 and -1, skips the conversion but not
  // the sign rule: 5.0 gives -5.0 or 5.0.
  const Row rows[] = {
      {1.5, 1, 1, 0, -90.0}, {3600.0, 0, 0, 2, 1.0}, {2.0, 0, 2, 0, 7200.0}, {2.0, 0, 2, 1, 120.0},
      {90.0, 0, 1, 2, 1.5},  {30.0, 0, 0, 1, 0.5},   {5.0, 1, 0, 0, -5.0},   {5.0, 2, 0, 0, 5.0},
      {5.0, 1, 3, 0, -5.0},  {5.0, 0, 0, -1, 5.0},
  };
  for (const auto& r : rows) {
    EXPECT_DOUBLE_EQ(ConvertShiftVal(r.value, r.direction, r.from, r.to), r.expected)
        << r.value << " " << r.direction << " " << r.from << "->" << r.to;
  }
}

// The text is a string_view because one case has a NUL inside it, where a C string would end. The
// date, dataOffset and dataLines are compared only when ok is true.
struct HeaderCase {
  const char* what;
  std::string_view text;
  char separator;
  bool ok;
  DateRec date;
  int32_t dataOffset;
  int32_t dataLines;
};

TEST(DatumShift, HeaderScan) {
  // Offsets are bytes with newlines counted: the line "DATE=12/31/98;" takes 15, and ";note" adds
  // 6 to 15 for 21. Comments after the date are skipped and not counted, and with no data line the
  // offset is 0. Two-digit years 98, 03 and 49 become 1998, 2003 and 2049. SCANDATE ends the scan,
  // so the line without a separator behind it is never judged.
  const HeaderCase cases[] = {
      {"date and data",
       "DATE=12/31/98;\nNLA01=(Rev/Min)1.5/2.5;x\nNLB02=(Norm/Sec)3/;x\n",
       '=',
       true,
       {12, 31, 1998},
       15,
       2},
      {"comments after the date", "date=1/2/2003;\n;note\nNLA01=(Norm/Deg)1/1\n;end\n", '=', true, {1, 2, 2003}, 21, 1},
      {"key ending in DATE", "FILEDATE=1/2/49;\n", '=', true, {1, 2, 2049}, 0, 0},
      {"scan date replaces the date and ends the scan",
       "DATE=1/2/03;\nA=(Norm/Sec)1/1;\nSCANDATE=5/6/2007;\nno separator\n",
       '=',
       true,
       {5, 6, 2007},
       13,
       1},
      {"other separator after the date", "DATE=1/2/03;\nA:(Norm/Sec)1/1\n", ':', true, {1, 2, 2003}, 13, 1},
      {"no final newline", "DATE=1/2/03;\nA:x", ':', true, {1, 2, 2003}, 13, 1},
      {"comment before the date", ";c\nDATE=1/2/03;\n", '=', false, {}, 0, 0},
      {"first line not DATE", "TIME=1/2/03;\n", '=', false, {}, 0, 0},
      {"date without terminator", "DATE=1/2/03\n", '=', false, {}, 0, 0},
      {"date without slashes", "DATE=1-2-03;\n", '=', false, {}, 0, 0},
      {"data line without separator", "DATE=1/2/03;\nNLA01\n", '=', false, {}, 0, 0},
      {"empty line after the date", "DATE=1/2/03;\n\n", '=', false, {}, 0, 0},
      {"empty file", "", '=', false, {}, 0, 0},
      {"only comments", ";a\n;b\n", '=', false, {}, 0, 0},
      {"embedded NUL", std::string_view("DATE=1/2/03;\nA\0=1\n", 19), '=', false, {}, 0, 0},
  };
  for (const auto& c : cases) {
    vl::ShiftFileHeader header;
    ASSERT_EQ(vl::ScanDatumShiftHeader(c.text, ';', c.separator, header), c.ok) << c.what;
    if (!c.ok) continue;
    EXPECT_EQ(header.date.month, c.date.month) << c.what;
    EXPECT_EQ(header.date.day, c.date.day) << c.what;
    EXPECT_EQ(header.date.year, c.date.year) << c.what;
    EXPECT_EQ(header.dataOffset, c.dataOffset) << c.what;
    EXPECT_EQ(header.dataLines, c.dataLines) << c.what;
  }
}

TEST(DatumShift, LongLinesAreReadInPieces) {
  // A 200-character comment continues as a second piece that is not a comment and has no
  // separator: the file is refused, as the format's line limit makes it.
  std::string text = "DATE=1/2/03;\n;" + std::string(199, 'x') + "\n";
  vl::ShiftFileHeader header;
  // The first piece is 127 characters long, the ';' and 126 x's, and passes as a comment. The next
  // piece starts with the other 73 x's.
  EXPECT_FALSE(vl::ScanDatumShiftHeader(text, ';', '=', header));
  // The '=' is character 121, inside the first piece, and "z=1" has its own, so both pieces pass
  // as data lines and the split shows only in the count.
  text = "DATE=1/2/03;\n" + std::string(120, 'x') + "=" + std::string(6, 'y') + "z=1\nB=1\n";
  ASSERT_TRUE(vl::ScanDatumShiftHeader(text, ';', '=', header));
  EXPECT_EQ(header.dataLines, 3);  // 127 characters, then "z=1\n", then "B=1\n"
  EXPECT_EQ(header.dataOffset, 13);
}

class DatumShiftFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of this run's own: suites run side by side must not share one.
    dir_ = scratch_.path();
  }
  std::string Write(const std::string& text) {
    const auto path = dir_ / "NVXDatum.dat";
    // Binary mode keeps each newline one byte, so the file's size and offsets match the string's.
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before anyone reads it.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  vltest::scoped::TempFolder scratch_;
  std::filesystem::path dir_;
};

TEST_F(DatumShiftFile, LeavesTheFileAtTheFirstDataLine) {
  const std::string text = "DATE=12/31/98;\n;c\nNLA01=(Rev/Min)1.5/2.5;x\n";
  const std::string path = Write(text);
  DateRec date{9, 9, 9}, second{9, 9, 9};
  int32_t offset = -1, size = -1, lines = -1;
  FILE* file = nullptr;
  // The argument after &file is 0 here, which leaves the file open for the caller to close; the
  // second call below passes 1 and gets a null pointer instead.
  ASSERT_EQ(TIF_GetDatumShiftFileAndDate(path.c_str(), &date, &second, offset, size, lines, &file, 0, ';', '='), 1);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(size, static_cast<int32_t>(text.size()));
  EXPECT_EQ(offset, 18);
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(date.year, 1998);
  EXPECT_EQ(second.month, 0);
  char line[128] = {};
  ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
  EXPECT_STREQ(line, "NLA01=(Rev/Min)1.5/2.5;x\n");
  std::fclose(file);

  file = reinterpret_cast<FILE*>(&date);  // overwritten: closed files are not handed out
  EXPECT_EQ(TIF_GetDatumShiftFileAndDate(path.c_str(), &date, nullptr, offset, size, lines, &file, 1, ';', '='), 1);
  EXPECT_EQ(file, nullptr);
}

TEST_F(DatumShiftFile, RefusesMissingOrMalformedFiles) {
  DateRec date{9, 9, 9};
  int32_t offset = -1, size = -1, lines = -1;
  FILE* file = nullptr;
  const std::string missing = (dir_ / "absent.dat").string();
  EXPECT_EQ(TIF_GetDatumShiftFileAndDate(missing.c_str(), &date, nullptr, offset, size, lines, &file, 0, ';', '='), 0);
  // A missing file still resets the outputs: the size goes from -1 to 0 and the month from 9 to 0.
  EXPECT_EQ(size, 0);
  EXPECT_EQ(date.month, 0);
  EXPECT_EQ(
      TIF_GetDatumShiftFileAndDate(dir_.string().c_str(), &date, nullptr, offset, size, lines, &file, 0, ';', '='),
      0);  // a folder has no bytes to read
  // A plain blocking open of a FIFO for reading waits until a writer appears. None ever does here,
  // so such an open would hang the test.
  const std::string fifo = (dir_ / "fifo.dat").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(TIF_GetDatumShiftFileAndDate(fifo.c_str(), &date, nullptr, offset, size, lines, &file, 0, ';', '='),
            0);  // refused at once, without waiting for a writer
  const std::string bad = Write("DATE=12/31/98\nNLA01=(Rev/Min)1.5/2.5;x\n");
  EXPECT_EQ(TIF_GetDatumShiftFileAndDate(bad.c_str(), &date, nullptr, offset, size, lines, &file, 0, ';', '='), 0);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(TIF_GetDatumShiftFileAndDate(nullptr, &date, nullptr, offset, size, lines, &file, 0, ';', '='), 0);
  EXPECT_EQ(TIF_GetDatumShiftFileAndDate(bad.c_str(), nullptr, nullptr, offset, size, lines, &file, 0, ';', '='), 0);
}

TEST(DatumText, FindCharAndFindLastChar) {
  const char* text = "a/b/c";
  int32_t index = -1;
  EXPECT_EQ(FindChar(text, '/', index), text + 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(FindChar(text, '=', index), nullptr);
  // A miss stores the length, 5, just as finding the terminator does, so only the returned pointer
  // tells the two apart.
  EXPECT_EQ(index, 5);
  EXPECT_EQ(FindChar(text, '\0', index), text + 5);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(FindLastChar(text, '/', index), text + 3);
  EXPECT_EQ(index, 3);
  // FindLastChar leaves the index alone on a miss; 7 is a value this five-character text could not
  // produce.
  index = 7;
  EXPECT_EQ(FindLastChar(text, '=', index), nullptr);
  EXPECT_EQ(index, 7);
}

}  // namespace
