// Fuzz target: the date readers on any text (exact-length NUL-terminated copies).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <tiff60vl/coords.h>

// Uses the first byte for options and the rest, up to any NUL, as the text for each date reader.
// Text and outputs sit in heap blocks sized to fit, so a sanitizer can catch an access beyond
// them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const uint8_t options = size > 0 ? data[0] : 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!text.empty()) text.erase(0, 1);
  text = text.substr(0, text.find('\0'));
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);

  int32_t m, d, y, days;
  UnFormatDate(copy.get(), m, d, y);
  DateRec rec;
  // The mask keeps the value within 0 to 127, so it is never negative where char is signed.
  UnFormatDate(copy.get(), &rec, static_cast<char>(options & 0x7F));
  CompareASCIIDates(copy.get(), copy.get(), days);
  CompareASCIIDates(copy.get(), "1/1/2000", days);

  // Gives sizes from 0 to 31, such as 255 >> 3 = 31.
  const int32_t outSize = options >> 3;
  auto out = std::make_unique<char[]>(static_cast<std::size_t>(outSize) + 1);
  GetDate(copy.get(), out.get(), outSize);

  // The unsized form is documented to need strlen + 6 and strlen + 1 bytes: exactly that.
  auto date = std::make_unique<char[]>(text.size() + 6);
  auto time = std::make_unique<char[]>(text.size() + 1);
  ConvertDateTime(copy.get(), date.get(), time.get());
  ConvertDateTimeSized(copy.get(), out.get(), static_cast<std::size_t>(outSize), time.get(), text.size() + 1);
  return 0;
}
