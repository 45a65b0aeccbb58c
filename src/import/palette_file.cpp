// Palette files of photo sources.
#include "import/palette_file.h"

#include <charconv>
#include <string_view>

namespace vl {

// Turns a text of "R G B" lines into a palette of four-byte entries. Blank lines and lines
// starting with '#' are skipped but still counted, so the line number in an error matches the
// file. A failure returns -1 and leaves the colours read so far in entries, so the caller has to
// look at the result first.
int32_t readPaletteText(const char* text, size_t size, std::array<uint8_t, 1024>& entries, std::string& reason) {
  entries.fill(0);
  const std::string_view all(text, text ? size : 0);
  int32_t count = 0, lineNo = 0;
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find('\n', pos);
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    // Tested only once a further colour line turns up, so 256 colours followed by comments or
    // blank lines still pass.
    if (count == 256) {
      reason = "line " + std::to_string(lineNo) + ": more than 256 colours";
      return -1;
    }
    int32_t rgb[3];
    const char* p = line.data();
    const char* last = line.data() + line.size();
    for (int k = 0; k < 3; ++k) {
      while (p < last && (*p == ' ' || *p == '\t')) ++p;
      const auto r = std::from_chars(p, last, rgb[k]);
      if (r.ec != std::errc{} || rgb[k] < 0 || rgb[k] > 255) {
        reason = "line " + std::to_string(lineNo) + ": expected three values 0 to 255";
        return -1;
      }
      p = r.ptr;
    }
    if (p != last) {
      reason = "line " + std::to_string(lineNo) + ": text behind the three values";
      return -1;
    }
    // The fourth colour (count 3) fills bytes 12 to 14; byte 15 keeps the 0 from the initial fill.
    for (int k = 0; k < 3; ++k) entries[static_cast<size_t>(4 * count + k)] = static_cast<uint8_t>(rgb[k]);
    ++count;
  }
  if (count == 0) {
    reason = "no colours";
    return -1;
  }
  return count;
}

}  // namespace vl
