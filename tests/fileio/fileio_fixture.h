// Small helpers for the mapped-file tests: a temporary folder, file contents, bytes that end at a guard page.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
