// A write that fails part way (here past the process's file-size limit, as a full disk would): the tool names
// the output and the reason in the system's words, exits 1 and leaves nothing behind.
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <tiff60vl/tiff60vl.h>

#include "cli/cli_test_support.h"
#include "writer/writer_support.h"

namespace {

using vltest::writer::make_bitmap;
using vltest::writer::ScratchDir;

const std::string kData = TIFF60VL_TEST_DATA;

// The tool's run in a child limited to files of 64 KiB, SIGXFSZ ignored as the tool's entry point does; the
// child's standard error comes back through a pipe.
vltest::ToolRun run_limited(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, "", "pipe"};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    const vltest::ToolRun r = vltest::runTool(args);
    if (write(fds[1], r.err.data(), r.err.size()) < 0) _exit(99);
    _exit(r.code);
  }
  close(fds[1]);
  vltest::ToolRun r{-1, "", ""};
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) r.err.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(CliWriteLimit, AWriteCutShortNamesTheOutputAndTheReasonAndLeavesNothing) {
  ScratchDir dir("tiff60vl_cli_write_limit");
  const std::string bmp = dir.file("big.bmp"), chart = dir.file("chart.tif"), out = dir.file("out.tif");
  // A 512 x 512 24-bit BMP: 768 KiB of pixels, far past the limit in any form.
  vltest::writer::write_bmp_file(bmp, make_bitmap(512, 512, 24));
  ASSERT_EQ(vltest::runTool({"save", bmp, "--georef", kData + "/chart64.geo.json", "-o", chart, "--tiled", "64", "64"}).code,
            0);
  const std::vector<std::vector<std::string>> commands = {
      {"save", bmp, "--georef", kData + "/chart64.geo.json", "-o", out},
      {"save", bmp, "--georef", kData + "/chart64.geo.json", "-o", out, "--tiled", "64", "64", "--threads", "4"},
      {"jpeg", chart, out, "--compression", "none"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0] + " " + args.back());
    const vltest::ToolRun r = run_limited(args);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::strerror(EFBIG)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("size limit"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(dir.entries(), 2u) << "a temporary was left behind";
  }
}

}  // namespace
#endif
