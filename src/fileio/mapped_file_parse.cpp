// CMappedFile: record and field parsing over the data, and field conversion.
#include <tiff60vl/fileio.h>

#include <locale.h>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kLineFeed = 10;
constexpr char kBlank = ' ';

// Lengths are reported in 32 bits: a longer field is cut, which keeps a caller that reads length bytes from the
// field inside the data.
int32_t lengthOf(size_t n) {
  return n < static_cast<size_t>(std::numeric_limits<int32_t>::max()) ? static_cast<int32_t>(n)
                                                                       : std::numeric_limits<int32_t>::max();
}

void addSaturated(int32_t& counter, size_t n) {
  const auto room = static_cast<size_t>(std::numeric_limits<int32_t>::max() - counter);
  counter = n < room ? counter + static_cast<int32_t>(n) : std::numeric_limits<int32_t>::max();
}

}  // namespace

// The bytes of a line end whose first byte c was just taken at pos - 1: a carriage return followed by a line
// feed inside the data is one line end of two bytes, and pos then steps over the line feed.
uint32_t CMappedFile::stepOverLineEnd(uint8_t c, size_t& pos) const {
  if (c == kCarriageReturn && pos < m_ulFileSize && m_pbyFileBaseAddr[pos] == kLineFeed) {
    ++pos;
    return 2;
  }
  return 1;
}

int32_t CMappedFile::IsLineEnd(char c, int32_t& count) {
  const auto byte = static_cast<uint8_t>(c);
  if (!isLineEndChar(byte)) {
    count = 0;
    return -1;
  }
  count = hasData() ? static_cast<int32_t>(stepOverLineEnd(byte, m_ulCurFileOffset)) : 1;
  return 0;
}

// The scans below keep the offset in a local and store it once: they run over every byte of a file.
int32_t CMappedFile::FindNextDelimiter(int32_t lineMode, int32_t& length, size_t& offset) {
  if (!hasData() || !m_pszLineEnds) {
    length = -1;
    offset = m_ulCurFileOffset;
    return -1;
  }
  const bool fieldMode = lineMode == 0 && m_pszFieldDelimiters;
  const uint8_t* const data = m_pbyFileBaseAddr;
  const size_t size = m_ulFileSize;
  const size_t start = m_ulCurFileOffset;
  size_t pos = start;
  int32_t result = -1;
  uint32_t terminator = 0;  // bytes of delimiter and line end that closed the field
  while (pos < size) {
    const uint8_t c = data[pos++];
    if (m_isLineEnd[c]) {
      result = 0;
      terminator = stepOverLineEnd(c, pos);
      break;
    }
    if (!fieldMode) continue;
    const int32_t delimiter = c == 0 ? m_nFieldDelimiters + 1 : m_delimiterNumber[c];
    if (delimiter == 0) continue;
    result = delimiter;
    terminator = 1;
    // A delimiter that closes its line reports the line end, so that callers see the record finish.
    if (pos < size && m_isLineEnd[data[pos]]) {
      const uint8_t next = data[pos++];
      result = 0;
      terminator += stepOverLineEnd(next, pos);
    }
    break;
  }
  m_ulCurFileOffset = pos;
  offset = pos;
  length = lengthOf(pos - start - terminator);
  return result;
}

int32_t CMappedFile::FindThisDelimiter(int32_t& which, int32_t stopAtLineEnd, int32_t& length, size_t& offset) {
  if (!hasData() || !m_pszLineEnds || !m_pszFieldDelimiters || which < 0 || which >= m_nFieldDelimiters) {
    which = -1;
    length = -1;
    offset = m_ulCurFileOffset;
    return -1;
  }
  const auto wanted = static_cast<uint8_t>(m_pszFieldDelimiters[which]);
  const uint8_t* const data = m_pbyFileBaseAddr;
  const size_t size = m_ulFileSize;
  const size_t start = m_ulCurFileOffset;
  size_t pos = start;
  uint32_t skipped = 0;  // the delimiter and every line-end byte met on the way
  int32_t result = -1;
  length = -1;
  while (pos < size) {
    const uint8_t c = data[pos++];
    if (m_isLineEnd[c]) {
      if (stopAtLineEnd == 1) {
        which = 0;
        return -1;  // the current offset stays at start
      }
      skipped += stepOverLineEnd(c, pos);
      continue;
    }
    if (c != wanted) continue;
    result = which;
    skipped += 1;
    if (pos < size && m_isLineEnd[data[pos]]) {
      const uint8_t next = data[pos++];
      result = 0;
      skipped += stepOverLineEnd(next, pos);
    }
    break;
  }
  m_ulCurFileOffset = pos;
  offset = pos;
  length = lengthOf(pos - start - skipped);
  return result;
}

