// Version-2 chart headers laid out anew as version 3, and version-3 headers copied into a new block.
#include <tiff60vl/frame.h>
#include <tiff60vl/georef.h>
#include <tiff60vl/header.h>
#include <tiff60vl/import.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "companions/datum/datum_library.h"
#include "frame/error_state.h"
#include "datum/datum_code.h"
#include "header/header_memory.h"
#include "header/version_conversion_tables.h"

namespace vl {
namespace {

// Builds a version-3 header from a header of either version, in a new block or in a destination
// the caller gives. A version-3 source is copied byte for byte and its references are then
// relocated. A version-2 source is first measured: texts, datum name, palettes, points and
// extended block fix the size, and only then is the destination checked or allocated, the fixed
// fields filled and the variable data laid behind them through Layout. A failure returns null, and
// where a step fails after allocation the new block is released, while a destination of the
// caller's is left to the caller.
constexpr size_t kFixed3Rounded = 1024;
// Takes up the padding that aligning the points to 8 bytes inserts, which the size sum does not
// count.
constexpr size_t kConversionSlack = 160;
constexpr double kNotSet = -32767.0;
constexpr int32_t kTopoMap = 13;
constexpr int32_t kAeronautical = 11;
constexpr int32_t kLambertProjection = 18;

struct TextCopy {
  VLHeaderStringField slot;
  VLField field;
};

// Every text field of a version-3 header, in the order they are laid out.
// clang-format off
constexpr std::array<TextCopy, 25> kTexts3 = {{
  {VLS_DepthUnitName, VLF_DepthUnitName}, {VLS_AltUnitName, VLF_AltUnitName},
  {VLS_DatumName, VLF_DatumName},         {VLS_DatumShortName, VLF_DatumShortName},
  {VLS_ProjectionName, VLF_ProjectionName}, {VLS_StatePlane, VLF_StatePlane},
  {VLS_ChartName, VLF_ChartName},         {VLS_ChartNumber, VLF_ChartNumber},
  {VLS_InsetQARPName, VLF_InsetQARPName}, {VLS_InsetString, VLF_InsetString},
  {VLS_FileName, VLF_FileName},           {VLS_FileExt, VLF_FileExt},
  {VLS_Edition, VLF_Edition},             {VLS_EditionDate, VLF_EditionDate},
  {VLS_LastChangeDate, VLF_LastChangeDate}, {VLS_ClearedDate, VLF_ClearedDate},
  {VLS_BaseDate, VLF_BaseDate},           {VLS_ExpirationDate, VLF_ExpirationDate},
  {VLS_ScanDate, VLF_ScanDate},           {VLS_AgencyName, VLF_AgencyName},
  {VLS_Vendor, VLF_Vendor},               {VLS_CDRegion, VLF_CDRegion},
  {VLS_UpdateText, VLF_UpdateText},       {VLS_PatchInstaller, VLF_PatchInstaller},
  {VLS_Manufacturer, VLF_Manufacturer},
}};
// clang-format on

bool editionTextFromNumber(uint32_t format, int16_t edition) {
  switch (format) {
    case 1:
    case 3:
    case 4:
    case 5:
    case 15:
    case 11:
      // Here the number is used whatever its value, so edition 0 becomes the text "0".
      return true;
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
      // Here a number of 0 or less gives no text, and the edition keeps the text it had.
      return edition > 0;
    default:
      return false;
  }
}

bool keepsReferenceMode(uint32_t format) {
  switch (format) {
    case 1:
    case 3:
    case 4:
    case 5:
    case 10:
    case 11:
    case 12:
    case 13:
      return true;
    default:
      return false;
  }
}

bool isSet(double v) {
  // Two markers mean unset: exactly -32767, and anything below about -1e8, such as -99999999.
  return v != kNotSet && !(v < -99999998.99999);
}

// An array of count records of size bytes behind a slot, inside the owner; null when it does not fit.
const std::byte* array(SlotOwner owner, VLRef slot, int32_t count, size_t size) {
  // A negative count must stop here, since the cast below would turn it into a huge size.
  if (count <= 0) return nullptr;
  return resolveSlot(owner, slot, static_cast<size_t>(count) * size);
}

// A palette block behind a slot: its head and entries, or nothing when it does not fit.
struct PaletteSpan {
  const std::byte* bytes = nullptr;
  size_t size = 0;
};
// The block is checked twice, because the entry count can be trusted to be readable only once the
// head fits. An empty span has size 0, so it adds nothing to the size of the new header.
PaletteSpan palette(SlotOwner owner, VLRef slot) {
  const std::byte* head = resolveSlot(owner, slot, sizeof(VLPaletteHead));
  if (head == nullptr || slot == VL_EMPTY_TEXT_REF) return {};
  VLPaletteHead h;
  std::memcpy(&h, head, sizeof h);
  // Entries take four bytes each, so a count of 16 adds 64 bytes to the head; a negative count is
  // taken as 0.
  const size_t size = sizeof h + 4 * static_cast<size_t>(h.Count > 0 ? h.Count : 0);
  if (resolveSlot(owner, slot, size) == nullptr) return {};
  return {head, size};
}

// The datum library's name of a datum code; empty when it does not know it.
std::string libraryDatumName(uint32_t code) {
  using namespace datumlib;
  if (vlDatumLibCodeKnown(static_cast<int32_t>(code)) == 0) return {};
  int32_t index = vlDatumLibIndexOf(static_cast<int32_t>(code));
  if (vlDatumLibIndexValid(index) == 0) index = -1;
  std::array<char, kDatumRecordSize> record{};
  const int32_t size = kDatumRecordSize;
  std::memcpy(record.data(), &size, sizeof size);
  if (vlDatumLibGetRecord(index, record.data()) != 1) return {};
  // A name that runs to the end of the record would have no NUL, and the string built below would
  // read on past it.
  record.back() = '\0';
  return std::string(record.data() + kDatumRecordNameOffset);
}

// Lays the pieces behind the fixed part, never past the block.
class Layout {
 public:
  // The size must be at least kFixed3Rounded: room is computed as an unsigned difference, so the
  // position may never lie behind the size.
  Layout(std::byte* block, size_t size) : m_block(block), m_size(size), m_used(kFixed3Rounded) {}
  std::byte* put(const void* bytes, size_t n) {
    // Comparing with the remaining room avoids a sum that could wrap. A piece that does not fit
    // leaves the position unchanged and returns null, which storeSlot turns into a 0 slot; the
    // overflow flag then stays set for the check at the end.
    if (n > m_size - m_used) {
      m_overflow = true;
      return nullptr;
    }
    std::byte* at = m_block + m_used;
    if (bytes != nullptr) std::memcpy(at, bytes, n);
    m_used += n;
    return at;
  }
  void align(size_t n) {
    // Rounds up to the next multiple of n: position 1029 aligned to 8 becomes 1032.
    const size_t a = (m_used + n - 1) / n * n;
    if (a > m_size)
      m_overflow = true;
    else
      m_used = a;
  }
  std::byte* here() { return m_block + m_used; }
  // Does not check the room, so the caller must have compared n with room() before.
  void advance(size_t n) { m_used += n; }
  size_t room() const { return m_size - m_used; }
  bool overflowed() const { return m_overflow; }

