#include <tiff60vl/tiff60vl.h>

#include "frame/error_state.h"
#include "platform/platform.h"
#include "platform/scoped_files.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

TEST(LastOsError, TranslatedToLibraryStatus) {
  struct Row {
    int32_t windowsCode;
    int32_t status;
  };
  const Row rows[] = {
      {2, -1003},  {3, -1003},  {15, -1003}, {53, -1003}, {123, -1003}, {161, -1003}, {4, -1004},  {110, -1004},
      {5, -1009},  {19, -1009}, {65, -1009}, {6, -1005},  {8, -1006},   {14, -1006},  {84, -1006}, {23, -1007},
      {25, -1007}, {27, -1007}, {38, -1007}, {32, -1025}, {0, -1025},   {-1, -1025},
  };
  for (const Row& row : rows) EXPECT_EQ(vl::systemErrorStatus(row.windowsCode), row.status) << row.windowsCode;
  // errno values arrive in the Windows numbering first.
  vl::setLastOsErrorFromErrno(ENOENT);
  // On Linux ENOENT is 2 as well, so this line alone proves little; EACCES is 13 there and has to
  // be renumbered to reach -1009.
  EXPECT_EQ(vl::lastOsError(), 2);
  EXPECT_EQ(TIF_TranslateSystemError(), -1003);
  vl::setLastOsErrorFromErrno(EACCES);
  EXPECT_EQ(TIF_TranslateSystemError(), -1009);
  // No error is not reported as success: 0 also gives the general status -1025.
  vl::setLastOsErrorFromErrno(0);
  EXPECT_EQ(TIF_TranslateSystemError(), -1025);
}

// A failed open tells its own reason, whatever runs after it before the caller asks: the default message box
// making its state folder (EEXIST), an unmapping of nothing (EINVAL), a caller's unrelated failed call.
TEST(LastOsError, StatusIsTheOneRecordedAtTheFailure) {
  vltest::scoped::TempFolder home;
  const vltest::scoped::ScopedEnv state("XDG_STATE_HOME", home / "state-not-made-yet");
  const TIFFMessageBoxRoutine previous = SetMessageBoxRoutine(nullptr);
  vltest::scoped::TempFolder scratch;
  const std::string missingFile = scratch / "missing.tif";
  const std::string inMissingFolder = scratch / "no-such-folder/chart.tif";
  const std::vector<uint8_t> bitmap = [] {
    std::vector<uint8_t> b(sizeof(VLBitmapInfoHeader) + 256 * 4 + 16 * 16, 0);
    VLBitmapInfoHeader h{};
    h.biSize = sizeof h, h.biWidth = 16, h.biHeight = 16, h.biPlanes = 1, h.biBitCount = 8;
    std::memcpy(b.data(), &h, sizeof h);
    return b;
  }();
  const TAPPL_REFPOINT points[] = {{43.0, -70.0, 0, 0}, {42.9, -69.9, 15, 15}};
  const auto tiffOpen = [](const std::string& path, const char* mode) {
    TIFF* tif = vl::TIFFOpen(path.c_str(), mode);
    if (tif != nullptr) vl::TIFFClose(tif);
    return tif == nullptr;
  };
  const auto mappedOpen = [](const std::string& path, MappdFileUsePolicy policy) {
    try {
      CMappedFile file(path.c_str(), policy, 0);
    } catch (const sMapdFileException&) {
      return true;
    }
    return false;
  };
  struct Row {
    const char* what;
    std::function<bool()> fails;
    int32_t systemError, status;
  };
  const Row rows[] = {
      {"TIFF open of a missing file", [&] { return tiffOpen(missingFile, "r"); }, 2, -1003},
      {"TIFF open in a missing folder", [&] { return tiffOpen(inMissingFolder, "r"); }, 3, -1003},
      {"TIFF creation in a missing folder", [&] { return tiffOpen(inMissingFolder, "w"); }, 3, -1003},
      {"TIFF creation over a folder", [&] { return tiffOpen(scratch.path().string(), "w"); }, 5, -1009},
      {"mapped open of a missing file", [&] { return mappedOpen(missingFile, MappdFileReadShared); }, 2, -1003},
      {"mapped open in a missing folder", [&] { return mappedOpen(inMissingFolder, MappdFileReadShared); }, 3, -1003},
      {"mapped creation in a missing folder", [&] { return mappedOpen(inMissingFolder, MappdFilePrivateTemp); }, 3,
       -1003},
      {"mapped open of a folder", [&] { return mappedOpen(scratch.path().string(), MappdFileReadShared); }, 5,
       -1009},
      {"save into a missing folder",
       [&] {
         return TIF_Save(inMissingFolder.c_str(), bitmap.data(), bitmap.size(), -1, 8, 0, nullptr, 2, 0, points,
                         80000, 1, 300, 9102, 1, 0, 0.0) == 3;
       },
       3, -1003},
  };
  // With the default log file (its folder made on first use), then with one that cannot be written, whose
  // failure the message box of a failed TIFF open meets.
  const char* previousLog = GetLogFilePath();
  for (const char* log : {static_cast<const char*>(nullptr), "/nonexistent-folder/TIFF60VL.log"}) {
    if (log != nullptr) SetLogFilePath(log);
    for (const Row& row : rows) {
      const std::string what = std::string(row.what) + (log ? ", log not writable" : "");
      vl::setLastOsErrorFromErrno(ESPIPE);  // an earlier failure, which the open's own replaces
      ResetStdLibError();
      ASSERT_TRUE(row.fails()) << what;
      EXPECT_EQ(vl::lastOsError(), row.systemError) << what;
      EXPECT_EQ(TIF_TranslateSystemError(), row.status) << what;
      errno = EEXIST;
      ::munmap(nullptr, 0);
      ::close(-1);
      EXPECT_EQ(TIF_TranslateSystemError(), row.status) << what << ", after errno changed";
      // The TIFF layer and the savers give the same number as the last system error.
      if (GetStdLibError() != 0) {
        EXPECT_EQ(GetStdLibError(), row.systemError) << what;
      }
    }
  }
  SetLogFilePath(previousLog);
  SetMessageBoxRoutine(previous);
}

}  // namespace
