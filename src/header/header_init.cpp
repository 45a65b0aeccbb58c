// Empty header records of both versions with every field's default, and the version word.
#include "header/header_memory.h"

#include <tiff60vl/header.h>

#include <cstring>

namespace {

// Zero is a valid angle or shift, so these fields need a value of their own for "not set".
constexpr double kNotSet = -32767.0;
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The letters are packed from the high byte down, 'Z' being 0x5A, and the bytes left over are
// zero.
constexpr uint32_t kSoundingDatumNotSet = 0x5A5A5A00u;  // "ZZZ"
constexpr uint32_t kEllipsoidNotSet = 0x5A5A0000u;      // "ZZ"
// A zero reference means no text at all, while this one stands for an empty text. Conversion to
// the stored form replaces it with an offset to real bytes.
constexpr VLRef kEmpty = VL_EMPTY_TEXT_REF;

// Everything but the coefficient block is laid down; the block is left as the caller had it.
template <typename Header>
void clearAroundGeoStruct(Header& h) {
  // Two fills, one on each side of GeoStruct. A caller with fresh memory must fill the
  // coefficients itself before reading them.
  auto* bytes = reinterpret_cast<unsigned char*>(&h);
  constexpr size_t geoStart = offsetof(Header, GeoStruct);
  constexpr size_t geoEnd = geoStart + sizeof(h.GeoStruct);
  std::memset(bytes, 0, geoStart);
  std::memset(bytes + geoEnd, 0, sizeof(Header) - geoEnd);
}

// The clearing has to come first, since it would wipe the defaults set below it.
void initVersion2(ImageHeader2& h) {
  clearAroundGeoStruct(h);
  h.Version = 2;
  h.Compression = h.DepthUnit = h.AltUnit = h.SubType = h.UTMGrid = h.Agency = h.CGDistrict = kNone;
  h.Datum = h.SoundingDatum = h.Projection = kNone;
  h.DepthUnitName = h.AltUnitName = h.DatumName = h.ProjectionName = h.StatePlane = kEmpty;
  h.ChartName = h.ChartNumber = h.InsetQARPName = h.InsetString = h.FileName = h.FileExt = kEmpty;
  h.EditionDate = h.ExpirationDate = h.ScanDate = h.AgencyName = h.Vendor = kEmpty;
  h.PrimaryParallel = h.SecondParallel = h.MidLat = h.CentralMeridian = kNotSet;
  h.MagVar = h.LatDatumShift = h.LonDatumShift = kNotSet;
}

void initVersion3(ImageHeader3& h) {
  clearAroundGeoStruct(h);
  h.Version = 3;
  h.Compression = h.DepthUnit = h.AltUnit = h.SubType = h.UTMGrid = h.Agency = h.CGDistrict = kNone;
  // Version 3 marks this field with a letter code, where version 2 uses all bits set.
  h.SoundingDatum = kSoundingDatumNotSet;
  h.EllipseCode = kEllipsoidNotSet;
  h.DepthUnitName = h.AltUnitName = h.DatumName = h.DatumShortName = h.ProjectionName = h.StatePlane = kEmpty;
  h.ChartName = h.ChartNumber = h.InsetQARPName = h.InsetString = h.FileName = h.FileExt = kEmpty;
  h.Edition = h.EditionDate = h.LastChangeDate = h.ClearedDate = h.BaseDate = h.ExpirationDate = kEmpty;
  h.ScanDate = h.AgencyName = h.Vendor = h.CDRegion = h.UpdateText = h.PatchInstaller = kEmpty;
  h.Manufacturer = kEmpty;
  h.CentralMeridian = h.PrimaryParallel = h.SecondParallel = h.MidLat = h.ProjParam5 = h.ProjParam6 = kNotSet;
  h.MagVar = h.LatDatumShift = h.LonDatumShift = kNotSet;
  h.NumInsets = 1;
  h.ReleaseVersionNum = 1;
  h.SrcVersion = kNone;
  h.PatchPolicy = kNone;
  // Zero would be a usable index, so -1 stands for none.
  h.DatumIndex = -1;
  h.WhiteValIndex = -1;
  h.DIBBounding = 4;
  h.DisplayVersion = kNone;
}

}  // namespace

extern "C" {

// Returns 1 when the record was set up, 0 for a null header or another version, which leaves the
// record untouched. The memory must hold the whole fixed part of the requested version; no size is
// passed to check that.
int32_t InitVLHeader(VelmoraPrivHeaders* header, int32_t version) {
  if (header == nullptr) return 0;
  if (version == 2) {
    initVersion2(header->V2);
    return 1;
  }
  if (version == 3) {
    initVersion3(header->V3);
    return 1;
  }
  return 0;
}

// A null header gives -1 in both words, which matches neither known version. The version of a real
// header is returned unchecked.
MVersionInfo GetVLHeaderVersion(const VelmoraPrivHeaders* header) {
  if (header == nullptr) return MVersionInfo{-1, -1};
  return header->VersionInfo;
}

}  // extern "C"
