// A new file made complete under a temporary name beside its target, then renamed over it.
#pragma once

#include <string>
#include <string_view>

namespace vl {

// Writing "name" straight away would truncate the previous file before the new one is complete; a crash,
// a kill or a full disk in between would lose both. The temporary lives in the target's folder so that the
// rename stays on one file system and replaces the target in one step.
class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() { abort(); }

  // Creates the temporary (mode of the existing target, else 0666 less the umask); false with errno set.
  bool create(const std::string& target);
  int fd() const { return fd_; }
  const std::string& temp_path() const { return temp_; }
  const std::string& target() const { return target_; }
  // The descriptor now belongs to someone else, who closes it.
  void hand_over_fd() { fd_ = -1; }
  // Flushes the temporary to disk and renames it over the target; false with errno set (temporary removed).
  bool commit();
  // Removes the temporary; the target is left as it was.
  void abort();

 private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
};

// Replaces path with bytes in one step; false with errno set, path then unchanged.
bool write_file_atomically(const std::string& path, std::string_view bytes);

}  // namespace vl
