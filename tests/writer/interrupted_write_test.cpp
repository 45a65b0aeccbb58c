// A write stopped by a signal at any moment leaves the previous file as it was (or the complete new one) and
// nothing else beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <tiff60vl/tiff60vl.h>

#include "platform/atomic_file.h"
#include "writer/tile_check.h"
#include "writer/writer_support.h"
#include "write_signals.h"

namespace {

using vltest::writer::make_bitmap;
using vltest::writer::ScratchDir;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int32_t save(const std::string& path, const std::vector<uint8_t>& bmp) {
  TAPPL_REFPOINT points[] = {{43.0, -70.0, 0, 0}, {42.9, -69.9, 80, 100}};
  return TIF_Save(path.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, points, 80000, 1, 300, 9102, 1, 0,
                  0.0);
}

// The previous file untouched, or a new one that libtiff reads to its last strip.
bool previous_or_complete(const std::string& path) {
  if (slurp(path) == "previous") return true;
  TIFF* tif = vltest::writer::open_plain(path);
  if (tif == nullptr) return false;
  std::vector<uint8_t> strip(static_cast<size_t>(TIFFStripSize(tif)));
  bool ok = true;
  for (uint32_t s = 0; s < TIFFNumberOfStrips(tif) && ok; ++s)
    ok = TIFFReadEncodedStrip(tif, s, strip.data(), static_cast<tmsize_t>(strip.size())) > 0;
  TIFFClose(tif);
  return ok;
}

struct Case {
  int signal;
  bool unnamed;  // the file system's unnamed files used (else named temporaries, as where there are none)
  bool handler;  // the tool's signal handling installed
};

// A child writes a 7 MB chart over "previous"; the signal reaches it at moments spread over the write.
TEST(InterruptedWrite, NothingIsLeftBehindWhateverTheMoment) {
  ScratchDir dir("tiff60vl_interrupted");
  const std::string out = dir.file("chart.tif");
  const auto bmp = make_bitmap(1536, 1536, 24);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(save(out, bmp), 0);
  const auto write_time = std::chrono::steady_clock::now() - start;
  const Case cases[] = {
      {SIGKILL, true, false}, {SIGKILL, true, true}, {SIGTERM, true, false},
      {SIGTERM, false, true}, {SIGINT, false, true}, {SIGHUP, false, true},
  };
  for (const Case& c : cases) {
    for (int moment = 0; moment <= 10; ++moment) {
      SCOPED_TRACE(::testing::Message() << "signal " << c.signal << (c.unnamed ? " unnamed" : " named")
                                        << (c.handler ? " with handler" : "") << ", moment " << moment << "/10");
      { std::ofstream(out, std::ios::trunc) << "previous"; }
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        vl::allow_unnamed_files(c.unnamed);
        if (c.handler) vlcli::installWriteSignalHandling();
        _exit(save(out, bmp) == 0 ? 0 : 1);
      }
      std::this_thread::sleep_for(write_time * moment / 8);
      kill(pid, c.signal);
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(previous_or_complete(out));
      // Over a previous file the complete new one is linked under a side name and renamed over it: a SIGKILL
      // between those two calls (no handler can run) leaves that side file, complete. Anything else left, or
      // any leftover after a signal the tool handles, is a fault.
      if (c.signal == SIGKILL && dir.entries() == 2u) {
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
          if (e.path() == out) continue;
          EXPECT_TRUE(previous_or_complete(e.path().string())) << e.path() << " is not a complete chart";
          std::filesystem::remove(e.path());
        }
      }
      EXPECT_EQ(dir.entries(), 1u) << "a temporary was left behind";
    }
  }
}

// Past a file-size limit: the process ends by SIGXFSZ, or (the tool) the write fails; nothing is left.
TEST(InterruptedWrite, AFileSizeLimitLeavesNothingBehind) {
  ScratchDir dir("tiff60vl_size_limit");
  const std::string out = dir.file("chart.tif");
  const auto bmp = make_bitmap(512, 512, 24);
  for (const bool handler : {false, true}) {
    for (const bool unnamed : {true, false}) {
      if (!handler && !unnamed) continue;  // a named temporary needs the handling to go
      SCOPED_TRACE(::testing::Message() << (unnamed ? "unnamed" : "named") << (handler ? " with handler" : ""));
      { std::ofstream(out, std::ios::trunc) << "previous"; }
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        vl::allow_unnamed_files(unnamed);
        if (handler) vlcli::installWriteSignalHandling();
        rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
        rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(save(out, bmp) == 0 ? 0 : 1);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      if (handler) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
      } else {
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
      }
      EXPECT_EQ(slurp(out), "previous");
      EXPECT_EQ(dir.entries(), 1u);
    }
  }
}

}  // namespace
