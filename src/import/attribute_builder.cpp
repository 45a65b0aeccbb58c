// The attribute request: the header of a chart an application writes from its own image, built at write time.
#include <tiff60vl/coords.h>
#include <tiff60vl/geotiff.h>
#include <tiff60vl/georef.h>
#include <tiff60vl/writer.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "import/builders.h"
#include "import/header_layout.h"

namespace vl {
namespace {

// Builds a version-2 header from an application's chart attributes, its georeference block, its
// palette and the tags already set on the TIFF being written. Texts and palette are prepared
// first, since the single block is sized from them and from the point counts. Fixed fields follow,
// then palette, texts and points are placed in that order, and the finished block passes to the
// caller with its used size in the request. Missing input and a layout overflow return
// malformedRequest(), while a failed allocation returns null.
constexpr int32_t kNoValue = -10000;
constexpr int32_t kProjectionWithGeoTIFFAttributes = 3;
constexpr uint16_t kCompressionNone = 1;
constexpr uint32_t kCompressionOther = 1000;
constexpr uint16_t kCompressionColourCvt = 32542;

// A latitude (or, with longitude set, a longitude) text; false when it is empty or does not convert.
bool parseDegrees(const std::string& text, bool longitude, double& out) {
  if (text.empty()) return false;
  char buffer[30] = {};
  // At most 20 characters of the text are parsed; longer input is cut. The parser takes a latitude
  // and a longitude together, so the unused one is passed as an empty string.
  std::snprintf(buffer, sizeof buffer, "%.20s", text.c_str());
  alignas(8) dLatLonPoint point{0.0, 0.0};  // the parser binds its doubles by reference
  char none[30] = {};
  const int32_t result =
      longitude ? GetDegLLFromLLStrings2(none, buffer, &point, 0) : GetDegLLFromLLStrings2(buffer, none, &point, 0);
  // On failure out is left alone, so the caller's preset value survives.
  if (result != 0) return false;
  out = longitude ? point.Lon : point.Lat;
  return true;
}

// The decimal number at the start of an inset text; the digits alone when that gives 0.
int32_t insetNumber(const std::string& text) {
  // "12A" gives 12. "A12" gives 0, and the digits-only pass then sees an empty string and gives 0
  // as well, which buildFromAttributes treats as no inset.
  int32_t n = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
  if (n != 0) return n;
  const size_t digits = text.find_first_not_of("1234567890");
  return static_cast<int32_t>(std::strtol(text.substr(0, digits).c_str(), nullptr, 10));
}

// Owns the padded file name: the destructor frees the text only while allocated is 1, and copying
// is disabled so that no block is freed twice.
struct PaddedName {
  char* text = nullptr;
  int32_t size = 80;
  int32_t allocated = 1;
  explicit PaddedName(const char* name) { text = PadStringField(name, -1, size, "VLPad", allocated); }
  ~PaddedName() {
    if (allocated == 1) FreeVelmoraHeaderMem(text);
  }
  PaddedName(const PaddedName&) = delete;
  PaddedName& operator=(const PaddedName&) = delete;
};

}  // namespace

void* buildFromAttributes(VLHeaderWrapper* request) {
  if (request == nullptr || request->Aux == nullptr || request->Input[0] == nullptr || request->Input[1] == nullptr ||
      request->Input[2] == nullptr)
    return malformedRequest();
  auto* file = static_cast<TIFF*>(request->Aux);
  const auto& a = *static_cast<const TIFFChartAttributes*>(request->Input[0]);
  const auto& g = *static_cast<const VLGeoRefBlock*>(request->Input[1]);
  const auto* rgb = static_cast<const uint8_t*>(request->Input[2]);
  TIFFChartDirExt* record = TIFFGetChartDirExt(file);
  // A header already attached to the directory supplies the file name and extension; only without
  // one is the path in the attributes split. The record itself may be null, which also rules out
  // the GeoTIFF attributes further down.
  VelmoraPrivHeaders* current = record != nullptr ? record->Header.Header : nullptr;

  // 2, 3: the file name, in a field with room for a longer name later.
  HeaderStringSet texts;
  std::string fileName, extension;
  if (current != nullptr) {
    const char* name = GetCharPtrVLField(current, VLF_FileName);
    const char* ext = GetCharPtrVLField(current, VLF_FileExt);
    fileName = name ? name : "";
    extension = ext ? ext : "";
  } else {
    std::string path = a.fileName;
    ParseFileName(path, fileName, extension);
  }
  texts.Set(VLS_FileExt, extension);
  // The object lives until the function returns, so its text is still there when placeTexts writes
  // the header.
  PaddedName name(fileName.c_str());
  if (name.text == nullptr) return nullptr;
  texts.SetChars(VLS_FileName, name.text, name.size);

  // 4: texts of the attributes.
  texts.Set(VLS_ChartName, a.chartTitle);
  texts.Set(VLS_ChartNumber, a.chartNumber);
  texts.Set(VLS_InsetQARPName, a.insetQARPName);
  texts.Set(VLS_InsetString, a.insetQARPNumber);
  texts.Set(VLS_EditionDate, a.editionDate);
  texts.Set(VLS_ExpirationDate, a.expirationDate);
  texts.Set(VLS_ScanDate, a.scanDate);
  texts.Set(VLS_StatePlane, a.statePlaneSys);
  texts.Set(VLS_Vendor, "VELMORA Inc.");
  // These names are looked up from the same numbers that step 7 stores as codes, so text and code
  // in the header agree.
  texts.Set(VLS_ProjectionName, GetDisplayNameForProjectionVal(a.projection));
  texts.Set(VLS_DatumName, GetDisplayNameForDatumVal(a.datum));
  texts.Set(VLS_DepthUnitName, GetDisplayNameForDepthUnitsVal(a.depthUnits));
  texts.Set(VLS_AltUnitName, GetDisplayNameForAltUnitsVal(a.altUnits));
  texts.Set(VLS_AgencyName, GetDisplayNameForAgencyVal(a.agency));

  // 5: the palette.
  std::array<uint8_t, 1028> scratch{};
  int32_t colours = Convert_8Bit_Palettes(TIFFPaletteRGB, rgb, TIFFPaletteRGBPad, scratch.data(), 256);
  // A failed conversion does not end the build; the header then gets a palette of no colours.
  if (colours < 0) colours = 0;

  // 6: one block for everything.
  const int32_t boundaries = g.NumBoundaries > 0 && g.Boundaries != nullptr ? g.NumBoundaries : 0;
  const int32_t refPoints = g.NumRefPoints > 0 && g.RefPoints != nullptr ? g.NumRefPoints : 0;
  // A reference point costs 64 bytes because its residual is stored too, 32 bytes each. With 256
  // colours, 4 boundaries and 10 reference points this is 1024 + 36 + 128 + 640 = 1828 bytes on
  // top of the fixed part and the texts.
  const size_t size = VL_HEADER2_SIZE + 4 * static_cast<size_t>(colours) + 36 + 32 * static_cast<size_t>(boundaries) +
                      64 * static_cast<size_t>(refPoints) + texts.TotalSize();
  HeaderLayout2 layout(size);
  if (!layout.allocated()) return nullptr;
  ImageHeader2& h = layout.fixed();

  // 7: fixed fields.
  uint32_t width = 0, length = 0, tileWidth = 0, tileLength = 0;
  // TIFFGetField leaves its target unchanged when a tag is absent, so these starting values are
  // the defaults: an image in strips ends with tile sizes of 0.
  uint16_t compression = kCompressionNone;
  float resX = 0.0f, resY = 0.0f;
  ::TIFFGetField(file, TIFFTAG_IMAGEWIDTH, &width);
  ::TIFFGetField(file, TIFFTAG_IMAGELENGTH, &length);
  ::TIFFGetField(file, TIFFTAG_TILEWIDTH, &tileWidth);
  ::TIFFGetField(file, TIFFTAG_TILELENGTH, &tileLength);
  ::TIFFGetField(file, TIFFTAG_COMPRESSION, &compression);
  ::TIFFGetField(file, TIFFTAG_XRESOLUTION, &resX);
  ::TIFFGetField(file, TIFFTAG_YRESOLUTION, &resY);
  h.VersionMinor = 0;
  h.SrcFmt = SRC_VELMORA_GEOTIFF;
  h.Width = static_cast<int32_t>(width);
  h.Height = static_cast<int32_t>(length);
  h.TileWidth = static_cast<int32_t>(tileWidth);
  h.TileHeight = static_cast<int32_t>(tileLength);
  h.ChartScale = a.chartScale;
  h.ResX = resX;
  h.ResY = resY;
  float metresPerPixel = 0.0f;
  // The resolution on the ground is written only if the scale and pixel density could be
  // converted.
  if (GEO_MetersPerPixel(a.chartScale, a.pixelsPerInch, &metresPerPixel)) h.AreaResX = h.AreaResY = metresPerPixel;
  h.MaxColors = 256;
  h.ActualColors = static_cast<int16_t>(colours);
  h.Compression = compression == kCompressionNone ? 0 : kCompressionOther;
  // Going through int32_t keeps the sign while widening, so -1 is stored as 0xFFFFFFFF and reads
  // back as -1 when cast to a signed number.
  h.DepthUnit = static_cast<uint32_t>(int32_t{a.depthUnits});
  h.AltUnit = static_cast<uint32_t>(int32_t{a.altUnits});
  h.DepthContourRange = a.depthContourRange;
  h.AltContourRange = a.altContourRange;
  h.ChartType = static_cast<uint32_t>(int32_t{a.chartType});
  h.SubType = static_cast<uint32_t>(int32_t{a.chartSubType});
  h.Datum = static_cast<uint32_t>(int32_t{a.datum});
  h.SoundingDatum = static_cast<uint32_t>(int32_t{a.soundingDatum});
  h.Projection = static_cast<uint32_t>(int32_t{a.projection});
  h.UTMGrid = static_cast<uint32_t>(int32_t{a.utmGrid});
  h.CGDistrict = static_cast<uint32_t>(int32_t{a.cgDistrict});
  h.Agency = static_cast<uint32_t>(int32_t{a.agency});
  h.EditionNum = a.editionNum;
  h.ReleaseVersionNum = a.releaseVersionNum;
  h.NumInsets = a.numInsets;
  h.YrEst = a.magVarYear;
  h.MagVar = a.magVar;
  h.DeclByYear = a.magVarAnnualChange;
  h.LatInterval = a.latInterval;
  h.LonInterval = a.lonInterval;
  h.PhaseShift = a.phaseShift;
  h.LatDatumShift = a.latDatumShift;
  h.LonDatumShift = a.lonDatumShift;
  h.ChartAngle = a.chartAngle;
  h.TextAngle = a.textAngle;
  h.InsetNum = insetNumber(a.insetQARPNumber);
  // The link kind follows from the inset number just parsed: 2 with an inset, 1 without.
  h.ChartDataLink = h.InsetNum != 0 ? 2 : 1;
  h.ImageFormat = 1;
  if (a.projection == kProjectionWithGeoTIFFAttributes && record != nullptr)
    SetupGeoTIFFAttributes(&record->GeoAttribs, a.projection, a.datum, 1, &a.geoTIFFProjParam);

  // -10000 lies outside any latitude or longitude and marks a value that was not given or did not
  // parse.
  double parallel1 = kNoValue, parallel2 = kNoValue, midLat = kNoValue, meridian = kNoValue;
  const bool p1 = parseDegrees(a.stdParallel1, false, parallel1);
  const bool p2 = parseDegrees(a.stdParallel2, false, parallel2);
  const bool mid = parseDegrees(a.midLat, false, midLat);
  if (!p1) parallel1 = kNoValue;
  if (!p2) parallel2 = kNoValue;
  if (!mid) midLat = kNoValue;
  if (!parseDegrees(a.centralMeridian, true, meridian)) meridian = kNoValue;
  // A middle latitude given in the attributes is kept; it is derived only when it is missing and
  // both parallels parsed.
  if (p1 && p2 && !mid) midLat = MidValue(parallel1, parallel2);
  h.PrimaryParallel = parallel1;
  h.SecondParallel = parallel2;
  h.MidLat = midLat;
  h.CentralMeridian = meridian;

  // 8, 9: palette and texts.
  layout.placePalette(scratch.data(), static_cast<int16_t>(colours));
  // The texts start at an even offset.
  layout.align(2);
  layout.placeTexts(texts);

  // 10: georeference.
  CopyGeoStruct(&g.GeoStruct, &h.GeoStruct);
  layout.placePoints(VLF_NavBoundaries, g.Boundaries, static_cast<size_t>(boundaries));
  h.NumNavBoundaries = static_cast<int16_t>(boundaries);
  layout.placePoints(VLF_RefPoints, g.RefPoints, static_cast<size_t>(refPoints));
  // Residuals pair with reference points one to one, so they are placed with the same count.
  layout.placePoints(VLF_Residuals, g.Residuals, static_cast<size_t>(refPoints));
  h.NumRefPoints = h.NumResiduals = static_cast<int16_t>(refPoints);
  if (layout.overflowed()) return malformedRequest();
  // For this compression the slot takes the offset just behind the last piece, so it must be set
  // after all pieces are placed. The bytes there are not part of the size reported below.
  h.ExtendedInfo = compression == kCompressionColourCvt ? static_cast<VLRef>(layout.used()) : 0;

  // 11.
  request->Size = static_cast<uint32_t>(layout.used());
  return layout.release();
}

}  // namespace vl
