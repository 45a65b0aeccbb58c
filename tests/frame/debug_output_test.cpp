/*
 * Checks CDebugOutput, which collects text and bytes in a buffer of limited capacity, against the
 * files it leaves on disk. Closing appends the collected bytes and a final CR LF to the file and
 * empties the buffer, so the tests close first and read afterwards. The last test sends text
 * through the shared instance pointer that ShareDebugOutputClass sets.
 */
#include <tiff60vl/frame.h>

#include "frame/debug_output.h"
#include "platform/scoped_files.h"

#include <gtest/gtest.h>

#include <string>

using vltest::scoped::readFile;
using vltest::scoped::TempFolder;

namespace {

TEST(DebugOutput, WritesIntoTheBuffer) {
  TempFolder folder;
  const std::string path = folder / "Hdr.txt";
  struct Row {
    const char* what;
    int capacity;
    std::string before;  // fills the buffer first
    const char* text;
    int result;
    const char* collected;  // what reaches the file, before the final CR LF
  };
  // Results count stored bytes, with a line feed as two. Ten plain characters into ten free bytes
  // are all stored yet answer -1, while five CR LF pairs filling ten bytes answer 10. With
  // capacity 5, "a\nb" takes four bytes and the last line feed is left out whole rather than
  // split.
  const Row rows[] = {
      {"line feed as CR LF", 100, "", "a\nb", 4, "a\r\nb"},
      {"exactly the room left", 20, "0123456789", "abcdefghij", -1, "0123456789abcdefghij"},
      {"one byte short", 20, "0123456789", "abcdefghi", 9, "0123456789abcdefghi"},
      {"a line feed that no longer fits as two bytes", 5, "", "a\nb\n", 4, "a\r\nb"},
      {"line feeds alone", 10, "", "\n\n\n\n\n\n", 10, "\r\n\r\n\r\n\r\n\r\n"},
      {"full", 3, "abc", "d", -1, "abc"},
  };
  for (const Row& row : rows) {
    // Closing appends, so a file left by the previous row would put its text in front of this
    // row's.
    std::filesystem::remove(path);
    CDebugOutput out;
    ASSERT_EQ(out.SetupDebugOutput(path.c_str(), row.capacity), row.capacity) << row.what;
    if (!row.before.empty()) out.WriteASCIIToFile(row.before.c_str());
    EXPECT_EQ(out.WriteASCIIToFile(row.text), row.result) << row.what;
    out.CloseDebugFile();
    EXPECT_EQ(readFile(path), std::string(row.collected) + "\r\n") << row.what;
  }
}

TEST(DebugOutput, AppendsOnCloseAndOnlyWhatIsNew) {
  TempFolder folder;
  const std::string path = folder / "Hdr.txt";
  vltest::scoped::writeFile(path, "earlier\r\n");
  {
    CDebugOutput out(path.c_str(), 0);
    // A capacity of 0 still leaves room to write, unlike an instance that was never set up.
    EXPECT_EQ(out.WriteASCIIToFile("x"), 1);
    EXPECT_EQ(readFile(path), "earlier\r\n") << "nothing reaches the file before the close";
    out.CloseDebugFile();
    // The second close finds nothing new and adds nothing, not even another CR LF.
    out.CloseDebugFile();
    EXPECT_EQ(readFile(path), "earlier\r\nx\r\n");
    const unsigned char bytes[] = {0, 'b', '\n'};
    EXPECT_EQ(out.WriteBinDataToFile(bytes, 3), 3);
  }  // the destructor closes
  // The explicit length keeps the NUL byte, where a plain literal would end: 9 + 3 + 3 + 2 = 17.
  // The line feed written as binary data stays a single byte.
  EXPECT_EQ(readFile(path), std::string("earlier\r\nx\r\n\0b\n\r\n", 17));

  // Setting up again drops what was collected.
  CDebugOutput again(path.c_str(), 10);
  again.WriteASCIIToFile("dropped");
  EXPECT_EQ(again.SetupDebugOutput(path.c_str(), 4), 4);
  // Six bytes meet a capacity of four: the binary write stores the first four and returns that
  // count.
  EXPECT_EQ(again.WriteBinDataToFile(reinterpret_cast<const unsigned char*>("123456"), 6), 4);
  again.CloseDebugFile();
  EXPECT_EQ(readFile(path), std::string("earlier\r\nx\r\n\0b\n\r\n1234\r\n", 23));
}

TEST(DebugOutput, WithoutBuffer) {
  TempFolder folder;
  CDebugOutput none;
  // Without a buffer the text write answers -1 but the binary write answers 0, the number of bytes
  // it stored.
  EXPECT_EQ(none.WriteASCIIToFile("x"), -1);
  EXPECT_EQ(none.WriteBinDataToFile(reinterpret_cast<const unsigned char*>("x"), 1), 0);
  none.CloseDebugFile();
  EXPECT_EQ(none.SetupDebugOutput((folder / "n.txt").c_str(), -5), -1);
  // A file that cannot be opened empties the buffer all the same.
  CDebugOutput lost((folder / "no/such/file.txt").c_str(), 8);
  lost.WriteASCIIToFile("abc");
  lost.CloseDebugFile();
  EXPECT_EQ(lost.WriteASCIIToFile("12345678"), -1) << "the whole room is free again";
}

TEST(DebugOutput, SharedChannel) {
  EXPECT_EQ(ShareDebugOutputClass(nullptr), nullptr);
  EXPECT_EQ(WriteASCIIDataToImportedFile("x"), 0);
  TempFolder folder;
  CDebugOutput channel((folder / "shared.txt").c_str(), 100);
  EXPECT_EQ(ShareDebugOutputClass(&channel), &channel);
  EXPECT_EQ(WriteASCIIDataToImportedFile("a\n"), 3);
  // The shared pointer must be cleared while the channel still exists, or it would be left
  // pointing at a destroyed local.
  ShareDebugOutputClass(nullptr);
  channel.CloseDebugFile();
  EXPECT_EQ(readFile(folder / "shared.txt"), "a\r\n\r\n");
  EXPECT_EQ(vl::libraryDebugOutput().WriteASCIIToFile("x"), -1) << "the library's own instance starts without buffer";
}

}  // namespace
