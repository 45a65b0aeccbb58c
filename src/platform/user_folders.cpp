// Base folders after the XDG rules, the library's cache and state folders, and path splitting.
#include "platform/user_folders.h"

#include "platform/platform.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace vl {

namespace {

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system states no limit, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry;
  passwd* found = nullptr;
  // A user without an entry gives a return of 0 with found still null, so both are checked. pw_dir
  // points into buffer, and the returned string copies it before buffer is destroyed.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir == '/')
    return found->pw_dir;
  return {};
}

bool isFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string libraryFolder(const char* variable, const char* underHome) {
  std::string base = xdgBaseFolder(variable, underHome);
  if (base.empty()) return {};
  std::string folder = base + "/tiff60vl";
  return makeFolders(folder) ? folder : std::string();
}

}  // namespace

std::string xdgBaseFolder(const char* variable, const char* underHome) {
  // Relative values are to be ignored, so a stray setting cannot point into the working folder.
  if (const char* value = std::getenv(variable); value && *value == '/') return value;
  std::string home = homeFolder();
  return home.empty() ? std::string() : home + "/" + underHome;
}

bool makeFolders(const std::string& path) {
  if (path.empty()) return false;
  if (isFolder(path)) return true;
  // The search starts at 1 to pass over a leading slash. For "/a/b" the prefixes are "/a" and
  // then, with slash at npos, the whole "/a/b".
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    // EEXIST is accepted because parents usually exist and another process may create one
    // meanwhile. A prefix ending in a slash, from "a//b" or "a/", has already been made in an
    // earlier round.
    if (!prefix.empty() && prefix.back() != '/' && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  // EEXIST is also what mkdir reports for a plain file of that name, so only this check decides
  // success.
  return isFolder(path);
}

std::string cacheFolder() {
  return libraryFolder("XDG_CACHE_HOME", ".cache");
}

std::string stateFolder() {
  return libraryFolder("XDG_STATE_HOME", ".local/state");
}

std::size_t lastPathSeparator(std::string_view path) {
  return path.find_last_of("/\\");
}

namespace {

// Where path's extension starts (its dot), or npos when its file part has none.
std::size_t extensionDot(std::string_view path) {
  const std::size_t slash = lastPathSeparator(path);
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last separator belongs to a folder: in "a.b/c" the dot is at 1 and the slash
  // at 3, so there is no extension.
  return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash) ? dot
                                                                                           : std::string_view::npos;
}

}  // namespace

std::string_view pathExtension(std::string_view path) {
  const std::size_t dot = extensionDot(path);
  return dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
}

std::string withExtension(std::string_view path, std::string_view extension) {
  // Without an extension the npos length keeps the whole path, so "scan" with ".tif" becomes
  // "scan.tif", and "scan.old" does too.
  std::string out(path.substr(0, extensionDot(path)));
  out += extension;
  return out;
}

}  // namespace vl