int32_t CMappedFile::FindLastDelimiter(int32_t& which, int32_t stopAtLineEnd, int32_t& length, size_t& offset,
                                       int32_t after) {
  if (!hasData() || !m_pszLineEnds || !m_pszFieldDelimiters || which < 0 || which >= m_nFieldDelimiters) {
    which = -1;
    length = -1;
    offset = m_ulCurFileOffset;
    return -1;
  }
  if (m_ulCurFileOffset == 0) {
    length = 0;
    offset = 0;
    return -1;
  }
  const auto wanted = static_cast<uint8_t>(m_pszFieldDelimiters[which]);
  const size_t start = m_ulCurFileOffset;
  bool lastWasLineEnd = false;
  // At the end of the data there is no byte under the offset: the scan begins with the last one.
  for (size_t pos = start < m_ulFileSize ? start : m_ulFileSize - 1; pos >= 1; --pos) {
    const uint8_t c = m_pbyFileBaseAddr[pos];
    lastWasLineEnd = isLineEndChar(c);
    if (lastWasLineEnd && stopAtLineEnd == 1) {
      which = 0;
      length = 0;
      m_ulCurFileOffset = start;
      offset = start;
      return 0;
    }
    if (c != wanted) continue;
    if (after == 1) {
      m_ulCurFileOffset = pos + 1;
      length = lengthOf(start - m_ulCurFileOffset);
      int32_t result = which;
      if (m_ulCurFileOffset < m_ulFileSize && isLineEndChar(m_pbyFileBaseAddr[m_ulCurFileOffset])) {
        ++m_ulCurFileOffset;
        result = 0;
      }
      offset = m_ulCurFileOffset;
      return result;
    }
    m_ulCurFileOffset = pos - 1;
    length = lengthOf(start - m_ulCurFileOffset - 1);
    offset = m_ulCurFileOffset;
    return which;
  }
  m_ulCurFileOffset = start;
  length = 0;
  offset = start;
  return lastWasLineEnd ? 0 : -1;
}

int32_t CMappedFile::SkipLeadingBlanks(int32_t& counter) {
  int32_t skipped = 0;
  if (!hasData()) return 0;
  while (m_ulCurFileOffset < m_ulFileSize && m_pbyFileBaseAddr[m_ulCurFileOffset] == kBlank) {
    ++m_ulCurFileOffset;
    ++skipped;
    ++counter;
  }
  return skipped;
}

int32_t CMappedFile::DiscardLineEnds(size_t& offset) {
  m_ulCurFileOffset = offset;
  if (!hasData() || m_ulCurFileOffset >= m_ulFileSize || !isLineEndChar(m_pbyFileBaseAddr[m_ulCurFileOffset])) {
    return 0;
  }
  while (m_ulCurFileOffset < m_ulFileSize && isLineEndChar(m_pbyFileBaseAddr[m_ulCurFileOffset])) ++m_ulCurFileOffset;
  offset = m_ulCurFileOffset;
  return 1;
}

int32_t CMappedFile::IsLineContinuation(const char* p) {
  if (!m_pszLineContinuation || p == nullptr || !hasData()) return 0;
  // The room is counted from the current offset, and from p itself when p points into the data, so that the
  // comparison never runs past the end of the data whichever of the two lies further on.
  uint64_t room = m_ulCurFileOffset < m_ulFileSize ? m_ulFileSize - m_ulCurFileOffset : 0;
  // Compared as integers: p may point anywhere, and pointers into different blocks have no order.
  const auto at = reinterpret_cast<uintptr_t>(p);
  const auto begin = reinterpret_cast<uintptr_t>(m_pbyFileBaseAddr);
  if (at >= begin && at - begin < m_ulFileSize) {
    const uint64_t fromP = m_ulFileSize - (at - begin);
    if (fromP < room) room = fromP;
  }
  const auto markerLength = static_cast<uint64_t>(m_nLineContinuation);
  if (markerLength > room) return 0;
  return std::memcmp(p, m_pszLineContinuation.get(), markerLength) == 0 ? 1 : 0;
}

int32_t CMappedFile::DiscardLineContinuation() {
  if (!m_pszLineContinuation || !hasData() || m_ulCurFileOffset >= m_ulFileSize) return 0;
  if (IsLineContinuation(reinterpret_cast<const char*>(m_pbyFileBaseAddr + m_ulCurFileOffset)) == 0) return 0;
  m_ulCurFileOffset += static_cast<size_t>(m_nLineContinuation);
  return 1;
}

