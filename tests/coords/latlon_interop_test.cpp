// Our position texts against PROJ's reading of the same degrees, minutes and seconds, and calls from many threads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <tiff60vl/coords.h>

namespace {

// Degrees are kept without a sign and the hemisphere as a letter, because a signed whole degree
// could not tell 0 degrees south from 0 degrees north, which the second position needs.
struct Position {
  int latDeg, latMin, latSec;
  char latHemi;
  int lonDeg, lonMin, lonSec;
  char lonHemi;
};

constexpr Position kPositions[] = {
    {45, 30, 15, 'N', 70, 15, 0, 'W'},   {0, 0, 1, 'S', 179, 59, 59, 'E'}, {89, 59, 59, 'N', 0, 0, 0, 'E'},
    {33, 51, 54, 'S', 151, 12, 34, 'E'}, {64, 8, 0, 'N', 21, 56, 0, 'W'},  {12, 0, 59, 'S', 77, 2, 30, 'W'},
};

// Only the standard output is returned, and it is empty if the command could not be started. The
// exit status is dropped, so the caller notices a failed run when it finds no numbers to read.
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
    pclose(pipe);
  }
  return out;
}

TEST(LatLonInterop, DegreesMinutesSecondsReadAsPROJReadsThem) {
  if (std::system("command -v cs2cs >/dev/null 2>&1") != 0) GTEST_SKIP() << "cs2cs not installed";
  std::ostringstream input;
  // Longitude goes first because that is the order the longlat definition reads and writes; the
  // loop over the results takes them in the same order.
  for (const auto& p : kPositions) {
    input << p.lonDeg << 'd' << p.lonMin << '\'' << p.lonSec << '"' << p.lonHemi << ' ' << p.latDeg << 'd' << p.latMin
          << '\'' << p.latSec << '"' << p.latHemi << '\n';
  }
  // This must be a writable array: mkstemp replaces the X characters with the name it chose, and
  // the command and the unlink below both use that name.
  char path[] = "/tmp/tiff60vl_dms_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = input.str();
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  const std::string out =
      RunCommand(std::string("cs2cs -f %.12f +proj=longlat +datum=WGS84 +to +proj=longlat +datum=WGS84 ") + path);
  unlink(path);
  std::istringstream lines(out);
  for (const auto& p : kPositions) {
    double projLon = 0, projLat = 0, z = 0;
    ASSERT_TRUE(lines >> projLon >> projLat >> z) << out;
    // Latitude is given with degree and accent marks and longitude with plain spaces, so each
    // position tries both spellings the reader accepts.
    const std::string lat = std::to_string(p.latDeg) + "\xB0" + std::to_string(p.latMin) + "\xB4" +
                            std::to_string(p.latSec) + "\xB4\xB4" + p.latHemi;
    const std::string lon =
        std::to_string(p.lonDeg) + " " + std::to_string(p.lonMin) + " " + std::to_string(p.lonSec) + " " + p.lonHemi;
    dLatLonPoint ours{};
    ASSERT_EQ(GetDegLLFromLLStrings(lat.c_str(), lon.c_str(), &ours, 0), 1) << lat << " / " << lon;
    // Seconds enter with the single-precision 1/60: a few 1e-9 degrees apart from PROJ.
    EXPECT_NEAR(ours.Lat, projLat, 1e-8) << lat;
    EXPECT_NEAR(ours.Lon, projLon, 1e-8) << lon;

    // Our seconds text of PROJ's value names the same degrees, minutes and seconds.
    char latText[LL_TEXT_SIZE], lonText[LL_TEXT_SIZE];
    ASSERT_EQ(GetLLStringsFromDegLL({projLat, projLon}, latText, lonText, LL_DEG_MIN_SEC, 0), 1);
    char want[32];
    // The leading blank makes a two-digit latitude as wide as a three-digit longitude.
    std::snprintf(want, sizeof want, " %02d\xB0 %02d\xB4 %02d\xB4\xB4 %c", p.latDeg, p.latMin, p.latSec, p.latHemi);
    EXPECT_STREQ(latText, want);
    // A longitude of exactly zero has no side of its own, and the formatter writes W for it even
    // though the position was entered as E.
    std::snprintf(want, sizeof want, "%03d\xB0 %02d\xB4 %02d\xB4\xB4 %c", p.lonDeg, p.lonMin, p.lonSec,
                  p.lonDeg == 0 && p.lonMin == 0 && p.lonSec == 0 ? 'W' : p.lonHemi);
    EXPECT_STREQ(lonText, want);
  }
}

TEST(LatLonThreads, CallsShareNoScratchState) {
  std::vector<std::thread> threads;
  // The vector has its full size before any thread starts, and each thread changes only its own
  // element, so no lock is needed.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([t, &failures] {
      const double lat = -80.0 + t * 20.123, lon = -170.0 + t * 40.456;
      char latText[LL_TEXT_SIZE], lonText[LL_TEXT_SIZE];
      char* second = nullptr;
      // The address is kept, not the text: a later call on the same thread must return the same
      // buffer, even if the clock has moved on.
      const char* stamp = GetCurDateTime(1, 1, 1, second, 1);
      for (int i = 0; i < 2000; ++i) {
        dLatLonPoint back{};
        if (GetLLStringsFromDegLL({lat, lon}, latText, lonText, LL_DEG_MIN_4, 0) != 1 ||
            GetDegLLFromLLStrings(latText, lonText, &back, 0) != 1 || std::abs(back.Lat - lat) > 1e-5 ||
            std::abs(back.Lon - lon) > 1e-5) {
          ++failures[t];
        }
      }
      // Each thread's date/time text lives in a buffer of its own.
      if (GetCurDateTime(1, 1, 1, second, 1) != stamp) ++failures[t];
    });
  }
  // Joining comes before the counts are read, and a thread object still joinable when destroyed
  // would end the process.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
