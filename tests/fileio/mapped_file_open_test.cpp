/*
 * Exercises opening, sharing and closing of memory-mapped files through CMappedFile against real
 * files in temporary folders. The tables pair a file's state or contents with a numeric opening
 * policy and the extra room asked for, then check the error code and message, or the mapped size
 * and starting offset. Refusals arrive as thrown sMapdFileException values, which tryOpen turns
 * into an optional so that rows can be compared. The closing tests read the file back from disk,
 * because closing a writer may cut the file at its current offset, and so each object must be
 * closed or destroyed before its result is read.
 */
#include <tiff60vl/fileio.h>

#include "fileio/fileio_fixture.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using vltest::fileio::readFile;
using vltest::fileio::TempFolder;
using vltest::fileio::writeFile;

enum class State { Missing, MissingFolder, Empty, Text, Folder, Fifo, Unreadable };

const char* stateName(State s) {
  switch (s) {
    case State::Missing:
      return "missing";
    case State::MissingFolder:
      return "missing folder";
    case State::Empty:
      return "empty";
    case State::Text:
      return "text";
    case State::Folder:
      return "folder";
    case State::Fifo:
      return "fifo";
    case State::Unreadable:
      return "unreadable";
  }
  return "?";
}

const std::string kText = "ab\r\ncd\n";  // 7 bytes

// Puts the folder into the wanted state and returns the path to open. Missing creates nothing, and
// MissingFolder returns a path below a folder that is not there, so the open fails on the path and
// not on the file name. The other states leave something at f.txt, which is why each use needs a
// folder without an older f.txt in it.
std::string prepare(const TempFolder& folder, State state) {
  const std::string name = folder.path("f.txt");
  switch (state) {
    case State::Missing:
      break;
    case State::MissingFolder:
      return folder.path("nowhere/f.txt");
    case State::Empty:
      writeFile(name, "");
      break;
    case State::Text:
      writeFile(name, kText);
      break;
    case State::Folder:
      mkdir(name.c_str(), 0755);
      break;
    case State::Fifo:
      mkfifo(name.c_str(), 0644);
      break;
    case State::Unreadable:
      writeFile(name, kText);
      chmod(name.c_str(), 0);
      break;
  }
  return name;
}

// What one opening should give. A code other than 0 means refusal, and then only code and message
// are compared; with code 0 only size and offset count, so the unused pair in a row is filler.
struct Outcome {
  int32_t code;         // 0: opened
  const char* message;  // when refused
  uint32_t size;        // when opened
  size_t offset;
};

constexpr const char* kMapHandle = "Unable to create map handle for requested file!";
constexpr const char* kNotFoundRead = "Requested file not found!";
constexpr const char* kNotFoundWrite = "Specified file doesn't exist!";
constexpr const char* kNoPath = "Requested path not found!";
constexpr const char* kDenied = "OpenCreateMappedFile fails, err = 5";

// Catches only sMapdFileException, so another exception type still fails the test. The policy is a
// plain int to let the tables write it as a number, including 7, which is refused with code 12. An
// empty result means that the file is open in the caller's object.
std::optional<sMapdFileException> tryOpen(CMappedFile& file, const std::string& name, int policy, uint32_t extra) {
  try {
    file.OpenCreateMappedFile(name.c_str(), static_cast<MappdFileUsePolicy>(policy), extra);
  } catch (const sMapdFileException& e) {
    return e;
  }
  return std::nullopt;
}

