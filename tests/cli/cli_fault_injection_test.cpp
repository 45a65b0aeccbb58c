// The writing and describing commands under the faults a system deals out: limits on memory, open files
// and file size, a folder that takes no new file, and signals that end the process part way. Each ends
// in a message and exit 1 (130 on Ctrl-C), or by the signal itself, and never leaves a file behind.
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <tiff60vl/tiff60vl.h>

#include "cli/cli_test_support.h"
#include "memory_reserve.h"
#include "platform/platform.h"
#include "write_signals.h"
#include "platform/atomic_file.h"
#include "writer/writer_support.h"

namespace {

namespace fs = std::filesystem;
using vltest::writer::make_bitmap;
using vltest::writer::ScratchDir;

const std::string kData = TIFF60VL_TEST_DATA;
const std::string kTooManyFiles = std::strerror(EMFILE);

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct Ended {
  bool exited = false;
  int code = -1;    // exit code, when exited
  int signal = 0;   // the signal that ended it, when not
  std::string err;  // standard error (or the JSON failure) of the run
};

// The tool's run in a child set up as its entry point sets it up (signals, memory reserve), after limit has
// been applied; kill, when given, is sent the child at that moment.
Ended runChild(const std::function<vltest::ToolRun()>& body, const std::function<void()>& limit,
               int killSignal = 0, std::chrono::milliseconds after = {}) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  // The signals wait until the child listens for them, as they would once the tool's entry point ran.
  sigset_t ending, previous;
  sigemptyset(&ending);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, s);
  pthread_sigmask(SIG_BLOCK, &ending, &previous);
  const pid_t pid = fork();
  if (pid != 0) pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDERR_FILENO);  // what the signal handler says comes back too
    vlcli::installWriteSignalHandling();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    vlcli::installMemoryReserve();
    if (limit) limit();
    const vltest::ToolRun r = body();
    const std::string told = r.err + r.out;
    if (write(fds[1], told.data(), told.size()) < 0) _exit(99);
    _exit(r.code);
  }
  close(fds[1]);
  if (killSignal != 0) {
    std::this_thread::sleep_for(after);
    kill(pid, killSignal);
  }
  Ended e;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) e.err.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  e.exited = WIFEXITED(status);
  e.code = e.exited ? WEXITSTATUS(status) : -1;
  e.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return e;
}

Ended runChild(const std::vector<std::string>& args, const std::function<void()>& limit, int killSignal = 0,
               std::chrono::milliseconds after = {}) {
  return runChild([&args] { return vltest::runTool(args); }, limit, killSignal, after);
}

// The lowest descriptor number free now: a limit of open files at it lets no new file be opened (the
// limit bounds descriptor numbers, not their count).
rlim_t lowestFreeDescriptor() {
  const int fd = dup(0);
  if (fd >= 0) close(fd);
  return static_cast<rlim_t>(fd < 0 ? 0 : fd);
}

// Address space in use now, from /proc/self/statm (pages).
rlim_t addressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  unsigned long pages = 0;
  statm >> pages;
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

void limitAddressSpace(rlim_t more) {
  const rlim_t bytes = addressSpaceInUse() + more;
  rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_AS, &limit);
}

// The charts, BMP and QAR headers the commands work on, each in a folder of its own beside the output's.
struct Inputs {
  ScratchDir in{"tiff60vl_fault_inputs"};
  std::string bmp = in.file("big.bmp"), chart = in.file("big.tif"), small = in.file("small.tif");
  std::string charts = in.file("charts");
  Inputs() {
    vltest::writer::write_bmp_file(bmp, make_bitmap(3072, 3072, 24));
    const auto run = [](const std::vector<std::string>& args) { EXPECT_EQ(vltest::runTool(args).code, 0); };
    run({"save", bmp, "--georef", kData + "/chart64.geo.json", "-o", chart, "--tiled", "1536", "1536"});
    run({"save", kData + "/chart64.bmp", "--georef", kData + "/chart64.geo.json", "-o", small});
    fs::create_directories(charts);
    for (int i = 0; i < 150; ++i) fs::copy_file(small, charts + "/c" + std::to_string(i) + ".tif");
  }
  // Every writing and describing command, writing to out.
  std::vector<std::vector<std::string>> commands(const std::string& out) const {
    return {
        {"save", bmp, "--georef", kData + "/chart64.geo.json", "-o", out, "--tiled", "256", "256"},
        {"save", bmp, "--georef", kData + "/chart64.geo.json", "-o", out},
        {"jpeg", chart, out},
        {"index", charts, "-o", out},
        {"preview", chart, "-o", out, "--size", "2048"},
        {"qar-import", kData + "/qar/base_chart.qarh", kData + "/qar/base_raster.qarh", "-o", out},
    };
  }
};

const Inputs& inputs() {
  static const Inputs made;
  return made;
}

std::string named(const std::vector<std::string>& args) { return args[0] + " " + args[1]; }

