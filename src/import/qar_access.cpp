// Reading single values out of parsed QAR records: texts, 32-bit values, doubles and list counts.
#include <tiff60vl/import.h>

#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "companions/qar/qar_record.h"

namespace {

using namespace vl::qar;

// Answers lookups into a parsed QAR record, addressed by record type, field and, for lists, an
// index. The lookup methods of CQarRecParse test the record pointer, preset their outputs to a
// "nothing found" state and pass the request to TextOf, ValueOf, RealOf or Count, which switch
// over the types. A type and field pair has meaning only together with the helper asked: geometry
// with QAR_F_StatePlane is a text in TextOf but an angle in RealOf. InRecord combines these
// helpers to search the update parts of a record.
constexpr double kNoValue = -1e-48;

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds only A to Z, so the result does not depend on the locale and other bytes must match
    // exactly.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

template <typename E>
const E* Element(const std::vector<E>& list, int32_t index) {
  // The negative test has to come before the cast, which would turn -1 into a huge unsigned index.
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
  return &list[static_cast<std::size_t>(index)];
}

// Returns a pointer into the record itself, or nullptr when the type is absent or has no text for
// this field. Types with a single text, such as producer or vendor, ignore the field. The index
// matters only for panels, insets, notices and regions.
const std::string* TextOf(const _QARHeaderRec& r, int32_t type, int32_t f, int32_t index) {
  switch (type) {
    case QAR_RT_Panel: {
      const Panel* e = Element(r.panels, index);
      if (e == nullptr) return nullptr;
      // An empty slot still answers with its (empty) texts, as a fixed-size element would.
      switch (f) {
        case QAR_F_Name:
          return &e->name;
        case QAR_F_QarFile:
          return &e->file;
        case QAR_F_Kind:
          return &e->kind;
        case QAR_F_Remarks:
          return &e->remarks;
      }
      return nullptr;
    }
    case QAR_RT_Update:
      if (!r.update.present) return nullptr;
      if (f == QAR_F_UpdateKind) return &r.update.kind;
      if (f == QAR_F_UpdateId) return &r.update.id;
      return nullptr;
    case QAR_RT_Image:
      if (!r.image.present) return nullptr;
      if (f == QAR_F_Name) return &r.image.name;
      if (f == QAR_F_Number) return &r.image.inset;
      return nullptr;
    case QAR_RT_Title:
      if (!r.title.present) return nullptr;
      if (f == QAR_F_Name) return &r.title.name;
      if (f == QAR_F_Number) return &r.title.number;
      return nullptr;
    case QAR_RT_Producer:
      return r.producer.present ? &r.producer.text : nullptr;
    case QAR_RT_ChartLink:
      if (!r.chartLink.present) return nullptr;
      if (f == QAR_F_Linked) return &r.chartLink.linked;
      if (f == QAR_F_LinkDate) return &r.chartLink.date;
      return nullptr;
    case QAR_RT_Geometry: {
      const Geometry& g = r.geometry;
      if (!g.present) return nullptr;
      switch (f) {
        case QAR_F_StatePlane:
          return &g.statePlane;
        // The field numbers are shared slots: in a geometry record, the second projection
        // parameter carries the depth unit as text.
        case QAR_F_ProjParam2:
          return &g.depthUnit;
        // Two fields lead to the same datum text, so a change here affects callers of both.
        case QAR_F_ProjParam4:
        case QAR_F_DatumText:
          return &g.datum;
        case QAR_F_ProjectionName:
          return &g.projection;
        case QAR_F_SoundingDatum:
          return &g.soundingUnit;
      }
      return nullptr;
    }
    case QAR_RT_Projection:
      // The range test guards the array access below, which relies on the four name fields having
      // consecutive numbers: QAR_F_ParamName1 + 2 reads element 2.
      if (!r.projection.present || f < QAR_F_ParamName1 || f > QAR_F_ParamName4) return nullptr;
      return &r.projection.parameterName[static_cast<std::size_t>(f - QAR_F_ParamName1)];
    case QAR_RT_Edition:
      if (!r.edition.present) return nullptr;
      // In an edition record the scale field answers with the edition date, and the edition field
      // with its text.
      if (f == QAR_F_Scale) return &r.edition.date;
      if (f == QAR_F_Edition) return &r.edition.text;
      return nullptr;
    case QAR_RT_Vendor:
      return r.vendor.present ? &r.vendor.text : nullptr;
    case QAR_RT_Copyright:
      return r.copyright.present ? &r.copyright.text : nullptr;
    case QAR_RT_Distributor:
      return r.distributor.present ? &r.distributor.text : nullptr;
    case QAR_RT_Licence:
      return r.licence.present ? &r.licence.text : nullptr;
    case QAR_RT_SourceChart:
      return r.sourceChart.present ? &r.sourceChart.text : nullptr;
    // The import reads the last change date from here; it has a text of its own.
    case QAR_RT_LastChange:
      return r.lastChange.present && f == QAR_F_Lat ? &r.lastChange.text : nullptr;
    case QAR_RT_EditionInfo:
      if (!r.editionInfo.present) return nullptr;
      if (f == QAR_F_Edition) return &r.editionInfo.edition;
      if (f == QAR_F_Lon) return &r.editionInfo.clearanceDate;
      if (f == QAR_F_BaseMajor) return &r.editionInfo.baseEditionDate;
      return nullptr;
    case QAR_RT_Patch:
      if (!r.patch.present) return nullptr;
      if (f == QAR_F_Installer) return &r.patch.installer;
      if (f == QAR_F_PatchTool) return &r.patch.tool;
      if (f == QAR_F_PatchDate) return &r.patch.date;
      return nullptr;
    case QAR_RT_Inset: {
      const Inset* e = Element(r.insets, index);
      return e != nullptr ? &e->name : nullptr;
    }
    case QAR_RT_AgencyName:
      return r.agencyName.present ? &r.agencyName.text : nullptr;
    case QAR_RT_Notice: {
      const Notice* e = Element(r.notices, index);
      if (e == nullptr) return nullptr;
      switch (f) {
        case QAR_F_Number:
          return &e->qarpName;
        case QAR_F_OriginY:
          return &e->id;
        case QAR_F_Variation:
          return &e->qarpFile;
        case QAR_F_AnnualChange:
          return &e->description;
        case QAR_F_Category:
          return &e->category;
      }
      return nullptr;
    }
    case QAR_RT_UpdateText:
      return r.updateText.present ? &r.updateText.text : nullptr;
    case QAR_RT_Region: {
      const Region* e = Element(r.regions, index);
      return e != nullptr ? &e->name : nullptr;
    }
    case QAR_RT_ChartId:
      // An empty chart id is reported as absent, unlike the other single texts, which answer with
      // an empty string.
      return r.chartId.present && !r.chartId.text.empty() ? &r.chartId.text : nullptr;
  }
  return nullptr;
}

// The 32-bit value of (type, field); false when it does not read. Type 8 reads without a value.
bool ValueOf(const _QARHeaderRec& r, int32_t type, int32_t f, uint32_t& v) {
  // Stores the value and returns true, so that it can close a chain of conditions; v stays
  // untouched when an earlier condition fails.
  auto word = [&v](int32_t x) {
    v = static_cast<uint32_t>(x);
    return true;
  };
  auto single = [&](const Value& s) { return s.present != 0 && word(s.value); };
  switch (type) {
    case QAR_RT_Image:
      if (!r.image.present) return false;
      if (f == QAR_F_Name) return word(r.image.width);
      if (f == QAR_F_Number) return word(r.image.height);
      if (f == QAR_F_Resolution) return word(r.image.resolution);
      return false;
    case QAR_RT_Restricted:
      // Only the presence is reported and v is not written, so GetBinaryVal returns 1 here while
      // the value keeps its 0xFFFFFFFF mark.
      return r.sealed.present != 0;
    case QAR_RT_Privileges:
      return f == QAR_F_Privileges && single(r.privileges);
    case QAR_RT_Geometry:
      return r.geometry.present && f == QAR_F_Scale && word(r.geometry.scale);
    case QAR_RT_Projection: {
      const Projection& p = r.projection;
      if (!p.present) return false;
      switch (f) {
        case QAR_F_QarFile:
          return word(p.datumCode);
        case QAR_F_ProjectionCode:
          return word(p.projectionCode);
        case QAR_F_Edition:
          return word(p.ellipseCode);
        case QAR_F_VerticalDatum:
          return word(p.verticalDatum);
        case QAR_F_SoundingDatum:
          return word(p.soundingDatum);
        case QAR_F_GridCode:
          return word(p.gridCode);
        case QAR_F_Kind:
          if (EqualNoCase(p.refMode, "POLYNOMIAL")) return word(0);
          if (EqualNoCase(p.refMode, "INVERSE")) return word(1);
          // An unknown mode reads as -1, which is 0xFFFFFFFF as unsigned and so equals the
          // caller's mark. Only the return value tells it from a failed read.
          return word(-1);
      }
      return false;
    }
    case QAR_RT_Edition:
      // The field is not looked at: a present edition answers its release number for whatever
      // field is asked.
      return r.edition.present && word(r.edition.release);
    case QAR_RT_RowsPerBlock:
      return single(r.rowsPerBlock);
    case QAR_RT_Compression:
      return single(r.compression);
    case QAR_RT_RasterOrigin:
      if (!r.rasterOrigin.present) return false;
      if (f == QAR_F_Name) return word(r.rasterOrigin.first);
      if (f == QAR_F_Number) return word(r.rasterOrigin.second);
      return false;
    case QAR_RT_UpdateNumber:
      return single(r.updateNumber);
    case QAR_RT_AppliesToRelease:
      return single(r.appliesToRelease);
    case QAR_RT_UpdateTotal:
      return single(r.updateTotal);
    case QAR_RT_AppliesToVersion:
      if (!r.appliesToVersion.present) return false;
      if (f == QAR_F_BaseMajor) return word(r.appliesToVersion.major);
      if (f == QAR_F_BaseMinor) return word(r.appliesToVersion.minor);
      return false;
    case QAR_RT_Inset:
      // For insets the value is the length of the list, not a property of one inset.
      return !r.insets.empty() && word(static_cast<int32_t>(r.insets.size()));
    case QAR_RT_CoastGuard:
      return single(r.coastGuardDistrict);
    case QAR_RT_PatchCounts:
      if (!r.patchCounts.present) return false;
      if (f == QAR_F_Installer) return word(r.patchCounts.tiles);
      if (f == QAR_F_PatchTool) return word(r.patchCounts.rectangles);
      if (f == QAR_F_PatchDate) return word(r.patchCounts.bytes);
      return false;
    case QAR_RT_ChangedBlockCount:
      return single(r.changedBlockCount);
    case QAR_RT_PatchPolicy:
      return single(r.patchPolicy);
    case QAR_RT_OriginShift:
      if (!r.originShift.present) return false;
      if (f == QAR_F_OriginX) return word(r.originShift.first);
      if (f == QAR_F_OriginY) return word(r.originShift.second);
      return false;
    case QAR_RT_EncryptionKey:
      // A stored key of 0 counts as no key, so the read fails instead of delivering 0.
      return r.encryptKey.present && r.encryptKey.value != 0 && word(r.encryptKey.value);
    case QAR_RT_Status:
      // The status has no presence flag and therefore reads from any record; InRecord has to leave
      // this type out for that reason.
      return word(r.status);
  }
  return false;
}

// Writes v only when a value is found, which lets GetRealVal pass its output straight through and
// keep the mark on failure.
bool RealOf(const _QARHeaderRec& r, int32_t type, int32_t f, int32_t index, double& v) {
  auto real = [&v](double x) {
    v = x;
    return true;
  };
  switch (type) {
    case QAR_RT_SourceVersion:
      return r.sourceVersion.present && real(r.sourceVersion.value);
    case QAR_RT_BoundaryPoint: {
      const BoundaryPoint* e = Element(r.boundary, index);
      if (e == nullptr || !e->present) return false;
      if (f == QAR_F_Lat) return real(e->lat);
      if (f == QAR_F_Lon) return real(e->lon);
      return false;
    }
    case QAR_RT_Geometry: {
      const Geometry& g = r.geometry;
      if (!g.present) return false;
      switch (f) {
        case QAR_F_MetresPerPixelX:
          return real(g.metresPerPixelX);
        case QAR_F_MetresPerPixelY:
          return real(g.metresPerPixelY);
        case QAR_F_StatePlane:
          return real(g.textAngle);
        case QAR_F_ChartAngle:
          return real(g.chartAngle);
        case QAR_F_ProjParam1:
          return real(g.projectionParameter);
        // Both text fields answer with the same grid interval here, although TextOf gives
        // different texts for them.
        case QAR_F_DatumText:
        case QAR_F_ProjectionName:
          return real(g.gridInterval);
      }
      return false;
    }
    case QAR_RT_Projection:
      // As with the parameter names, the test keeps the array index within 0 to 3 and needs
      // consecutive field numbers.
      if (!r.projection.present || f < QAR_F_ProjParam1 || f > QAR_F_ProjParam4) return false;
      return real(r.projection.parameter[static_cast<std::size_t>(f - QAR_F_ProjParam1)]);
    case QAR_RT_DatumShift:
      // A shift marked as withheld reads as absent, though the record is there.
      if (!r.datumShift.present || r.datumShift.withheld == 1) return false;
      if (f == QAR_F_LatShift) return real(r.datumShift.lat);
      if (f == QAR_F_LonShift) return real(r.datumShift.lon);
      return false;
    case QAR_RT_PhaseShift:
      return r.phaseShift.present && real(r.phaseShift.value);
    case QAR_RT_MagneticVariation:
      if (!r.magneticVariation.present) return false;
      if (f == QAR_F_Variation) return real(r.magneticVariation.variation);
      if (f == QAR_F_AnnualChange) return real(r.magneticVariation.annualChange);
      return true;  // any other field reads, with the value left at its mark
  }
  return false;
}

template <typename E>
int32_t CountList(const std::vector<E>& list, int32_t& last, std::size_t limit = SIZE_MAX) {
  // Counts the filled slots and notes the position of the last one. The two differ when the list
  // has gaps: slots 0 and 2 filled give a count of 2 and a last index of 2. A caller walking the
  // list must go up to last, not to the count. If nothing is filled, last keeps what the caller
  // put in.
  int32_t n = 0;
  for (std::size_t i = 0; i < list.size() && i < limit; ++i) {
    if (list[i].present != 0) {
      ++n;
      last = static_cast<int32_t>(i);
    }
  }
  return n;
}

int32_t Count(const _QARHeaderRec& r, int32_t type, int32_t& last) {
  // Set up front because CountList writes it only for a filled slot; types without a list leave it
  // at -1.
  last = -1;
  switch (type) {
    case QAR_RT_Panel:
      return CountList(r.panels, last);
    case QAR_RT_BoundaryPoint:
      return CountList(r.boundary, last);
    case QAR_RT_RefPoint:
      return CountList(r.refPoints, last);
    case QAR_RT_Residual:
      // A residual belongs to the reference point of the same number: the list is as long as theirs.
      return CountList(r.residuals, last, r.refPoints.size());
    case QAR_RT_Projection:
      if (!r.projection.present) return 0;
      last = 0;
      return 1;
    case QAR_RT_ChangedRectangle:
      return CountList(r.rectangles, last);
    case QAR_RT_AgencyRecord:
      return CountList(r.agencies, last);
    case QAR_RT_AreaChange:
      return CountList(r.areaChanges, last);
    case QAR_RT_NoticeText:
      return CountList(r.noticeTexts, last);
    case QAR_RT_Discrepancy:
      return CountList(r.discrepancies, last);
    case QAR_RT_Notice:
      return CountList(r.notices, last);
    case QAR_RT_Inset:
      // Insets are counted by list length without looking at presence, and last stays at -1 for
      // them.
      return static_cast<int32_t>(r.insets.size());
  }
  // Palette types form one consecutive run, and the distance from the first one selects the
  // palette.
  if (type >= kPaletteFirstType && type < kPaletteFirstType + kPaletteCount) {
    // A palette block holds entry 0 beside the listed colours.
    const int32_t n = CountList(r.palettes[static_cast<std::size_t>(type - kPaletteFirstType)], last);
    // Three listed colours therefore count as 4, while an empty palette stays at 0 and gains no
    // entry. The last index is still that of the listed slot.
    return n > 0 ? n + 1 : 0;
  }
  return 0;
}

// Tells whether a type occurs at all. The count settles list types; for the rest, the fields are
// tried one by one with index 0 until one of the readers answers.
bool InRecord(const _QARHeaderRec& r, int32_t type) {
  int32_t last = -1;
  if (Count(r, type, last) > 0) return true;
  int32_t length = 0;
  (void)length;
  uint32_t v = 0;
  double d = 0.0;
  // The loop relies on QAR_F_UpdateId being the highest field number; a field numbered above it
  // would not be tried.
  for (int32_t f = 0; f <= QAR_F_UpdateId; ++f) {
    if (TextOf(r, type, f, 0) != nullptr) return true;
    // Status is excluded because ValueOf answers it without a presence test, which would make it
    // appear in every update part.
    if (type != QAR_RT_Status && type != QAR_RT_MagneticVariation && ValueOf(r, type, f, v)) return true;
    if (type != QAR_RT_MagneticVariation && RealOf(r, type, f, 0, d)) return true;
  }
  // Magnetic variation is left out of the numeric reads above and decided by its presence flag
  // alone.
  return type == QAR_RT_MagneticVariation && r.magneticVariation.present;
}

}  // namespace