TEST(MappedFileOpen, PoliciesAgainstFileStates) {
  struct Row {
    State state;
    int policy;
    uint32_t extra;
    Outcome expected;
  };
  // clang-format off
  const Row rows[] = {
      // A missing file is created by the writing policies; with no room it is empty and cannot be mapped.
      {State::Missing, 0, 0,  {1006, kMapHandle, 0, 0}},
      {State::Missing, 1, 16, {0, nullptr, 16, 0}},
      {State::Missing, 3, 16, {0, nullptr, 16, 0}},
      {State::Missing, 4, 16, {2, kNotFoundWrite, 0, 0}},
      {State::Missing, 5, 0,  {2, kNotFoundRead, 0, 0}},
      {State::Missing, 6, 0,  {2, kNotFoundRead, 0, 0}},
      {State::MissingFolder, 1, 16, {3, kNoPath, 0, 0}},
      {State::MissingFolder, 4, 0,  {3, kNoPath, 0, 0}},
      {State::MissingFolder, 6, 0,  {3, kNoPath, 0, 0}},
      {State::Empty, 6, 0,  {1006, kMapHandle, 0, 0}},
      {State::Empty, 4, 0,  {1006, kMapHandle, 0, 0}},
      {State::Empty, 6, 8,  {5, kMapHandle, 0, 0}},  // a read-only view cannot reach past the file
      {State::Empty, 4, 8,  {0, nullptr, 8, 0}},
      // Policies 0 and 2 always start a new file; 1, 3 and 4 keep it and an appender starts at its end.
      {State::Text, 0, 0,  {1006, kMapHandle, 0, 0}},
      {State::Text, 2, 8,  {0, nullptr, 8, 0}},
      {State::Text, 1, 0,  {0, nullptr, 7, 0}},
      {State::Text, 3, 8,  {0, nullptr, 15, 7}},
      {State::Text, 4, 8,  {0, nullptr, 15, 7}},
      {State::Text, 5, 0,  {0, nullptr, 7, 0}},
      {State::Text, 6, 0,  {0, nullptr, 7, 0}},
      {State::Text, 6, 1,  {5, kMapHandle, 0, 0}},
      {State::Folder, 3, 8,  {5, kDenied, 0, 0}},
      {State::Folder, 6, 0,  {5, kDenied, 0, 0}},
      {State::Fifo, 6, 0,    {5, kDenied, 0, 0}},  // refused at once, not waited on for a writer
      {State::Fifo, 3, 8,    {5, kDenied, 0, 0}},
      {State::Unreadable, 6, 0, {5, kDenied, 0, 0}},
      {State::Unreadable, 3, 8, {5, kDenied, 0, 0}},
      {State::Text, 7, 0,  {12, "Inappropriate request to open ReadWrite file!", 0, 0}},
  };
  // clang-format on
  for (const Row& row : rows) {
    if (row.state == State::Unreadable && geteuid() == 0) continue;  // permissions do not bind root
    // A new folder for each row keeps a file, fifo or mode 0 file of one row from being met by the
    // next.
    TempFolder folder;
    const std::string name = prepare(folder, row.state);
    SCOPED_TRACE(testing::Message() << stateName(row.state) << ", policy " << row.policy << ", extra " << row.extra);
    // The object is built idle and opened in a second step. Had a constructor thrown, there would
    // be no object left to ask for GetFileError and IsFileOpen after the refusal.
    CMappedFile file;
    const std::optional<sMapdFileException> error = tryOpen(file, name, row.policy, row.extra);
    if (row.expected.code != 0) {
      // An ASSERT and not an EXPECT, since the next lines dereference the optional and must not
      // run when it is empty.
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->code, row.expected.code);
      EXPECT_STREQ(error->message, row.expected.message);
      EXPECT_EQ(file.GetFileError(), row.expected.code);
      EXPECT_EQ(file.IsFileOpen(), 0);
      continue;
    }
    // The message is streamed only when the assertion fails, that is when error holds a value, so
    // the dereference does not touch an empty optional.
    ASSERT_FALSE(error.has_value()) << error->message;
    uint32_t size = 0;
    EXPECT_NE(file.GetMappedAddr(size), nullptr);
    // The mapped size is the kept file plus the room asked for. The 7 byte text opened by policy 3
    // or 4 with 8 extra bytes gives 15 and starts at offset 7, while policy 2 drops the text first
    // and gives 8 with offset 0.
    EXPECT_EQ(size, row.expected.size);
    EXPECT_EQ(file.GetCurFileOffset(), row.expected.offset);
    EXPECT_EQ(file.IsFileOpen(), 1);
    EXPECT_STREQ(file.GetFileName(), name.c_str());
  }
}

