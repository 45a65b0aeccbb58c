// Datum-shift values and the header of the datum-shift file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <tiff60vl/coords.h>

#include "georef/datum.h"

namespace vl {
namespace {

// Lines are read in pieces of at most this many characters, as the file format was
// written for; a longer line continues as a piece of its own.
constexpr std::size_t kMaxLine = 127;

constexpr std::string_view kDateKey = "DATE";
constexpr std::string_view kScanDateKey = "SCANDATE";

// The text is handed over as a string of its own: the line it comes from is not
// terminated.
bool ReadShiftDate(std::string_view text, char terminator, DateRec& date) {
  const std::string copy(text);
  return UnFormatDate(copy.c_str(), &date, terminator) == 1;
}

class HeaderScanner {
 public:
  enum class Step { kMore, kDone, kFail };

  HeaderScanner(char terminator, char separator, ShiftFileHeader& header)
      : terminator_(terminator), separator_(separator), header_(header) {}

  Step Line(std::string_view line) {
    const std::size_t start = consumed_;
    consumed_ += line.size();
    if (line.find('\0') != std::string_view::npos) return Step::kFail;
    const bool comment = !line.empty() && line.front() == terminator_;
    if (comment) return seenDate_ ? Step::kMore : Step::kFail;

    const auto sep = line.find(seenDate_ ? separator_ : '=');
    if (sep == std::string_view::npos) return Step::kFail;
    const std::string_view key = line.substr(0, sep);
    std::string_view value = line.substr(sep + 1);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
    if (!seenDate_) {
      if (key.size() < kDateKey.size() || !EqualNoCase(key.substr(key.size() - kDateKey.size()), kDateKey) ||
          !ReadShiftDate(value, terminator_, header_.date)) {
        return Step::kFail;
      }
      seenDate_ = true;
      return Step::kMore;
    }
    if (EqualNoCase(key, kScanDateKey)) {
      // The scan date replaces the file date: it is the one installed copies compare.
      header_.secondDate = DateRec{};
      return ReadShiftDate(value, terminator_, header_.date) ? Step::kDone : Step::kFail;
    }
    if (header_.dataLines == 0) {
      if (start > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return Step::kFail;
      header_.dataOffset = static_cast<int32_t>(start);
    }
    if (header_.dataLines == std::numeric_limits<int32_t>::max()) return Step::kFail;
    ++header_.dataLines;
    return Step::kMore;
  }

  // A file without its DATE line says nothing about its data.
  bool Finish() const { return seenDate_; }

 private:
  char terminator_;
  char separator_;
  ShiftFileHeader& header_;
  std::size_t consumed_ = 0;
  bool seenDate_ = false;
};

// The next piece of a line: up to and including '\n', at most kMaxLine characters.
std::size_t PieceLength(std::span<const char> rest) {
  const std::size_t limit = std::min(rest.size(), kMaxLine);
  const auto* nl = static_cast<const char*>(std::memchr(rest.data(), '\n', limit));
  return nl == nullptr ? limit : static_cast<std::size_t>(nl - rest.data()) + 1;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool ScanDatumShiftHeader(std::span<const char> bytes, char terminator, char separator, ShiftFileHeader& header) {
  header = ShiftFileHeader{};
  HeaderScanner scanner(terminator, separator, header);
  while (!bytes.empty()) {
    const std::size_t n = PieceLength(bytes);
    switch (scanner.Line({bytes.data(), n})) {
      case HeaderScanner::Step::kFail:
        return false;
      case HeaderScanner::Step::kDone:
        return true;
      case HeaderScanner::Step::kMore:
        break;
    }
    bytes = bytes.subspan(n);
  }
  return scanner.Finish();
}

}  // namespace vl

double ConvertShiftVal(double value, int32_t direction, int32_t fromUnits, int32_t toUnits) {
  enum Units : int32_t { kSeconds = 0, kMinutes = 1, kDegrees = 2 };
  if (direction == 1) value = -value;
  auto inRange = [](int32_t u) { return u >= kSeconds && u <= kDegrees; };
  if (!inRange(fromUnits) || !inRange(toUnits)) return value;
  constexpr double kSecondsPer[] = {1.0, 60.0, 3600.0};
  return value * kSecondsPer[fromUnits] / kSecondsPer[toUnits];
}

int32_t TIF_GetDatumShiftFileAndDate(const char* path, DateRec* date, DateRec* secondDate, int32_t& dataOffset,
                                     int32_t& fileSize, int32_t& dataLines, FILE** file, int32_t closeWhenDone,
                                     char terminator, char separator) {
  dataLines = 0;
  fileSize = 0;
  dataOffset = 0;
  if (file != nullptr) *file = nullptr;
  if (path == nullptr || date == nullptr) return 0;
  *date = DateRec{};
  if (secondDate != nullptr) *secondDate = DateRec{};

  // Opened without blocking so that a FIFO or device in the file's place is refused by
  // the check below instead of stalling the caller.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > std::numeric_limits<int32_t>::max() ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return 0;
  }
  vl::FilePtr f(::fdopen(fd, "r"));
  if (!f) {
    ::close(fd);
    return 0;
  }
  fileSize = static_cast<int32_t>(st.st_size);

  // The whole file is read once, bounded by the size found above: the header scan needs
  // every line to count the data lines.
  std::vector<char> bytes(static_cast<std::size_t>(fileSize));
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f.get()));

  vl::ShiftFileHeader header;
  if (!vl::ScanDatumShiftHeader(bytes, terminator, separator, header)) return 0;
  if (std::fseek(f.get(), header.dataOffset, SEEK_SET) != 0) return 0;

  *date = header.date;
  if (secondDate != nullptr) *secondDate = header.secondDate;
  dataOffset = header.dataOffset;
  dataLines = header.dataLines;
  // Without a place to hand the open file to, it is closed rather than lost.
  if (closeWhenDone != 1 && file != nullptr) *file = f.release();
  return 1;
}

const char* FindChar(const char* text, char c, int32_t& index) {
  index = 0;
  if (text == nullptr) return nullptr;
  const char* hit = std::strchr(text, c);
  const std::size_t at = hit != nullptr ? static_cast<std::size_t>(hit - text) : std::strlen(text);
  index = static_cast<int32_t>(std::min<std::size_t>(at, std::numeric_limits<int32_t>::max()));
  return hit;
}

const char* FindLastChar(const char* text, char c, int32_t& index) {
  if (text == nullptr) return nullptr;
  const char* hit = std::strrchr(text, c);
  if (hit != nullptr) {
    index = static_cast<int32_t>(
        std::min<std::size_t>(static_cast<std::size_t>(hit - text), std::numeric_limits<int32_t>::max()));
  }
  return hit;
}