// The buffer starts as null, which free accepts, so an object that got no buffer can be destroyed
// as it is.
CQarRecParse::CQarRecParse() : buffer_(nullptr), bufferSize_(0), spare_(0) {}

CQarRecParse::~CQarRecParse() {
  // Whatever is stored in buffer_ has to come from the malloc family, since it is released with
  // free.
  std::free(buffer_);
}

const char* CQarRecParse::GetASCIIData(const _QARHeaderRec* record, QARRecType type, QARFieldType field,
                                       int32_t& length, int32_t index) {
  length = 0;
  if (record == nullptr) return nullptr;
  const std::string* text = TextOf(*record, type, field, index);
  if (text == nullptr) return nullptr;
  // The length runs to the first NUL, even if the string holds more. The returned pointer belongs
  // to the record and is valid only while that text exists unchanged. An empty text gives a
  // non-null pointer with length 0, which differs from a missing one.
  length = static_cast<int32_t>(std::strlen(text->c_str()));
  return text->c_str();
}

int32_t CQarRecParse::GetBinaryVal(const _QARHeaderRec* record, QARRecType type, QARFieldType field, uint32_t& value,
                                   int32_t) {
  // Set before the checks, so a failed call leaves 0xFFFFFFFF behind. Since a successful read can
  // deliver the same number, callers should go by the return value.
  value = 0xFFFFFFFFu;
  if (record == nullptr || type < 2 || type > 63) return 0;
  uint32_t v = value;
  if (!ValueOf(*record, type, field, v)) return 0;
  value = v;
  return 1;
}

