// Whether a single value may be patched in place: the image must decode as before, the entry hold what was asked.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include <tiff60vl/tifflayer.h>

#include "diag/tag_names.h"
#include "tifflayer/raw_directory.h"
#include "tifflayer/raw_entries.h"

namespace vl {
namespace {

// Tags that say how the pixels are stored and decoded: a new value makes the same bytes another image, or none.
// clang-format off
constexpr uint16_t kDecodingTags[] = {
  256, 257, 258, 259, 262,  // ImageWidth, ImageLength, BitsPerSample, Compression, PhotometricInterpretation
  266,                      // FillOrder
  273, 277, 278, 279,       // StripOffsets, SamplesPerPixel, RowsPerStrip, StripByteCounts
  284,                      // PlanarConfiguration
  292, 293,                 // T4Options, T6Options
  317, 320,                 // Predictor, ColorMap
  322, 323, 324, 325,       // TileWidth, TileLength, TileOffsets, TileByteCounts
  330, 338, 339, 347,       // SubIFDs, ExtraSamples, SampleFormat, JPEGTables
  512, 513, 514, 515, 517, 518, 519, 520, 521,  // old-style JPEG
  529, 530, 532,            // YCbCrCoefficients, YCbCrSubSampling, ReferenceBlackWhite
  32997, 32998,             // ImageDepth, TileDepth
};
// clang-format on

struct Enumerated {
  uint16_t tag;
  // The backing arrays live as long as the table only because kEnumerated is brace-initialised at
  // namespace scope; an Enumerated that copied this list from a shorter-lived one would point at
  // dead storage.
  std::initializer_list<long> values;
  const char* meaning;
};

// The values TIFF 6.0 defines for the enumerated tags a patch may change.
const Enumerated kEnumerated[] = {
    {254, {0, 1, 2, 3, 4, 5, 6, 7}, "bit flags 1 reduced image, 2 page, 4 mask"},
    {255, {1, 2, 3}, "1 full, 2 reduced, 3 page"},
    {263, {1, 2, 3}, "1 none, 2 ordered dither, 3 error diffusion"},
    {274, {1, 2, 3, 4, 5, 6, 7, 8}, "1 top-left ... 8 left-bottom"},
    {290, {1, 2, 3, 4, 5}, "tenths to hundred-thousandths of a unit"},
    {296, {1, 2, 3}, "1 none, 2 inch, 3 centimetre"},
    {332, {1, 2}, "1 CMYK, 2 not CMYK"},
    {531, {1, 2}, "1 centred, 2 cosited"},
};

// Indexed by the entry's type number, 0 to 12, so an index must be checked against 12 before use.
constexpr const char* kTypes[] = {"?",     "BYTE",  "ASCII",  "SHORT",     "LONG",  "RATIONAL",
                                  "SBYTE", "UNDEFINED", "SSHORT", "SLONG", "SRATIONAL", "FLOAT", "DOUBLE"};

// Baseline names are searched before private ones, so a number in both tables gets its baseline
// name; an unknown 60000 becomes "tag 60000".
std::string tag_label(uint32_t tag) {
  for (const auto& n : diag::kBaselineTagNames)
    if (n.tag == tag) return n.name;
  for (const auto& n : diag::kPrivateTagNames)
    if (n.tag == tag) return n.name;
  return "tag " + std::to_string(tag);
}

// Ten significant digits print the largest LONG, 4294967295, in full; longer values are rounded in
// the message only.
std::string shown(double v) {
  char text[48];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

struct Check {
  char* reason;
  size_t room;
  // Cuts the text to fit the caller's buffer and always terminates it. The result is always
  // VL_PATCH_REFUSED, so callers that mean VL_PATCH_OUTSIDE drop it and return their own code.
  int refuse(const std::string& text) const {
    if (reason != nullptr && room > 0) {
      const size_t n = std::min(text.size(), room - 1);
      std::memcpy(reason, text.data(), n);
      reason[n] = '\0';
    }
    return VL_PATCH_REFUSED;
  }
};

struct Bytes {
  const uint8_t* data;
  size_t size;
  bool big;
  // Subtracts instead of adding, so a huge offset cannot wrap round: with size 100, at 96 admits n
  // = 4 but not 5.
  bool holds(uint64_t at, uint64_t n) const { return at <= size && n <= size - at; }
  // Neither reader checks bounds; the range must have passed holds(), or a size check, first.
  uint16_t u16(uint64_t at) const {
    return static_cast<uint16_t>(big ? data[at] << 8 | data[at + 1] : data[at] | data[at + 1] << 8);
  }
  uint32_t u32(uint64_t at) const {
    return big ? uint32_t{u16(at)} << 16 | u16(at + 2) : uint32_t{u16(at)} | uint32_t{u16(at + 2)} << 16;
  }
};

// The entry of `tag` in directory `index` (host byte order): -1 without the directory, 0 without the entry,
// 1 found.
int find_entry(const Bytes& b, int index, uint32_t tag, VLDirEntry& entry) {
  if (b.size < 8 || b.u16(2) != 42) return -1;
  uint64_t dir = b.u32(4);
  for (int i = 0;; ++i) {
    // The order matters: the two count bytes must lie in the file before u16(dir) is read to size
    // the rest. Ten entries at offset 8 need 2 + 120 + 4 bytes, so a file of at least 134.
    if (dir == 0 || !b.holds(dir, 2) || !b.holds(dir + 2, 12ull * b.u16(dir) + 4)) return -1;
    if (i == index) break;
    // A directory takes at least 6 bytes (count and next link), so a 600-byte file gives up once i
    // passes 100, and a chain that links back on itself still ends.
    if (static_cast<uint64_t>(i) > b.size / 6) return -1;  // a chain longer than the file could hold loops
    dir = b.u32(dir + 2 + 12ull * b.u16(dir));
  }
  for (uint16_t i = 0, n = b.u16(dir); i < n; ++i) {
    const uint64_t at = dir + 2 + 12ull * i;
    // A plain scan that does not rely on sorted entries; of duplicates, the first is taken.
    if (b.u16(at) != tag) continue;
    entry = VLDirEntry{b.u16(at), b.u16(at + 2), b.u32(at + 4), b.u32(at + 8)};
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace vl

// Only judges the patch and writes nothing to `bytes`. VL_PATCH_OUTSIDE means the file or
// directory cannot be worked on, VL_PATCH_REFUSED that the entry or value is not acceptable.
// Checks run from the file to the entry to the value, and the first failure supplies the reason.
extern "C" TIFF60VL_API int TIF_CheckTagPatch(const uint8_t* bytes, size_t size, int dir_index, uint32_t tag,
                                              double value, double* stored, char* reason, size_t reason_size) {
  using namespace vl;
  const Check check{reason, reason_size};
  if (bytes == nullptr || size < 8 || dir_index < 0 ||
      !((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'))) {
    check.refuse("not a classic TIFF file");
    return VL_PATCH_OUTSIDE;
  }
  const Bytes b{bytes, size, bytes[0] == 'M'};
  // Must come before find_entry, which answers -1 for any version but 42 and would have this
  // reported as a missing directory.
  if (b.u16(2) == 43) {
    check.refuse("a BigTIFF file, whose directories cannot be patched in place");
    return VL_PATCH_OUTSIDE;
  }
  const std::string label = tag_label(tag);
  if (tag == TIFFTAG_VL_CHARTHEADER) return check.refuse(label + ": the chart header cannot be patched with a number");
  VLDirEntry entry{};
  const int found = find_entry(b, dir_index, tag, entry);
  if (found < 0) {
    check.refuse("directory " + std::to_string(dir_index) + " is not in the file, or not whole");
    return VL_PATCH_OUTSIDE;
  }
  if (found == 0)
    return check.refuse(label +
                        ": the directory holds no such entry, and a patch in place cannot add one "
                        "(write the file anew with the tag, for example with tiffset)");
  // The type comes straight from the file, so it is bounded here before it indexes kTypes.
  const std::string typed = label + " (" + (entry.type <= 12 ? kTypes[entry.type] : "unknown type") + ")";
  if (std::find(std::begin(kDecodingTags), std::end(kDecodingTags), tag) != std::end(kDecodingTags))
    return check.refuse(typed +
                        ": says how the pixels are stored and decoded; changed in place, the same bytes would no "
                        "longer decode as the image they are (re-encode the file to change it)");
  // Past this point the type is a numeric one from 1 to 12, which the range switch and the later
  // kTypes lookup rely on.
  if (entry.type == TIFF_ASCII || entry.type == TIFF_UNDEFINED || entry.type < 1 || entry.type > 12)
    return check.refuse(typed + " holds " + (entry.type == TIFF_ASCII ? "text" : "bytes") +
                        "; patch changes numeric values only");
  if (entry.count != 1)
    return check.refuse(typed + " holds " + std::to_string(entry.count) +
                        " values; patch changes entries of a single value only");
  // NaN has to be stopped here: it compares false with both bounds, so the range check below would
  // let it through for a FLOAT or DOUBLE.
  if (!std::isfinite(value)) return check.refuse(typed + ": " + shown(value) + " is not a finite number");
  const bool integral = value == std::floor(value);
  // Unsigned types keep the lower bound of 0 and set only `hi`.
  double lo = 0, hi = 0;
  switch (entry.type) {
    case TIFF_BYTE: hi = 255; break;
    case TIFF_SHORT: hi = 65535; break;
    case TIFF_LONG: hi = 4294967295.0; break;
    case TIFF_SBYTE: lo = -128, hi = 127; break;
    case TIFF_SSHORT: lo = -32768, hi = 32767; break;
    case TIFF_SLONG: lo = -2147483648.0, hi = 2147483647.0; break;
    case TIFF_RATIONAL: hi = 4294967295.0; break;
    case TIFF_SRATIONAL: lo = -2147483647.0, hi = 2147483647.0; break;
    case TIFF_FLOAT: lo = -3.4028234663852886e38, hi = 3.4028234663852886e38; break;
    // Only DOUBLE gets here, since the other types without a case were refused above.
    default: lo = -INFINITY, hi = INFINITY; break;
  }
  const bool whole_type = entry.type != TIFF_RATIONAL && entry.type != TIFF_SRATIONAL && entry.type != TIFF_FLOAT &&
                          entry.type != TIFF_DOUBLE;
  // 2.5 is refused for a SHORT but goes on for a RATIONAL, FLOAT or DOUBLE.
  if (whole_type && !integral) return check.refuse(typed + ": " + shown(value) + " is not a whole number");
  if (value < lo || value > hi)
    return check.refuse(typed + ": " + shown(value) + " is outside " + shown(lo) + ".." + shown(hi));
  // The value as the entry will hold it: a number its type cannot tell from 0 is no patch of that number.
  uint8_t held[8] = {};
  double back = 0;
  // Converts to the entry's type and back, so `back` shows what the entry would really hold; 0.1,
  // for one, has no exact FLOAT. A nonzero result from either conversion counts as failure.
  if (convert_values(reinterpret_cast<const uint8_t*>(&value), held, TIFF_DOUBLE, entry.type, 1) != 0 ||
      convert_values(held, reinterpret_cast<uint8_t*>(&back), entry.type, TIFF_DOUBLE, 1) != 0)
    return check.refuse(typed + ": " + shown(value) + " cannot be held by the entry's type");
  if (value != 0 && back == 0)
    return check.refuse(typed + ": " + shown(value) + " rounds to 0 in a " + kTypes[entry.type]);
  // Tests the held value, not the requested one. A request for exactly 0 passes the rounding check
  // above and is caught here.
  if ((tag == TIFFTAG_XRESOLUTION || tag == TIFFTAG_YRESOLUTION) && !(back > 0))
    return check.refuse(typed + ": " + shown(value) + " is not a positive resolution (pixels per unit)");
  // Tags without a row in the table need only fit their type. Orientation (274) set to 9 fits a
  // SHORT but is refused, with the permitted values listed in the message.
  for (const Enumerated& e : kEnumerated) {
    if (e.tag != tag) continue;
    if (std::find(e.values.begin(), e.values.end(), static_cast<long>(value)) == e.values.end()) {
      std::string list;
      for (const long x : e.values) list += (list.empty() ? "" : ", ") + std::to_string(x);
      return check.refuse(typed + ": " + shown(value) + " is not a value TIFF defines (" + list + ": " + e.meaning +
                          ")");
    }
  }
  // Written only on success, so after any other result the caller's `stored` is unchanged.
  if (stored != nullptr) *stored = back;
  if (reason != nullptr && reason_size > 0) reason[0] = '\0';
  return VL_PATCH_DONE;
}
