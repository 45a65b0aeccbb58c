// The fields of a stored version-2 chart header that an in-place patch may change, in record order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include <tiff60vl/header.h>

namespace vl {

enum class PatchKind : uint8_t { Short, UShort, Long, ULong, Float, Text };

struct PatchField {
  uint16_t offset;
  PatchKind kind;
};

// Doubles, the coefficient block and the references to palettes, points and the extended block are not
// patched: a patch writes a LONG, FLOAT, SHORT or a text.
// clang-format off
#define VL_PF(field, kind) PatchField{offsetof(ImageHeader2, field), PatchKind::kind}
inline constexpr std::array<PatchField, 58> kPatchFields2{{
  VL_PF(Version, Short),            VL_PF(VersionMinor, Short),       VL_PF(SrcFmt, ULong),
  VL_PF(Width, Long),               VL_PF(Height, Long),              VL_PF(TileWidth, Long),
  VL_PF(TileHeight, Long),          VL_PF(ChartScale, Long),          VL_PF(ResX, Float),
  VL_PF(ResY, Float),               VL_PF(AreaResX, Float),           VL_PF(AreaResY, Float),
  VL_PF(MaxColors, Short),          VL_PF(ActualColors, Short),       VL_PF(Compression, ULong),
  VL_PF(DepthUnit, ULong),          VL_PF(DepthUnitName, Text),       VL_PF(AltUnit, ULong),
  VL_PF(AltUnitName, Text),         VL_PF(DepthContourRange, Short),  VL_PF(AltContourRange, Short),
  VL_PF(ChartType, ULong),          VL_PF(SubType, ULong),            VL_PF(ChartDataLink, ULong),
  VL_PF(ImageFormat, ULong),        VL_PF(Datum, ULong),              VL_PF(DatumName, Text),
  VL_PF(SoundingDatum, ULong),      VL_PF(Projection, ULong),         VL_PF(ProjectionName, Text),
  VL_PF(UTMGrid, ULong),            VL_PF(StatePlane, Text),          VL_PF(YrEst, Short),
  VL_PF(NumNavBoundaries, Short),   VL_PF(LatInterval, Float),        VL_PF(LonInterval, Float),
  VL_PF(ChartName, Text),           VL_PF(ChartNumber, Text),         VL_PF(InsetQARPName, Text),
  VL_PF(InsetNum, Long),            VL_PF(InsetString, Text),         VL_PF(NumInsets, Long),
  VL_PF(FileName, Text),            VL_PF(FileExt, Text),             VL_PF(EditionDate, Text),
  VL_PF(ExpirationDate, Text),      VL_PF(ScanDate, Text),            VL_PF(EditionNum, Short),
  VL_PF(ReleaseVersionNum, Short),  VL_PF(Agency, ULong),             VL_PF(AgencyName, Text),
  VL_PF(Vendor, Text),              VL_PF(CGDistrict, ULong),         VL_PF(ChartAngle, Float),
  VL_PF(TextAngle, Float),          VL_PF(JPEGQuality, Long),         VL_PF(NumRefPoints, Short),
  VL_PF(NumResiduals, Short),
}};
#undef VL_PF
// clang-format on

constexpr bool ascending(const std::array<PatchField, 58>& f) {
  for (size_t i = 1; i < f.size(); ++i)
    if (f[i].offset <= f[i - 1].offset) return false;
  return true;
}
static_assert(ascending(kPatchFields2), "patch fields in record order");

}  // namespace vl
