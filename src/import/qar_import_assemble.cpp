// The assembly stage of a QAR import: one header block laid out and filled from the merged records.
#include <tiff60vl/coords.h>
#include <tiff60vl/georef.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "companions/qar/qar_library.h"
#include "companions/qar/qar_record.h"
#include "header/record_packing.h"
#include "header/slots.h"
#include "import/qar_import.h"
#include "import/qar_state.h"
#include "platform/platform.h"

namespace vl {
namespace {

// Builds one version 3 chart header in a single block: a fixed part, then variable pieces it
// refers to by offset. Assemble allocates the block at the size the descriptive stage found and
// drives a QarAssembler, whose position moves forward as pieces are taken. Update mode first
// embeds the base header; index tables, fixed fields, records, texts and points follow. Order
// matters: the projection code is needed before its parameters, and dates met in the records can
// still change texts until these are written. A piece that does not fit sets a flag that ends in a
// freed block and a null result.
constexpr double kNotSet = -32767.0;
constexpr uint32_t kMercator = 0x4D430000, kUniversal = 0x2A550000, kTransverse = 0x54430000;
constexpr uint32_t kPolyconic = 0x50480000, kLambert = 0x4C450000, kUnknownProjection = 0x2A5A0000;
constexpr uint32_t kOtherProjection = 0x5A590000;

// The loop stops at the end of the shorter text, so the last comparison is true only when both end
// together: "AB" against "ABC" compares 0 with 'C' and fails. The casts to unsigned char are
// needed because toupper is undefined for negative char values.
bool EqualNoCase(const char* a, const char* b) {
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// Only the start of the text is compared, so the leading word decides: "Transverse Mercator" gives
// kTransverse, not kMercator, and "Universal Transverse Mercator" gives kUniversal. An empty text,
// or one starting with none of the names, gives kOtherProjection, which differs from the code for
// a text that says "UNKNOWN".
uint32_t ProjectionFromName(const std::string& text) {
  struct Name {
    const char* name;
    uint32_t code;
  };
  static constexpr Name kNames[] = {{"MERCATOR", kMercator},     {"UNIVERSAL", kUniversal},
                                    {"TRANSVERSE", kTransverse}, {"POLYCONIC", kPolyconic},
                                    {"LAMBERT", kLambert},       {"UNKNOWN", kUnknownProjection}};
  for (const Name& n : kNames) {
    const size_t len = std::strlen(n.name);
    if (text.size() >= len && EqualNoCase(text.substr(0, len).c_str(), n.name)) return n.code;
  }
  return kOtherProjection;
}

}  // namespace

// Lays the pieces of one header into its block, never past the block's end.
struct QarAssembler {
  QarImportContext& c;
  std::byte* block = nullptr;
  size_t size = 0;
  // Offset of the next free byte. It starts behind the fixed part, which is filled in place
  // through h().
  size_t pos = VL_HEADER3_SIZE;
  // Once set, this stays set and every later take fails, so a caller may place several pieces and
  // test once at the end.
  bool overflow = false;
  CQarRecParse parse;

  QarAssembler(QarImportContext& context, std::byte* b, size_t n) : c(context), block(b), size(n) {}

  ImageHeader3& h() { return reinterpret_cast<VelmoraPrivHeaders*>(block)->V3; }
  VelmoraPrivHeaders* header() { return reinterpret_cast<VelmoraPrivHeaders*>(block); }
  MutableSlotOwner owner() { return ownerOf(static_cast<void*>(block), size); }

  // Rounds pos up to a multiple of n: with pos 13 and n 8, (13 + 7) / 8 * 8 gives 16. If the
  // rounded offset would lie past the end, pos stays as it is and overflow is set.
  void align(size_t n) {
    const size_t a = (pos + n - 1) / n * n;
    if (a > size)
      overflow = true;
    else
      pos = a;
  }
  std::byte* take(size_t n) {
    // Comparing n with the room left avoids the sum pos + n, which could wrap for a huge n. This
    // relies on pos never being greater than size, which align and take keep true by moving pos
    // only after their checks.
    if (overflow || n > size - pos) {
      overflow = true;
      return nullptr;
    }
    std::byte* at = block + pos;
    pos += n;
    return at;
  }
  // The target must lie in this block, as the slot stores a reference and not a pointer. A
  // reference that can't be stored counts as overflow, so the assembly fails instead of returning
  // a header with a missing piece.
  void refer(void* slot, const void* target) {
    if (!storeSlot(owner(), slot, target)) overflow = true;
  }
  // The packers append texts through this cursor, which works on a copy of pos. Take the
  // fixed-size record array first, pack through the cursor, then call endCursor. A take between
  // the two would hand out the same bytes that the packer is filling.
  PackCursor cursor() { return PackCursor{owner(), pos, 0, true}; }
  void endCursor(const PackCursor& cur) {
    pos = cur.pos;
    if (!cur.ok) overflow = true;
  }

