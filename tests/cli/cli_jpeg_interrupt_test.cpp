// Ctrl-C during a re-encode on worker threads: the tool stops the workers, says so and leaves no file.
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include <tiff60vl/tiff60vl.h>

#include "cli/cli_test_support.h"
#include "writer/writer_support.h"

namespace {

using vltest::writer::make_bitmap;
using vltest::writer::ScratchDir;

TEST(CliJpegInterrupt, CtrlCStopsAParallelReEncodeAndLeavesNothing) {
  ScratchDir dir("tiff60vl_cli_jpeg_interrupt");
  const std::string src = dir.file("chart.tif"), out = dir.file("out.tif");
  const auto bmp = make_bitmap(2048, 2048, 24);
  TAPPL_REFPOINT points[] = {{43.0, -70.0, 0, 0}, {42.9, -69.9, 2048, 2048}};
  ASSERT_EQ(TIF_Save_Tiled(src.c_str(), bmp.data(), bmp.size(), -1, 8, 0, nullptr, 2, 0, points, 80000, 5, 300, 32, 32,
                           9102, 1),
            0);
  const std::vector<std::string> reencode = {"jpeg", src, out, "--threads", "2", "--compression", "lzw"};
  // How long a whole run takes here and now: the moments below follow it, so that however fast the machine
  // (or the coder) is, some of them fall inside the write.
  const auto started = std::chrono::steady_clock::now();
  const pid_t whole = fork();
  ASSERT_GE(whole, 0);
  if (whole == 0) _exit(vltest::runTool(reencode).code);
  int wholeStatus = 0;
  waitpid(whole, &wholeStatus, 0);
  ASSERT_TRUE(WIFEXITED(wholeStatus) && WEXITSTATUS(wholeStatus) == 0) << wholeStatus;
  const auto run = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  const std::string whole_output = dir.file("whole.tif");
  std::filesystem::rename(out, whole_output);
  const auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The moment the signal comes is spread over the write; a run the signal reaches before the tool listens
  // ends by the signal itself, one it reaches after the write is complete: every other run must stop cleanly.
  std::vector<std::chrono::microseconds> moments;
  for (const int ms : {5, 20, 40, 80, 160, 320}) moments.emplace_back(ms * 1000);
  for (const int percent : {30, 45, 60, 75, 90}) moments.push_back(run * percent / 100);
  int stopped = 0;
  for (const auto after : moments) {
    SCOPED_TRACE(::testing::Message() << "SIGINT after " << after.count() << " us of a " << run.count() << " us run");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(vltest::runTool(reencode).code);
    std::this_thread::sleep_for(after);
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    const bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 130) ++stopped;
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
    EXPECT_TRUE(done || (WIFEXITED(status) && WEXITSTATUS(status) == 130) || killed) << status;
    // A stopped write leaves nothing; a finished one the whole file. A signal that ends the process once the
    // file is complete and in place (after the write, before the exit) leaves that whole file.
    if (done || (killed && std::filesystem::exists(out)))
      EXPECT_EQ(bytes(out), bytes(whole_output)) << "an output that is not the whole file";
    else
      EXPECT_FALSE(std::filesystem::exists(out));
    std::filesystem::remove(out);
    EXPECT_EQ(dir.entries(), 2u) << "a temporary was left behind";
  }
  EXPECT_GT(stopped, 0) << "no signal reached the write while it ran";
}

}  // namespace
#endif