TEST(MappedFileOpen, ReadingConstructorRefusesWritingPolicies) {
  TempFolder folder;
  writeFile(folder.path("r.txt"), kText);
  try {
    // The constructor without a room argument accepts reading policies only. A writing policy must
    // throw here, before the FAIL line is reached, although the file exists and could be opened
    // for writing in another way.
    CMappedFile file(folder.path("r.txt").c_str(), MappdFileSharedLog);
    FAIL() << "opened for writing";
  } catch (const sMapdFileException& e) {
    EXPECT_EQ(e.code, 12);
    EXPECT_STREQ(e.message, "Inappropriate request to open ReadOnly file!");
    EXPECT_STREQ(e.what(), e.message);
  }
  CMappedFile reader(folder.path("r.txt").c_str(), MappdFileReadShared);
  uint32_t size = 0;
  const auto* data = reinterpret_cast<const char*>(reader.GetMappedAddr(size));
  // The view ends with the file and carries no terminating zero, so the string is built from
  // pointer and size.
  EXPECT_EQ(std::string(data, size), kText);
  // A read-only view takes no writes at all.
  EXPECT_EQ(reader.WriteBinDataToFile("xy", 2), 0u);
  EXPECT_EQ(reader.WriteASCIIToFile("xy", MappdFileCountTerminator), -1);
  EXPECT_EQ(reader.SetBinaryLong(1, nullptr), 0);
}

// Opens one file twice within the process and checks which pairs of policies get along. Code 32 is
// the refusal by sharing rules. Code 1224 is a separate case: the pair 4 then 2 fails because
// policy 2 wants to empty a file that is still mapped.
TEST(MappedFileOpen, SharingFollowsThePolicies) {
  struct Row {
    int first;
    int second;
    int32_t code;  // of the second opening; 0 when both are open
  };
  // clang-format off
  const Row rows[] = {
      {6, 6, 0},  {3, 3, 0},  {3, 4, 0},  {4, 3, 0},
      {6, 5, 32}, {5, 6, 32}, {6, 3, 32}, {3, 6, 32},
      {6, 4, 32}, {1, 3, 32}, {3, 1, 32}, {0, 6, 32},
      {4, 2, 1224},  // a shared writer may not empty a file that another opener maps
  };
  // clang-format on
  TempFolder folder;
  const std::string name = folder.path("shared.txt");
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "policy " << row.first << " then " << row.second);
    writeFile(name, kText);
    // The numbers up to 4 are the writing policies and get 4 bytes of room, since a policy that
    // starts an empty file could not map it with none. Readers must ask for 0, because a read-only
    // view that reaches past the file is refused with code 5, which would hide the sharing result.
    const uint32_t extraFirst = row.first <= 4 ? 4 : 0;
    const uint32_t extraSecond = row.second <= 4 ? 4 : 0;
    // Both objects live inside the loop body, so they release the file at the end of each row,
    // before writeFile fills it again for the next one.
    CMappedFile first;
    ASSERT_FALSE(tryOpen(first, name, row.first, extraFirst).has_value());
    CMappedFile second;
    const std::optional<sMapdFileException> error = tryOpen(second, name, row.second, extraSecond);
    if (row.code == 0) {
      EXPECT_FALSE(error.has_value());
      continue;
    }
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, row.code);
    EXPECT_STREQ(error->message, row.code == 32 ? "Sharing violation!" : "OpenCreateMappedFile fails, err = 1224");
    // The same second object is tried again after its refusal. This shows both that closing the
    // first opener lifts the lock and that a failed open leaves the object usable.
    first.CloseMappedFile();
    writeFile(name, kText);  // a first opener that created the file anew left it empty
    EXPECT_FALSE(tryOpen(second, name, row.second, extraSecond).has_value()) << "closing releases the file";
  }
}

