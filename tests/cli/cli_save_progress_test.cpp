// The progress of `save` on a terminal, and Ctrl-C in the middle of one.
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/cli_test_support.h"
#include "writer/writer_support.h"

namespace {

using vltest::writer::make_bitmap;
using vltest::writer::ScratchDir;

const std::string kData = TIFF60VL_TEST_DATA;

struct Finished {
  bool started = false;  // false when no pseudo-terminal (or no process) could be had
  int status = 0;
  std::string terminal;  // what the tool drew on standard error
};

// Runs the tool in a child whose standard error is a terminal (else a pipe); `on_first_bar`, when set, is
// called with the child's pid once the first progress text (holding marker) arrived.
Finished run_in_child(const std::vector<std::string>& args, bool terminal, void (*on_first_bar)(pid_t) = nullptr,
                      const char* marker = "%") {
  int master = -1;
  int pipe_fds[2] = {-1, -1};
  pid_t pid;
  if (terminal) {
    pid = forkpty(&master, nullptr, nullptr, nullptr);
  } else {
    if (pipe(pipe_fds) != 0) return {};
    pid = fork();
    if (pid == 0) {
      dup2(pipe_fds[1], STDERR_FILENO);
      close(pipe_fds[0]);
      close(pipe_fds[1]);
    } else {
      close(pipe_fds[1]);
      master = pipe_fds[0];
    }
  }
  if (pid == 0) _exit(vltest::runTool(args).code);
  Finished f;
  if (pid < 0) {
    if (master >= 0) close(master);
    return f;
  }
  f.started = true;
  char buffer[4096];
  bool told = false;
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EOF of the pipe, EIO of the terminal once the child is gone
    f.terminal.append(buffer, static_cast<size_t>(n));
    if (!told && on_first_bar != nullptr && f.terminal.find(marker) != std::string::npos) {
      told = true;
      on_first_bar(pid);
    }
  }
  close(master);
  waitpid(pid, &f.status, 0);
  return f;
}

int exit_code(const Finished& f) { return WIFEXITED(f.status) ? WEXITSTATUS(f.status) : -1; }

// The bar is drawn on a terminal only, and never beside JSON output.
TEST(CliSaveProgress, DrawnOnATerminalOnlyAndNotForJson) {
  ScratchDir dir("tiff60vl_cli_save_progress");
  const std::string out = dir.file("out.tif");
  const struct {
    bool terminal, json, drawn;
  } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.terminal ? "terminal" : "pipe") << (c.json ? ", --json" : ""));
    std::vector<std::string> args = {"save", kData + "/chart64.bmp", "--georef", kData + "/chart64.geo.json", "-o", out};
    if (c.json) args.insert(args.begin(), "--json");
    const Finished f = run_in_child(args, c.terminal);
    if (!f.started) GTEST_SKIP() << "no pseudo-terminal here";
    EXPECT_EQ(exit_code(f), 0) << f.terminal;
    EXPECT_EQ(f.terminal.find("100%") != std::string::npos, c.drawn) << f.terminal;
    if (!c.drawn) {
      EXPECT_EQ(f.terminal, "");
    }
    EXPECT_TRUE(std::filesystem::exists(out));
    std::filesystem::remove(out);
  }
}

// Ctrl-C once the save has started: exit code 130 and nothing left behind.
TEST(CliSaveProgress, CtrlCInTheMiddleStopsTheSaveAndLeavesNothing) {
  ScratchDir dir("tiff60vl_cli_save_interrupt");
  const std::string bmp = dir.file("big.bmp"), out = dir.file("out.tif");
  // 2048 strips of one row: the first is reported long before the last is written.
  vltest::writer::write_bmp_file(bmp, make_bitmap(2800, 2048, 24));
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(::testing::Message() << threads << " thread(s)");
    const Finished f = run_in_child({"save", bmp, "--georef", kData + "/chart64.geo.json", "-o", out, "--compression",
                                     "deflate", "--threads", threads},
                                    true, [](pid_t pid) { kill(pid, SIGINT); });
    if (!f.started) GTEST_SKIP() << "no pseudo-terminal here";
    ASSERT_NE(f.terminal.find('%'), std::string::npos) << "no progress was drawn, so no signal was sent";
    // A machine so loaded that the whole save ran before the signal came ends with the complete file.
    if (exit_code(f) == 0) {
      EXPECT_TRUE(std::filesystem::exists(out));
      std::filesystem::remove(out);
      continue;
    }
    EXPECT_EQ(exit_code(f), 130) << f.terminal;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(dir.entries(), 1u) << "a temporary was left behind";
  }
}

// Ctrl-C while index describes a library of charts: exit code 130, no catalogue and no temporary.
TEST(CliIndexInterrupt, CtrlCLeavesNoCatalogueNorTemporary) {
  ScratchDir dir("tiff60vl_cli_index_interrupt");
  const std::filesystem::path charts = dir.file("charts");
  std::filesystem::create_directory(charts);
  const std::string first = (charts / "c0.tif").string();
  ASSERT_EQ(vltest::runTool({"save", kData + "/chart64.bmp", "--georef", kData + "/chart64.geo.json", "-o", first}).code, 0);
  for (int i = 1; i < 3000; ++i) {
    std::filesystem::path copy = charts / std::to_string(i);
    copy += ".tif";
    std::filesystem::copy_file(first, copy);
  }
  const std::string out = dir.file("catalog.geojson");
  const Finished f = run_in_child({"index", charts.string(), "-o", out, "-j", "1"}, true,
                                  [](pid_t pid) { kill(pid, SIGINT); }, " charts");
  if (!f.started) GTEST_SKIP() << "no pseudo-terminal here";
  ASSERT_NE(f.terminal.find(" charts"), std::string::npos) << "no progress was drawn, so no signal was sent";
  // A machine so loaded that the whole index ran before the signal came ends with the complete catalogue.
  if (exit_code(f) == 0) {
    EXPECT_TRUE(std::filesystem::exists(out));
    return;
  }
  EXPECT_EQ(exit_code(f), 130) << f.terminal;
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(dir.entries(), 1u) << "a temporary was left behind";
}

}  // namespace
#endif
