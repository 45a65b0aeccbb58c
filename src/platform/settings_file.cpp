// The settings file on disk: where it lives, reading it, and replacing it atomically.
#include "platform/platform.h"
#include "platform/settings_text.h"
#include "platform/user_folders.h"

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
    content.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Assigned only after a complete read, so on Missing the caller's text stays empty and on Failed
  // no partial content gets out.
  text = std::move(content);
  return ReadResult::Read;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A zero return counts as failure too, since retrying without progress could loop forever.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes text beside path and renames it over path: the old file stays whole until the
// new one is complete on disk.
bool replaceFile(const std::string& path, std::string_view text, mode_t mode) {
  // The temporary file shares the target's folder because rename cannot move a file across file
  // systems.
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  // mkstemp creates the file readable by its owner only, so the wanted mode is set explicitly. The
  // fsync must precede the rename, or a crash could leave the new name on incomplete data.
  bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
  // close stands first so that it runs even when an earlier step failed.
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) {
    std::size_t slash = path.rfind('/');
    // Syncing the folder makes the rename itself durable. Its result is ignored because the new
    // file is already in place by then. Keeping the slash makes "/a.ini" give "/" rather than an
    // empty name.
    int dir = ::open(slash == std::string::npos ? "." : path.substr(0, slash + 1).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return true;
  }
  ::unlink(temp.c_str());
  return false;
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

  mode_t mode;
  struct stat old;
  if (read == ReadResult::Read && ::stat(path.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is put straight back. A mask of 022 gives a
    // new file mode 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
    std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash))) return false;
  }
  return replaceFile(path, *edited, mode);
}

}  // namespace vl
