// CMappedFile::PrintObject: the object's fields as "name=value" lines.
#include <tiff60vl/fileio.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Collects the lines into the caller's buffer; a line that does not fit with its zero is left out and counts -1.
class DumpWriter {
 public:
  // A null buffer or a capacity of zero or less leaves no room, so line() refuses everything and
  // never copies to a null pointer.
  DumpWriter(char* buffer, int32_t capacity)
      : m_next(buffer), m_left(buffer != nullptr && capacity > 0 ? static_cast<size_t>(capacity) : 0) {}

  void line(const char* name, const std::string& value) {
    std::string text = std::string(name) + "=" + value + "\n";
    // The extra 1 is the terminating zero. With 20 bytes left, "m_hfHandle=5\n" needs 14 and fits,
    // leaving 7; a shorter line can still go in after a longer one was refused.
    if (text.size() + 1 > m_left) {
      m_sum -= 1;
      return;
    }
    std::memcpy(m_next, text.c_str(), text.size() + 1);
    // Stops on the zero just written, so the next line overwrites it and the buffer stays one
    // continuous text.
    m_next += text.size();
    m_left -= text.size();
    m_sum += static_cast<int32_t>(text.size());
  }

  char* next() const { return m_next; }
  int32_t sum() const { return m_sum; }

 private:
  char* m_next;
  size_t m_left;
  int32_t m_sum = 0;
};

// Meant for single numbers: anything past 63 characters is cut. File names and file content are
// joined as strings instead, so a percent sign in them is never read as a pattern.
template <typename... Args>
std::string format(const char* pattern, Args... args) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

// Addresses keep the 8-digit hexadecimal field of the dump, widened to the full pointer.
std::string address(const void* p) {
  return format("%8" PRIxPTR, reinterpret_cast<uintptr_t>(p));
}

// Sizes and offsets keep the dump's 32-bit signed field while they fit 32 bits; past that the field widens to the
// whole number instead of wrapping.
std::string sizeText(uint64_t value) {
  // 4294967295 prints as -1, while 4294967296 prints in full.
  return value <= 0xFFFFFFFFu ? format("%d", static_cast<int32_t>(static_cast<uint32_t>(value)))
                              : format("%llu", static_cast<unsigned long long>(value));
}

}  // namespace

// On entry size is the capacity; on return it is the sum, and next points at the terminating zero.
// With a null buffer all 19 lines are refused and the result is -19.
int32_t CMappedFile::PrintObject(const char* /*title*/, char* buffer, char*& next, int32_t& size) {
  DumpWriter out(buffer, size);
  out.line("m_hfHandle", format("%d", static_cast<int>(m_hfHandle)));
  // This field holds the length of the mapping, hence the size format.
  out.line("m_hmHandle", sizeText(static_cast<uint64_t>(m_hmHandle)));
  std::string base = address(m_pbyFileBaseAddr);
  // Memory attached through MapSysMem has a base address but a zero m_hmHandle, so it is reported
  // as not open.
  if (m_pbyFileBaseAddr == nullptr || m_hfHandle == 0 || m_hmHandle == 0) {
    base += "=<NA/NotOpen>";
  } else {
    // Bounded by the file size to stay inside the view, and ended by a zero byte: a file starting
    // "II*" and a zero shows just those three characters.
    const size_t shown = strnlen(reinterpret_cast<const char*>(m_pbyFileBaseAddr), m_ulFileSize < 6 ? m_ulFileSize : 6);
    base += "=\"" + std::string(reinterpret_cast<const char*>(m_pbyFileBaseAddr), shown) + " ..\"";
  }
  out.line("m_pbyFileBaseAddr", base);
  // Printed only, never read through, as the offset may lie beyond the data.
  out.line("m_pbyCurWriteAddr", address(m_pbyCurWriteAddr));
  out.line("m_szFileName", m_szFileName[0] != '\0' ? std::string(m_szFileName) : std::string("<NULL/None>"));
  out.line("m_ulCurFileOffset", sizeText(m_ulCurFileOffset));
  out.line("m_ulFileSize", sizeText(m_ulFileSize));
  out.line("m_ulFileAccess", format("%u", m_ulFileAccess));
  out.line("m_ulShareMode", format("%u", m_ulShareMode));
  out.line("m_lpsaSecurity", format("%" PRIxPTR, reinterpret_cast<uintptr_t>(m_lpsaSecurity)));
  out.line("m_ulCreateFlag", format("%u", m_ulCreateFlag));
  out.line("m_ulAttributes", format("%x", m_ulAttributes));
  out.line("m_hTemplateFile", format("%" PRIxPTR, static_cast<uintptr_t>(m_hTemplateFile)));
  out.line("m_nFilError", format("%d", m_nFilError));
  struct CharacterSet {
    const char* name;
    const char* text;
    int32_t count;
  };
  const CharacterSet sets[] = {
      {"m_pszLineEnds", m_pszLineEnds.get(), m_nLineEnds},
      {"m_pszFieldDelimiters", m_pszFieldDelimiters.get(), m_nFieldDelimiters},
      {"m_pszLineContinuation", m_pszLineContinuation.get(), m_nLineContinuation},
  };
  for (const CharacterSet& set : sets) {
    if (set.text != nullptr) {
      // The characters go out raw, so a set of "\r\n" gives the count (2) and then a real line
      // break inside the value.
      out.line((std::string(set.name) + format(" (%d)", set.count)).c_str(), set.text);
    } else {
      out.line((std::string(set.name) + " (0)").c_str(), "<NULL>");
    }
  }
  out.line("m_enumTmpFileUsePolicy", format("%d", static_cast<int>(m_enumTmpFileUsePolicy)));
  out.line("m_enumLogFilePolicy", format("%d", static_cast<int>(m_enumLogFilePolicy)));
  next = out.next();
  size = out.sum();
  return out.sum();
}
