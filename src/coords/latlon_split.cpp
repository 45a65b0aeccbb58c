// Splitting coordinate texts: degrees from the rest, and a latitude from its longitude.
#include <cstring>
#include <string_view>

#include <tiff60vl/coords.h>

namespace {

constexpr char kDegreeSign = '\xB0';
constexpr char kMinuteMark = '\xB4';
constexpr std::size_t kMinTextLength = 2;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsSignOrBlank(char c) {
  return c == '-' || c == '+' || c == ' ';
}

// A NUL-terminated text built in a caller's buffer of known size; it stays terminated after
// every append, so a part abandoned half-way is still a text.
class TextOut {
 public:
  TextOut(char* data, std::size_t size) : data_(data), size_(size) {
    if (size_ > 0) data_[0] = '\0';
  }
  bool Append(char c) {
    if (len_ + 1 >= size_) return false;
    data_[len_++] = c;
    data_[len_] = '\0';
    return true;
  }

 private:
  char* data_;
  std::size_t size_;
  std::size_t len_ = 0;
};

// One part of a combined text: signs and blanks, then digits, blanks and '.', then the
// character that ends them, kept only when it is a hemisphere letter.
bool SplitPart(std::string_view text, std::size_t& pos, TextOut& out) {
  while (pos < text.size() && IsSignOrBlank(text[pos])) {
    if (!out.Append(text[pos++])) return false;
  }
  if (pos >= text.size() || !IsDigit(text[pos])) return false;
  while (pos < text.size() && (IsDigit(text[pos]) || text[pos] == ' ' || text[pos] == '.')) {
    if (!out.Append(text[pos++])) return false;
  }
  if (pos < text.size()) {
    const char end = text[pos++];
    if (std::strchr("NSEWnsew", end) != nullptr && !out.Append(end)) return false;
  }
  return true;
}

}  // namespace

int32_t SplitDegreeFromLatLonSized(const char* in, char* degOut, size_t degSize, char* restOut, size_t restSize,
                                   int32_t stripMarks) {
  if (in == nullptr || degOut == nullptr || restOut == nullptr) return 0;
  const std::string_view text(in);
  if (text.size() < kMinTextLength) return 0;
  TextOut deg(degOut, degSize);
  std::size_t pos = 0;
  while (pos < text.size() && IsSignOrBlank(text[pos])) {
    if (!deg.Append(text[pos++])) return 0;
  }
  if (pos >= text.size() || !IsDigit(text[pos])) return 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    if (!deg.Append(text[pos++])) return 0;
  }
  if (pos < text.size() && text[pos] == kDegreeSign) {
    if (stripMarks == 0 && !deg.Append(kDegreeSign)) return 0;
    ++pos;
  }
  while (pos < text.size() && text[pos] == ' ') ++pos;
  TextOut rest(restOut, restSize);
  // "45 .5" means 45 degrees and half a minute.
  if (pos < text.size() && text[pos] == '.' && !rest.Append('0')) return 0;
  for (; pos < text.size(); ++pos) {
    if (stripMarks != 0 && text[pos] == kMinuteMark) continue;
    if (!rest.Append(text[pos])) return 0;
  }
  return 1;
}

int32_t SplitDegreeFromLatLon(const char* in, char* degOut, char* restOut, int32_t stripMarks) {
  if (in == nullptr) return 0;
  // Neither part can be longer than the text itself.
  const std::size_t size = std::strlen(in) + 1;
  return SplitDegreeFromLatLonSized(in, degOut, size, restOut, size, stripMarks);
}

int32_t SplitLatFromLongSized(const char* in, char* latOut, size_t latSize, char* lonOut, size_t lonSize) {
  if (in == nullptr || latOut == nullptr || lonOut == nullptr) return 0;
  const std::string_view text(in);
  if (text.size() < kMinTextLength) return 0;
  TextOut lat(latOut, latSize);
  std::size_t pos = 0;
  if (!SplitPart(text, pos, lat)) return 0;
  TextOut lon(lonOut, lonSize);
  if (pos < text.size() && !SplitPart(text, pos, lon)) return 0;
  return 1;
}

int32_t SplitLatFromLong(const char* in, char* latOut, char* lonOut) {
  if (in == nullptr) return 0;
  const std::size_t size = std::strlen(in) + 1;
  return SplitLatFromLongSized(in, latOut, size, lonOut, size);
}
