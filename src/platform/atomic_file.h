// A new file made complete under no name (or a temporary one beside its target), then put in its place.
#pragma once

#include <string>
#include <string_view>

namespace vl {

// Writing "name" straight away would truncate the previous file before the new one is complete; a crash,
// a kill or a full disk in between would lose both. The new file is made without a name where the file
// system allows it (Linux O_TMPFILE), so that nothing is left behind whatever stops the process; it gets
// the target's name only when it is complete. Elsewhere it is a temporary beside the target, renamed over
// it, which TIF_DiscardPendingWrites removes from a signal handler.
class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile() { abort(); }

  // Creates the new file (mode of the existing target, else 0666 less the umask); false with errno set.
  bool create(const std::string& target);
  int fd() const { return fd_; }
  // A second descriptor of the new file for someone else to own and close; -1 with errno set.
  int share_fd() const;
  // The temporary's name; empty for a file without a name.
  const std::string& temp_path() const { return temp_; }
  const std::string& target() const { return target_; }
  bool unnamed() const { return fd_ >= 0 && temp_.empty(); }
  // Flushes the new file to disk and puts it in the target's place in one step; false with errno set (the
  // new file is then gone and the target as it was).
  bool commit();
  // Drops the new file; the target is left as it was.
  void abort();

 private:
  bool create_unnamed(const std::string& folder);
  bool create_named(const std::string& folder);
  bool link_into_place();
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  int slot_ = -1;  // the temporary's entry among those a signal handler removes
};

// Replaces path with bytes in one step; false with errno set, path then unchanged.
bool write_file_atomically(const std::string& path, std::string_view bytes);

// Tests only: false makes every new file a named temporary, as on a file system without unnamed files.
void allow_unnamed_files(bool allow);

}  // namespace vl
