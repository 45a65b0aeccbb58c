// Four-character datum codes packed into 32-bit words, first character in the top byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vl {

/// Packs up to four characters, the first into the most significant byte; missing
/// characters are zero bytes, so "WGE" becomes 0x57474500.
constexpr uint32_t PackDatumCode(std::string_view letters) {
  uint32_t code = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto byte = i < letters.size() ? static_cast<unsigned char>(letters[i]) : 0U;
    code |= static_cast<uint32_t>(byte) << (24 - 8 * i);
  }
  return code;
}

inline constexpr uint32_t kDatumUndetermined = PackDatumCode("UND");
inline constexpr uint32_t kDatumUnknown = PackDatumCode("UNK");
static_assert(kDatumUndetermined == 0x554E4400U && kDatumUnknown == 0x554E4B00U);
static_assert(PackDatumCode("WGE") == 0x57474500U);

/// The letters of a packed code, up to its first zero byte.
struct DatumCodeText {
  char text[5];
};
constexpr DatumCodeText UnpackDatumCode(uint32_t code) {
  DatumCodeText out{};
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((code >> (24 - 8 * i)) & 0xFFU);
    if (c == '\0') break;
    out.text[i] = c;
  }
  return out;
}

}  // namespace vl