 private:
  std::byte* m_block;
  size_t m_size;
  size_t m_used;
  bool m_overflow = false;
};

// A destination must be header memory with room for the whole result. Memory of the caller's own is
// refused: the library reaches such a header over its fixed part only, so the texts, palettes and points
// laid behind it could never be read back, and a header whose counts point at nothing is no result.
bool destinationHolds(const VelmoraPrivHeaders* destination, size_t size) {
  // The extent runs from the destination's own address to the end of its block, so a destination
  // in the middle of a block is judged by what is left behind it.
  return headerBlockExtent(destination) >= size;
}

// The result is null in both cases, so that a caller can return it directly; the extent is looked
// up again only to choose the message.
VelmoraPrivHeaders* refuseDestination(const VelmoraPrivHeaders* destination, size_t size) {
  const size_t extent = headerBlockExtent(destination);
  if (extent == 0)
    setLastErrorText("ConvertVLHeaderVersion",
                     "the destination is no block of the header allocator (AllocateVelmoraTmpMem): a header laid "
                     "there could not be read back");
  else
    setLastErrorText("ConvertVLHeaderVersion", "the destination holds %zu bytes, the converted header needs %zu",
                     extent, size);
  return nullptr;
}

VelmoraPrivHeaders* copyVersion3(VelmoraPrivHeaders* header, VelmoraPrivHeaders* destination) {
  const SlotOwner owner = headerOwner(header);
  const int32_t size = header->V3.StaticHdSize;
  // The stored size decides how many bytes are copied, so it must cover the fixed part and stay
  // inside the owner. For a header in the caller's memory the owner is the fixed part alone, and
  // only a size of exactly VL_HEADER3_SIZE passes.
  if (size < VL_HEADER3_SIZE || static_cast<size_t>(size) > owner.size) {
    if (size > VL_HEADER3_SIZE && inCallerMemory(header))
      tellBehindFixedPart("ConvertVLHeaderVersion", header, "the static header size (field 142)",
                          static_cast<VLRef>(size));
    return nullptr;
  }
  VelmoraPrivHeaders* out = destination;
  if (out != nullptr) {
    if (!destinationHolds(out, static_cast<size_t>(size))) return refuseDestination(out, size);
  } else {
    out = static_cast<VelmoraPrivHeaders*>(AllocateVelmoraTmpMem(size, 8));
    if (out == nullptr) return nullptr;
    InitVLHeader(out, 3);
  }
  // Source and destination may overlap when both lie in one block, which memcpy would not allow.
  std::memmove(out, header, static_cast<size_t>(size));
  VLHeaderWrapper w{};
  w.Size = static_cast<uint32_t>(size);
  w.Header = header;
  w.Aux = out;
  // The wrapper names the old header and its copy, so that the references can be carried over. If
  // that fails, a destination of the caller's already holds the copied bytes.
  if (ConvertVelmoraHeaderReferences(&w, VLCVT_RELOCATE_NESTED, 0) == nullptr) {
    if (destination == nullptr) FreeVelmoraHeaderMem(out);
    return nullptr;
  }
  return out;
}

VelmoraPrivHeaders* convertVersion2(VelmoraPrivHeaders* header, VelmoraPrivHeaders* destination) {
  const SlotOwner owner = headerOwner(header);
  ImageHeader2& v2 = header->V2;

  // 1: texts.
  HeaderStringSet texts;
  std::array<std::string, VLS_Count> kept;
  // Starting from empty texts gives a value to the version-3 texts that a version-2 header does
  // not have.
  for (const TextCopy& t : kTexts3) texts.Set(t.slot, "");
  const auto keep = [&](VLHeaderStringField slot, VLField field) {
    const char* text = GetCharPtrVLField(header, field);
    kept[slot] = text ? text : "";
    texts.Set(slot, kept[slot]);
  };
  // A field that is no text reference in this header is passed over and keeps its empty text.
  for (const TextCopy& t : kTexts3)
    if (GetVLHeaderFieldType(t.field, header) == VLFT_TEXT_REF) keep(t.slot, t.field);
  // Runs after the loop so that the number replaces any text read there: edition 12 of format 1
  // becomes "12".
  if (editionTextFromNumber(v2.SrcFmt, v2.EditionNum)) {
    kept[VLS_Edition] = std::to_string(v2.EditionNum);
    texts.Set(VLS_Edition, kept[VLS_Edition]);
  }

  // 2: datum code and name.
  const std::byte* bounds = array(owner, v2.NavBoundaries, v2.NumNavBoundaries, sizeof(RefPoint));
  // When the array does not fit, the count drops to 0 as well, so the new header never counts
  // points it does not hold.
  const int32_t numBounds = bounds ? v2.NumNavBoundaries : 0;
  // The filter weighs the whole boundary: the points that set the chart's extent may come anywhere in it.
  std::vector<RefPoint> boundCopy(static_cast<size_t>(numBounds));
  // The filter works on this copy; the points laid into the new header are taken from the source.
  if (numBounds > 0) std::memcpy(boundCopy.data(), bounds, boundCopy.size() * sizeof(RefPoint));
  uint32_t datumCode = GetDigestCodeForVLDatum(static_cast<int32_t>(v2.Datum));
  int32_t changed = 1;
  FilterNAD27(datumCode, boundCopy.data(), numBounds, changed, static_cast<int32_t>(v2.PhaseShift));
  // A number the datum table does not know ends as the undetermined code, which the datum library also
  // answers for: the header's own name is the better text then, so it is kept when there is one.
  const bool ownNameStands = datumCode == kDatumUndetermined && !kept[VLS_DatumName].empty();
  const std::string libraryName = ownNameStands ? std::string() : libraryDatumName(datumCode);
  // Without a library name the text read from the header stays.
  if (!libraryName.empty()) {
    kept[VLS_DatumName] = libraryName;
    texts.Set(VLS_DatumName, kept[VLS_DatumName]);
  }

  // 3: a topographic map's palette moves out of its extended block.
  const SlotOwner xinfo = xinfoOwner(owner, v2.ExtendedInfo);
  PaletteSpan carried;
  bool dropExtended = false;
  // The extended block is dropped only when its palette was really found; otherwise it is carried
  // over whole, so the palette is not lost.
  if (v2.SrcFmt == kTopoMap && xinfo.base != nullptr) {
    ExtendedInfoHeader head;
    std::memcpy(&head, xinfo.base, sizeof head);
    // This slot counts from the start of the extended block, not of the header, so it is resolved
    // against xinfo.
    carried = palette(xinfo, head.ColorCvtBlock[1]);
    dropExtended = carried.bytes != nullptr;
  }
  size_t xinfoSize = 0;
  if (!dropExtended && xinfo.base != nullptr) {
    ExtendedInfoHeader head;
    std::memcpy(&head, xinfo.base, sizeof head);
    // A total size that is not positive or reaches past the owner leaves xinfoSize at 0, and the
    // block is not carried over.
    if (head.TotalSize > 0 && static_cast<size_t>(head.TotalSize) <= xinfo.size)
      xinfoSize = static_cast<size_t>(head.TotalSize);
  }

  // 4: size.
  const PaletteSpan defaultPalette = palette(owner, v2.Palette);
  const std::byte* refs = array(owner, v2.RefPoints, v2.NumRefPoints, sizeof(RefPoint));
  const std::byte* residuals = array(owner, v2.Residuals, v2.NumResiduals, sizeof(RefPoint));
  const int32_t numRefs = refs ? v2.NumRefPoints : 0;
  const int32_t numResiduals = residuals ? v2.NumResiduals : 0;
  // With no palettes, 100 bytes of text, 2 boundary points, 4 reference points and no extended
  // block this is 1024 + 100 + 192 + 160 = 1476 bytes.
  const size_t size = kFixed3Rounded + defaultPalette.size + carried.size + texts.TotalSize() +
                      32 * static_cast<size_t>(numBounds + numRefs + numResiduals) + kConversionSlack + xinfoSize;
  // Both the allocator and StaticHdSize take the size as a signed 32-bit number.
  if (size > 0x7FFFFFFF) return nullptr;
  VelmoraPrivHeaders* out = destination;
  if (out != nullptr) {
    if (!destinationHolds(out, size)) return refuseDestination(out, size);
  } else {
    out = static_cast<VelmoraPrivHeaders*>(AllocateVelmoraTmpMem(static_cast<int32_t>(size), 8));
    if (out == nullptr) return nullptr;
    // Only a block allocated here is initialised. In a destination of the caller's, fields that
    // are not assigned below keep what they held, such as RefMode for the formats of
    // keepsReferenceMode.
    InitVLHeader(out, 3);
  }
  // This changes the source header. It waits until the destination is settled, so a refused
  // destination or a failed allocation leaves the source as it was.
  if (dropExtended) v2.ExtendedInfo = 0;
  // The version has to be written before headerOwner(out) is called further down: for an unknown
  // version that gives a null owner, and storeSlot would then refuse the targets.
  ImageHeader3& v3 = out->V3;

  // 5, 6: fixed fields.
  v3.Version = 3;
  v3.VersionMinor = 0;
  v3.SrcFmt = v2.SrcFmt;
  v3.Width = v2.Width;
  v3.Height = v2.Height;
  v3.TileWidth = v2.TileWidth;
  v3.TileHeight = v2.TileHeight;
  v3.ChartScale = v2.ChartScale;
  v3.ResX = v2.ResX;
  v3.ResY = v2.ResY;
  v3.AreaResX = v2.AreaResX;
  v3.AreaResY = v2.AreaResY;
  v3.MaxColors = v2.MaxColors;
  v3.ActualColors = v2.ActualColors;
  v3.Compression = v2.Compression;
  v3.DepthUnit = v2.DepthUnit;
  v3.AltUnit = v2.AltUnit;
  v3.DepthContourRange = v2.DepthContourRange;
  v3.AltContourRange = v2.AltContourRange;
  v3.ChartType = v2.ChartType;
  v3.SubType = v2.SubType;
  v3.ChartDataLink = v2.ChartDataLink;
  v3.ImageFormat = v2.ImageFormat;
  v3.UTMGrid = v2.UTMGrid;
  v3.MagVar = v2.MagVar;
  v3.DeclByYear = v2.DeclByYear;
  v3.YrEst = v2.YrEst;
  v3.LatInterval = v2.LatInterval;
  v3.LonInterval = v2.LonInterval;
  v3.PhaseShift = v2.PhaseShift;
  v3.LatDatumShift = v2.LatDatumShift;
  v3.LonDatumShift = v2.LonDatumShift;
  v3.InsetNum = v2.InsetNum;
  v3.NumInsets = v2.NumInsets;
  v3.Agency = v2.Agency;
  v3.CGDistrict = v2.CGDistrict;
  v3.ChartAngle = v2.ChartAngle;
  v3.TextAngle = v2.TextAngle;
  v3.EditionNum = v2.EditionNum;
  v3.BaseVersionMajor = v2.EditionNum;
  v3.ReleaseVersionNum = v2.ReleaseVersionNum;
  v3.Datum = datumCode;
  v3.SoundingDatum = soundingDatumCodeOfNumber(static_cast<int32_t>(v2.SoundingDatum));
  v3.Projection = projectionCodeOfNumber(static_cast<int32_t>(v2.Projection));
  // A quality of 0 counts as not given and leaves the field of the new block alone.
  if (v2.JPEGQuality != 0) v3.JPEGQuality = v2.JPEGQuality;
  if (!keepsReferenceMode(v2.SrcFmt)) v3.RefMode = 0xFFFFFFFFu;
  // Projection is compared as the version-2 number here, not as the code just stored in v3. Each
  // parameter is copied only when set, and a missing middle latitude is derived only from two set
  // parallels.
  if (v2.SrcFmt == kAeronautical && v2.Projection == kLambertProjection) {
    if (isSet(v2.CentralMeridian)) v3.CentralMeridian = v2.CentralMeridian;
    if (isSet(v2.PrimaryParallel)) v3.PrimaryParallel = v2.PrimaryParallel;
    if (isSet(v2.SecondParallel)) v3.SecondParallel = v2.SecondParallel;
    if (isSet(v2.MidLat))
      v3.MidLat = v2.MidLat;
    else if (isSet(v2.PrimaryParallel) && isSet(v2.SecondParallel))
      v3.MidLat = MidValue(v2.PrimaryParallel, v2.SecondParallel);
  }

  // 7: coefficients.
  GeoStructs source{}, target{};
  // The two versions keep the coefficients in different structs, so they are converted between
  // local copies instead of being copied across.
  std::memcpy(&source.V2, &v2.GeoStruct, sizeof(GeoStruct2));
  CopyGeoStruct3(2, &source, 3, &target);
  std::memcpy(&v3.GeoStruct, &target.V3, sizeof(GeoStruct3));

  // 8: variable data.
  const MutableSlotOwner own = headerOwner(out);
  // Bounded by the computed size even when the destination is larger, so that all pieces end
  // within the StaticHdSize stored at the end.
  Layout layout(reinterpret_cast<std::byte*>(out), size);
  if (defaultPalette.bytes) storeSlot(own, &v3.Palette, layout.put(defaultPalette.bytes, defaultPalette.size));
  if (carried.bytes) storeSlot(own, &v3.PalettePRC, layout.put(carried.bytes, carried.size));
  for (const TextCopy& t : kTexts3) {
    // Write is given no limit, so the room is checked before it runs.
    if (texts.Size(t.slot) > layout.room()) {
      // Asking for more than the room writes nothing and only sets the overflow flag, which ends
      // the conversion below.
      layout.put(nullptr, texts.Size(t.slot));
      break;
    }
    char* at = reinterpret_cast<char*>(layout.here());
    // Write returns the position behind the text, so the difference is the number of bytes used.
    layout.advance(static_cast<size_t>(texts.Write(t.slot, at) - at));
    // The update text has no field number of its own; its slot is reached by name.
    if (t.field == VLF_UpdateText)
      storeSlot(own, &v3.UpdateText, at);
    else
      SetCharPtrVLField(out, t.field, at);
  }
  layout.align(8);
  v3.NumNavBoundaries = static_cast<int16_t>(numBounds);
  if (numBounds > 0) storeSlot(own, &v3.NavBoundaries, layout.put(bounds, 32 * static_cast<size_t>(numBounds)));
  v3.NumRefPoints = static_cast<int16_t>(numRefs);
  std::byte* refCopy = nullptr;
  // The copy's address is kept because a photo block refers to the same points.
  if (numRefs > 0) storeSlot(own, &v3.RefPoints, refCopy = layout.put(refs, 32 * static_cast<size_t>(numRefs)));
  v3.NumResiduals = static_cast<int16_t>(numResiduals);
  if (numResiduals > 0) storeSlot(own, &v3.Residuals, layout.put(residuals, 32 * static_cast<size_t>(numResiduals)));

  // 9: the extended block; its references are offsets inside it, so a byte copy keeps them.
  if (xinfoSize > 0 && v2.ExtendedInfo != 0) {
    std::byte* at = layout.put(xinfo.base, xinfoSize);
    if (at != nullptr) {
      storeSlot(own, &v3.ExtendedInfo, at);
      int32_t kind = 0;
      std::memcpy(&kind, at, sizeof kind);
      // The photo part starts inside the extended block, right behind its first head, so the block
      // must be long enough to hold the whole photo head.
      if (kind == VL_XINFO_PHOTO && xinfoSize >= VL_XINFO_PHOTO_HEAD) {
        storeSlot(own, &v3.PhotoPart, at + VL_XINFO_COLORCVT_HEAD);
        if (refCopy) storeSlot(own, &v3.PhotoRefPoints, refCopy);
      }
    }
  }
  // Checked once for all pieces, before the header can be returned with slots set to 0 for lack of
  // room.
  if (layout.overflowed()) {
    if (destination == nullptr) FreeVelmoraHeaderMem(out);
    return nullptr;
  }

  // 10, 11.
  ForceInverseProjection(out);
  // The whole computed size is stored, slack included; copyVersion3 later copies exactly that many
  // bytes.
  v3.StaticHdSize = static_cast<int32_t>(size);
  return out;
}

}  // namespace
}  // namespace vl

extern "C" {

VelmoraPrivHeaders* ConvertVLHeaderVersion(VelmoraPrivHeaders* header, uint32_t /*unused*/, int32_t targetVersion,
                                           VelmoraPrivHeaders* destination) {
  if (header == nullptr || targetVersion != 3) return nullptr;
  // Texts, palettes and points the library cannot reach would be converted as if the header had none.
  if (!vl::followableHeader(header, "ConvertVLHeaderVersion")) return nullptr;
  // Strings and vectors may throw when memory runs out; callers of this C interface get null
  // instead.
  try {
    if (header->VersionInfo.Version == 3) return vl::copyVersion3(header, destination);
    if (header->VersionInfo.Version == 2) return vl::convertVersion2(header, destination);
  } catch (const std::exception&) {
  }
  return nullptr;
}

int32_t IsOldHeaderVersion(const VelmoraPrivHeaders* header) {
  // Without a header the answer is about the version GetVelmoraHeaderVersion reports. Versions 2
  // and 3 both answer 0.
  const int32_t version = header != nullptr ? header->VersionInfo.Version : GetVelmoraHeaderVersion();
  return version == 100 || version == 101 ? 1 : 0;
}

}  // extern "C"