int32_t CQarRecParse::GetRealVal(const _QARHeaderRec* record, QARRecType type, QARFieldType field, double& value,
                                 int32_t index) {
  value = kNoValue;
  // Types outside 6 to 28 are refused before RealOf is asked, so a new type with doubles beyond 28
  // needs this range widened too.
  if (record == nullptr || type < 6 || type > 28) return 0;
  // A return of 1 can still come with the mark in value: magnetic variation reads that way for
  // fields other than its two own.
  return RealOf(*record, type, field, index, value) ? 1 : 0;
}

int32_t CQarRecParse::GetRecordCount(const _QARHeaderRec* record, QARRecType type, int32_t& lastIndex) {
  lastIndex = -1;
  if (record == nullptr) return 0;
  return Count(*record, type, lastIndex);
}

int32_t CQarRecParse::GetRecordBytes(const _QARHeaderRec* record, QARRecType type) {
  if (record == nullptr || type < QAR_RT_BoundaryPoint || type > QAR_RT_Residual) return 0;
  int32_t last = -1;
  // Counts 32 bytes per filled entry, so a boundary of 4 points gives 128. Gaps in the list are
  // not included.
  return Count(*record, type, last) * 32;
}

// Searches only the update parts, not the record passed in, and skips empty part pointers.
int32_t CQarRecParse::IsTypeInUpdateParts(const _QARHeaderRec* record, QARRecType type) {
  if (record == nullptr) return 0;
  for (const auto& part : record->sub)
    if (part && InRecord(*part, type)) return 1;
  return 0;
}

