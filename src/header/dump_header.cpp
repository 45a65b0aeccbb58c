// The header dump: every line of the overview, full and stored-offset modes.
#include "header/dump_parts.h"
#include "header/dump_tables.h"

#include <cmath>
#include <string>

namespace vl {

namespace {

// Four little-endian doubles in the order latitude, longitude, Y, X; PointLines reads them at
// offsets 0, 8, 16 and 24.
constexpr size_t kRefPointSize = 32;
// The colour count occupies the last two of these bytes, and the 4-byte entries follow directly.
constexpr size_t kPaletteHeadSize = 4;
constexpr int kV2JpegQualityOffset = 280;

// Holds references to the reader, options and writer, so it must not outlive them. Run decides
// whether the record can be read at all, and the other methods rely on that check having passed.
class HeaderDump {
 public:
  HeaderDump(const FieldReader& fields, const HeaderDumpOptions& options, DumpWriter& out)
      : f_(fields), o_(options), out_(out), v3_(fields.version() == 3) {}

  int Run();

 private:
  // Print mode of field from the print-mode record, fallback without one.
  int PrintMode(int field, int fallback) const {
    // DeterminePrintMode takes a non-const header pointer, hence the cast on the caller's const
    // record.
    return DeterminePrintMode(static_cast<VLField>(field), fallback, const_cast<VelmoraPrivHeaders*>(o_.printModes));
  }
  // Only a print mode of exactly 1 selects a field. The fallback here is the caller's default,
  // whereas Points passes a fixed 1.
  bool Wanted(int field) const { return PrintMode(field, o_.defaultPrintMode) == 1; }
  const char* T(int field) { return out_.Text(f_.Text(field)); }
  // Calls that share one Put use different slots (0, 1 and 2); keep them distinct when adding
  // another code to such a line.
  const char* Code(int field, int slot) const {
    const uint32_t code = f_.U32(field);
    return GetPrintableDigestCode(&code, slot);
  }
  static double F(float value) { return static_cast<double>(value); }

  void Overview();
  void VersionThreeLines();
  void ExtendedInfo();
  void Points();
  void PointLines(const uint8_t* points, int count);
  void FullDump();
  void Palette(int field, const char* title);
  void Coefficients();
  void CoefficientBlock(const uint8_t* block, int count);

