#include <tiff60vl/fileio.h>

#include "fileio/fileio_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using vltest::fileio::GuardedBytes;

// Writable data of a given size that ends at a guard page: a write past the end faults.
struct Target {
  explicit Target(const std::string& bytes) : guarded(bytes) { file.MapSysMem(guarded.data(), guarded.size()); }
  std::string bytes() const { return std::string(guarded.data(), guarded.size()); }

  GuardedBytes guarded;
  CMappedFile file;
};

TEST(MappedFileWrite, ConvertLineEndsOnOutput) {
  struct Row {
    const char* source;
    int32_t limit;
    std::string written;
  };
  // clang-format off
  const Row rows[] = {
      {"a\nb\r\nc", 100, "a\r\nb\r\nc"},
      {"\n\n",      100, "\r\n\r\n"},
      {"abcdef",    3,   "abc"},
      {"ab\ncd",    3,   "ab\r\n"},   // a pair may pass the limit by one byte
      {"abc",       0,   ""},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    std::vector<char> out(static_cast<size_t>(row.limit) + 2 + 16, 'X');
    const int32_t n = CMappedFile::ConvertLineEndsOnOutput(row.source, out.data(), row.limit);
    EXPECT_EQ(n, static_cast<int32_t>(row.written.size()));
    EXPECT_EQ(std::string(out.data(), row.written.size()), row.written);
    EXPECT_EQ(out[row.written.size()], '\0');
  }
}

TEST(MappedFileWrite, WriteASCIIStaysInsideTheData) {
  struct Row {
    size_t room;
    const char* text;
    MappdFileWritePolicy policy;
    int32_t result;
    std::string data;  // the room afterwards; '.' marks bytes left as they were
    size_t offset;
  };
  // clang-format off
  const Row rows[] = {
      {8, "ab\ncd",  MappdFileCountTerminator,   6, std::string("ab\r\ncd\0.", 8), 6},
      {7, "ab\ncd",  MappdFileCountTerminator,   6, std::string("ab\r\ncd\0", 7), 6},
      {6, "ab\ncd",  MappdFileCountTerminator,  -1, "ab\r\ncd", 6},   // need 6 is not below the room of 6
      {6, "abcde",   MappdFileIgnoreTerminator,  5, std::string("abcde\0", 6), 5},
      {5, "abcde",   MappdFileIgnoreTerminator, -1, "abcde", 5},
      {3, "abcdef",  MappdFileCountTerminator,  -1, "abc", 3},
      {4, "ab\n",    MappdFileIgnoreTerminator,  4, "ab\r\n", 4},       // no room left for the zero
      {3, "ab\n",    MappdFileIgnoreTerminator, -1, std::string("ab\0", 3), 2},  // a pair that does not fit is not begun
      {6, "a\n\n\n", MappdFileIgnoreTerminator, -1, std::string("a\r\n\r\n\0", 6), 5},  // fits before the expansion only
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.text << " in " << row.room);
    Target t(std::string(row.room, '.'));
    EXPECT_EQ(t.file.WriteASCIIToFile(row.text, row.policy), row.result);
    EXPECT_EQ(t.bytes(), row.data);
    EXPECT_EQ(t.file.GetCurFileOffset(), row.offset);
  }
}

TEST(MappedFileWrite, BinaryDataAndNumbers) {
  Target t(std::string(7, '.'));
  EXPECT_EQ(t.file.WriteBinDataToFile("xy", 2), 2u);
  EXPECT_EQ(t.file.SetBinaryLong(0x01020304u, nullptr), 1);
  EXPECT_EQ(t.file.SetBinaryLong(0x05060708u, nullptr), 0) << "only one byte of room left";
  EXPECT_EQ(t.file.SetBinaryShort(0x0A0B, nullptr), 0);
  EXPECT_EQ(t.file.WriteBinDataToFile("zzz", 3), 1u) << "cut to the room left";
  EXPECT_EQ(t.bytes(), std::string("xy\x01\x02\x03\x04z"));
  EXPECT_EQ(t.file.WriteBinDataToFile("z", 1), 0u);
  t.file.UpdateFileOffset(1000);  // far past the data: still no room
  EXPECT_EQ(t.file.WriteBinDataToFile("z", 1), 0u);
  EXPECT_EQ(t.file.WriteASCIIToFile("z", MappdFileIgnoreTerminator), -1);
  EXPECT_EQ(t.file.SetBinaryShort(1, nullptr), 0);

  const uint8_t be[] = {1, 2, 3, 4};
  EXPECT_EQ(CMappedFile::GetBinaryLong(be), 16909060);
  EXPECT_EQ(CMappedFile::GetBinaryULong(be), 16909060u);
  EXPECT_EQ(CMappedFile::GetBinaryShort(be), 0x0102);
  const uint8_t high[] = {0xFF, 0xFE, 0xFD, 0xFC};
  EXPECT_EQ(CMappedFile::GetBinaryULong(high), 0xFFFEFDFCu);
  EXPECT_EQ(CMappedFile::GetBinaryLong(high), static_cast<int32_t>(0xFFFEFDFCu));
  EXPECT_EQ(CMappedFile::GetBinaryUShort(high), 0xFFFE);
  EXPECT_EQ(CMappedFile::GetBinaryLong(nullptr), 0);
  EXPECT_EQ(CMappedFile::GetBinaryDouble(nullptr), 0.0);
  double d = 2.5;
  float f = -1.25f;
  EXPECT_EQ(CMappedFile::GetBinaryDouble(reinterpret_cast<const uint8_t*>(&d)), 2.5);
  EXPECT_EQ(CMappedFile::GetBinaryFloat(reinterpret_cast<const uint8_t*>(&f)), -1.25f);
  uint8_t out[4] = {};
  EXPECT_EQ(t.file.SetBinaryLong(0xA1B2C3D4u, out), 1);
  EXPECT_EQ(CMappedFile::GetBinaryULong(out), 0xA1B2C3D4u);
  EXPECT_EQ(t.file.SetBinaryShort(0xE5F6, out), 1);
  EXPECT_EQ(CMappedFile::GetBinaryUShort(out), 0xE5F6);
}

