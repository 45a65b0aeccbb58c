// Files past 4 GiB: mapped whole, parsed across the 4 GiB mark, appended to and cut at an offset beyond it.
#include <tiff60vl/fileio.h>

#include "fileio/fileio_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using vltest::fileio::TempFolder;
using vltest::fileio::writeSparseFile;

constexpr uint64_t k4GiB = uint64_t{1} << 32;

TEST(MappedFileLarge, ParsesAndAppendsPastFourGiB) {
  TempFolder folder;
  const std::string name = folder.path("large.txt");
  // A record that begins before the 4 GiB mark and ends after it, and one wholly beyond it.
  const uint64_t recordAt = k4GiB - 5;
  const std::string records = "ab,cdefgh\r\n  ij,k\r\n";
  const uint64_t size = recordAt + records.size();
  if (!writeSparseFile(name, size, {{0, "head\r\n"}, {recordAt, records}}))
    GTEST_SKIP() << "no sparse file past 4 GiB beside " << name;

  {
    CMappedFile file(name.c_str(), MappdFileReadShared);
    size_t whole = 0;
    const uint8_t* data = file.GetMappedAddr(whole);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(whole, size);
    uint32_t narrow = 0;
    EXPECT_EQ(file.GetMappedAddr(narrow), data);
    EXPECT_EQ(narrow, 0xFFFFFFFFu) << "a 32-bit caller sees the first 4 GiB, never more than there is";

    ASSERT_EQ(file.SpecifyLineEnds("\r\n"), 2);
    ASSERT_EQ(file.SpecifyRecordDelimiters(","), 1);
    file.UpdateFileOffset(recordAt);
    struct Step {
      int32_t result, length;
      uint64_t offset;  // after the step
      const char* field;
    };
    const Step steps[] = {{1, 2, recordAt + 3, "ab"},
                          {0, 6, recordAt + 11, "cdefgh"},
                          {1, 4, recordAt + 16, "  ij"},
                          {0, 1, size, "k"},
                          {-1, 0, size, ""}};
    for (const Step& step : steps) {
      SCOPED_TRACE(step.field);
      const size_t start = file.GetCurFileOffset();
      int32_t length = -1;
      size_t offset = 0;
      EXPECT_EQ(file.FindNextDelimiter(0, length, offset), step.result);
      EXPECT_EQ(length, step.length);
      EXPECT_EQ(offset, step.offset);
      EXPECT_EQ(file.GetCurFileOffset(), step.offset);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(data) + start, static_cast<size_t>(length)), step.field);
    }
    // Backward from the end to the delimiter past the mark, and the dump's sizes in full.
    int32_t which = 0, length = 0;
    size_t offset = 0;
    EXPECT_EQ(file.FindLastDelimiter(which, 0, length, offset, 1), 0);
    EXPECT_EQ(offset, recordAt + 16);
    std::vector<char> buffer(4096);
    char* next = nullptr;
    auto capacity = static_cast<int32_t>(buffer.size());
    file.PrintObject(nullptr, buffer.data(), next, capacity);
    EXPECT_NE(std::string(buffer.data()).find("\nm_ulFileSize=" + std::to_string(size) + "\n"), std::string::npos)
        << buffer.data();
  }

  // An appending writer starts at the old end past 4 GiB, and closing cuts the file just behind its text.
  {
    CMappedFile log(name.c_str(), MappdFileSharedLog, 64);
    EXPECT_EQ(log.GetCurFileOffset(), size);
    EXPECT_EQ(log.WriteASCIIToFile("tail\n", MappdFileIgnoreTerminator), 6);
  }
  EXPECT_EQ(std::filesystem::file_size(name), size + 6);
  CMappedFile again(name.c_str(), MappdFileReadShared);
  size_t whole = 0;
  const uint8_t* data = again.GetMappedAddr(whole);
  ASSERT_EQ(whole, size + 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data) + size, 6), "tail\r\n");
}

}  // namespace
