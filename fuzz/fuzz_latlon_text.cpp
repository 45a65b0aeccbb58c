// Fuzz target: latitude/longitude parsers, splitters and formatters on any text, double and unit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <tiff60vl/coords.h>

#include "coords/latlon.h"

namespace {

// The first input byte picks the options, the next 16 make two doubles and a unit, and the
// rest, cut once at a NUL or in half, gives the two texts. Each text gets a heap copy of its
// exact length plus the NUL, so the sanitizer catches any read past the terminator.
struct Input {
  uint8_t options = 0;
  double a = 0.0, b = 0.0;
  int units = 0;
  std::string first, second;
};

Input Decode(const uint8_t* data, std::size_t size) {
  Input in;
  if (size > 0) in.options = data[0], ++data, --size;
  if (size >= 16) {
    std::memcpy(&in.a, data, 8);
    std::memcpy(&in.b, data + 8, 8);
    in.units = static_cast<int>(data[0] % 10);
    data += 16;
    size -= 16;
  }
  const std::string_view rest(reinterpret_cast<const char*>(data), size);
  const auto cut = rest.find('\0');
  const std::size_t at = cut == std::string_view::npos ? rest.size() / 2 : cut;
  in.first = std::string(rest.substr(0, at));
  in.second = std::string(rest.substr(std::min(at + 1, rest.size())));
  // Texts as C strings end at their first NUL.
  in.second = in.second.substr(0, in.second.find('\0'));
  return in;
}

std::unique_ptr<char[]> Exact(const std::string& s) {
  auto copy = std::make_unique<char[]>(s.size() + 1);
  std::memcpy(copy.get(), s.c_str(), s.size() + 1);
  return copy;
}

void CheckTerminated(const char* out, std::size_t size) {
  if (std::memchr(out, '\0', size) == nullptr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const Input in = Decode(data, size);
  const bool wrap = (in.options & 1) != 0;
  const int32_t strip = (in.options >> 1) & 1;
  const auto lat = Exact(in.first);
  const auto lon = Exact(in.second);

  dLatLonPoint p{0.0, 0.0};
  GetDegLLFromLLStrings2(lat.get(), lon.get(), &p, wrap);
  GetDegLLFromLLStrings(lat.get(), lon.get(), &p, wrap);

  // The unsized splitters need strlen + 1 bytes per part: give exactly that on the heap.
  const std::size_t n = in.first.size() + 1;
  auto part1 = std::make_unique<char[]>(n);
  auto part2 = std::make_unique<char[]>(n);
  if (SplitDegreeFromLatLon(lat.get(), part1.get(), part2.get(), strip) == 1) {
    CheckTerminated(part1.get(), n);
    CheckTerminated(part2.get(), n);
  }
  if (SplitLatFromLong(lat.get(), part1.get(), part2.get()) == 1) {
    CheckTerminated(part1.get(), n);
    CheckTerminated(part2.get(), n);
  }
  // Sized forms with buffers of any size the input asks for, down to none.
  const std::size_t small = in.options >> 4;
  auto tiny1 = std::make_unique<char[]>(small + 1);
  auto tiny2 = std::make_unique<char[]>(small + 1);
  SplitDegreeFromLatLonSized(lat.get(), tiny1.get(), small, tiny2.get(), small, strip);
  SplitLatFromLongSized(lat.get(), tiny1.get(), small, tiny2.get(), small);

  // Formatters into buffers of LL_TEXT_SIZE on the heap, so that one byte more is caught.
  const auto units = static_cast<LL_UNITS>(in.units);
  auto latText = std::make_unique<char[]>(LL_TEXT_SIZE);
  auto lonText = std::make_unique<char[]>(LL_TEXT_SIZE);
  for (const dLatLonPoint q : {dLatLonPoint{in.a, in.b}, p}) {
    if (GetLLStringsFromDegLL(q, latText.get(), lonText.get(), units, wrap) != 1) continue;
    CheckTerminated(latText.get(), LL_TEXT_SIZE);
    CheckTerminated(lonText.get(), LL_TEXT_SIZE);
    // A text written in a form with minutes reads back as a position.
    if (units != LL_COMPACT_DEG_MIN) {
      dLatLonPoint back{};
      if (GetDegLLFromLLStrings2(latText.get(), lonText.get(), &back, 1) != 0) __builtin_trap();
    }
  }
  GetLLStringsFromDegLLSized({in.a, in.b}, tiny1.get(), small, tiny2.get(), small, units, wrap);

  double v = 0.0;
  vl::ParseCoordinate(in.first, (in.options & 4) != 0, wrap, v);
  int32_t carry = 0;
  GetDecimalPortionFromDouble(in.a, static_cast<unsigned short>(in.units), in.options & 8, &carry);
  return 0;
}