int32_t CMappedFile::SpacePastCurRecord(int32_t skipCurrentLine, int32_t& count, size_t& offset) {
  count = 0;
  offset = m_ulCurFileOffset;
  if (!hasData() || m_ulCurFileOffset >= m_ulFileSize) return 0;
  int32_t length = 0;
  // Each line end counts as two bytes, the carriage return and line feed of the files these records come from.
  if (skipCurrentLine == 1) {
    FindNextDelimiter(1, length, offset);
    count = 0;
    addSaturated(count, static_cast<size_t>(length) + 2);
  }
  auto continues = [this] {
    return m_ulCurFileOffset < m_ulFileSize &&
           IsLineContinuation(reinterpret_cast<const char*>(m_pbyFileBaseAddr + m_ulCurFileOffset)) == 1;
  };
  if (!continues()) {
    offset = m_ulCurFileOffset;
    return 0;
  }
  do {
    addSaturated(count, 2);
    const int32_t ended = FindNextDelimiter(1, length, offset);
    addSaturated(count, length > 0 ? static_cast<size_t>(length) : 0);
    if (ended < 0) break;
  } while (continues());
  offset = m_ulCurFileOffset;
  return 1;
}

namespace {

// A field is converted from a zero-terminated copy: short ones on the stack, as they nearly all are.
class FieldText {
 public:
  FieldText(const char* field, int32_t length) {
    const auto n = static_cast<size_t>(length);
    char* target = m_small;
    if (n >= sizeof m_small) {
      m_large.reset(new (std::nothrow) char[n + 2]);
      target = m_large.get();
    }
    if (target != nullptr) {
      std::memcpy(target, field, n);
      target[n] = '\0';
    }
    m_text = target;
  }
  const char* c_str() const { return m_text; }

 private:
  char m_small[256];
  std::unique_ptr<char[]> m_large;
  const char* m_text = nullptr;
};

// The standard conversions follow the process locale; the files hold "C" numbers whatever the host has set.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

int32_t CMappedFile::LoadCStringFromField(std::string& text, const char* field, int32_t length) {
  if (field == nullptr || length < 1) return 0;
  text.assign(field, strnlen(field, static_cast<size_t>(length)));
  return length;
}

double CMappedFile::GetDoubleFromField(const char* field, int32_t length) {
  if (field == nullptr || length < 1) return 0.0;
  // Decimal numbers, the common case, are read in place; hexadecimal ones and values out of range take the
  // standard conversion, whose results for them from_chars does not give.
  const char* p = field;
  const char* end = field + length;
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  const bool plus = p < end && *p == '+';
  if (plus) ++p;
  const bool hex = end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  const bool hexAfterMinus = end - p >= 3 && p[0] == '-' && p[1] == '0' && (p[2] == 'x' || p[2] == 'X');
  if (plus && p < end && *p == '-') return 0.0;
  if (!hex && !hexAfterMinus) {
    double value = 0.0;
    const std::from_chars_result read = std::from_chars(p, end, value);
    if (read.ec == std::errc()) return value;
    if (read.ec == std::errc::invalid_argument) return 0.0;
  }
  FieldText copy(field, length);
  if (copy.c_str() == nullptr) return 0.0;
  const locale_t locale = cLocale();
  return locale != static_cast<locale_t>(nullptr) ? strtod_l(copy.c_str(), nullptr, locale)
                                                  : std::strtod(copy.c_str(), nullptr);
}

uint32_t CMappedFile::GetULongFromField(const char* field, int32_t length, int32_t base) {
  if (field == nullptr || length < 1) return 0;
  FieldText copy(field, length);
  const char* p = copy.c_str();
  if (p == nullptr) return 0;
  // The conversion of a 32-bit unsigned long: a sign is applied modulo 2^32, a magnitude beyond 32 bits
  // saturates at 0xFFFFFFFF.
  const char* digits = p;
  while (*digits == ' ' || (*digits >= '\t' && *digits <= '\r')) ++digits;
  bool negative = false;
  if (*digits == '-' || *digits == '+') {
    negative = *digits == '-';
    ++digits;
  }
  // Neither a second sign nor a blank may follow the sign.
  if (*digits == '-' || *digits == '+' || *digits == ' ' || (*digits >= '\t' && *digits <= '\r')) return 0;
  errno = 0;
  const unsigned long long magnitude = std::strtoull(digits, nullptr, base);
  if (errno == ERANGE || magnitude > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  const auto value = static_cast<uint32_t>(magnitude);
  return negative ? static_cast<uint32_t>(0u - value) : value;
}
