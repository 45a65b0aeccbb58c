// Validation of a stored chart header before it is accepted from a file.
//
// The long-standing checks of version-2 headers are kept as they were; on top of them every
// reference that the conversion follows must lie inside the stored bytes with its whole target
// (texts NUL-terminated inside), the fixed part must be there at all, and version-3 headers
// get the same walk at their own positions.
#include "header/header_memory.h"
#include "header/header_refs.h"
#include "header/ref_tables.h"

#include <tiff60vl/header.h>

#include <new>
#include <vector>

namespace vl {
namespace {

class StoredV2 {
 public:
  StoredV2(const std::byte* bytes, int64_t size) : bytes_(bytes), size_(size) {}

  bool legacyChecks() const;

 private:
  int64_t i32(size_t pos) const { return loadAt<int32_t>(bytes_, pos); }
  int64_t i16(size_t pos) const { return loadAt<int16_t>(bytes_, pos); }
  // offset >= 0 and offset + need <= size, in signed arithmetic as the stored words are signed.
  bool fits(int64_t offset, int64_t need) const { return offset >= 0 && offset + need <= size_; }
  bool textFits(size_t slot) const { return fits(i32(slot), 2); }
  bool xinfoChecks(int64_t x) const;

  const std::byte* bytes_;
  int64_t size_;
};

bool StoredV2::legacyChecks() const {
  using H = ImageHeader2;
  if (!fits(i32(offsetof(H, Palette)), 4 * i16(offsetof(H, ActualColors)) + 4)) return false;
  for (size_t t : {offsetof(H, DepthUnitName), offsetof(H, AltUnitName), offsetof(H, DatumName),
                   offsetof(H, ProjectionName), offsetof(H, StatePlane)})
    if (!textFits(t)) return false;
  if (sourceNeedsNavBounds(loadAt<uint32_t>(bytes_, offsetof(H, SrcFmt))) &&
      !fits(i32(offsetof(H, NavBoundaries)), 32 * i16(offsetof(H, NumNavBoundaries))))
    return false;
  for (size_t t : {offsetof(H, ChartName), offsetof(H, ChartNumber), offsetof(H, InsetQARPName),
                   offsetof(H, InsetString), offsetof(H, FileName), offsetof(H, FileExt), offsetof(H, EditionDate),
                   offsetof(H, ExpirationDate), offsetof(H, ScanDate), offsetof(H, AgencyName), offsetof(H, Vendor)})
    if (!textFits(t)) return false;
  if (!fits(i32(offsetof(H, RefPoints)), 32 * i16(offsetof(H, NumRefPoints)))) return false;
  if (!fits(i32(offsetof(H, Residuals)), 32 * i16(offsetof(H, NumResiduals)))) return false;
  int64_t x = i32(offsetof(H, ExtendedInfo));
  return x == 0 || xinfoChecks(x);
}

bool StoredV2::xinfoChecks(int64_t x) const {
  if (x < 0 || x > size_) return false;
  // The head must be there before any of its words is read.
  if (!fits(x, 8)) return false;
  int64_t kind = i32(static_cast<size_t>(x));
  int64_t total = i32(static_cast<size_t>(x) + 4);
  if (total < 1 || x + total > size_) return false;
  if (kind != VL_XINFO_COLORCVT && kind != VL_XINFO_PHOTO) return false;
  if (!fits(x, static_cast<int64_t>(xinfoHeadSize(static_cast<int32_t>(kind))))) return false;
  auto word = [&](size_t n) { return i32(static_cast<size_t>(x) + 4 * n); };
  // These compare offsets from the block's own start with the header's size, as they always
  // have; the walk below checks them where they really point.
  if (kind == VL_XINFO_PHOTO) {
    for (size_t n = 7; n <= 10; ++n)
      if (!fits(word(n), 2)) return false;
    if (!fits(word(13), 4 * word(12))) return false;
  }
  return fits(word(2), 2);
}

}  // namespace
}  // namespace vl

extern "C" {

int32_t CheckVLFileOffsets(const void* stored, uint32_t unused, int32_t storedSize) {
  (void)unused;
  if (stored == nullptr || storedSize < 2) return 0;
  const auto* bytes = static_cast<const std::byte*>(stored);
  int16_t version = vl::loadAt<int16_t>(bytes, 0);
  size_t fixed = vl::fixedPartSize(version);
  if (fixed == 0 || static_cast<size_t>(storedSize) < fixed) return 0;
  if (version == 2 && !vl::StoredV2(bytes, storedSize).legacyChecks()) return 0;
  try {
    std::vector<vl::RefSite> sites;
    vl::WalkRules rules{.emptyTextSentinel = false, .refuseUnknownXinfo = true};
    return vl::collectHeaderRefs(vl::ownerOf(stored, static_cast<size_t>(storedSize)), 0, rules, sites) ? 1 : 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

}  // extern "C"