TEST(MappedFileWrite, TruncateAtLastLineEnd) {
  struct Row {
    std::string data;
    uint32_t from;
    uint32_t minTail;
    size_t offset;
  };
  // clang-format off
  const Row rows[] = {
      {"ab\r\ncd",       6, 0, 4},
      {"ab\r\ncd\r\n",   8, 0, 8},
      {"ab\r\ncd\r\n",   8, 1, 4},   // the last pair lies too close to the offset
      {"ab\ncd",         5, 0, 0},   // a lone line feed is no complete line
      {"\r\nab",         4, 0, 2},
      {"abc",            3, 0, 0},
      {"ab\r\ncd",      99, 0, 4},   // an offset past the data searches from its end
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.data);
    Target t(row.data);
    t.file.UpdateFileOffset(row.from);
    EXPECT_EQ(t.file.TruncateAtLastLineEnd(row.minTail), row.offset);
    EXPECT_EQ(t.file.GetCurFileOffset(), row.offset);
    EXPECT_EQ(t.bytes(), row.data) << "the data itself is not changed";
  }
}

TEST(MappedFileWrite, TruncateFile) {
  struct Row {
    std::string data;
    uint32_t newLength;
    uint32_t tailLength;
    int64_t result;
    size_t offset;
    std::string start;  // the data's first bytes afterwards
  };
  // clang-format off
  const Row rows[] = {
      {"ab\r\ncd\r\nef", 0, 0, -1, 0, "ab"},
      {"ab\r\ncd\r\nef", 3, 3, -1, 0, "ab"},
      {"ab\r\ncd\r\nef", 20, 0, 10, 0, "ab"},         // not longer than asked: nothing happens
      {"ab\r\ncd\r\nef", 7, 0, 7, 4, "ab"},           // pulled back to the last complete line
      {"ab\r\ncd\r\nef", 0, 3, 3, 3, "\nef"},          // the kept tail starts with the line end found
      {"ab\r\ncd\r\nef", 0, 5, 7, 7, "\ncd\r"},     // the nearest line-end byte may be a pair's second
      {"abcdefgh",       0, 3, 8, 0, "abc"},           // no line end to cut at
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.newLength << "/" << row.tailLength);
    Target t(row.data);
    EXPECT_EQ(t.file.TruncateFile(row.newLength, row.tailLength), row.result);
    EXPECT_EQ(t.file.GetCurFileOffset(), row.offset);
    EXPECT_EQ(t.bytes().substr(0, row.start.size()), row.start);
  }
}

// After a cut of the tail the next write lands right behind the kept text, and the file ends there.
TEST(MappedFileWrite, TailCutThenAppendOnAFile) {
  vltest::fileio::TempFolder folder;
  const std::string name = folder.path("trim.log");
  vltest::fileio::writeFile(name, "old line\r\nkept\r\n");
  {
    CMappedFile log(name.c_str(), MappdFileSharedLog, 16);
    log.UpdateFileOffset(16);
    // The tail runs to the end of the data, reserved room included; only what the offset covers survives.
    ASSERT_EQ(log.TruncateFile(0, 24), 24);
    log.TruncateAtLastLineEnd(0);
    EXPECT_EQ(log.WriteASCIIToFile("new\n", MappdFileCountTerminator), 5);
  }
  EXPECT_EQ(vltest::fileio::readFile(name), "\r\nkept\r\nnew\r\n");
}

