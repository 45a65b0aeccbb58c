// Output folders and failed writes in the system's own words.
#include "output_path.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vlcli {
namespace {

std::string folderOf(const std::string& output) {
  const std::filesystem::path parent = std::filesystem::path(output).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

bool outputFolderWritable(const std::string& output, std::string& error) {
  const std::string folder = folderOf(output);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    error = output + ": the folder " + folder + " cannot be used (" + std::strerror(errno) + ")";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = output + ": " + folder + " is not a folder";
    return false;
  }
  // The output is written under a temporary name in its folder and renamed into place.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    error = output + ": the folder " + folder + " is not writable (" + std::strerror(errno) + ")";
    return false;
  }
  if (::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = output + " is a folder; give a file name";
    return false;
  }
  return true;
}

std::string writeFailure(const std::string& output, const std::string& libraryText) {
  const int err = errno;
  const std::string folder = folderOf(output);
  struct statvfs fs {};
  const bool full = err == ENOSPC || err == EDQUOT ||
                    (::statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail * fs.f_frsize < 64 * 1024);
  if (full)
    return output + ": no space left on the device of " + folder + " (" + std::strerror(ENOSPC) +
           "); nothing was written. Free some space or write elsewhere";
  std::string reason;
  if (!outputFolderWritable(output, reason)) return reason;
  return libraryText;
}

}  // namespace vlcli
