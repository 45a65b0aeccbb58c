// CMappedFile: big-endian numbers, writing with line-end conversion, and cutting the data.
#include <tiff60vl/fileio.h>

#include <cstring>

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';

void putBigEndian(uint8_t* p, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    p[i] = static_cast<uint8_t>(value & 0xFFu);
    value >>= 8;
  }
}

struct Converted {
  size_t written;  // bytes put into the destination
  bool complete;   // the whole source went in
};

// The output conversion with a hard bound: nothing at or past destination + room, and a CR LF pair that does
// not fit as a whole is not begun.
Converted convertBounded(const char* source, char* destination, size_t room) {
  size_t n = 0;
  char previous = '\0';
  for (const char* p = source; *p != '\0'; previous = *p++) {
    const bool expand = *p == kLineFeed && previous != kCarriageReturn;
    const size_t need = expand ? 2 : 1;
    if (room - n < need) return {n, false};
    if (expand) destination[n++] = kCarriageReturn;
    destination[n++] = *p;
  }
  return {n, true};
}

}  // namespace

int32_t CMappedFile::GetBinaryLong(const uint8_t* p) {
  return static_cast<int32_t>(GetBinaryULong(p));
}

uint32_t CMappedFile::GetBinaryULong(const uint8_t* p) {
  if (p == nullptr) return 0;
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

int32_t CMappedFile::GetBinaryShort(const uint8_t* p) {
  return GetBinaryUShort(p);
}

int32_t CMappedFile::GetBinaryUShort(const uint8_t* p) {
  if (p == nullptr) return 0;
  return (static_cast<int32_t>(p[0]) << 8) | p[1];
}

double CMappedFile::GetBinaryDouble(const uint8_t* p) {
  double value = 0.0;
  if (p != nullptr) std::memcpy(&value, p, sizeof value);
  return value;
}

float CMappedFile::GetBinaryFloat(const uint8_t* p) {
  float value = 0.0f;
  if (p != nullptr) std::memcpy(&value, p, sizeof value);
  return value;
}

// Writes go to the current offset, where the room is counted; the write position follows the offset after
// every write, so a position left behind by parsing or by a cut can never aim a write past the data.
int32_t CMappedFile::SetBinaryLong(uint32_t value, uint8_t* p) {
  if (p != nullptr) {
    putBigEndian(p, value, 4);
    return 1;
  }
  if (!canWrite() || roomLeft() < 4) return 0;
  putBigEndian(m_pbyFileBaseAddr + m_ulCurFileOffset, value, 4);
  m_ulCurFileOffset += 4;
  syncWriteAddr();
  return 1;
}

int32_t CMappedFile::SetBinaryShort(uint16_t value, uint8_t* p) {
  if (p != nullptr) {
    putBigEndian(p, value, 2);
    return 1;
  }
  if (!canWrite() || roomLeft() < 2) return 0;
  putBigEndian(m_pbyFileBaseAddr + m_ulCurFileOffset, value, 2);
  m_ulCurFileOffset += 2;
  syncWriteAddr();
  return 1;
}

size_t CMappedFile::WriteBinDataToFile(const void* bytes, size_t count) {
  if (bytes == nullptr || !canWrite()) return 0;
  const size_t n = count < roomLeft() ? count : roomLeft();
  std::memmove(m_pbyFileBaseAddr + m_ulCurFileOffset, bytes, n);
  m_ulCurFileOffset += n;
  syncWriteAddr();
  return n;
}

int32_t CMappedFile::ConvertLineEndsOnOutput(const char* source, char* destination, int32_t limit) {
  if (destination == nullptr) return 0;
  int32_t n = 0;
  if (source != nullptr) {
    char previous = '\0';
    for (const char* p = source; *p != '\0' && n < limit; previous = *p++) {
      if (*p == kLineFeed && previous != kCarriageReturn) destination[n++] = kCarriageReturn;
      destination[n++] = *p;
    }
  }
  destination[n] = '\0';
  return n;
}

int32_t CMappedFile::WriteASCIIToFile(const char* text, MappdFileWritePolicy writePolicy) {
  if (text == nullptr || !canWrite()) return -1;
  const uint64_t need = std::strlen(text) + (writePolicy == MappdFileCountTerminator ? 1u : 0u);
  const bool fits = static_cast<uint64_t>(m_ulCurFileOffset) + need < m_ulFileSize;
  const size_t room = roomLeft();
  char* destination = reinterpret_cast<char*>(m_pbyFileBaseAddr + m_ulCurFileOffset);
  // The terminating zero takes a byte of the room only when the text leaves one: it lies past the offset, so a
  // closing cut drops it anyway, and the text itself must not lose a byte to it.
  const Converted out = convertBounded(text, destination, room);
  if (out.written < room) destination[out.written] = '\0';
  m_ulCurFileOffset += out.written;
  syncWriteAddr();
  return fits && out.complete ? static_cast<int32_t>(out.written) : -1;
}

size_t CMappedFile::TruncateAtLastLineEnd(size_t minTail) {
  size_t newOffset = 0;
  if (hasData() && m_ulCurFileOffset >= 2) {
    const size_t last = m_ulCurFileOffset - 1 < m_ulFileSize ? m_ulCurFileOffset - 1 : m_ulFileSize - 1;
    for (size_t q = last; q >= 1; --q) {
      if (m_pbyFileBaseAddr[q] == kLineFeed && m_pbyFileBaseAddr[q - 1] == kCarriageReturn &&
          m_ulCurFileOffset - q > minTail) {
        newOffset = q + 1;
        break;
      }
    }
  }
  m_ulCurFileOffset = newOffset;
  syncWriteAddr();
  return newOffset;
}

int64_t CMappedFile::TruncateFile(size_t newLength, size_t tailLength) {
  if ((newLength == 0) == (tailLength == 0)) return -1;
  if (newLength != 0) {
    if (m_ulFileSize <= newLength) return static_cast<int64_t>(m_ulFileSize);
    m_ulCurFileOffset = newLength;
    TruncateAtLastLineEnd(0);
    return static_cast<int64_t>(newLength);
  }
  if (m_ulFileSize <= tailLength) return static_cast<int64_t>(m_ulFileSize);
  // Moving the tail rewrites the data: a read-only view keeps it as it is.
  if (!canWrite()) return -1;
  for (size_t pos = m_ulFileSize - tailLength; pos >= 1; --pos) {
    const char c = static_cast<char>(m_pbyFileBaseAddr[pos]);
    if (c != kCarriageReturn && c != kLineFeed) continue;
    const size_t kept = m_ulFileSize - pos;
    std::memmove(m_pbyFileBaseAddr, m_pbyFileBaseAddr + pos, kept);
    m_ulCurFileOffset = kept;
    return static_cast<int64_t>(kept);
  }
  return static_cast<int64_t>(m_ulFileSize);
}
