// What the commands say about their files: one that cannot be read, a folder that cannot take an output,
// a disk that filled up.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

namespace vlcli {

/// True when path names a file that can be opened for reading; otherwise false with the reason (in the
/// system's words, or "is a folder") in error.
bool readableFile(const std::string& path, std::string& error);

/// True when the folder of output exists and can take a new file; otherwise false with the reason
/// (in the system's words) in error. Checked before anything is read or written.
bool outputFolderWritable(const std::string& output, std::string& error);

/// The message for a write of output that failed with the library's text: a full disk or a lost
/// folder is told as such, and so is a file past the size limit (the library's own text says only that a write
/// failed), else the text.
std::string writeFailure(const std::string& output, const std::string& libraryText);

/// Writes bytes to a new file that takes path's place only when complete (made without a name where the
/// file system allows, so that not even a kill leaves anything behind), so that a failed write never leaves
/// a partial file nor destroys an earlier one. False with the reason in message.
bool writeAtomically(const std::string& path, const void* bytes, size_t size, std::string& message);

/// A file written through a stream that takes path's place only when committed, as writeAtomically's;
/// dropped when it goes out of scope uncommitted.
class PendingOutput {
 public:
  PendingOutput();
  ~PendingOutput();
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  /// False with the reason in message.
  bool open(const std::string& path, std::string& message);
  std::ostream& stream();
  /// Flushes the stream and puts the file in place; false with the reason in message (nothing then left).
  bool commit(std::string& message);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vlcli
