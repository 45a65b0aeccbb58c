// The overviews command's entry: reduced-resolution images added to a finished TIFF through a copy of it, which
// takes the file's place only when whole; and the words its options are given in.
#include <tiff60vl/apps.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <tiff60vl/writer.h>

#include "platform/atomic_file.h"
#include "writer/overview_levels.h"

namespace vl {
namespace {

// Hands addOverviewLevels a callback that creates the new file, fills it through copy_bytes and
// reports the path to write to; the commit follows only when that call returns TIF_WRITE_OK.
// System failures travel through errno: copy_bytes leaves the cause there and system_failure turns
// it into a message and a return code, so nothing in between may disturb it. The option parsers
// share no state with this path.
bool copy_bytes(int from, int to) {
  struct stat st {};
  if (fstat(from, &st) != 0) return false;
  off_t left = st.st_size;
  while (left > 0) {
    const ssize_t n = copy_file_range(from, nullptr, to, nullptr, static_cast<size_t>(left), 0);
    // These codes mean the kernel cannot do this copy, so the loop below takes over; other errors
    // are final.
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) break;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // the file became shorter while it was copied
      return false;
    }
    left -= n;
  }
  if (left == 0) return true;
  // Between file systems that cannot copy for us.
  std::vector<char> buffer(1 << 20);
  // Resumes after what was already copied: with 10 bytes and 6 left, reading starts at offset 4.
  // The output's own offset has advanced as far.
  if (lseek(from, st.st_size - left, SEEK_SET) < 0) return false;
  while (left > 0) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    // write may accept fewer bytes than asked, so the rest of the buffer is offered again.
    for (ssize_t done = 0; done < n;) {
      const ssize_t put = ::write(to, buffer.data() + done, static_cast<size_t>(n - done));
      if (put < 0) return false;
      done += put;
    }
    left -= n;
  }
  return true;
}

int32_t system_failure(std::string& error, const std::string& what) {
  // Read first, since building the message may itself change errno.
  const int code = errno;
  error = what + ": " + std::strerror(code);
  return code != 0 ? -code : TIF_WRITE_FAILED;
}

}  // namespace

bool parseOverviewLevels(const std::string& text, bool& automatic, std::vector<uint32_t>& levels, std::string& error) {
  automatic = text == "auto";
  levels.clear();
  if (automatic) return true;
  size_t at = 0;
  // The comparison includes the end so that an empty text or a trailing comma ("2,") yields an
  // empty item, which is refused.
  while (at <= text.size()) {
    const size_t end = std::min(text.find(',', at), text.size());
    const std::string item = text.substr(at, end - at);
    char* stop = nullptr;
    const unsigned long value = item.empty() ? 0 : std::strtoul(item.c_str(), &stop, 10);
    // A number too large for strtoul comes back as ULONG_MAX and fails the range test, so the cast
    // below loses nothing. On failure, levels keeps the items before the bad one.
    if (item.empty() || item[0] == '-' || *stop != '\0' || value > (1u << 30)) {
      error = "--overviews \"" + text + "\": give auto or decimation factors separated by commas (2,4,8)";
      return false;
    }
    levels.push_back(static_cast<uint32_t>(value));
    at = end + 1;
  }
  return true;
}

const char* resamplingWord(Resampling resampling) {
  switch (resampling) {
    case Resampling::Nearest: return "nearest";
    case Resampling::Average: return "average";
    case Resampling::Mode: return "mode";
    default: return "default";
  }
}

bool parseResampling(const std::string& word, Resampling& out) {
  // Only these three are tried, so the word "default" is refused.
  for (const Resampling r : {Resampling::Nearest, Resampling::Average, Resampling::Mode})
    if (word == resamplingWord(r)) {
      out = r;
      return true;
    }
  return false;
}

int32_t buildOverviews(const std::string& path, const OverviewOptions& options, OverviewReport& report,
                       std::string& error) {
  AtomicFile file;
  try {
    const int32_t rc = addOverviewLevels(path, options, report, error, [&](std::string& into, std::string& why) {
      if (!file.create(path)) return system_failure(why, path + ": cannot make the new file beside it");
      const int from = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (from < 0) return system_failure(why, path + ": cannot be read");
      const bool copied = copy_bytes(from, file.fd());
      // close may overwrite the errno that system_failure reports.
      const int saved = errno;
      ::close(from);
      errno = saved;
      if (!copied) return system_failure(why, path + ": cannot be copied into the new file");
      // An unnamed file is reachable only through its descriptor, so file must stay open while
      // levels are written.
      into = file.unnamed() ? "/proc/self/fd/" + std::to_string(file.fd()) : file.temp_path();
      return int32_t{TIF_WRITE_OK};
    });
    if (rc != TIF_WRITE_OK) return rc;
  } catch (const std::bad_alloc&) {
    error = path + ": out of memory while making its reduced-resolution images; the file is as it was";
    return TIF_WRITE_FAILED;
  }
  if (!file.commit()) return system_failure(error, path + ": the new file could not take its place");
  return TIF_WRITE_OK;
}

}  // namespace vl
