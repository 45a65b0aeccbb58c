// The settings file on disk: where it lives, reading it, and replacing it atomically.
#include "platform/platform.h"
#include "platform/settings_text.h"
#include "platform/user_folders.h"
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace vl {

namespace {

// Missing and Failed are kept apart for settingsSet: a missing file is started from empty text,
// while a file that exists but cannot be read stops the write, so its contents are not replaced by
// a single entry.
enum class ReadResult { Read, Missing, Failed };

// A settings file holds a few folder paths and numbers; a path at an endless source (a device, a pipe) is
// read no further than this.
constexpr std::size_t kSettingsCap = 1u << 20;

ReadResult readWhole(const std::string& path, std::string& text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
  std::string content;
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return ReadResult::Failed;
    }
    if (n == 0) break;
    if (content.size() + static_cast<std::size_t>(n) > kSettingsCap) {
      ::close(fd);
      const std::string text = "The settings file " + path + " holds more than " + std::to_string(kSettingsCap) +
                               " bytes, the most a settings file may hold; its values are not used.";
      showMessageBox(text.c_str(), kMessageBoxIconWarning);
      return ReadResult::Failed;
    }
    content.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  text = std::move(content);
  return ReadResult::Read;
}

// Replaces path with text in one step: the new file is made without a name (or under a temporary one
// that a signal handler removes) and takes path's place only when complete on disk.
bool replaceFile(const std::string& path, std::string_view text) {
  if (!write_file_atomically(path, text)) return false;
  std::size_t slash = path.rfind('/');
  int dir = ::open(slash == std::string::npos ? "." : path.substr(0, slash + 1).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

std::string settingsFilePath() {
  if (const char* explicitPath = std::getenv("TIFF60VL_SETTINGS"); explicitPath && *explicitPath) return explicitPath;
  std::string config = xdgBaseFolder("XDG_CONFIG_HOME", ".config");
  return config.empty() ? std::string() : config + "/tiff60vl/settings.ini";
}

std::optional<std::string> settingsGet(std::string_view section, std::string_view name) {
  std::string path = settingsFilePath();
  std::string text;
  if (path.empty() || readWhole(path, text) != ReadResult::Read) return std::nullopt;
  return settingsLookup(text, section, name);
}

bool settingsSet(std::string_view section, std::string_view name, std::string_view value) {
  std::string path = settingsFilePath();
  if (path.empty()) return false;
  // Replace the file a link points at, not the link.
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    path = resolved;
    std::free(resolved);
  }
  std::string text;
  ReadResult read = readWhole(path, text);
  if (read == ReadResult::Failed) return false;
  std::optional<std::string> edited = settingsEdit(text, section, name, value);
  if (!edited) return false;

  // The new file keeps the old one's mode, else gets that of any new file (0666 less the umask).
  if (read != ReadResult::Read) {
    std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash))) return false;
  }
  return replaceFile(path, *edited);
}

}  // namespace vl