int32_t CQarRecParse::GetHighestColourIndex(const _QARHeaderRec* record) {
  if (record == nullptr) return 0;
  int32_t highest = 0;
  // Starts at slot 1, so use of colour 0 alone gives 0. The limit kColourSlots holds even if the
  // list is longer.
  for (std::size_t i = 1; i < record->colourUse.size() && i < static_cast<std::size_t>(kColourSlots); ++i)
    if (record->colourUse[i].present != 0 && record->colourUse[i].pixels != 0) highest = static_cast<int32_t>(i);
  // Returns one more than the highest used index, which is the number of entries a palette needs:
  // used slots 3 and 7 give 8.
  return highest > 0 ? highest + 1 : 0;
}

int32_t CQarRecParse::GetChartKind(const char* kindText) {
  // Needed before the comparison, because a string_view cannot be made from a null pointer.
  if (kindText == nullptr) return 0;
  struct Kind {
    std::string_view name;
    int32_t number;
  };
  // clang-format off
  static constexpr Kind kKinds[] = {
      {"INSET", 2}, {"BASE", 1}, {"GRAPHIC", 5}, {"EXTENSION", 4}, {"INDEX", 3},
      {"CONTINUATION", 6}, {"PLAN", 7}, {"DEPARTMENT", 8}, {"COMPARTMENT", 9},
  };
  // clang-format on
  for (const Kind& k : kKinds)
    if (EqualNoCase(kindText, k.name)) return k.number;
  // Text that matches no name in full gets 0, the same answer as a null pointer; case is ignored,
  // but surrounding blanks are not.
  return 0;
}
