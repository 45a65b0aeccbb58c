// Drives every CMappedFile parsing operation over arbitrary bytes attached with MapSysMem.
//
// Input: one byte each for the counts of line-end characters (0-3), delimiters (0-4) and continuation-marker
// bytes (0-3), then those characters, then the data. The data is copied into a block of exactly its size so
// that the sanitizer sees any read or write past its end.
#include <tiff60vl/fileio.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct Input {
  const uint8_t* p;
  size_t left;

  size_t take(size_t n) {
    n = n < left ? n : left;
    p += n;
    left -= n;
    return n;
  }
  std::string text(size_t n) {
    const uint8_t* start = p;
    n = take(n);
    return std::string(reinterpret_cast<const char*>(start), n);
  }
  size_t count(size_t modulo) {
    if (left == 0) return 0;
    const size_t value = *p % modulo;
    take(1);
    return value;
  }
};

// A field handed out by a scan lies inside the data, whatever the bytes were.
void checkField(size_t start, int32_t length, size_t size) {
  if (length < 0) return;
  if (static_cast<uint64_t>(start) + static_cast<uint64_t>(length) > size) __builtin_trap();
}

void convert(const uint8_t* base, size_t start, int32_t length) {
  if (length <= 0) return;
  const char* field = reinterpret_cast<const char*>(base + start);
  const double d = CMappedFile::GetDoubleFromField(field, length);
  // The in-place reading must give what the standard conversion of the zero-terminated field gives.
  const std::string copy(field, static_cast<size_t>(length));
  const double expected = std::strtod(copy.c_str(), nullptr);
  if (!(d != d && expected != expected) && std::memcmp(&d, &expected, sizeof d) != 0) __builtin_trap();
  volatile uint32_t u = CMappedFile::GetULongFromField(field, length, 10);
  volatile uint32_t u0 = CMappedFile::GetULongFromField(field, length, 0);
  std::string text;
  CMappedFile::LoadCStringFromField(text, field, length);
  (void)u;
  (void)u0;
}

void scanForward(CMappedFile& file, const uint8_t* base, size_t size, int32_t lineMode) {
  file.UpdateFileOffset(0);
  for (size_t guard = 0; guard <= size + 1; ++guard) {
    const size_t start = file.GetCurFileOffset();
    int32_t length = 0;
    size_t offset = 0;
    const int32_t result = file.FindNextDelimiter(lineMode, length, offset);
    checkField(start, length, size);
    if (offset > size) __builtin_trap();
    convert(base, start, length);
    int32_t counter = 0;
    file.SkipLeadingBlanks(counter);
    file.DiscardLineContinuation();
    if (result < 0) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const size_t lineEndCount = in.count(4);
  const size_t delimiterCount = in.count(5);
  const size_t markerLength = in.count(4);
  const std::string lineEnds = in.text(lineEndCount);
  const std::string delimiters = in.text(delimiterCount);
  const std::string marker = in.text(markerLength);
  if (in.left == 0) return 0;

  const size_t dataSize = in.left;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[dataSize]);
  std::memcpy(bytes.get(), in.p, dataSize);

  CMappedFile file;
  if (file.MapSysMem(bytes.get(), dataSize) != 1) __builtin_trap();
  file.SpecifyLineEnds(lineEnds.c_str());
  file.SpecifyRecordDelimiters(delimiters.c_str());
  file.SpecifyLineContinuation(marker.c_str());
  const uint8_t* base = bytes.get();

  scanForward(file, base, dataSize, 0);
  scanForward(file, base, dataSize, 1);

  const int32_t delimiterSlots = static_cast<int32_t>(std::strlen(delimiters.c_str()));
  for (int32_t index = -1; index <= delimiterSlots; ++index) {
    for (int32_t stop = 0; stop <= 1; ++stop) {
      file.UpdateFileOffset(0);
      for (size_t guard = 0; guard <= dataSize + 1; ++guard) {
        const size_t start = file.GetCurFileOffset();
        int32_t which = index;
        int32_t length = 0;
        size_t offset = 0;
        const int32_t result = file.FindThisDelimiter(which, stop, length, offset);
        // Line ends inside the field are left out of its length, so only the span is checked.
        checkField(start, length, dataSize);
        if (result < 0 || file.GetCurFileOffset() <= start) break;
      }
      for (int32_t after = 0; after <= 1; ++after) {
        file.UpdateFileOffset(dataSize);
        for (size_t guard = 0; guard <= dataSize + 1; ++guard) {
          const size_t start = file.GetCurFileOffset();
          int32_t which = index;
          int32_t length = 0;
          size_t offset = 0;
          const int32_t result = file.FindLastDelimiter(which, stop, length, offset, after);
          if (result < 0 || offset >= start) break;
        }
      }
    }
  }

  for (size_t from = 0; from <= dataSize; ++from) {
    size_t offset = from;
    file.DiscardLineEnds(offset);
    file.IsLineContinuation(reinterpret_cast<const char*>(base + (from < dataSize ? from : dataSize - 1)));
    if (from % 7 != 0) continue;
    file.UpdateFileOffset(from);
    int32_t count = 0;
    file.SpacePastCurRecord(from % 2 == 0 ? 1 : 0, count, offset);
    if (offset > dataSize) __builtin_trap();
  }

  // Writing into the same block: the text is the data itself, so its expansion is arbitrary.
  const std::string text(reinterpret_cast<const char*>(in.p), in.left);
  file.UpdateFileOffset(dataSize / 3);
  file.WriteASCIIToFile(text.c_str(), static_cast<MappdFileWritePolicy>(dataSize % 2));
  file.UpdateFileOffset(dataSize / 2);
  file.SetBinaryLong(0x01020304u, nullptr);
  file.SetBinaryShort(0x0506, nullptr);
  file.WriteBinDataToFile(text.data(), text.size());
  file.UpdateFileOffset(dataSize);
  file.TruncateAtLastLineEnd(dataSize % 5);
  file.TruncateFile(0, dataSize / 2 + 1);
  file.TruncateFile(dataSize / 2 + 1, 0);

  char dump[512];
  char* next = nullptr;
  int32_t capacity = static_cast<int32_t>(dataSize % sizeof dump);
  file.PrintObject(nullptr, dump, next, capacity);
  return 0;
}