TEST(CliFaultInjection, LimitsAndFoldersEndInAMessageAndExit1WithNothingLeft) {
  ScratchDir dir("tiff60vl_fault_out");
  const std::string out = dir.file("out");
  struct Fault {
    const char* name;
    std::function<void()> limit;
    bool mayFinish;      // a command that needs little of what is limited may still succeed
    const char* reason;  // in the message of a run that fails
  };
  const std::vector<Fault> faults = {
      {"ulimit -f 64", [] {
         signal(SIGXFSZ, SIG_IGN);
         rlimit limit{64 * 1024, 64 * 1024};
         setrlimit(RLIMIT_FSIZE, &limit);
       }, true, "size limit"},
      {"ulimit -v (in use + 6 MiB)", [] { limitAddressSpace(6u << 20); }, true, "memory"},
      {"ulimit -n (none free)", [] {
         const rlim_t files = lowestFreeDescriptor();
         rlimit limit{files, files};
         setrlimit(RLIMIT_NOFILE, &limit);
       }, true, kTooManyFiles.c_str()},
      {"ulimit -n (three free)", [] {
         const rlim_t files = lowestFreeDescriptor() + 3;
         rlimit limit{files, files};
         setrlimit(RLIMIT_NOFILE, &limit);
       }, true, kTooManyFiles.c_str()},
  };
  for (const Fault& fault : faults) {
    // The sanitizers' runtime needs room of its own: shadow memory, and a descriptor or two for its checks.
    if (kSanitized && std::string(fault.name).rfind("ulimit -f", 0) != 0) continue;
    for (const auto& args : inputs().commands(out)) {
      SCOPED_TRACE(std::string(fault.name) + ": " + named(args));
      const Ended e = runChild(args, fault.limit);
      ASSERT_TRUE(e.exited) << "ended by signal " << e.signal << ": " << e.err;
      if (e.code == 0 && fault.mayFinish) {
        EXPECT_TRUE(fs::exists(out));
        fs::remove(out);
      } else {
        EXPECT_EQ(e.code, 1) << e.err;
        EXPECT_NE(e.err.find(fault.reason), std::string::npos) << e.err;
        EXPECT_FALSE(fs::exists(out));
      }
      EXPECT_EQ(dir.entries(), 0u) << "a temporary was left behind";
    }
  }
}

// A folder no new file can go into: read-only by its mode, or (for the superuser, whom modes do not bind)
// immutable. False when neither could be had.
bool closeFolder(const fs::path& folder, bool close, int& reason) {
  if (geteuid() != 0) {
    fs::permissions(folder, close ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
    reason = EACCES;
    return true;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = close ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  reason = EPERM;
  return done;
}

TEST(CliFaultInjection, AFolderThatTakesNoFileIsToldBeforeAnythingIsRead) {
  ScratchDir dir("tiff60vl_fault_readonly");
  const std::string out = dir.file("out");
  int reason = 0;
  const auto& commands = inputs().commands(out);
  if (!closeFolder(dir.path, true, reason)) GTEST_SKIP() << "no folder can be made read-only here";
  for (const auto& args : commands) {
    SCOPED_TRACE(named(args));
    const Ended e = runChild(args, {});
    EXPECT_EQ(e.code, 1) << e.err;
    EXPECT_NE(e.err.find(std::strerror(reason)), std::string::npos) << e.err;
  }
  closeFolder(dir.path, false, reason);
  EXPECT_EQ(dir.entries(), 0u);
}

// A chart whose directory claims tiles of 65536 x 65536 pixels for its 64 x 64 image: the work is refused
// before a buffer of gigabytes is asked for, and the describing commands read it as it is.
TEST(CliFaultInjection, ClaimedHugeTilesAreRefusedBeforeTheyAreAllocated) {
  ScratchDir dir("tiff60vl_fault_claims");
  const std::string bmp = dir.file("rgb.bmp"), tiled = dir.file("tiled.tif"), chart = dir.file("claims.tif");
  vltest::writer::write_bmp_file(bmp, make_bitmap(64, 64, 24));
  ASSERT_EQ(vltest::runTool({"save", bmp, "--georef", kData + "/chart64.geo.json", "-o", tiled, "--tiled", "16", "16"}).code,
            0);
  ASSERT_EQ(vltest::runTool({"jpeg", tiled, chart, "--compression", "jpeg"}).code, 0);
  {
    // The tile width and length entries become LONG 65536.
    std::fstream f(chart, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_EQ(std::string(bytes.data(), 2), "II");
    uint32_t ifd = 0;
    uint16_t count = 0;
    std::memcpy(&ifd, &bytes[4], 4);
    std::memcpy(&count, &bytes[ifd], 2);
    int patched = 0;
    for (uint16_t i = 0; i < count; ++i) {
      char* entry = &bytes[ifd + 2 + 12 * i];
      uint16_t tag = 0;
      std::memcpy(&tag, entry, 2);
      if (tag != 322 && tag != 323) continue;
      const uint16_t type = 4;
      const uint32_t one = 1, value = 65536;
      std::memcpy(entry + 2, &type, 2);
      std::memcpy(entry + 4, &one, 4);
      std::memcpy(entry + 8, &value, 4);
      ++patched;
    }
    ASSERT_EQ(patched, 2);
    f.seekp(0);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string out = dir.file("out.tif");
  const vltest::ToolRun r = vltest::runTool({"jpeg", chart, out, "--compression", "lzw"});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("tiles of 65536 x 65536 pixels (12884901888 bytes each) for an image of 64 x 64"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(out));
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"info", chart}, {"header", chart}, {"dir", chart}, {"index", chart}}) {
    SCOPED_TRACE(named(args));
    EXPECT_EQ(vltest::runTool(args).code, 0);
  }
  EXPECT_EQ(dir.entries(), 3u) << "a temporary was left behind";
}

TEST(CliFaultInjection, IndexUnderADescriptorLimitDescribesEveryChart) {
  ScratchDir dir("tiff60vl_fault_files");
  const std::string out = dir.file("catalog.geojson");
  const rlim_t files = lowestFreeDescriptor() + 12;
  const Ended e = runChild({"index", inputs().charts, "-o", out}, [files] {
    rlimit limit{files, files};
    setrlimit(RLIMIT_NOFILE, &limit);
  });
  ASSERT_EQ(e.code, 0) << e.err;
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().find("Cannot open"), std::string::npos) << "a chart went undescribed";
  EXPECT_NE(text.str().find("c149.tif"), std::string::npos);
}

