// Output folders and failed writes in the system's own words.
#include "output_path.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <cstring>
#include <filesystem>

#include <tiff60vl/frame.h>
#include <tiff60vl/writer.h>

namespace vlcli {
namespace {

// Checks input and output paths, words the reason when a write fails, and writes files that appear
// under their name only when complete. In PendingOutput, bytes go from the stream through
// DescriptorBuffer to the pending file's descriptor, and the first write error is kept in the
// buffer until commit looks at it. The order is open, write to the stream, commit; without a
// commit the destructor discards the file. Error texts depend on errno, so it is read or restored
// before later calls can change it.
std::string folderOf(const std::string& output) {
  const std::filesystem::path parent = std::filesystem::path(output).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

bool readableFile(const std::string& path, std::string& error) {
  // O_NONBLOCK keeps the open from waiting when the path is a FIFO without a writer. A folder also
  // opens read-only, hence the fstat below.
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
  // A failing stat is no error here: the output usually does not exist yet.
  if (::stat(output.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = output + " is a folder; give a file name";
    return false;
  }
  return true;
}

std::string writeFailure(const std::string& output, const std::string& libraryText) {
  // Taken first, since the calls below may overwrite errno.
  const int err = errno;
  // The library keeps the failed system call's error in its own (Windows) numbering, where errno may have
  // been changed since by the clean-up after the failure.
  constexpr int32_t kRecordedDiskFull = 112, kRecordedFileTooLarge = 223;
  const int32_t recorded = GetStdLibError();
  const std::string folder = folderOf(output);
  struct statvfs fs {};
  // Besides the error codes, less than 64 KiB available to unprivileged users counts as full: with
  // 4096-byte fragments, 15 free ones (61440 bytes) do and 16 do not.
  const bool full = err == ENOSPC || err == EDQUOT || recorded == kRecordedDiskFull ||
                    (::statvfs(folder.c_str(), &fs) == 0 && fs.f_bavail * fs.f_frsize < 64 * 1024);
  if (full)
    return output + ": the disk holding " + folder + " is full (" + std::strerror(ENOSPC) +
           "); nothing was written: free some space or write elsewhere";
  if (err == EFBIG || recorded == kRecordedFileTooLarge)
    return output + ": the file grew past the size limit of this process or of the file system (" +
           std::strerror(EFBIG) + "); nothing was written: raise the limit (ulimit -f) or write elsewhere";
  std::string reason;
  // Catches a folder that was removed or became unwritable after the check made before the write.
  if (!outputFolderWritable(output, reason)) return reason;
  // libtiff's "Cannot open" gives no reason; a process out of descriptors is one a folder check cannot see.
  constexpr int32_t kRecordedTooManyOpenFiles = 4;
  if (recorded == kRecordedTooManyOpenFiles || err == EMFILE || err == ENFILE) {
    const char* reason = std::strerror(err == ENFILE ? ENFILE : EMFILE);
    // The library's text may already hold the system's reason; then only the advice is added.
    if (libraryText.find(reason) != std::string::npos)
      return libraryText + "; raise the limit of open files (ulimit -n)";
    return libraryText + " (" + reason + "; raise the limit of open files, ulimit -n)";
  }
  return libraryText;
}

namespace {

// Writes everything to a descriptor, keeping the first failure's errno for the message.
bool writeAll(int fd, const char* p, size_t left, int& failure) {
  // write may take fewer bytes than asked, so the loop goes on from where it stopped. A signal
  // that interrupts it before any byte is written only causes another try.
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so it is reported as a full disk.
      failure = n == 0 ? ENOSPC : errno;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// A stream buffer over the pending file's descriptor.
class DescriptorBuffer : public std::streambuf {
 public:
  void attach(int fd) { fd_ = fd; }
  int failure() const { return failure_; }

 protected:
  // Runs when the buffer is full, and also on the first single character, as no put area exists
  // until sync sets one. The character that did not fit becomes the first byte of the emptied
  // buffer.
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    buffer_[0] = traits_type::to_char_type(c);
    setp(buffer_, buffer_ + sizeof buffer_);
    pbump(1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    // Buffered characters go out first to keep the byte order; the block itself then bypasses the
    // buffer.
    if (sync() != 0) return 0;
    return writeAll(fd_, s, static_cast<size_t>(n), failure_) ? n : 0;
  }
  int sync() override {
    const size_t pending = static_cast<size_t>(pptr() - pbase());
    // After one failure nothing more is written, so the file gets no bytes beyond a gap and
    // failure_ keeps the first error. The buffer is emptied either way.
    const bool ok = failure_ == 0 && writeAll(fd_, pbase(), pending, failure_);
    setp(buffer_, buffer_ + sizeof buffer_);
    return ok ? 0 : -1;
  }

 private:
  int fd_ = -1;
  int failure_ = 0;
  char buffer_[64 * 1024];
};

}  // namespace

// buffer is declared before stream, because stream is built on its address and must be destroyed
// first.
struct PendingOutput::State {
  VLPendingFile* file = nullptr;
  std::string path;
  DescriptorBuffer buffer;
  std::ostream stream{&buffer};
};

PendingOutput::PendingOutput() : state_(std::make_unique<State>()) {}

PendingOutput::~PendingOutput() { TIF_DiscardPendingFile(state_->file); }

bool PendingOutput::open(const std::string& path, std::string& message) {
  // Opening again drops a file that was still uncommitted.
  TIF_DiscardPendingFile(state_->file);
  state_->path = path;
  state_->file = TIF_CreatePendingFile(path.c_str());
  if (state_->file == nullptr) {
    message = writeFailure(path, path + ": " + std::strerror(errno));
    return false;
  }
  state_->buffer.attach(TIF_PendingFileDescriptor(state_->file));
  return true;
}

std::ostream& PendingOutput::stream() { return state_->stream; }

bool PendingOutput::commit(std::string& message) {
  state_->stream.flush();
  // Ownership leaves the state here, so the destructor does not discard a file that commit has
  // already dealt with.
  VLPendingFile* file = std::exchange(state_->file, nullptr);
  if (state_->buffer.failure() != 0 || !state_->stream) {
    // writeFailure reads errno, so the recorded error is put back, and again after the discard,
    // which may change it. EIO stands in when the stream failed without a recorded error.
    errno = state_->buffer.failure() != 0 ? state_->buffer.failure() : EIO;
    const int err = errno;
    TIF_DiscardPendingFile(file);
    errno = err;
    message = writeFailure(state_->path, state_->path + ": " + std::strerror(err));
    return false;
  }
  if (TIF_CommitPendingFile(file) != 0) {
    message = writeFailure(state_->path, state_->path + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

bool writeAtomically(const std::string& path, const void* bytes, size_t size, std::string& message) {
  PendingOutput output;
  if (!output.open(path, message)) return false;
  // The result needs no check here: a failed write leaves its mark in the stream and the buffer,
  // and commit tests both.
  output.stream().write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  return output.commit(message);
}

}  // namespace vlcli