// Two shared writers of one log: the first to close may not cut the file under the other's view; the last one
// cuts it at its own offset.
TEST(MappedFileClose, NoCutUnderAnotherWritersView) {
  TempFolder folder;
  const std::string name = folder.path("two.log");
  writeFile(name, "0123");
  // Held by pointer so that the first writer can be destroyed in the middle of the test. It starts
  // at offset 4 and writes "ab" up to offset 6, where it would cut the file if it were alone. The
  // second writer starts at 8, so its "cd" ends at 10, the final length.
  auto first = std::make_unique<CMappedFile>(name.c_str(), MappdFileSharedLog, 4);  // file now 8 bytes
  CMappedFile second(name.c_str(), MappdFileSharedLog, 4);                          // starts at 8, maps 12
  EXPECT_EQ(first->WriteBinDataToFile("ab", 2), 2u);
  first.reset();
  EXPECT_EQ(readFile(name).size(), 12u) << "the second writer's view still covers 12 bytes";
  EXPECT_EQ(second.WriteBinDataToFile("cd", 2), 2u);  // would fault had the file been cut to 6
  second.CloseMappedFile();
  // The length 10 is given because the expected text holds two zero bytes. They are offsets 6 and
  // 7, the part of the first writer's room that it did not fill.
  EXPECT_EQ(readFile(name), std::string("0123ab\0\0cd", 10));
}