  bool ReadParam(int n, double& slot);
  void ProjectionParameters();
  int32_t PanelKind(int flag);
  void TrackCorrectionDate(const char* text, bool a, bool b);
  void PlaceTexts(VelmoraPrivHeaders* B, size_t baseAt);
};

// Reads projection parameter n, 1 to 4, from the place the source version keeps it. The slot
// becomes kNotSet before anything else, so a false result always leaves that marker and never an
// older value. m_projectionCode must be settled before the call, since versions 1 and 2 accept a
// parameter only for the five known projections.
bool QarAssembler::ReadParam(int n, double& slot) {
  slot = kNotSet;
  const _QARHeaderRec* R = c.m_raster;
  if (R == nullptr) return false;
  double v = 0.0;
  const uint32_t p = c.m_projectionCode;
  const bool known = p == kMercator || p == kPolyconic || p == kTransverse || p == kUniversal || p == kLambert;
  switch (c.m_sourceMajor) {
    case 1:
      if (!known || parse.GetRealVal(R, QAR_RT_Geometry, QAR_F_ProjParam1, v, 0) != 1) return false;
      break;
    // Version 2 sources supply a single geometry parameter, so requests for n 2 to 4 are turned
    // down and stay unset.
    case 2:
      if (n != 1 || !known || parse.GetRealVal(R, QAR_RT_Geometry, QAR_F_ProjParam1, v, 0) != 1) return false;
      break;
    // Version 3 sources name each parameter, and a missing name or one saying it does not apply
    // rejects the number as well. The field is found by adding n - 1 to the first enumerator, so n
    // 3 reads QAR_F_ParamName1 + 2 and QAR_F_ProjParam1 + 2. The four enumerators of each group
    // must therefore stay consecutive.
    case 3: {
      int32_t length = 0;
      const char* name =
          parse.GetASCIIData(R, QAR_RT_Projection, static_cast<QARFieldType>(QAR_F_ParamName1 + n - 1), length, 0);
      if (name == nullptr || length <= 0) return false;
      const std::string t(name, static_cast<size_t>(std::max(length, 0)));
      if (EqualNoCase(t.c_str(), "UNKNOWN") || EqualNoCase(t.c_str(), "NOT_APPLICABLE")) return false;
      if (parse.GetRealVal(R, QAR_RT_Projection, static_cast<QARFieldType>(QAR_F_ProjParam1 + n - 1), v, 0) != 1)
        return false;
      break;
    }
    default:
      return false;
  }
  slot = v;
  return true;
}

// Gathers the four parameters in a local array and stores them together at the end. Without a
// raster record the four fields still get kNotSet, so readers of the header find the marker and
// not a zero that could pass for a real angle.
void QarAssembler::ProjectionParameters() {
  double* slots[5] = {nullptr, &h().CentralMeridian, &h().PrimaryParallel, &h().SecondParallel, &h().MidLat};
  // Element 0 is unused, so that an index equals the parameter number n.
  double values[5] = {kNotSet, kNotSet, kNotSet, kNotSet, kNotSet};
  const auto commit = [&] {
    for (int i = 1; i <= 4; ++i) std::memcpy(slots[i], &values[i], sizeof(double));
  };
  if (c.m_raster == nullptr) {
    commit();
    return;
  }
  int next = 2;
  // For Mercator, a first parameter equal to the geometry record's value is a parallel, not a
  // meridian. It moves from values[1] to values[2], and next becomes 3 so that the loop below does
  // not read parameter 2 over it.
  if (ReadParam(1, values[1]) && c.m_projectionCode == kMercator) {
    double again = 0.0;
    if (parse.GetRealVal(c.m_raster, QAR_RT_Geometry, QAR_F_ProjParam1, again, 0) == 1 && again == values[1]) {
      values[1] = kNotSet;
      values[2] = again;
      next = 3;
    }
  }
  int32_t chart = 0, panel = 0;
  QarImportContext::ChartNumberFromName(c.m_fileName, chart, panel);
  // Lambert charts numbered 14982 to 14995 get fixed parallels when one is missing; a file name
  // 14986_1 gives chart 14986 and qualifies. A failed read of parameter 3 replaces parameter 2
  // too, even if that was read. After a failed read of parameter 2, the next turn still reads
  // parameter 3, and a value found there wins over 48.05.
  for (int n = next; n <= 4; ++n) {
    if (!ReadParam(n, values[n]) && c.m_projectionCode == kLambert && (n == 2 || n == 3) && chart >= 14982 &&
        chart <= 14995) {
      values[2] = 47.0333333;
      values[3] = 48.05;
    }
  }
  commit();
}

// Gives the link kind of this raster. Flag 0 looks for the link mark in the raster record, then in
// the chart record, and falls back to the stored panel records. Flag 1 looks only in the chart
// record and never searches the panels, so it can be called before they exist. A mark of TRUE
// gives 10; nothing found gives 0.
int32_t QarAssembler::PanelKind(int flag) {
  int32_t length = 0;
  const char* T = parse.GetASCIIData(c.m_raster, QAR_RT_Image, QAR_F_Number, length, 0);
  if (T == nullptr) return 0;
  // The name is copied with its length now, because length is reused by the lookups that follow.
  const std::string target(T, static_cast<size_t>(std::max(length, 0)));
  const _QARHeaderRec* found = nullptr;
  const char* linked = nullptr;
  if (flag == 0) {
    linked = parse.GetASCIIData(c.m_raster, QAR_RT_ChartLink, QAR_F_Linked, length, 0);
    if (linked != nullptr) found = c.m_raster;
  }
  if (linked == nullptr && c.m_chart != nullptr) {
    linked = parse.GetASCIIData(c.m_chart, QAR_RT_ChartLink, QAR_F_Linked, length, 0);
    if (linked != nullptr) found = c.m_chart;
  }
  if (linked == nullptr && flag == 1) return 0;
  if (linked != nullptr && EqualNoCase(std::string(linked, static_cast<size_t>(std::max(length, 0))).c_str(), "TRUE")) {
    // The date comes from the same record that held the mark. It replaces the last change date
    // text, so this method has to run before PlaceTexts.
    const char* date = parse.GetASCIIData(found, QAR_RT_ChartLink, QAR_F_LinkDate, length, 0);
    if (date != nullptr && length > 0) {
      c.SetText(VLS_LastChangeDate, std::string(date, static_cast<size_t>(length)));
      c.m_lastChangeDateSet = true;
    }
    return 10;
  }
  if (linked != nullptr && flag == 1) return 0;
  const ImageHeader3& v = h();
  const SlotOwner o = owner();
  // Each panel record is 8 bytes: a reference to the file name, then the type at byte 4. Asking
  // for (i + 1) * 8 bytes makes the resolve check cover record i as well; for i = 2 that is 24
  // bytes, with the record starting at 16.
  for (int32_t i = 0; i < v.ChartInfoCacheMgr.Count; ++i) {
    const std::byte* rec = resolveSlot(o, v.ChartInfoCacheMgr.List, (static_cast<size_t>(i) + 1) * 8);
    if (rec == nullptr) break;
    const std::byte* r = rec + static_cast<size_t>(i) * 8;
    const char* name = resolveText(o, loadSlot(r));
    if (name != nullptr && *name != 0 && EqualNoCase(name, target.c_str())) return loadAt<int32_t>(r, 4);
  }
  return 0;
}

// Keeps the latest date seen over a run of calls. Flag a lets it become the base date text and
// flag b the last change date text; with neither set the call has no effect.
void QarAssembler::TrackCorrectionDate(const char* text, bool a, bool b) {
  if (!a && !b) return;
  int32_t y = 0, m = 0, d = 0;
  if (!QarImportContext::ReadCorrectionDate(text, y, m, d)) return;
  // Year, month and day are compared in that order, so 2 January 2004 beats 31 December 2003
  // though its month and day are smaller. An equal date is not later, so the first text with that
  // date stays.
  const bool later = y > c.m_latestYear || (y == c.m_latestYear && m > c.m_latestMonth) ||
                     (y == c.m_latestYear && m == c.m_latestMonth && d > c.m_latestDay);
  if (!later) return;
  c.m_latestYear = y;
  c.m_latestMonth = m;
  c.m_latestDay = d;
  if (a) c.SetText(VLS_BaseDate, text);
  if (b) c.SetText(VLS_LastChangeDate, text);
}

// Writes the texts one after another and points each header field at its own. The order of the
// table is their order in the block. On overflow it returns at once, leaving later fields unset,
// and the caller must test the flag.
void QarAssembler::PlaceTexts(VelmoraPrivHeaders* B, size_t baseAt) {
  struct Place {
    int32_t text;
    size_t offset;
  };
  // An empty header that serves only to measure how far each field lies from the start. The same
  // distance is then applied to the block.
  ImageHeader3 x{};
  const auto at = [&](const void* member) {
    return static_cast<size_t>(reinterpret_cast<const std::byte*>(member) - reinterpret_cast<const std::byte*>(&x));
  };
  const Place places[] = {
      {VLS_DepthUnitName, at(&x.DepthUnitName)},
      {VLS_AltUnitName, at(&x.AltUnitName)},
      {VLS_DatumName, at(&x.DatumName)},
      {VLS_DatumShortName, at(&x.DatumShortName)},
      {VLS_ProjectionName, at(&x.ProjectionName)},
      {VLS_StatePlane, at(&x.StatePlane)},
      {VLS_ChartName, at(&x.ChartName)},
      {VLS_ChartNumber, at(&x.ChartNumber)},
      {VLS_InsetQARPName, at(&x.InsetQARPName)},
      {VLS_InsetString, at(&x.InsetString)},
      {VLS_FileName, at(&x.FileName)},
      {VLS_FileExt, at(&x.FileExt)},
      {VLS_EditionDate, at(&x.EditionDate)},
      {VLS_ExpirationDate, at(&x.ExpirationDate)},
      {VLS_ScanDate, at(&x.ScanDate)},
      {VLS_AgencyName, at(&x.AgencyName)},
      {VLS_Vendor, at(&x.Vendor)},
      {VLS_UpdateText, at(&x.UpdateText)},
      {VLS_LastChangeDate, at(&x.LastChangeDate)},
      {VLS_ClearedDate, at(&x.ClearedDate)},
      {VLS_BaseDate, at(&x.BaseDate)},
      {VLS_CDRegion, at(&x.CDRegion)},
      {VLS_Edition, at(&x.Edition)},
      {VLS_PatchInstaller, at(&x.PatchInstaller)},
      {VLS_Manufacturer, at(&x.Manufacturer)},
  };
  align(2);
  for (const Place& p : places) {
    std::byte* slot = block + p.offset;
    // An update keeps the edition date of its base, whose text is already in the embedded copy.
    // References there count from the copy's own start, so baseAt is added: with the copy at 2000
    // and a reference of 900, the new one is 2900. Zero and the empty text mark are no offsets and
    // must pass unchanged.
    if (p.text == VLS_EditionDate && c.m_mode == 1 && B != nullptr) {
      const VLRef ref = B->V3.EditionDate;
      const VLRef moved = ref == 0 || ref == VL_EMPTY_TEXT_REF ? ref : static_cast<VLRef>(ref + baseAt);
      std::memcpy(slot, &moved, sizeof moved);
      continue;
    }
    // A skipped text takes no room and leaves its field as InitVLHeader set it.
    if (p.text == VLS_UpdateText && !c.m_hasUpdateText) continue;
    if (p.text == VLS_PatchInstaller && B != nullptr && B->V3.SrcVersion == 2) continue;
    const uint32_t n = c.m_strings.Size(p.text);
    std::byte* at = take(n);
    if (at == nullptr) return;
    c.m_strings.Write(p.text, reinterpret_cast<char*>(at));
    refer(slot, at);
  }
}

// Expects a successful descriptive stage, since the block size, section counts and texts come from
// there. The pieces placed here must match what that stage counted, including its choice of
// indexFlag: index tables, notices, agencies, area changes and discrepancies are placed only when
// the flag is 1.
VelmoraPrivHeaders* QarImportContext::Assemble(int32_t indexFlag, QarImportContext* base) {
  // 1: allocation.
  if (m_headerSize < 1 || m_headerSize > 0x7FFFFFF0u) {
    // An earlier status tells more than the general -100, so it is kept. The upper limit on the
    // size keeps the cast to int32_t below from turning negative.
    Fail(m_status != 0 ? m_status : -100, 0);
    return nullptr;
  }
  auto* mem = static_cast<std::byte*>(AllocateVelmoraTmpMem(static_cast<int32_t>(m_headerSize), 8));
  if (mem == nullptr) {
    Fail(-5, 0);
    return nullptr;
  }
  QarAssembler a(*this, mem, m_headerSize);
  CQarRecParse& parse = a.parse;
  // Every failed exit after the allocation must go through here, or the block would leak. The
  // assembler and h still point into the freed block, so nothing may use them afterwards.
  const auto fail = [&](int32_t status) -> VelmoraPrivHeaders* {
    FreeVelmoraHeaderMem(mem);
    Fail(status, 0);
    return nullptr;
  };
  InitVLHeader(a.header(), 3);
  ImageHeader3& h = a.h();
  const _QARHeaderRec* R = m_raster;
  VelmoraPrivHeaders* B = nullptr;
  size_t baseAt = 0;
  uint32_t value = 0;
  double real = 0.0;

  if (m_mode == 1) {
    // 2: update mode: the base header lies embedded behind the fixed part, with offsets from its own start.
    B = base != nullptr ? base->m_header : BaseHeader();
    // StaticHdSize is the number of bytes copied below, so a base smaller than the fixed part
    // can't be a complete header and is refused.
    if (B == nullptr || B->V3.StaticHdSize < VL_HEADER3_SIZE) return fail(-100);
    a.align(4);
    baseAt = a.pos;
    std::byte* copy = a.take(static_cast<size_t>(B->V3.StaticHdSize));
    if (copy == nullptr) return fail(-100);
    std::memcpy(copy, B, static_cast<size_t>(B->V3.StaticHdSize));
    VLHeaderWrapper w{};
    w.Size = static_cast<uint32_t>(B->V3.StaticHdSize);
    w.Header = B;
    w.Aux = copy;
    h.BaseHeader = static_cast<VLRef>(baseAt);
    // The bytes were copied as they stood, so the conversion gets both the original and the copy
    // to put the nested references right.
    if (ConvertVLHeaderReferences(&w, VLCVT_RELOCATE_NESTED, 0) == nullptr) return fail(-100);
    if (indexFlag == 1 && m_changedBlocks > 0) {
      uint32_t* table = nullptr;
      if (qarlib::vlQarLibMakeIndexTable(m_rasterUpdate, 0, &table, qarlib::kChangedBlockIndex, m_changedBlocks) != 1 ||
          table == nullptr) {
        // The raster's own status is reported first, then that of the update record if there is
        // one, and -100 if neither can tell.
        const int32_t st = m_raster->status != 0 ? m_raster->status : (m_rasterUpdate ? m_rasterUpdate->status : -100);
        return fail(st);
      }
      a.align(4);
      std::byte* at = a.take(4u * static_cast<size_t>(m_changedBlocks));
      if (at != nullptr) std::memcpy(at, table, 4u * static_cast<size_t>(m_changedBlocks));
      // The library's table is freed before the result of take is tested, so that it is released
      // on the failing path too.
      qarlib::vlQarLibFreeIndexTable(table);
      if (at == nullptr) return fail(-100);
      a.refer(&h.StripPatchTable, at);
      // The room for rectangles and tile map is reserved first, with the byte counts of the sizing
      // pass, and the builder then fills both and sets the managers in the header. The list is
      // referred to only if the builder counted at least one rectangle.
      std::byte* rects = a.block + a.pos;
      const size_t rectBytes = m_sections[kSecPatchRects].bytes;
      if (rectBytes > 0) {
        if (a.take(rectBytes) == nullptr) return fail(-100);
        a.align(2);
        std::byte* map = a.block + a.pos;
        const size_t tileBytes = m_sections[kSecPatchTiles].bytes;
        if (a.take(tileBytes) == nullptr) return fail(-100);
        int32_t out = 0;
        if (BuildTileToPatchXRef(m_rasterUpdate, R, a.header(), rects, map, a.size, out) < 0) return fail(-7);
        if (h.PatchRectMgr.Count > 0) a.refer(&h.PatchRectMgr.List, rects);
      }
      a.align(4);
    }
    h.UpdateVersionMajor = m_editionMajor;
    h.UpdateVersionMinor = m_editionMinor;
    h.SrcVersion = B->V3.SrcVersion == 2 ? 2 : 1;
    // A nonzero DisplayVersion makes SDKN_GetAppropriateHdr return the update header itself
    // instead of its base.
    h.DisplayVersion = h.SrcVersion;
    h.BaseVersionMajor = B->V3.BaseVersionMajor;
    h.BaseVersionMinor = B->V3.BaseVersionMinor;
  } else {
    // 3: new chart.
    if (m_editionMinor == 0) {
      h.SrcVersion = h.DisplayVersion = 0;
      h.BaseVersionMajor = m_editionMajor;
      h.BaseVersionMinor = m_editionMinor;
    } else {
      h.SrcVersion = h.DisplayVersion = 2;
      h.UpdateVersionMajor = m_editionMajor;
      h.UpdateVersionMinor = m_editionMinor;
      h.BaseVersionMajor = m_editionMajor;
      h.BaseVersionMinor = 0;
    }
    const int32_t blocks = m_sections[kSecRowBlocks].count;
    if (indexFlag == 1 && blocks > 0) {
      uint32_t* table = nullptr;
      if (qarlib::vlQarLibMakeIndexTable(m_raster, 0, &table, qarlib::kRowBlockIndex, blocks) != 1 || table == nullptr)
        return fail(m_raster->status != 0 ? m_raster->status : -100);
      std::byte* at = a.take(4u * static_cast<size_t>(blocks));
      if (at != nullptr) std::memcpy(at, table, 4u * static_cast<size_t>(blocks));
      qarlib::vlQarLibFreeIndexTable(table);
      if (at == nullptr) return fail(-100);
      a.refer(&h.StripPatchTable, at);
    }
  }

  // 4: fixed fields.
  h.Version = 3;
  h.VersionMinor = 0;
  h.EditionNum = m_editionMajor;
  h.SrcFmt = 1;
  // The major number is the low half: the dump prints low.high and the reference-mode rules read the low half.
  h.SrcFileVersion =
      (static_cast<uint32_t>(static_cast<uint16_t>(m_sourceMinor)) << 16) | static_cast<uint16_t>(m_sourceMajor);
  parse.GetBinaryVal(R, QAR_RT_Image, QAR_F_Name, value, 0);
  h.Width = static_cast<int32_t>(value);
  value = 0;
  parse.GetBinaryVal(R, QAR_RT_Image, QAR_F_Number, value, 0);
  h.Height = static_cast<int32_t>(value);
  h.TileWidth = 320;
  h.TileHeight = 240;
  value = 0;
  parse.GetBinaryVal(R, QAR_RT_Geometry, QAR_F_Scale, value, 0);
  h.ChartScale = static_cast<int32_t>(value);
  value = 0;
  parse.GetBinaryVal(R, QAR_RT_Image, QAR_F_Resolution, value, 0);
  // Clamping before the cast keeps a large number from wrapping to a wrong sign: 40000 becomes
  // 32767, where a bare cast to 16 bits would give -25536.
  const auto resolution = static_cast<int16_t>(std::clamp<int32_t>(static_cast<int32_t>(value), -32768, 32767));
  h.ResX = h.ResY = static_cast<float>(resolution);
  float mpp = 0.0f;
  // The pixel size worked out from scale and resolution is only a first value. Metres per pixel
  // given in the geometry record replace it, separately for X and Y.
  if (GEO_MetersPerPixel(h.ChartScale, resolution, &mpp) == 1) h.AreaResX = h.AreaResY = mpp;
  if (parse.GetRealVal(R, QAR_RT_Geometry, QAR_F_MetresPerPixelX, real, 0) == 1) h.AreaResX = static_cast<float>(real);
  if (parse.GetRealVal(R, QAR_RT_Geometry, QAR_F_MetresPerPixelY, real, 0) == 1) h.AreaResY = static_cast<float>(real);
  if (m_sections[kSecPaletteDefault].count > 0)
    h.ActualColors = static_cast<int16_t>(m_sections[kSecPaletteDefault].count);
  // Up to 16 colours count as a 16-colour chart; 17 or more make it 256.
  h.MaxColors = h.ActualColors > 16 ? 256 : 16;
  value = 0;
  parse.GetBinaryVal(R, QAR_RT_Compression, QAR_F_Name, value, 0);
  h.Compression = value;
  h.DepthUnit = static_cast<uint32_t>(m_unitsCode);
  h.AltUnit = static_cast<uint32_t>(-1);
  h.DepthContourRange = h.AltContourRange = 0;
  h.ChartType = 2;
  h.ImageFormat = 1;
  h.InsetNum = m_insetNumber;
  h.NumInsets = m_numInsets;
  h.Datum = m_datumCode;
  h.DatumIndex = m_datumIndex;
  h.Projection = 0;
  // The code is cleared so that nothing is left from before. A nonzero code in the projection
  // record wins, and the name is tried only if that gave 0. This must be finished before
  // ProjectionParameters, whose reads depend on the code.
  m_projectionCode = 0;
  if (parse.GetBinaryVal(R, QAR_RT_Projection, QAR_F_ProjectionCode, value, 0) == 1)
    h.Projection = m_projectionCode = value;
  if (h.Projection == 0 && HasText(R, QAR_RT_Geometry, QAR_F_ProjectionName))
    h.Projection = m_projectionCode = ProjectionFromName(Text(R, QAR_RT_Geometry, QAR_F_ProjectionName));
  a.ProjectionParameters();
  h.UTMGrid = static_cast<uint32_t>(-1);
  if (parse.GetBinaryVal(R, QAR_RT_Projection, QAR_F_VerticalDatum, value, 0) == 1) h.VerticalDatumCode = value;
  if (parse.GetBinaryVal(R, QAR_RT_Projection, QAR_F_Edition, value, 0) == 1) h.EllipseCode = value;
  if (parse.GetBinaryVal(R, QAR_RT_Projection, QAR_F_SoundingDatum, value, 0) == 1) h.SoundingDatum = value;
  parse.GetBinaryVal(R, QAR_RT_Projection, QAR_F_Kind, value, 0);
  h.RefMode = value;
  // One number serves both directions and is multiplied by 60, so 0.25 becomes an interval of 15.
  if (parse.GetRealVal(R, QAR_RT_Geometry, QAR_F_DatumText, real, 0) == 1)
    h.LatInterval = h.LonInterval = static_cast<float>(60.0 * real);
  // Kept in a local as well, because the point transformation in step 7 needs it. A failed read
  // resets it to 0 so that no half-read value gets there.
  double phase = 0.0;
  if (parse.GetRealVal(R, QAR_RT_PhaseShift, QAR_F_Name, phase, 0) == 1)
    std::memcpy(&h.PhaseShift, &phase, 8);
  else
    phase = 0.0;
  double latShift = 0.0, lonShift = 0.0;
  if (parse.GetRealVal(R, QAR_RT_DatumShift, QAR_F_LatShift, latShift, 0) != 1) latShift = 0.0;
  if (parse.GetRealVal(R, QAR_RT_DatumShift, QAR_F_LonShift, lonShift, 0) != 1) lonShift = 0.0;
  // Only version 2 sources have their shifts filtered, and this must happen before they are
  // stored. The last argument selects the direction, 0 for latitude and 1 for longitude.
  if (m_sourceMajor == 2) {
    FilterForOldDatumShifts(m_fileName.c_str(), m_raster, latShift, 0);
    FilterForOldDatumShifts(m_fileName.c_str(), m_raster, lonShift, 1);
  }
  std::memcpy(&h.LatDatumShift, &latShift, 8);
  std::memcpy(&h.LonDatumShift, &lonShift, 8);
  // The raster record is used directly from here on, so this stage can't run without one.
  if (R->originShift.present) {
    h.OriginShiftX = static_cast<float>(R->originShift.first);
    h.OriginShiftY = static_cast<float>(R->originShift.second);
  }
  h.Agency = static_cast<uint32_t>(m_agencyCode);
  h.CGDistrict = static_cast<uint32_t>(m_cgDistrict);
  if (parse.GetRealVal(R, QAR_RT_Geometry, QAR_F_ChartAngle, real, 0) == 1) h.ChartAngle = static_cast<float>(real);
  if (parse.GetRealVal(R, QAR_RT_Geometry, QAR_F_StatePlane, real, 0) == 1) h.TextAngle = static_cast<float>(real);
  if (parse.GetBinaryVal(R, QAR_RT_Edition, QAR_F_Name, value, 0) == 1)
    h.ReleaseVersionNum = static_cast<int16_t>(value);
  h.Privileges = parse.GetBinaryVal(R, QAR_RT_Privileges, QAR_F_Privileges, value, 0) == 1 ? value : 15;
  if (parse.GetBinaryVal(R, QAR_RT_EncryptionKey, QAR_F_Name, value, 0) == 1) h.EncryptKey = value;
  h.PatchPolicy = static_cast<uint32_t>(m_patchPolicy);
  if (m_mode == 1 && B != nullptr) {
    // If one code is above 4 and the other is not, both headers are set to 8 bits per pixel. The
    // call reaches the base through BaseHeader, which update mode has set by now.
    const uint32_t mine = h.Compression, theirs = B->V3.Compression;
    if (mine != theirs && ((mine > 4) != (theirs > 4))) TIF_SetPixelSizes(a.header(), 8);
  }
  // The four polynomials are taken as a set: if one is missing, none is copied. Sources below
  // version 2 get theirs from the reference points in step 7.
  if (m_sourceMajor >= 2 && R->coefLat.present && R->coefLon.present && R->coefY.present && R->coefX.present) {
    const qar::Coefficients* src[4] = {&R->coefLat, &R->coefLon, &R->coefY, &R->coefX};
    GeoPoly12* dst[4] = {&h.GeoStruct.Lat, &h.GeoStruct.Lon, &h.GeoStruct.Y, &h.GeoStruct.X};
    for (int i = 0; i < 4; ++i) {
      GeoPoly12 p{};
      p.Degree = src[i]->degree;
      for (int k = 0; k < 12; ++k) p.Coefficients[k] = src[i]->c[static_cast<size_t>(k)];
      std::memcpy(dst[i], &p, sizeof p);
    }
  }

  // 5: extended records.
  std::string insetName = Text(R, QAR_RT_Image, QAR_F_Number);
  if (indexFlag == 1 && m_hasNotices) {
    // Links and notes come mixed in one list and are split here, because each kind has its own
    // array and manager. The vectors hold pointers into that list, so it must not change while
    // they are in use.
    std::vector<const qar::Notice*> links, notes;
    for (const qar::Notice& n : Notices())
      if (n.present) (n.kind == qar::Notice::kLink ? links : notes).push_back(&n);
    a.align(2);
    std::byte* linkAt = a.take(links.size() * sizeof(LINKRecord));
    std::byte* noteAt = a.take(notes.size() * sizeof(NOTERecord));
    if (a.overflow) return fail(-100);
    // Both record arrays are reserved by now, so the texts of links and notes go behind them.
    PackCursor cur = a.cursor();
    for (size_t i = 0; i < links.size(); ++i) {
      const qar::Notice& n = *links[i];
      LINKRecord r{};
      r.PosX = static_cast<int16_t>(n.x);
      r.PosY = static_cast<int16_t>(n.y);
      r.RefMode = (n.qarpName == insetName ? 2 : 0) | (n.noteQarpName == insetName ? 1 : 0);
      const LinkTexts t{n.id.c_str(),       n.qarpName.c_str(),     static_cast<int32_t>(n.qarpName.size()),
                        n.noteId.c_str(),   n.noteQarpName.c_str(), static_cast<int32_t>(n.noteQarpName.size()),
                        n.qarpFile.c_str(), n.description.c_str()};
      // The record goes into the block before its texts are packed, since the packer sets the text
      // references in place. Copying it afterwards would overwrite them with zeros.
      std::memcpy(linkAt + i * sizeof r, &r, sizeof r);
      auto* rec = reinterpret_cast<LINKRecord*>(linkAt + i * sizeof r);
      PackLinkRecord(cur, *rec, t);
    }
    for (size_t i = 0; i < notes.size(); ++i) {
      const qar::Notice& n = *notes[i];
      NOTERecord r{};
      for (int k = 0; k < 8; ++k) r.Corners[k] = static_cast<int16_t>(n.corners[static_cast<size_t>(k)]);
      int32_t mode = n.qarpName == insetName ? 1 : 0;
      for (const qar::Notice* l : links)
        if (l->noteQarpName == insetName) mode |= 2;
      r.RefMode = mode;
      std::memcpy(noteAt + i * sizeof r, &r, sizeof r);
      auto* rec = reinterpret_cast<NOTERecord*>(noteAt + i * sizeof r);
      const NoteTexts t{n.id.c_str(),       n.qarpName.c_str(), static_cast<int32_t>(n.qarpName.size()),
                        n.qarpFile.c_str(), n.category.c_str(), n.description.c_str()};
      PackNoteRecord(cur, *rec, t);
    }
    a.endCursor(cur);
    h.LINKMgr.Count = static_cast<int16_t>(links.size());
    h.NOTEMgr.Count = static_cast<int16_t>(notes.size());
    // An empty array takes no bytes, so its address would be that of whatever piece comes next.
    // The reference is left out in that case.
    if (!links.empty()) a.refer(&h.LINKMgr.List, linkAt);
    if (!notes.empty()) a.refer(&h.NOTEMgr.List, noteAt);
  }
  if (m_hasPalettes) {
    int32_t white = -1, bestSum = -1;
    for (int i = 0; i < 8; ++i) {
      const int32_t count = m_sections[static_cast<size_t>(i)].count;
      // Palettes without entries are left out, except the default one, which is written with at
      // least its 4-byte head.
      if (count <= 0 && i > 0) continue;
      a.align(2);
      std::byte* at = a.take(4u + 4u * static_cast<size_t>(std::max(count, 0)));
      if (at == nullptr) return fail(-100);
      storeAt<uint16_t>(at, 0, VL_PALETTE_VERSION);
      storeAt<int16_t>(at, 2, static_cast<int16_t>(count));
      const std::vector<qar::Colour>& list = R->palettes[static_cast<size_t>(kPaletteTypes[i] - QAR_RT_PaletteGrey)];
      for (size_t e = 0; e < list.size() && static_cast<int32_t>(e) < count; ++e) {
        // Entries that are not present are passed over but keep their place, so pixel values still
        // match. Entry 0 is copied in either case.
        if (e > 0 && !list[e].present) continue;
        const qar::Colour& col = list[e];
        const uint8_t rgb[4] = {static_cast<uint8_t>(col.red), static_cast<uint8_t>(col.green),
                                static_cast<uint8_t>(col.blue), 0};
        std::memcpy(at + 4 + 4 * e, rgb, 4);
        // The brightest colour of the default palette becomes the white index. Only a greater sum
        // replaces the best one, so of two entries with 255, 255, 255 the lower index stays. The
        // start at -1 lets even a black entry count.
        if (i == 0 && col.red + col.green + col.blue > bestSum) {
          bestSum = col.red + col.green + col.blue;
          white = static_cast<int32_t>(e);
        }
      }
      // The palette references lie next to each other in the header, 4 bytes each, so the field's
      // distance from VLF_Palette gives the slot.
      a.refer(a.block + offsetof(ImageHeader3, Palette) + 4 * static_cast<size_t>(kPaletteFields[i] - VLF_Palette), at);
    }
    h.WhiteValIndex = white;
  } else {
    h.WhiteValIndex = -1;
  }
  // The latest correction date decides the base edition and last change dates when nothing else has.
  const bool switchA = m_mode == 1 && base != nullptr && !base->m_baseEditionDateSet;
  // An update takes the latest correction date unless a last change date is already set; a new
  // chart takes it only if its minor edition is above 0.
  const bool switchB = m_mode == 1 ? !m_lastChangeDateSet : m_editionMinor > 0;
  if (indexFlag == 1 && m_hasAgency) {
    std::vector<const qar::Agency*> list;
    for (const qar::Agency& g : R->agencies)
      if (g.present) list.push_back(&g);
    a.align(2);
    std::byte* at = a.take(list.size() * sizeof(ADNRecord));
    if (at == nullptr) return fail(-100);
    PackCursor cur = a.cursor();
    for (size_t i = 0; i < list.size(); ++i) {
      auto* rec = reinterpret_cast<ADNRecord*>(at + i * sizeof(ADNRecord));
      ADNRecord r{};
      r.CGDistrict = list[i]->district;
      std::memcpy(rec, &r, sizeof r);
      PackAgencyRecord(
          cur, *rec,
          {list[i]->agency.c_str(), list[i]->lastCorrectionDate.c_str(), list[i]->lastCorrectionNotice.c_str(),
           list[i]->clearanceDate.c_str(), list[i]->clearanceNotice.c_str()});
      // Called for each agency, so that after the loop the texts hold the latest date of the list.
      a.TrackCorrectionDate(list[i]->lastCorrectionDate.c_str(), switchA, switchB);
    }
    a.endCursor(cur);
    h.AgencyMgr.Count = static_cast<int16_t>(list.size());
    a.refer(&h.AgencyMgr.List, at);
  }
  if (indexFlag == 1 && m_hasARE) {
    std::vector<const qar::AreaChange*> list;
    for (const qar::AreaChange& e : R->areaChanges)
      if (e.present) list.push_back(&e);
    a.align(2);
    std::byte* at = a.take(list.size() * sizeof(ARERecord));
    if (at == nullptr) return fail(-100);
    PackCursor cur = a.cursor();
    for (size_t i = 0; i < list.size(); ++i) {
      const qar::AreaChange& e = *list[i];
      auto* rec = reinterpret_cast<ARERecord*>(at + i * sizeof(ARERecord));
      ARERecord r{};
      // Numbers run from 1 over the entries that are present, so gaps in the source list leave no
      // gaps here.
      r.RecordNum = static_cast<int16_t>(i + 1);
      r.Lat = e.lat;
      r.Lon = e.lon;
      std::memcpy(rec, &r, sizeof r);
      const ARETexts t{{e.id.c_str(), e.action.c_str(), e.label.c_str(), e.name.c_str(), e.district.c_str(),
                        e.sourceAgency.c_str(), e.sourceDoc.c_str(), e.sourceDocNumber.c_str(), e.sourceDocDate.c_str(),
                        e.dateAdded.c_str(), e.extra[0].c_str(), e.extra[1].c_str(), e.extra[2].c_str(),
                        e.extra[3].c_str()}};
      PackARERecord(cur, *rec, t, "");
    }
    a.endCursor(cur);
    h.AREMgr.Count = static_cast<int16_t>(list.size());
    a.refer(&h.AREMgr.List, at);
  }
  if (indexFlag == 1 && m_hasNOT) {
    std::vector<const qar::Discrepancy*> list;
    for (const qar::Discrepancy& e : R->discrepancies)
      if (e.present) list.push_back(&e);
    a.align(2);
    std::byte* at = a.take(list.size() * sizeof(NOTRecord));
    if (at == nullptr) return fail(-100);
    PackCursor cur = a.cursor();
    for (size_t i = 0; i < list.size(); ++i) {
      const qar::Discrepancy& e = *list[i];
      auto* rec = reinterpret_cast<NOTRecord*>(at + i * sizeof(NOTRecord));
      NOTRecord r{};
      // Numbered from 1 within this list, independently of the area changes.
      r.RecordNum = static_cast<int16_t>(i + 1);
      r.Lat = e.lat;
      r.Lon = e.lon;
      std::memcpy(rec, &r, sizeof r);
      const NOTTexts t{{e.chart.c_str(), e.district.c_str(), e.sourceType.c_str(), e.sourceDoc.c_str(),
                        e.sourceDate.c_str(), e.transaction.c_str(), e.name.c_str(), e.characteristics.c_str(),
                        e.problem.c_str()}};
      PackNOTRecord(cur, *rec, t);
    }
    a.endCursor(cur);
    h.NOTMgr.Count = static_cast<int16_t>(list.size());
    a.refer(&h.NOTMgr.List, at);
  }
  if (m_hasPanels) {
    std::vector<const qar::Panel*> list;
    std::vector<int32_t> kinds;
    const std::vector<qar::Panel>& panels = Panels();
    for (size_t i = 0; i < panels.size(); ++i)
      if (panels[i].present) {
        list.push_back(&panels[i]);
        // Existing kinds are kept by position in the full panel list, so i is the right index and
        // not the length of the filtered list. With a chart record, or past the end of the kept
        // kinds, the kind is read from the panel's text.
        kinds.push_back(m_chart != nullptr || i >= m_existingPanelKinds.size()
                            ? CQarRecParse::GetChartKind(panels[i].kind.c_str())
                            : m_existingPanelKinds[i]);
      }
    const int32_t kind = a.PanelKind(1);
    a.align(2);
    std::byte* at = a.take(list.size() * sizeof(ChartInfoCacheRecord));
    if (at == nullptr) return fail(-100);
    PackCursor cur = a.cursor();
    for (size_t i = 0; i < list.size(); ++i) {
      auto* rec = reinterpret_cast<ChartInfoCacheRecord*>(at + i * sizeof(ChartInfoCacheRecord));
      ChartInfoCacheRecord r{};
      // If the chart record carries a true link mark, each panel gets type 10 whatever its own
      // kind says.
      r.Type = kind == 10 ? 10 : kinds[i];
      std::memcpy(rec, &r, sizeof r);
      PackCacheRecord(cur, *rec, list[i]->file.c_str());
    }
    a.endCursor(cur);
    h.ChartInfoCacheMgr.Count = static_cast<int16_t>(list.size());
    a.refer(&h.ChartInfoCacheMgr.List, at);
  }
  if (a.overflow) return fail(-100);
  // This has to follow the panel records, which the lookup may search by name, and come before the
  // texts, as it may set the last change date.
  h.ChartDataLink = static_cast<uint32_t>(a.PanelKind(0));

  // 6: texts.
  a.PlaceTexts(B, baseAt);
  if (a.overflow) return fail(-100);

  // 7: points.
  a.align(8);
  const auto placePoints = [&](size_t count) -> RefPoint* {
    std::byte* at = a.take(count * sizeof(RefPoint));
    return reinterpret_cast<RefPoint*>(at);
  };
  std::vector<RefPoint> refs;
  if (m_hasRefPoints) {
    // The count of the sizing stage limits what is taken, so the list can't outgrow the room
    // planned for it.
    for (const qar::ReferencePoint& p : R->refPoints)
      if (p.present && refs.size() < static_cast<size_t>(m_sections[kSecRefPoints].count))
        refs.push_back(RefPoint{p.lat, p.lon, static_cast<double>(p.y), static_cast<double>(p.x)});
    RefPoint* at = placePoints(refs.size());
    if (at == nullptr) return fail(-100);
    std::memcpy(static_cast<void*>(at), refs.data(), refs.size() * sizeof(RefPoint));
    h.NumRefPoints = static_cast<int16_t>(refs.size());
    a.refer(&h.RefPoints, at);
  }
  const int32_t scale = h.ChartScale;
  // Sources below version 2 bring no polynomials, so these are fitted here from the reference
  // points, which also yields one residual per point. Later sources bring their residuals ready
  // made.
  if (m_sourceMajor < 2) {
    const size_t n = refs.size();
    if (n > 0) {
      RefPoint* res = placePoints(n);
      if (res == nullptr) return fail(-100);
      // The fit works on local copies of residuals and polynomials, which are then copied into the
      // block as bytes.
      std::vector<RefPoint> residuals(n);
      GeoStruct3 geo{};
      std::memcpy(&geo, &h.GeoStruct, sizeof geo);
      // The flag is 0 only for the universal projection with fewer than 64 points: 63 points give
      // 0, 64 give 1.
      const int32_t automatic = m_projectionCode == kUniversal && n < 64 ? 0 : 1;
      GEO_Transform3(static_cast<int32_t>(n), refs.data(), residuals.data(), &geo, phase, automatic, 2, 2, scale);
      std::memcpy(&h.GeoStruct, &geo, sizeof geo);
      std::memcpy(static_cast<void*>(res), residuals.data(), n * sizeof(RefPoint));
      h.NumResiduals = static_cast<int16_t>(n);
      a.refer(&h.Residuals, res);
    }
    if (m_projectionCode == kMercator && scale > 80000)
      h.RefMode = 1;
    else if (n < 5 && scale > 80000)
      Fail(-11, 0);
  } else if (m_hasResiduals) {
    std::vector<RefPoint> residuals;
    // A residual belongs to a reference point, so entries beyond the end of the shorter list are
    // ignored.
    const size_t listed = std::min(R->residuals.size(), R->refPoints.size());
    for (size_t i = 0; i < listed; ++i) {
      const qar::Residual& r = R->residuals[i];
      if (r.present && residuals.size() < static_cast<size_t>(m_sections[kSecResiduals].count))
        residuals.push_back(RefPoint{r.lat, r.lon, r.y, r.x});
    }
    const auto counted = static_cast<size_t>(m_sections[kSecResiduals].count);
    if (residuals.size() < counted) showMessageBox("Error in transferring RefPtErrs!", kMessageBoxOk);
    RefPoint* res = placePoints(counted);
    if (res == nullptr) return fail(-100);
    std::memcpy(static_cast<void*>(res), residuals.data(), residuals.size() * sizeof(RefPoint));
    h.NumResiduals = static_cast<int16_t>(counted);
    a.refer(&h.Residuals, res);
  }
  if (m_hasBoundary) {
    // Boundary points have a latitude and longitude but no pixel position, so both pixel fields
    // get -1.
    std::vector<RefPoint> nav;
    for (const qar::BoundaryPoint& p : R->boundary)
      if (p.present && nav.size() < static_cast<size_t>(m_sections[kSecBoundary].count))
        nav.push_back(RefPoint{p.lat, p.lon, -1.0, -1.0});
    RefPoint* at = placePoints(nav.size());
    if (at == nullptr) return fail(-100);
    std::memcpy(static_cast<void*>(at), nav.data(), nav.size() * sizeof(RefPoint));
    h.NumNavBoundaries = static_cast<int16_t>(nav.size());
    a.refer(&h.NavBoundaries, at);
    // Called once the boundary points are in the block and referred to.
    ForceInverseProjection(a.header());
  } else if (m_projectionCode != kMercator) {
    // Without a boundary, a projection other than Mercator ends with mode 0, which replaces the
    // value read in step 4. Mercator keeps the mode it has.
    h.RefMode = 0;
  }

  // 8: finish.
  h.ExtendedInfo = 0;
  // Last check before the header is handed out, covering pieces placed since the previous test of
  // the flag.
  if (a.overflow || a.pos > m_headerSize) return fail(-100);
  // The whole allocated size is recorded, not pos. An update that later embeds this header copies
  // exactly this many bytes.
  h.StaticHdSize = static_cast<int32_t>(m_headerSize);
  // The context keeps the block from here on and frees it unless TakeHeader passes it to the
  // caller.
  m_header = a.header();
  return m_header;
}

}  // namespace vl