  const FieldReader& f_;
  const HeaderDumpOptions& o_;
  DumpWriter& out_;
  const bool v3_;
};

// Writes the part common to all modes. The mode changes only how the palette, the file name and
// the navigation boundaries are shown; the version 3, extended and point sections follow at the
// end.
void HeaderDump::Overview() {
  const char* le = kLineEnd;
  // Addresses of the in-memory form are offsets from the header's start, as its slots hold them.
  if (v3_)
    out_.Put("%s VLHeader start/end addr: 0X%x/0X%x", le, 0u, f_.U32(VLF_StaticHdSize));
  else
    out_.Put("%s VLHeader start addr: %x", le, 0u);
  out_.Put("%s Version: %d:%d; SrcFmt: %d (", le, f_.I16(VLF_Version), f_.I16(VLF_VersionMinor), f_.I32(VLF_SrcFmt));
  // A string_view need not be null-terminated, so the name is copied into a string for %s. The
  // temporary lasts until the whole statement ends, which is after Put has returned.
  out_.Put("%s", std::string(SourceFormatText(f_.I32(VLF_SrcFmt))).c_str());
  out_.Put(")");
  out_.Put("%s  Width/Height: %d/%d", le, f_.I32(VLF_Width), f_.I32(VLF_Height));
  out_.Put("%s  TileWidth/TileHeight: %d/%d", le, f_.I32(VLF_TileWidth), f_.I32(VLF_TileHeight));
  out_.Put("%s  ChartScale: %d", le, f_.I32(VLF_ChartScale));
  out_.Put("%s  ResX/ResY: %f/%f", le, F(f_.F32(VLF_ResX)), F(f_.F32(VLF_ResY)));
  out_.Put("%s  AreaResX/AreaResY: %f/%f (Mtrs/Pixel)", le, F(f_.F32(VLF_AreaResX)), F(f_.F32(VLF_AreaResY)));

  // Modes 1 and 2 leave out the palette address list: mode 1 prints the palettes themselves in
  // FullDump, and mode 2 shows the raw default palette slot in decimal and hex.
  if (o_.mode == 1 || o_.mode == 2) {
    out_.Put("%s  MaxColors/ActualColors: %d/%d", le, f_.I16(VLF_MaxColors), f_.I16(VLF_ActualColors));
    if (o_.mode == 2) out_.Put("; Palette (Off/Ptr) = %d/%x", f_.I32(VLF_Palette), f_.U32(VLF_Palette));
  } else if (v3_) {
    // The eight slots must stay in the order of the labels in the format, from Dflt to GRY, since
    // nothing else ties a value to its name.
    out_.Put(
        "%s  MaxColors/ActualColors: %d/%d%s  PalAddrs: Dflt/DAY/DSK/NGT/NGR/PRG/PRC/GRY%s   "
        "0X%x/0X%x/0X%x/0X%x/0X%x/0X%x/0X%x/0X%x",
        le, f_.I16(VLF_MaxColors), f_.I16(VLF_ActualColors), le, le, f_.U32(VLF_Palette), f_.U32(VLF_PaletteDAY),
        f_.U32(VLF_PaletteDSK), f_.U32(VLF_PaletteNGT), f_.U32(VLF_PaletteNGR), f_.U32(VLF_PalettePRG),
        f_.U32(VLF_PalettePRC), f_.U32(VLF_PaletteGRY));
  } else {
    out_.Put("%s  MaxColors/ActualColors/PalAddr: %d/%d/0X%x", le, f_.I16(VLF_MaxColors), f_.I16(VLF_ActualColors),
             f_.U32(VLF_Palette));
  }

  out_.Put("%s  Comp/DepthUnit/Name: %d/%d/%s", le, f_.I32(VLF_Compression), f_.I32(VLF_DepthUnit),
           T(VLF_DepthUnitName));
  // A unit of -1 leaves the line out altogether; 0 is still printed. UTMGrid below is treated the
  // same way.
  if (f_.I32(VLF_AltUnit) != -1) out_.Put("%s  AltUnit/Name: %d/%s", le, f_.I32(VLF_AltUnit), T(VLF_AltUnitName));
  out_.Put("%s  DepthContourRange/AltContourRange: %d/%d", le, f_.I16(VLF_DepthContourRange),
           f_.I16(VLF_AltContourRange));
  out_.Put("%s  Type/SubType: %d/%d", le, f_.I32(VLF_ChartType), f_.I32(VLF_SubType));
  out_.Put("%s  ChartDataLink/ImageFormat: %d/%d", le, f_.I32(VLF_ChartDataLink), f_.I32(VLF_ImageFormat));

  if (v3_) {
    out_.Put("%s  DatumCode(Bin)/Name(&Short)/SndDatumCode(Bin)/VerDatumCode(Bin)%s   DGST:%s(%d)/%s(%s)/%s(%d)/%s(%d)",
             le, le, Code(VLF_Datum, 0), f_.I32(VLF_Datum), T(VLF_DatumName), T(VLF_DatumShortName),
             Code(VLF_SoundingDatum, 1), f_.I32(VLF_SoundingDatum), Code(VLF_VerticalDatumCode, 2),
             f_.I32(VLF_VerticalDatumCode));
    out_.Put("%s  ProjectionCode(Bin)/Name/EllipseCode(Bin)/StatePlaneCode(Only):%s   DGST2:%s(%d)/%s/%s(%d)/%s(%d)",
             le, le, Code(VLF_Projection, 0), f_.I32(VLF_Projection), T(VLF_ProjectionName), Code(VLF_EllipseCode, 1),
             f_.I32(VLF_EllipseCode), Code(VLF_StatePlaneCode, 2), f_.I32(VLF_StatePlaneCode));
  } else {
    out_.Put("%s  Datum/Name/SoundingDatum: %d/%s/%d", le, f_.I32(VLF_Datum), T(VLF_DatumName),
             f_.I32(VLF_SoundingDatum));
    out_.Put("%s  Projection/Name: %d/%s", le, f_.I32(VLF_Projection), T(VLF_ProjectionName));
  }
  if (f_.I32(VLF_UTMGrid) != -1) out_.Put("%s  UTM_Grid: %d", le, f_.I32(VLF_UTMGrid));
  out_.Put("%s  StatePlane/Interval: %s", le, T(VLF_StatePlane));

  if (v3_) {
    out_.Put("%s  Prim(P2)/2nd(P3) Parallels: %f/%f", le, f_.F64(VLF_PrimaryParallel), f_.F64(VLF_SecondParallel));
    out_.Put("%s  CentralMeridian(P1)/MidLat(P4): %f/%f%s   P5/P6: %f/%f", le, f_.F64(VLF_CentralMeridian),
             f_.F64(VLF_MidLat), le, f_.F64(VLF_ProjParam5), f_.F64(VLF_ProjParam6));
  } else {
    out_.Put("%s  Prim/2nd Parallels: %f/%f", le, f_.F64(VLF_PrimaryParallel), f_.F64(VLF_SecondParallel));
    out_.Put("%s  MidLat/CentralMeridian: %f/%f", le, f_.F64(VLF_MidLat), f_.F64(VLF_CentralMeridian));
  }
  out_.Put("%s  MagVar/DeclByYear/YrEst: %f/%f/%d", le, f_.F64(VLF_MagVar), f_.F64(VLF_DeclByYear), f_.I16(VLF_YrEst));

  // The StatePlane/Interval line above is printed even without text. This extra line appears only
  // when the field has a state other than kNone and its text is not empty.
  const TextRead statePlane = f_.Text(VLF_StatePlane);
  if (statePlane.state != TextState::kNone && !statePlane.text.empty()) {
    if (v3_) {
      auto* header = const_cast<VelmoraPrivHeaders*>(reinterpret_cast<const VelmoraPrivHeaders*>(f_.record()));
      // Keeping the code in a local string makes its characters last through the Put below.
      const std::string code = GetCharCodeVLField(header, VLF_StatePlaneCode);
      out_.Put("%s  StatePlaneSys/Code(Bin): %s/%s(%d)", le, out_.Text(statePlane), code.c_str(),
               f_.I32(VLF_StatePlaneCode));
    } else {
      out_.Put("%s  StatePlaneSys: %s", le, out_.Text(statePlane));
    }
  }
  out_.Put("%s  Lat/Lon Interval: %f/%f", le, F(f_.F32(VLF_LatInterval)), F(f_.F32(VLF_LonInterval)));
  // A version-2 record has no origin shift; its two places show 0.
  out_.Put("%s  PhaseShift/Lat/LonDatumShift/OriginShift: %f/%f/%f/(%f,%f)", le, f_.F64(VLF_PhaseShift),
           f_.F64(VLF_LatDatumShift), f_.F64(VLF_LonDatumShift), F(f_.F32(VLF_OriginShiftX)),
           F(f_.F32(VLF_OriginShiftY)));
  out_.Put("%s  ChartName: %s", le, T(VLF_ChartName));
  out_.Put("%s  ChartNumber: %s", le, T(VLF_ChartNumber));
  out_.Put("%s  InsetQARPName: %s", le, T(VLF_InsetQARPName));
  out_.Put("%s  InsetNum/String/NumInsets: %d/%s/%d", le, f_.I32(VLF_InsetNum), T(VLF_InsetString),
           f_.I32(VLF_NumInsets));
  // In stored-offset mode the two slots are printed as plain numbers instead of being followed to
  // their text.
  if (o_.mode == 2)
    out_.Put("%s  FileName/Ext: %d/%d", le, f_.I32(VLF_FileName), f_.I32(VLF_FileExt));
  else
    out_.Put("%s  FileName/Ext: %s/%s", le, T(VLF_FileName), T(VLF_FileExt));

  if (v3_) {
    out_.Put("%s  Edition-LastChng-Clrd-Base-Exp-Scan%s    Dates:%s-%s-%s-%s-%s-%s", le, le, T(VLF_EditionDate),
             T(VLF_LastChangeDate), T(VLF_ClearedDate), T(VLF_BaseDate), T(VLF_ExpirationDate), T(VLF_ScanDate));
    out_.Put("%s  Edition(Bin)/ReleaseVersNum/BaseV/UpdateV:%s    Vers:%s(%d)/%d/%d.%d/%d.%d", le, le, T(VLF_Edition),
             f_.I16(VLF_EditionNum), f_.I16(VLF_ReleaseVersionNum), f_.I16(VLF_BaseVersionMajor),
             f_.I16(VLF_BaseVersionMinor), f_.I16(VLF_UpdateVersionMajor), f_.I16(VLF_UpdateVersionMinor));
    out_.Put("%s  Agency/Name: %d/%s", le, f_.I32(VLF_Agency), T(VLF_AgencyName));
    out_.Put("%s  CGDistrict/CDRegion/Vendor: %d/%s/%s", le, f_.I32(VLF_CGDistrict), T(VLF_CDRegion), T(VLF_Vendor));
  } else {
    out_.Put("%s  Edition-Exp-Scan Dates: %s-%s-%s", le, T(VLF_EditionDate), T(VLF_ExpirationDate), T(VLF_ScanDate));
    out_.Put("%s  Edition/ReleaseVersionNum: %d/%d", le, f_.I16(VLF_EditionNum), f_.I16(VLF_ReleaseVersionNum));
    out_.Put("%s  Agency/Name: %d/%s", le, f_.I32(VLF_Agency), T(VLF_AgencyName));
    out_.Put("%s  CGDistrict//Vendor: %d/%s", le, f_.I32(VLF_CGDistrict), T(VLF_Vendor));
  }
  out_.Put("%s  Chart/Text Angles: %f/%f", le, F(f_.F32(VLF_ChartAngle)), F(f_.F32(VLF_TextAngle)));
  // The fields read there belong to the version 3 layout, so version 2 records skip them.
  if (v3_) VersionThreeLines();
  ExtendedInfo();
  Points();
}

void HeaderDump::VersionThreeLines() {
  const char* le = kLineEnd;
  // One integer carries both parts of a version; DerivePrintMode picks the part before the dot
  // with 0 and the part after it with 1.
  const int base = f_.I32(VLF_BaseVersion);
  const int update = f_.I32(VLF_UpdateVersion);
  out_.Put("%s  BaseVersion/UpdateVersion/BaseHdrPtr: %d.%d/%d.%d/0X%x", le, DerivePrintMode(base, 0),
           DerivePrintMode(base, 1), DerivePrintMode(update, 0), DerivePrintMode(update, 1), f_.U32(VLF_BaseHeader));
  // A slot of 0 means there is no base header, and the Base line is left out.
  if (f_.U32(VLF_BaseHeader) != 0) {
    // The embedded base header is its own block inside ours: its slots count from its own start.
    const uint8_t* nested = f_.Block(VLF_BaseHeader, 2);
    // The two bytes requested above only establish where the nested header starts. Its reads are
    // then bounded by what remains of our own block from that point, or by 0 when the start was
    // not found.
    const size_t room = nested ? RoomBehind(f_.record(), f_.blockSize(), nested) : 0;
    const FieldReader baseFields(nested, room);
    out_.Put("%s    Base: Edition Date: %s", le, out_.Text(baseFields.Text(VLF_EditionDate)));
  }
  const int32_t srcVersion = f_.I32(VLF_SrcVersion);
  out_.Put("%s  SrcVersion/DisplayVersion/RefMode: %d(%s)/%d/%d", le, srcVersion, GetVersionString(srcVersion),
           f_.I32(VLF_DisplayVersion), f_.I32(VLF_RefMode));
  out_.Put("%s  PatchInstaller/Mfr: %s/%s", le, T(VLF_PatchInstaller), T(VLF_Manufacturer));
  out_.Put("%s  EncryptKey/Privileges: 0X%x/0X%x", le, f_.U32(VLF_EncryptKey), f_.U32(VLF_Privileges));
  out_.Put("%s  AgencyMgr:Cnt/List: %d/0X%x", le, f_.I16(VLF_AgencyCount), f_.U32(VLF_AgencyList));
  out_.Put("%s  ARERecMgr:Cnt/List: %d/0X%x", le, f_.I16(VLF_ARECount), f_.U32(VLF_AREList));
  out_.Put("%s  NoteMgr:Cnt/List: %d/0X%x", le, f_.I16(VLF_NOTECount), f_.U32(VLF_NOTEList));
  out_.Put("%s  LinkMgr:Cnt/List: %d/0X%x", le, f_.I16(VLF_LINKCount), f_.U32(VLF_LINKList));
  out_.Put("%s  PatchRectMgr:Cnt/List: %d/0X%x", le, f_.I16(VLF_PatchRectCount), f_.U32(VLF_PatchRectList));
  out_.Put("%s  PatchdTileMgr:Cnt/Policy/ArraySlots/Map/List: %d/%d/%d/0X%x/0X%x", le, f_.I16(VLF_PatchdTileCount),
           f_.I32(VLF_PatchPolicy), f_.I16(VLF_PatchdTileArraySlots), f_.U32(VLF_PatchdTileMap),
           f_.U32(VLF_PatchdTileList));
  const int srcFile = f_.I32(VLF_SrcFileVersion);
  out_.Put("%s  StaticHdSize/PatchdHdSize/PatchdHdOff/SrcFileVers: %d/%d/%d/%d.%d", le, f_.I32(VLF_StaticHdSize),
           f_.I32(VLF_PatchdHdSize), f_.I32(VLF_PatchdHdOff), DerivePrintMode(srcFile, 0), DerivePrintMode(srcFile, 1));

  const int caches = f_.I16(VLF_ChartInfoCacheCount);
  out_.Put("%s  ChartInfoCacheMgr:Cnt/List: %d/0X%x", le, caches, f_.U32(VLF_ChartInfoCacheList));
  // The guard also keeps a negative count away from the size_t conversion below, where it would
  // become an enormous byte size.
  if (caches > 0) {
    constexpr size_t kCacheRecSize = 8;
    const size_t bytes = kCacheRecSize * static_cast<size_t>(caches);
    // The whole list is checked once, for example 24 bytes for 3 records, so the loop can step
    // through it without further checks.
    if (const uint8_t* list = f_.Block(VLF_ChartInfoCacheList, bytes)) {
      for (int i = 0; i < caches; ++i) {
        const uint8_t* rec = list + kCacheRecSize * static_cast<size_t>(i);
        // A cache record holds a 4-byte text reference and then a 4-byte type. The reference is
        // resolved against the header record, not against the start of the list.
        const TextRead name = ReadTextRef(f_.record(), f_.blockSize(), LoadLE<uint32_t>(rec));
        out_.Put("%s    KNNRec %d QARP name/type: %s/%d", le, i, out_.Text(name), LoadLE<int32_t>(rec + 4));
      }
    } else {
      DumpNotInBlock(f_, "chart info cache", bytes, f_.U32(VLF_ChartInfoCacheList), out_);
    }
  }
  out_.Put("%s  DatumIndx/WhiteValIndx/JPEGQuality: %d/%d/%d", le, f_.I32(VLF_DatumIndex), f_.I32(VLF_WhiteValIndex),
           f_.I32(VLF_JPEGQuality));
  out_.Put("%s  DIBbits/DIBBounding: %d/%d", le, f_.I32(VLF_DIBbits), f_.I32(VLF_DIBBounding));
}

// The data is checked in stages, because the photo layout needs more bytes than the common head:
// first the slot, then the head with the kind, and the photo fields only for kind 1. A stage that
// does not fit is reported and ends the section.
void HeaderDump::ExtendedInfo() {
  const char* le = kLineEnd;
  if (f_.U32(VLF_ExtendedInfo) == 0) return;
  if (!f_.Has(VLF_XKind)) {
    DumpNotInBlock(f_, "Extended Data", kExtHeadColorCvt, f_.U32(VLF_ExtendedInfo), out_);
    return;
  }
  const int32_t kind = f_.I32(VLF_XKind);
  out_.Put("%s  Extended Data: type %d ", le, kind);
  if (kind == 1) out_.Put("(PhotoInfo)");
  if (kind == 0) out_.Put("(ColorCvtInfo)");
  if (f_.Slot(VLF_XColorCvtTableFile) != 0) out_.Put("%s  ColorCvtTableFile: %s", le, T(VLF_XColorCvtTableFile));
  if (!v3_) {
    // The quality value is read at a fixed place in the record and not through a field, so the
    // room must be checked by hand: four bytes at 280 need at least 284. A shorter record simply
    // lacks the line.
    const FieldSpot fixed = LocateField(f_.record(), f_.blockSize(), VLF_Version);
    if (fixed.address && fixed.room >= kV2JpegQualityOffset + 4)
      out_.Put("%s  JPEG Quality param: %d", le, LoadLE<int32_t>(f_.record() + kV2JpegQualityOffset));
  }
  // Only kind 1 has the photo fields below; other kinds end here.
  if (kind != 1) return;
  if (!f_.Has(VLF_XFeatureName)) {
    DumpNotInBlock(f_, "PhotoInfo", kExtHeadPhoto, f_.U32(VLF_ExtendedInfo), out_);
    return;
  }
  out_.Put("%s  FeatureName: %s", le, T(VLF_XFeatureName));
  out_.Put("%s  Photographer: %s", le, T(VLF_XPhotographer));
  out_.Put("%s  Caption: %s", le, T(VLF_XCaption));
  out_.Put("%s  PhotoYear: %s", le, T(VLF_XPhotoYear));
  out_.Put("%s  FilmType: %d", le, f_.I32(VLF_XFilmType));
  const int32_t types = f_.I32(VLF_XNumFeatureTypes);
  out_.Put("%s  FeatureTypes (%d):", le, types);
  // Stops after the count has been printed, so a zero or negative count never reaches the size
  // calculation.
  if (types <= 0) return;
  const size_t bytes = 4 * static_cast<size_t>(types);
  const uint8_t* codes = f_.Block(VLF_XFeatureTypes, bytes);
  if (!codes) {
    DumpNotInBlock(f_, "FeatureTypes", bytes, f_.Slot(VLF_XFeatureTypes), out_);
    return;
  }
  for (int32_t i = 0; i < types; ++i) {
    const int32_t code = LoadLE<int32_t>(codes + 4 * static_cast<size_t>(i));
    const std::string name(FeatureTypeText(code));
    // A comma follows each entry but the last, so two types come out as " A (1), B (2)" on the
    // same line as the count.
    out_.Put(i + 1 < types ? " %s (%d)," : " %s (%d)", name.c_str(), code);
  }
}

// The caller must already have checked that 32 * count bytes are readable; nothing is checked
// here.
void HeaderDump::PointLines(const uint8_t* points, int count) {
  for (int i = 0; i < count; ++i) {
    const uint8_t* p = points + kRefPointSize * static_cast<size_t>(i);
    const double v[4] = {LoadLE<double>(p), LoadLE<double>(p + 8), LoadLE<double>(p + 16), LoadLE<double>(p + 24)};
    bool bad = false;
    // Exact zero is accepted, but NaN, a nonzero magnitude below 1e-29 and a magnitude of
    // 3999999999 or more are not. So 0 and 52.5 pass while 1e-40 fails, and one failing value
    // replaces the line for the whole point.
    for (double x : v) bad = bad || std::isnan(x) || (x != 0 && std::fabs(x) < 1e-29) || std::fabs(x) >= 3999999999.0;
    if (bad)
      out_.Put("%sBad val for RefPt%s", kLineEnd, "");
    else
      out_.Put("%s  Lat=%.4f, Lon=%.4f, Y=%.4f, X=%.4f", kLineEnd, v[0], v[1], v[2], v[3]);
  }
}

void HeaderDump::Points() {
  const char* le = kLineEnd;
  const int boundaries = f_.I16(VLF_NumNavBoundaries);
  const int refPoints = f_.I16(VLF_NumRefPoints);
  // The list shrinks to a single line of counts only if neither the count field nor the list field
  // has print mode 1. With the fixed fallback of 1, a dump without a print-mode record lists the
  // points whatever the default print mode is.
  if (PrintMode(VLF_NumNavBoundaries, 1) != 1 && PrintMode(VLF_NavBoundaries, 1) != 1) {
    out_.Put("%s  NavBoundaries/RefPts: %d/%d", le, boundaries, refPoints);
  } else {
    out_.Put("%s  %d NavBoundaries:", le, boundaries);
    if (o_.mode == 2) out_.Put(" @ (Off/Ptr) = %d/%x", f_.I32(VLF_NavBoundaries), f_.U32(VLF_NavBoundaries));
    // Also stops a negative count from being converted to size_t in the byte calculation.
    if (boundaries > 0) {
      const size_t bytes = kRefPointSize * static_cast<size_t>(boundaries);
      if (const uint8_t* points = f_.Block(VLF_NavBoundaries, bytes))
        PointLines(points, boundaries);
      else
        DumpNotInBlock(f_, "NavBoundaries", bytes, f_.U32(VLF_NavBoundaries), out_);
    }
  }
  // Decided apart from the boundaries, so the reference points can be listed in full even after
  // the short line above has given their count.
  if (PrintMode(VLF_NumRefPoints, 1) == 1 || PrintMode(VLF_RefPoints, 1) == 1) {
    out_.Put("%s  %d RefPts:", le, refPoints);
    if (refPoints > 0) {
      const size_t bytes = kRefPointSize * static_cast<size_t>(refPoints);
      if (const uint8_t* points = f_.Block(VLF_RefPoints, bytes))
        PointLines(points, refPoints);
      else
        DumpNotInBlock(f_, "RefPts", bytes, f_.U32(VLF_RefPoints), out_);
    }
  }
}

// An empty slot or an unwanted palette prints nothing, while a palette that does not fit its block
// is reported. A null title selects the default palette's wording.
void HeaderDump::Palette(int field, const char* title) {
  if (f_.U32(field) == 0 || !Wanted(field)) return;
  // The size depends on a count stored in the palette itself, so the 4-byte head is checked first
  // and the full length afterwards.
  const uint8_t* head = f_.Block(field, kPaletteHeadSize);
  if (!head) {
    DumpNotInBlock(f_, title ? title : "PaletteColors", kPaletteHeadSize, f_.U32(field), out_);
    return;
  }
  const uint32_t count = LoadLE<uint16_t>(head + 2);
  // For 256 colours this is 4 + 1024 = 1028 bytes. The count has 16 bits, so the result cannot
  // exceed 262144.
  const size_t bytes = kPaletteHeadSize + 4 * size_t{count};
  if (!f_.Block(field, bytes)) {
    DumpNotInBlock(f_, title ? title : "PaletteColors", bytes, f_.U32(field), out_);
    return;
  }
  if (title)
    out_.Put("%s  %d %s (R/G/B/Flag):%s", kLineEnd, static_cast<int>(count), title, kLineEnd);
  else
    out_.Put("%s  %d PaletteColors (R/G/B/Flag):%s", kLineEnd, static_cast<int>(count), kLineEnd);
  DumpPaletteLines(head + kPaletteHeadSize, count, out_);
}

// A block is a 4-byte degree, with the terms starting at offset 8 as doubles. Twelve terms take 8
// + 96 = 104 bytes and ten take 88, which is where the offsets in Coefficients come from.
void HeaderDump::CoefficientBlock(const uint8_t* block, int count) {
  out_.Put("Degree = %d%s", LoadLE<int32_t>(block), kLineEnd);
  for (int i = 0; i < count; ++i) {
    const double value = LoadLE<double>(block + 8 + 8 * static_cast<size_t>(i));
    // Three terms go on a line. No break is needed before term 0, because the degree line has
    // already ended, and none is written after the last term, because the next title begins with
    // one.
    if (i % 3 == 0) {
      if (i > 0) out_.Put("%s", kLineEnd);
      out_.Put("    %d) %.7f", i, value);
    } else {
      out_.Put(", %d) %.7f", i, value);
    }
  }
}

void HeaderDump::Coefficients() {
  // Version 2: Lat 12, Lon 10, Y 12, X 10 terms; version 3: four blocks of 12 terms.
  struct Block {
    // Used directly as the format string, so it must contain exactly one %s, for the line end, and
    // no other conversion.
    const char* title;
    // Byte offsets from the start of the geo structure. Version 2 adds up as 104 + 88 = 192 and
    // 192 + 104 = 296; version 3 steps by 104 throughout.
    size_t offsetV2, offsetV3;
    int termsV2;
  };
  static constexpr Block kBlocks[] = {{"%s  Coefficients: Lat ", 0, 0, 12},
                                      {"%s  Lon ", 104, 104, 10},
                                      {"%s  Y ", 192, 208, 12},
                                      {"%s  X ", 296, 312, 10}};
  const FieldSpot spot = LocateField(f_.record(), f_.blockSize(), VLF_GeoStruct);
  if (!spot.address) return;
  for (const Block& b : kBlocks) {
    out_.Put(b.title, kLineEnd);
    CoefficientBlock(spot.address + (v3_ ? b.offsetV3 : b.offsetV2), v3_ ? 12 : b.termsV2);
  }
}

void HeaderDump::FullDump() {
  Palette(VLF_Palette, nullptr);
  if (v3_) {
    // Relies on the palette fields from DAY to GRY having consecutive numbers in the same order as
    // kExtraPaletteNames, since the name is found by subtracting the first field.
    for (int field = VLF_PaletteDAY; field <= VLF_PaletteGRY; ++field)
      Palette(field, std::string(kExtraPaletteNames[static_cast<size_t>(field - VLF_PaletteDAY)]).c_str());
    struct Manager {
      // Serves twice: its value must be above 0 for the manager to be dumped, and its print mode
      // decides whether the manager is wanted.
      int countField;
      void (*dump)(const FieldReader&, DumpWriter&);
    };
    // The table order is the output order.
    static constexpr Manager kManagers[] = {{VLF_AgencyCount, DumpAgencyMgr},
                                            {VLF_ARECount, DumpAREMgr},
                                            {VLF_NOTCount, DumpNOTMgr},
                                            {VLF_NOTECount, DumpNoteMgr},
                                            {VLF_LINKCount, DumpLinkMgr},
                                            {VLF_PatchRectCount, DumpPatchRectMgr},
                                            {VLF_PatchdTileCount, DumpDisplayTileXRefMgr}};
    for (const Manager& m : kManagers)
      if (f_.I16(m.countField) > 0 && Wanted(m.countField)) m.dump(f_, out_);
  }
  // Coefficients exist in both layouts, so this stands outside the version 3 branch.
  if (Wanted(VLF_GeoStruct)) Coefficients();
}

int HeaderDump::Run() {
  // Without a recognised version or a readable version field, the layout is unknown, so the dump
  // is a bare line end and the result is 0.
  if (!f_.version() || !f_.Has(VLF_Version)) {
    out_.Put("%s", kLineEnd);
    return 0;
  }
  Overview();
  // Mode 1 alone adds the palettes, managers and coefficients; mode 2 only alters lines within the
  // overview.
  if (o_.mode == 1) FullDump();
  out_.Put("%s", kLineEnd);
  // The exported print functions pass this count on, so 0 is also the result for a valid header
  // with no reference points.
  return f_.I16(VLF_NumRefPoints);
}

}  // namespace

// The caller must have made sure that 4 * count bytes are readable. Lines hold four entries and
// the last entry always ends its line: with 6 entries the breaks come after 3 and 5. A count of 0
// writes nothing.
void DumpPaletteLines(const uint8_t* entries, uint32_t count, DumpWriter& out) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = entries + 4 * size_t{i};
    if (i % 4 == 3 || i + 1 == count)
      out.Put("  %d) %d/%d/%d/%d%s", static_cast<int>(i), e[0], e[1], e[2], e[3], kLineEnd);
    else
      out.Put("  %d) %d/%d/%d/%d,", static_cast<int>(i), e[0], e[1], e[2], e[3]);
  }
}

int DumpHeader(const FieldReader& fields, const HeaderDumpOptions& options, DumpWriter& out) {
  // The temporary lives until Run returns, so the references it holds need only last for this
  // call.
  return HeaderDump(fields, options, out).Run();
}

}  // namespace vl