// The rules hold between processes too: the log held by one process keeps readers of another out.
TEST(MappedFileOpen, SharingAcrossProcesses) {
  TempFolder folder;
  const std::string name = folder.path("shared.log");
  writeFile(name, kText);
  CMappedFile log(name.c_str(), MappdFileSharedLog, 8);
  // Opens the log in a forked child and hands the error code back as its exit status. Only the low
  // 8 bits of a status survive, so 32 comes through intact while 1224 would arrive as 200. A child
  // that ends by a signal yields -1.
  auto codeInChild = [&](MappdFileUsePolicy policy, uint32_t extra) {
    const pid_t child = fork();
    if (child == 0) {
      CMappedFile file;
      const std::optional<sMapdFileException> error = tryOpen(file, name, policy, extra);
      // The child must end here: returning would let it run on through the rest of the test with
      // its own copies of the log and the folder, and remove the folder under the parent. _exit
      // also skips the exit handlers inherited from the parent.
      _exit(error ? error->code : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(codeInChild(MappdFileReadShared, 0), 32);
  EXPECT_EQ(codeInChild(MappdFileSharedLog, 8), 0);
  log.CloseMappedFile();
  EXPECT_EQ(codeInChild(MappdFileReadShared, 0), 0);
}

TEST(MappedFileClose, FileEndsAtTheOffset) {
  struct Row {
    const char* what;
    std::string before;
    int policy;
    uint32_t extra;
    std::string written;  // appended through WriteBinDataToFile
    std::string after;
  };
  const std::string hundred(100, 'x');
  // Each row gives the file before, the opening, the bytes appended and the file after closing. In
  // the first, 100 bytes plus 50 of room map 150, the 20 written bytes move the offset to 120, and
  // closing cuts the file there.
  const Row rows[] = {
      {"appender with room keeps what it wrote", hundred, 3, 50, std::string(20, 'y'), hundred + std::string(20, 'y')},
      {"appender that writes nothing leaves the file", kText, 3, 50, "", kText},
      {"in-place update is never cut", kText, 4, 0, "", kText},
      {"reader leaves the file", kText, 6, 0, "", kText},
      {"text read with a writing policy stays", kText, 1, 0, "", kText},
      {"without room the offset 0 keeps the text up to its zero", std::string("ab\0cd", 5), 1, 0, "",
       std::string("ab", 2)},
  };
  TempFolder folder;
  const std::string name = folder.path("close.txt");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    writeFile(name, row.before);
    {
      // The inner block ends the object's life before readFile runs, so the destructor has closed
      // the file and done its cut by the time the contents are compared.
      CMappedFile file(name.c_str(), static_cast<MappdFileUsePolicy>(row.policy), row.extra);
      if (!row.written.empty()) {
        EXPECT_EQ(file.WriteBinDataToFile(row.written.data(), row.written.size()), row.written.size());
      }
    }
    EXPECT_EQ(readFile(name), row.after);
  }
}

// The library log's path: open or create at the end with room for twice the text, write with CR LF, close.
TEST(MappedFileClose, AppendingLogMessages) {
  TempFolder folder;
  const std::string name = folder.path("lib.log");
  auto append = [&](const std::string& text) {
    CMappedFile log;
    // Twice the text length is enough for the worst case, a text of nothing but line feeds that
    // each become CR LF. An existing CR LF is not widened: "second\r\nthird\n" has 14 characters
    // and takes 15 bytes, only its last line end growing.
    log.OpenCreateMappedFile(name.c_str(), MappdFileSharedLog, static_cast<uint32_t>(2 * text.size()));
    // The log opens at its old end, so the offset is not 0 after the first call. The difference of
    // the two offsets gives the bytes written by this call alone.
    const uint32_t start = log.GetCurFileOffset();
    log.WriteASCIIToFile(text.c_str(), MappdFileCountTerminator);
    const uint32_t written = log.GetCurFileOffset() - start;
    log.CloseMappedFile();
    return written;
  };
  EXPECT_EQ(append("first\n"), 7u);
  EXPECT_EQ(append("second\r\nthird\n"), 15u);
  EXPECT_EQ(append("\n"), 2u) << "a lone line end still fits its room of two bytes";
  EXPECT_EQ(readFile(name), "first\r\nsecond\r\nthird\r\n\r\n");
}

TEST(MappedFileOpen, ReopeningClosesFirstAndStartsFresh) {
  TempFolder folder;
  writeFile(folder.path("a.txt"), "aaaa");
  writeFile(folder.path("b.txt"), "bb");
  CMappedFile file(folder.path("a.txt").c_str(), MappdFileReadShared);
  file.SpecifyLineEnds("\r\n");
  file.SetLogFilePolicy(LogFileCreateNew);
  // Opening through an object that already holds a file lets go of a.txt and resets the log policy
  // set just above. The size 2 shows that the view is now that of b.txt.
  file.OpenCreateMappedFile(folder.path("b.txt").c_str(), MappdFileReadExclusive, 0);
  uint32_t size = 0;
  file.GetMappedAddr(size);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(file.GetLogFilePolicy(), LogFileOpenExisting);
  int32_t length = 0;
  size_t offset = 0;
  EXPECT_EQ(file.FindNextDelimiter(1, length, offset), -1) << "line ends are gone with the reopening";
  // The first file is no longer held: an exclusive opener gets it.
  CMappedFile exclusive(folder.path("a.txt").c_str(), MappdFileReadExclusive);
  EXPECT_EQ(exclusive.IsFileOpen(), 1);
  file.CloseMappedFile();
  EXPECT_EQ(file.GetMapFileHandle(), 0);
  EXPECT_EQ(file.IsFileOpen(), 0);
  file.CloseMappedFile();  // closing twice is harmless
}

TEST(MappedFileOpen, LongNamesKeepTheirLast255Characters) {
  TempFolder folder;
  // Neither part of the path is too long for a file name, yet together they pass 255 characters.
  // The name kept is the last 154 n's, the slash and the 100 m's. The open itself must work with
  // the full path, since the shortened one leads nowhere.
  std::string name = folder.path(std::string(200, 'n'));
  name = name + "/" + std::string(100, 'm');
  std::filesystem::create_directory(name.substr(0, name.rfind('/')));
  writeFile(name, "x");
  CMappedFile file(name.c_str(), MappdFileReadShared);
  EXPECT_STREQ(file.GetFileName(), name.substr(name.size() - 255).c_str());
}

// Refused calls with a null pointer or length 0 do not count as attaching, so the good call after
// them succeeds. Attached memory is not an open file, which is why IsFileOpen stays 0, and it is
// still reachable after CloseMappedFile.
TEST(MappedFileOpen, SysMemIsAttachedOnlyToAnIdleObject) {
  char bytes[4] = {'a', 'b', 'c', 'd'};
  CMappedFile file;
  EXPECT_EQ(file.MapSysMem(nullptr, 4), 0);
  EXPECT_EQ(file.MapSysMem(bytes, 0), 0);
  EXPECT_EQ(file.MapSysMem(bytes, 4), 1);
  EXPECT_EQ(file.MapSysMem(bytes, 4), 0) << "already attached";
  EXPECT_EQ(file.IsFileOpen(), 0);
  file.CloseMappedFile();  // caller memory is never released
  uint32_t size = 0;
  EXPECT_EQ(file.GetMappedAddr(size), reinterpret_cast<uint8_t*>(bytes));
  EXPECT_EQ(size, 4u);
}

}  // namespace
