// Output folders and failed writes in the system's own words.
#include "output_path.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>
#include <fcntl.h>
#include <cstring>
#include <filesystem>

#include <tiff60vl/frame.h>

namespace vlcli {
namespace {

std::string folderOf(const std::string& output) {
  const std::filesystem::path parent = std::filesystem::path(output).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

bool readableFile(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  if (folder) error = path + " is a folder; give a file";
  return !folder;
}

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
  // The library keeps the failed system call's error in its own (Windows) numbering, where errno may have
  // been changed since by the clean-up after the failure.
  constexpr int32_t kRecordedDiskFull = 112, kRecordedFileTooLarge = 223;
  const int32_t recorded = GetStdLibError();
  const std::string folder = folderOf(output);
  struct statvfs fs {};
  const bool full = err == ENOSPC || err == EDQUOT || recorded == kRecordedDiskFull ||
                    (::statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail * fs.f_frsize < 64 * 1024);
  if (full)
    return output + ": the disk holding " + folder + " is full (" + std::strerror(ENOSPC) +
           "); nothing was written: free some space or write elsewhere";
  if (err == EFBIG || recorded == kRecordedFileTooLarge)
    return output + ": the file grew past the size limit of this process or of the file system (" +
           std::strerror(EFBIG) + "); nothing was written: raise the limit (ulimit -f) or write elsewhere";
  std::string reason;
  if (!outputFolderWritable(output, reason)) return reason;
  return libraryText;
}

// Writes bytes under a temporary name beside path and renames it into place, so that a failed write
// never leaves a partial file nor destroys an earlier one.
bool writeAtomically(const std::string& path, const void* bytes, size_t size, std::string& message) {
  std::string tmp = path + ".XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    message = path + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp creates the file for its owner only; the header gets the mode of any new file.
  const mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(fd, 0666 & ~mask) == 0;
  const auto* p = static_cast<const char*>(bytes);
  size_t left = size;
  while (left > 0 && ok) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  if (ok && fsync(fd) != 0) ok = false;
  const int err = errno;
  if (close(fd) != 0) ok = false;
  if (ok && std::rename(name.data(), path.c_str()) != 0) ok = false;
  if (!ok) {
    errno = err != 0 ? err : errno;
    message = writeFailure(path, path + ": " + std::strerror(errno));
    std::remove(name.data());
  }
  return ok;
}

}  // namespace vlcli