TEST(CliFaultInjection, SignalsAtAnyMomentLeaveTheOldOutputOrTheNewOneAndNothingElse) {
  ScratchDir dir("tiff60vl_fault_signals");
  const std::string out = dir.file("out");
  struct Kill {
    int signal;
    bool unnamed;  // whether new files are made without a name (else under a temporary one)
  };
  // Without unnamed files nothing can remove a temporary after SIGKILL: that row needs them.
  const std::vector<Kill> kills = {{SIGKILL, true}, {SIGTERM, false}, {SIGHUP, false}, {SIGINT, false}};
  for (const Kill& k : kills) {
    for (const auto& args : inputs().commands(out)) {
      for (const int ms : {5, 60}) {
        SCOPED_TRACE(std::string(strsignal(k.signal)) + (k.unnamed ? "" : " (named temporaries)") + " after " +
                     std::to_string(ms) + " ms: " + named(args));
        const bool unnamed = k.unnamed;
        const Ended e = runChild(args, [unnamed] { vl::allow_unnamed_files(unnamed); }, k.signal,
                                 std::chrono::milliseconds(ms));
        const bool done = e.exited && e.code == 0;
        EXPECT_TRUE(done || e.signal == k.signal || (k.signal == SIGINT && e.exited && e.code == 130))
            << e.code << " " << e.signal << ": " << e.err;
        if (e.signal == SIGTERM || e.signal == SIGHUP) {
          EXPECT_NE(e.err.find("terminated; no partial output is left behind"), std::string::npos) << e.err;
        }
        // A signal may come once the file is complete and in place; a run that says it failed leaves none.
        if (done || e.exited) {
          EXPECT_EQ(fs::exists(out), done);
        }
        fs::remove(out);
        EXPECT_EQ(dir.entries(), 0u) << "a temporary was left behind";
      }
    }
    // The settings editor, rewriting a settings file over and over until the signal comes.
    const std::string settings = dir.file("settings.ini");
    const std::string old = "[A]\nCharts = " + std::string(256 * 1024, 'o') + "\n";
    std::ofstream(settings) << old;
    setenv("TIFF60VL_SETTINGS", settings.c_str(), 1);
    for (const int ms : {5, 30}) {
      SCOPED_TRACE(std::string(strsignal(k.signal)) + " after " + std::to_string(ms) + " ms: the settings editor");
      const bool unnamed = k.unnamed;
      const Ended e = runChild(
          [] {
            for (int i = 0;; ++i) vl::settingsSet("A", "Charts", std::string(256 * 1024, static_cast<char>('a' + i % 26)));
            return vltest::ToolRun{};
          },
          [unnamed] { vl::allow_unnamed_files(unnamed); }, k.signal, std::chrono::milliseconds(ms));
      EXPECT_EQ(e.signal, k.signal);
      EXPECT_EQ(dir.entries(), 1u) << "a temporary was left behind";
      std::ifstream in(settings);
      std::stringstream text;
      text << in.rdbuf();
      EXPECT_EQ(text.str().size(), old.size()) << "the settings file is not whole";
    }
    unsetenv("TIFF60VL_SETTINGS");
    fs::remove(settings);
  }
}

}  // namespace
#endif
