// Single values of a TIFF file changed in place, all of them or none.
#include "apps/tiff_entries.h"

#include <tiff60vl/apps_patch.h>
#include <tiff60vl/tiff60vl.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace vl {
namespace {

std::string patchResultText(int rc) {
  switch (rc) {
    case VL_PATCH_NOTHING: return "the directory holds no such entry";
    case VL_PATCH_COUNT_MISMATCH: return "the value count does not match the directory's";
    case VL_PATCH_OUTSIDE: return "the directory or the value lies outside the file";
    case VL_PATCH_CANNOT: return "the entry cannot be patched in place";
    default: return "the value cannot be converted to the entry's type (" + std::to_string(rc) + ")";
  }
}

// Reads all of fd; false with errno set on a failed read.
bool readAll(int fd, std::vector<uint8_t>& bytes) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0 ? (errno = EIO, false) : false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool writeRange(int fd, const uint8_t* bytes, size_t from, size_t to) {
  while (from < to) {
    const ssize_t n = pwrite(fd, bytes + from, to - from, static_cast<off_t>(from));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    from += static_cast<size_t>(n);
  }
  return fsync(fd) == 0;
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

bool patchTiffValues(const std::string& path, int index, const std::vector<TagValuePatch>& patches,
                     std::vector<PatchedValue>& patched, std::string& error) {
  patched.clear();
  FdCloser file{::open(path.c_str(), O_RDWR | O_CLOEXEC)};
  if (file.fd < 0) {
    const int err = errno;
    std::string hint = err == EACCES || err == EROFS ? " (patch changes the file in place: it must be writable)" : "";
    return error = path + ": " + std::strerror(err) + hint, false;
  }
  std::vector<uint8_t> original;
  if (!readAll(file.fd, original)) return error = path + ": " + std::strerror(errno), false;
  std::vector<TiffEntry> entries;
  if (!readTiffEntries(original.data(), original.size(), index, entries, error)) return error = path + ": " + error, false;
  // The library says whether each value is a patch after which the image decodes as before, and how it is held.
  std::vector<double> stored(patches.size());
  for (size_t i = 0; i < patches.size(); ++i) {
    char reason[512];
    if (TIF_CheckTagPatch(original.data(), original.size(), index, patches[i].tag, patches[i].value, &stored[i],
                          reason, sizeof reason) != VL_PATCH_DONE)
      return error = path + ": " + reason + "; nothing patched", false;
  }

  // Every value goes into a copy first; the file is written only when all of them went in.
  std::vector<uint8_t> copy = original;
  for (const TagValuePatch& p : patches) {
    VLTagPatch patch{p.tag, 0, 12, 1, &p.value};  // handed over as a DOUBLE, converted to the entry's type
    const int rc = PatchTifHdr(copy.data(), copy.size(), index, &patch, 0x4949);
    if (rc != VL_PATCH_DONE) {
      const std::string what = p.text.empty() ? "tag " + std::to_string(p.tag) : p.text;
      return error = path + ": " + what + ": " + patchResultText(rc) + "; nothing patched", false;
    }
  }
  const auto first = std::mismatch(original.begin(), original.end(), copy.begin()).first - original.begin();
  size_t last = original.size();
  while (last > static_cast<size_t>(first) && original[last - 1] == copy[last - 1]) --last;
  if (!writeRange(file.fd, copy.data(), static_cast<size_t>(first), last))
    return error = path + ": " + std::strerror(errno) + " while writing the patched values", false;

  for (size_t i = 0; i < patches.size(); ++i) {
    const auto e = std::find_if(entries.begin(), entries.end(), [&](const TiffEntry& x) { return x.tag == patches[i].tag; });
    // The check found every tag in the directory; an entry missing here would be a patch of another one.
    const uint16_t type = e != entries.end() ? e->type : 0;
    patched.push_back({patches[i].tag, type, tiffTypeName(type), type == 5 || type >= 10, stored[i]});
  }
  return true;
}

}  // namespace vl
