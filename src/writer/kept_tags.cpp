// The tags of a re-encode's source that its output carries as they stand: all but those the re-encode sets anew.
#include <algorithm>
#include <iterator>
#include <cstdint>
#include <cstring>

#include <tiff60vl/tifflayer.h>

#include "tifflayer/file_state.h"
#include "writer/writer_internal.h"

namespace vl {
namespace {

// Tags libtiff keeps among a directory's other values whose meaning the re-encode changes or that only make
// sense in the source file. The layout, codec and colour tags the writer sets from the output's own form are
// libtiff's directory fields and never come up here; these are the ones that would.
struct NotKept {
  uint32_t tag;
  const char* why;
};
// clang-format off
constexpr NotKept kNotKept[] = {
  {254,   "the writer's, of the one directory it writes"},
  {270,   "set by the writer from the source's own"},
  {288,   "a place in the source file"},
  {289,   "a place in the source file"},
  {301,   "sized by the source's samples and bits"},
  {317,   "a codec setting of the source's tiles"},
  {320,   "the writer's: the one its pixels were made for"},
  {330,   "directories of the source file"},
  {338,   "the output's sample layout is its own"},
  {339,   "the output's sample layout is its own"},
  {340,   "of the source's samples"},
  {341,   "of the source's samples"},
  {342,   "of the source's samples"},
  {347,   "the output codec's"},
  {512,   "old-style JPEG: codec settings and places in the source file"},
  {513,   "old-style JPEG"}, {514, "old-style JPEG"}, {515, "old-style JPEG"}, {517, "old-style JPEG"},
  {518,   "old-style JPEG"}, {519, "old-style JPEG"}, {520, "old-style JPEG"}, {521, "old-style JPEG"},
  {529,   "the output's colour form"},
  {530,   "the output's colour form"},
  {531,   "the output's colour form"},
  {532,   "the output's colour form"},
  {32997, "volume layout"},
  {32998, "volume layout"},
  {TIFFTAG_VL_COPYRIGHT, "set by the writer (the source's own when it has one)"},
  {34665, "a directory of the source file"},
  {34853, "a directory of the source file"},
  {40965, "a directory of the source file"},
  {50674, "a codec setting"},
};
// clang-format on
constexpr bool sorted() {
  for (size_t i = 1; i < std::size(kNotKept); ++i)
    if (kNotKept[i].tag <= kNotKept[i - 1].tag) return false;
  return true;
}
static_assert(sorted(), "kNotKept is searched by tag");

bool kept(uint32_t tag) {
  if (is_added_tag(tag)) return false;  // GeoTIFF values and chart header: taken over by the writer
  const auto at = std::lower_bound(std::begin(kNotKept), std::end(kNotKept), tag,
                                   [](const NotKept& n, uint32_t t) { return n.tag < t; });
  return at == std::end(kNotKept) || at->tag != tag;
}

// Room for what libtiff hands back through the pointers of a field read: a count, a value or a pointer each.
union Slot {
  uint8_t u8;
  uint16_t u16;
  uint32_t u32;
  uint64_t u64;
  float f;
  double d;
  void* p;
};

// Sets on `out` the value of one field as libtiff handed it back from `src` (its get and set conventions for
// fields kept beside the directory's own: a count first when the field passes one, a text, an array, or a value).
bool copy_field(TIFF* out, TIFF* src, const TIFFField* field) {
  const uint32_t tag = TIFFFieldTag(field);
  Slot slots[2]{};
  if (::TIFFGetField(src, tag, &slots[0], &slots[1]) != 1) return true;  // nothing set after all
  const TIFFDataType type = TIFFFieldDataType(field);
  if (TIFFFieldPassCount(field)) {
    const uint32_t count = TIFFFieldSetGetCountSize(field) == 4 ? slots[0].u32 : slots[0].u16;
    return slots[1].p == nullptr || TIFFSetField(out, tag, count, slots[1].p) == 1;
  }
  // DotRange hands its two values back one by one, not through a pointer.
  if (tag == TIFFTAG_DOTRANGE)
    return TIFFSetField(out, tag, static_cast<int>(slots[0].u16), static_cast<int>(slots[1].u16)) == 1;
  const int read_count = TIFFFieldReadCount(field);
  if (type == TIFF_ASCII || read_count == TIFF_VARIABLE || read_count == TIFF_VARIABLE2 || read_count > 1)
    return slots[0].p == nullptr || TIFFSetField(out, tag, slots[0].p) == 1;
  if (read_count == TIFF_SPP) {
    // A value per sample is only the output's when the output has the source's samples.
    uint16_t in = 1, to = 1;
    ::TIFFGetFieldDefaulted(src, TIFFTAG_SAMPLESPERPIXEL, &in);
    ::TIFFGetFieldDefaulted(out, TIFFTAG_SAMPLESPERPIXEL, &to);
    return in != to || slots[0].p == nullptr || TIFFSetField(out, tag, slots[0].p) == 1;
  }
  const int size = TIFFFieldSetGetSize(field);
  switch (type) {
    case TIFF_BYTE:
    case TIFF_UNDEFINED:
    case TIFF_SBYTE:
      return TIFFSetField(out, tag, static_cast<int>(slots[0].u8)) == 1;
    case TIFF_SHORT:
    case TIFF_SSHORT:
      return TIFFSetField(out, tag, static_cast<int>(slots[0].u16)) == 1;
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_IFD:
      return TIFFSetField(out, tag, slots[0].u32) == 1;
    case TIFF_LONG8:
    case TIFF_SLONG8:
    case TIFF_IFD8:
      return TIFFSetField(out, tag, slots[0].u64) == 1;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
    case TIFF_FLOAT:
      return TIFFSetField(out, tag, size == 8 ? slots[0].d : static_cast<double>(slots[0].f)) == 1;
    case TIFF_DOUBLE:
      return TIFFSetField(out, tag, slots[0].d) == 1;
    default:
      return true;  // a type libtiff would not have read
  }
}

// libtiff knows an unknown tag of the source by what the file said of it; the output learns it the same way.
bool know_field(TIFF* out, const TIFFField* field) {
  const uint32_t tag = TIFFFieldTag(field);
  if (TIFFFindField(out, tag, TIFF_ANY) != nullptr) return true;
  // libtiff keeps the name by reference: one that lives as long as the process.
  static char name[] = "Kept tag";
  TIFFFieldInfo info{tag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFFFieldDataType(field), FIELD_CUSTOM, 1, 1, name};
  return TIFFMergeFieldInfo(out, &info, 1) == 0;
}

}  // namespace

bool keep_source_tags(TIFF* out, TIFF* src, uint32_t& failed) {
  const auto refused = [&](uint32_t tag) {
    failed = tag;
    return false;
  };
  // The directory's own fields the re-encode does not change: where the image lies, how it is oriented, how it
  // was made.
  float value = 0.0f;
  for (const uint32_t tag : {TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION, TIFFTAG_XPOSITION, TIFFTAG_YPOSITION})
    if (::TIFFGetField(src, tag, &value) == 1 && TIFFSetField(out, tag, static_cast<double>(value)) != 1) return refused(tag);
  uint16_t short_value = 0;
  for (const uint32_t tag : {TIFFTAG_RESOLUTIONUNIT, TIFFTAG_ORIENTATION, TIFFTAG_THRESHHOLDING})
    if (::TIFFGetField(src, tag, &short_value) == 1 && TIFFSetField(out, tag, short_value) != 1) return refused(tag);
  uint16_t pair[2] = {};
  for (const uint32_t tag : {TIFFTAG_PAGENUMBER, TIFFTAG_HALFTONEHINTS})
    if (::TIFFGetField(src, tag, &pair[0], &pair[1]) == 1 && TIFFSetField(out, tag, pair[0], pair[1]) != 1)
      return refused(tag);
  // The range of the samples holds for an output of the same samples.
  uint16_t samples[2] = {1, 1}, bits[2] = {1, 1};
  ::TIFFGetFieldDefaulted(src, TIFFTAG_SAMPLESPERPIXEL, &samples[0]);
  ::TIFFGetFieldDefaulted(out, TIFFTAG_SAMPLESPERPIXEL, &samples[1]);
  ::TIFFGetFieldDefaulted(src, TIFFTAG_BITSPERSAMPLE, &bits[0]);
  ::TIFFGetFieldDefaulted(out, TIFFTAG_BITSPERSAMPLE, &bits[1]);
  if (samples[0] == samples[1] && bits[0] == bits[1])
    for (const uint32_t tag : {TIFFTAG_MINSAMPLEVALUE, TIFFTAG_MAXSAMPLEVALUE})
      if (::TIFFGetField(src, tag, &short_value) == 1 && TIFFSetField(out, tag, short_value) != 1) return refused(tag);
  // Every other value libtiff holds beside them: texts, GDAL's metadata and no-data value, tags it does not know.
  const int count = TIFFGetTagListCount(src);
  for (int i = 0; i < count; ++i) {
    const uint32_t tag = TIFFGetTagListEntry(src, i);
    if (!kept(tag)) continue;
    const TIFFField* field = TIFFFieldWithTag(src, tag);
    if (field == nullptr) continue;
    if (!know_field(out, field) || !copy_field(out, src, field)) return refused(tag);
  }
  return true;
}

}  // namespace vl
