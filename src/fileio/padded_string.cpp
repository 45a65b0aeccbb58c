// The padded-string helpers: texts laid out zero-terminated on even sizes.
#include <tiff60vl/fileio.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Lays out texts zero-terminated on even byte counts and copies them in or out of raw memory. The
// Get...Size functions report a length and the even size that holds the text plus its zero; a
// caller can pass that size as n to a copy function. Most copiers return the position behind what
// they wrote, so that calls can be chained. The last two functions build zero-terminated temporary
// copies.
int32_t evenSize(int64_t n) {
  return static_cast<int32_t>((n + 1) & ~static_cast<int64_t>(1));
}

// The cap is 2147483645: one more for the zero gives 2147483646, which is already even, so
// evenSize cannot overflow int32_t.
int32_t clampedLength(size_t n) {
  return n > static_cast<size_t>(std::numeric_limits<int32_t>::max() - 2) ? std::numeric_limits<int32_t>::max() - 2
                                                                          : static_cast<int32_t>(n);
}

}  // namespace

int32_t GetPaddedStringSize(const char* text, int32_t& length) {
  length = text != nullptr ? clampedLength(std::strlen(text)) : 0;
  return evenSize(static_cast<int64_t>(length) + 1);
}

int32_t GetPaddedCArraySize(const char* array, int32_t size, int32_t& length) {
  length = size;
  if (array == nullptr) {
    length = 0;
  } else if (size >= 1) {
    // Trailing blanks and zeros are not counted: "ab" followed by two blanks with size 4 gives
    // length 2 and returns 4.
    int32_t end = size;
    while (end > 0 && (array[end - 1] == ' ' || array[end - 1] == '\0')) --end;
    // An array of nothing but blanks and zeros keeps its full size as length.
    if (end > 0) length = end;
  }
  return evenSize(static_cast<int64_t>(length) + 1);
}

int32_t GetPaddedCStringSize(const std::string& text) {
  return evenSize(static_cast<int64_t>(clampedLength(text.size())) + 1);
}

char* CopyString(const char* source, char* destination, int32_t n, int32_t& count) {
  if (source == nullptr || destination == nullptr || n < 1) return destination;
  std::memmove(destination, source, static_cast<size_t>(n));
  // Added to the running total, not assigned, so the caller sets count before the first copy.
  count += n;
  return destination + n;
}

char* CopyCString(const std::string& text, char* destination, int32_t n, int32_t& count) {
  if (destination == nullptr || n < 1) return destination;
  // A padded size runs one byte past the text's zero for an even length: those bytes are zeros, never
  // whatever lies behind the string.
  const size_t available = text.size() + 1;
  // For "abcd" and n = 6, five bytes come from the string and one zero is added; an n of 4 or less
  // leaves no terminating zero.
  const size_t copied = static_cast<size_t>(n) < available ? static_cast<size_t>(n) : available;
  std::memcpy(destination, text.c_str(), copied);
  std::memset(destination + copied, 0, static_cast<size_t>(n) - copied);
  count += n;
  return destination + n;
}

char* CopyUnsizedString(const char* source, char* destination, int32_t& count) {
  count = 0;
  if (source == nullptr || destination == nullptr) return destination;
  const size_t withZero = std::strlen(source) + 1;
  std::memmove(destination, source, withZero);
  size_t written = withZero;
  // "abcd" takes 5 bytes with its zero and gets a sixth, so the destination needs room for the
  // even size.
  if (written % 2 != 0) destination[written++] = '\0';
  count = clampedLength(written);
  return destination + written;
}

int32_t CopyToCString(std::string& text, const char* source, int32_t n, int32_t& count) {
  if (source == nullptr || n < 0) return 0;
  text.assign(source, strnlen(source, static_cast<size_t>(n)));
  count += n;
  // Returns the width of the field, not the length of the text, which may end earlier at a zero.
  return n;
}

extern "C" {

char* LoadTmpString(char* destination, const char* source, int32_t n) {
  if (destination == nullptr) return destination;
  const size_t length = source != nullptr && n > 0 ? static_cast<size_t>(n) : 0;
  if (length > 0) std::memmove(destination, source, length);
  // The zero lands at index n, so the destination must hold n + 1 bytes.
  destination[length] = '\0';
  return destination;
}

char* GetTmpString(const char* source, int32_t n) {
  if (source == nullptr || n < 0) return nullptr;
  // The block comes from malloc and passes to the caller, who releases it with free.
  auto* block = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 2));
  if (block == nullptr) return nullptr;
  return LoadTmpString(block, source, n);
}

}  // extern "C"
