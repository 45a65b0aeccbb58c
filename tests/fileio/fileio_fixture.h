// Small helpers for the mapped-file tests: a temporary folder, file contents, bytes that end at a guard page.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace vltest::fileio {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tiff60vl-fileio-XXXXXX").string();
    m_path = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string path(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file of size bytes that holds the given pieces at their offsets and nothing but holes elsewhere, so that a
// file past 4 GiB takes a few blocks of disk. False when it cannot be written or the file system fills the holes
// (more than 64 MiB allocated): a test then skips.
inline bool writeSparseFile(const std::string& path, uint64_t size,
                            const std::vector<std::pair<uint64_t, std::string>>& pieces) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  for (const auto& [offset, bytes] : pieces)
    ok = ok && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes.size());
  struct stat info {};
  ok = ok && ::fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_blocks) * 512 < (uint64_t{64} << 20);
  ::close(fd);
  if (!ok) std::filesystem::remove(path);
  return ok;
}

// Bytes placed so that the first byte past them is an inaccessible page: a read past the end faults at once,
// in every build, not only under a sanitizer.
class GuardedBytes {
 public:
  explicit GuardedBytes(const std::string& bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    m_length = 2 * page;
    void* area = mmap(nullptr, m_length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED || bytes.size() > page) {
      ADD_FAILURE() << "cannot place " << bytes.size() << " guarded bytes";
      m_area = nullptr;
      return;
    }
    m_area = static_cast<char*>(area);
    mprotect(m_area + page, page, PROT_NONE);
    m_data = m_area + page - bytes.size();
    std::memcpy(m_data, bytes.data(), bytes.size());
    m_size = bytes.size();
  }
  ~GuardedBytes() {
    if (m_area != nullptr) munmap(m_area, m_length);
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  char* data() const { return m_data; }
  size_t size() const { return m_size; }

 private:
  char* m_area = nullptr;
  char* m_data = nullptr;
  size_t m_length = 0;
  size_t m_size = 0;
};

}  // namespace vltest::fileio
