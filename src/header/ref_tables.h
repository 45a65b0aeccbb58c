// Where the references of both header versions and of the manager records lie.
#pragma once

#include <tiff60vl/header.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace vl {

// Text references of the fixed parts that every conversion follows, in conversion order.
// clang-format off
inline constexpr std::array<uint16_t, 16> kTextRefs2 = {
  offsetof(ImageHeader2, DepthUnitName), offsetof(ImageHeader2, AltUnitName),
  offsetof(ImageHeader2, DatumName),     offsetof(ImageHeader2, ProjectionName),
  offsetof(ImageHeader2, StatePlane),    offsetof(ImageHeader2, ChartName),
  offsetof(ImageHeader2, ChartNumber),   offsetof(ImageHeader2, InsetQARPName),
  offsetof(ImageHeader2, InsetString),   offsetof(ImageHeader2, FileName),
  offsetof(ImageHeader2, FileExt),       offsetof(ImageHeader2, EditionDate),
  offsetof(ImageHeader2, ExpirationDate), offsetof(ImageHeader2, ScanDate),
  offsetof(ImageHeader2, AgencyName),    offsetof(ImageHeader2, Vendor),
};
inline constexpr std::array<uint16_t, 25> kTextRefs3 = {
  offsetof(ImageHeader3, DepthUnitName), offsetof(ImageHeader3, AltUnitName),
  offsetof(ImageHeader3, DatumName),     offsetof(ImageHeader3, DatumShortName),
  offsetof(ImageHeader3, ProjectionName), offsetof(ImageHeader3, StatePlane),
  offsetof(ImageHeader3, ChartName),     offsetof(ImageHeader3, ChartNumber),
  offsetof(ImageHeader3, InsetQARPName), offsetof(ImageHeader3, InsetString),
  offsetof(ImageHeader3, FileName),      offsetof(ImageHeader3, FileExt),
  offsetof(ImageHeader3, Edition),       offsetof(ImageHeader3, EditionDate),
  offsetof(ImageHeader3, LastChangeDate), offsetof(ImageHeader3, ClearedDate),
  offsetof(ImageHeader3, BaseDate),      offsetof(ImageHeader3, ExpirationDate),
  offsetof(ImageHeader3, ScanDate),      offsetof(ImageHeader3, AgencyName),
  offsetof(ImageHeader3, Vendor),        offsetof(ImageHeader3, CDRegion),
  offsetof(ImageHeader3, UpdateText),    offsetof(ImageHeader3, PatchInstaller),
  offsetof(ImageHeader3, Manufacturer),
};
// The seven palettes beside the default one, each followed only when set.
inline constexpr std::array<uint16_t, 7> kExtraPalettes3 = {
  offsetof(ImageHeader3, PaletteDAY), offsetof(ImageHeader3, PaletteDSK),
  offsetof(ImageHeader3, PaletteNGT), offsetof(ImageHeader3, PaletteNGR),
  offsetof(ImageHeader3, PalettePRG), offsetof(ImageHeader3, PalettePRC),
  offsetof(ImageHeader3, PaletteGRY),
};
// clang-format on
static_assert(kTextRefs2.back() == 264 && kTextRefs3.back() == 400);

/// A record manager of the version-3 header and the text references inside each of its records.
struct RecordLayout {
  const char* name;
  uint16_t manager;     // byte of the manager (count, then list reference)
  uint16_t recordSize;
  uint8_t textCount;
  std::array<uint8_t, 14> texts;
};

// In conversion order; the spare manager is never converted, the patch rectangles' tile lists
// and the patched tiles are handled apart.
// clang-format off
inline constexpr std::array<RecordLayout, 6> kRecordLayouts = {{
  {"NOTE",   offsetof(ImageHeader3, NOTEMgr),   sizeof(NOTERecord), 5, {0, 4, 12, 16, 20}},
  {"LINK",   offsetof(ImageHeader3, LINKMgr),   sizeof(LINKRecord), 6, {0, 4, 12, 16, 24, 28}},
  {"Agency", offsetof(ImageHeader3, AgencyMgr), sizeof(ADNRecord),  5, {0, 4, 8, 12, 16}},
  {"ARE",    offsetof(ImageHeader3, AREMgr),    sizeof(ARERecord), 14, {2, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 54}},
  {"NOT",    offsetof(ImageHeader3, NOTMgr),    sizeof(NOTRecord),  9, {2, 6, 10, 14, 18, 22, 26, 30, 34}},
  {"Cache",  offsetof(ImageHeader3, ChartInfoCacheMgr), sizeof(ChartInfoCacheRecord), 1, {0}},
}};
// clang-format on
static_assert(offsetof(NOTERecord, Description) == 20 && offsetof(LINKRecord, Description) == 28);
static_assert(offsetof(ADNRecord, ClearanceNotice) == 16 && offsetof(ARERecord, Extra) + 12 == 54);
static_assert(offsetof(NOTRecord, Problem) == 34 && offsetof(ChartInfoCacheRecord, QARPName) == 0);

/// Source formats whose headers must carry navigation boundaries.
constexpr bool sourceNeedsNavBounds(uint32_t format) {
  switch (format) {
    case 1: case 3: case 4: case 5: case 10: case 11: case 13: return true;
    default: return false;
  }
}

}  // namespace vl