TEST(MappedFileDump, PrintObject) {
  CMappedFile file;
  file.SpecifyLineEnds("\r\n");
  std::vector<char> buffer(2000, 'X');
  char* next = nullptr;
  int32_t size = static_cast<int32_t>(buffer.size());
  const int32_t sum = file.PrintObject("title", buffer.data(), next, size);
  const std::string text(buffer.data());
  EXPECT_EQ(sum, static_cast<int32_t>(text.size()));
  EXPECT_EQ(size, sum);
  EXPECT_EQ(next, buffer.data() + sum);
  const std::string expected =
      "m_hfHandle=-1\n"
      "m_hmHandle=0\n"
      "m_pbyFileBaseAddr=       0=<NA/NotOpen>\n"
      "m_pbyCurWriteAddr=       0\n"
      "m_szFileName=<NULL/None>\n"
      "m_ulCurFileOffset=0\n"
      "m_ulFileSize=0\n"
      "m_ulFileAccess=0\n"
      "m_ulShareMode=0\n"
      "m_lpsaSecurity=0\n"
      "m_ulCreateFlag=0\n"
      "m_ulAttributes=0\n"
      "m_hTemplateFile=0\n"
      "m_nFilError=0\n"
      "m_pszLineEnds (2)=\r\n\n"
      "m_pszFieldDelimiters (0)=<NULL>\n"
      "m_pszLineContinuation (0)=<NULL>\n"
      "m_enumTmpFileUsePolicy=0\n"
      "m_enumLogFilePolicy=1\n";
  EXPECT_EQ(text, expected);

  // A capacity for the first two lines only: the rest count -1 each, and nothing is written past it.
  std::vector<char> small(30, 'X');
  size = 29;
  EXPECT_EQ(file.PrintObject(nullptr, small.data(), next, size), 14 + 13 - 17);
  EXPECT_EQ(std::string(small.data()), "m_hfHandle=-1\nm_hmHandle=0\n");
  EXPECT_EQ(small[29], 'X');
}

TEST(MappedFileDump, PrintObjectOfAnOpenFile) {
  vltest::fileio::TempFolder folder;
  const std::string name = folder.path("dump.txt");
  vltest::fileio::writeFile(name, "abc");
  CMappedFile file(name.c_str(), MappdFileReadShared);
  std::vector<char> buffer(4000, 'X');
  char* next = nullptr;
  int32_t size = static_cast<int32_t>(buffer.size());
  file.PrintObject("", buffer.data(), next, size);
  const std::string text(buffer.data());
  EXPECT_NE(text.find("=\"abc ..\"\n"), std::string::npos) << "no more than the 3 bytes of data";
  EXPECT_NE(text.find("m_szFileName=" + name + "\n"), std::string::npos);
  EXPECT_NE(text.find("m_ulFileAccess=2147483648\nm_ulShareMode=1\n"), std::string::npos);
  EXPECT_NE(text.find("m_ulCreateFlag=3\nm_ulAttributes=1\n"), std::string::npos);
}

TEST(PaddedString, Sizes) {
  int32_t length = -1;
  EXPECT_EQ(GetPaddedStringSize("abc", length), 4);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(GetPaddedStringSize("abcd", length), 6);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(GetPaddedStringSize(nullptr, length), 2);
  EXPECT_EQ(length, 0);

  struct Row {
    std::string array;
    int32_t length;
    int32_t size;
  };
  // clang-format off
  const Row rows[] = {
      {std::string("ab  \0\0", 6), 2, 4},
      {"abc ",                     3, 4},
      {std::string(" \0 ", 3),     3, 4},   // all blanks and zeros: the whole size
      {"",                         0, 2},
  };
  // clang-format on
  for (const Row& row : rows) {
    EXPECT_EQ(GetPaddedCArraySize(row.array.data(), static_cast<int32_t>(row.array.size()), length), row.size);
    EXPECT_EQ(length, row.length);
  }
  EXPECT_EQ(GetPaddedCStringSize(std::string("abcde")), 6);
}

TEST(PaddedString, Copies) {
  char out[16];
  std::memset(out, 'X', sizeof out);
  int32_t count = 5;
  EXPECT_EQ(CopyUnsizedString("abc", out, count), out + 4);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::string(out, 4), std::string("abc\0", 4));
  EXPECT_EQ(CopyUnsizedString("ab", out, count), out + 4);
  EXPECT_EQ(std::string(out, 4), std::string("ab\0\0", 4));
  EXPECT_EQ(CopyUnsizedString(nullptr, out, count), out);
  EXPECT_EQ(count, 0);

  count = 1;
  EXPECT_EQ(CopyString("xyz", out, 3, count), out + 3);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(CopyString("xyz", out, 0, count), out);
  EXPECT_EQ(CopyString(nullptr, out, 3, count), out);
  EXPECT_EQ(count, 4);

  // The padded size of "abcd" is 6: the sixth byte is a zero, not what lies behind the string's text.
  std::memset(out, 'X', sizeof out);
  const std::string text = "abcd";
  EXPECT_EQ(CopyCString(text, out, GetPaddedCStringSize(text), count), out + 6);
  EXPECT_EQ(std::string(out, 7), std::string("abcd\0\0X", 7));

  EXPECT_STREQ(LoadTmpString(out, "hello", 3), "hel");
  char* copy = GetTmpString("hello", 4);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "hell");
  free(copy);
  EXPECT_EQ(GetTmpString("x", -1), nullptr);

  std::string target;
  count = 0;
  EXPECT_EQ(CopyToCString(target, "abcdef", 4, count), 4);
  EXPECT_EQ(target, "abcd");
  EXPECT_EQ(count, 4);
  const std::string longText(300, 'q');
  EXPECT_EQ(CopyToCString(target, longText.c_str(), 300, count), 300);
  EXPECT_EQ(target, longText);
}

}  // namespace
