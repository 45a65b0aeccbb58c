// The descriptive stage of a QAR import: records merged, the update checked, texts collected, sections sized.
#include <tiff60vl/coords.h>
#include <tiff60vl/georef.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "companions/datum/datum_library.h"
#include "companions/qar/qar_library.h"
#include "companions/qar/qar_record.h"
#include "frame/frame_settings.h"
#include "header/header_memory.h"
#include "header/record_packing.h"
#include "header/slots.h"
#include "import/qar_import.h"
#include "import/qar_state.h"

namespace vl {
namespace {

// Lengths are compared first, so a prefix never matches. The casts to unsigned char are needed
// because toupper is undefined for negative char values, which bytes above 127 can give.
bool EqualsNoCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Giving rfind a start position of 0 limits it to a match at the very beginning, so the rest of
// the text is not searched. The test is case-sensitive.
bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The lists can hold entries whose present flag is zero, so size() is no substitute for this
// count.
template <typename E>
int32_t CountPresent(const std::vector<E>& list) {
  int32_t n = 0;
  for (const E& e : list) n += e.present != 0 ? 1 : 0;
  return n;
}

// Space a text takes in the header: its characters plus the terminating zero, rounded up to an
// even number. Length 3 gives 4, length 4 gives 6, and an empty text still takes 2.
uint32_t Padded(const std::string& s) {
  return static_cast<uint32_t>((s.size() + 2) & ~size_t{1});
}

// Reads one text field of a header. A null header, a null text and the undefined-field marker all
// come back as an empty string, so callers can use it as a fallback without checks. The marker is
// recognised by its address, not by its characters.
std::string HeaderText(VelmoraPrivHeaders* header, VLField field) {
  if (header == nullptr) return {};
  const char* t = GetCharPtrVLField(header, field);
  if (t == nullptr || t == GetVLUndefinedFieldMarker()) return {};
  return t;
}

// The datum library searched by name: the code of the first record (index above 0) of that name.
uint32_t DatumCodeByName(const std::string& name) {
  namespace dl = vl::datumlib;
  // The library is started before its index range is asked for.
  dl::vlDatumLibStartup(0);
  std::vector<unsigned char> record(dl::kDatumRecordSize);
  for (int32_t i = dl::vlDatumLibFirstIndex(); i < dl::vlDatumLibEndIndex(); ++i) {
    // The buffer is reused for each record, so it is cleared and its size written into its first
    // bytes again before every call. Without the clearing, a shorter name could be followed by
    // remains of the previous one.
    std::fill(record.begin(), record.end(), 0);
    const int32_t size = dl::kDatumRecordSize;
    std::memcpy(record.data(), &size, sizeof size);
    if (dl::vlDatumLibGetRecord(i, record.data()) != 1) continue;
    // A zero in the last byte guarantees that the name read below ends inside the buffer.
    record.back() = 0;
    const std::string recordName(reinterpret_cast<const char*>(record.data() + dl::kDatumRecordNameOffset));
    if (!EqualsNoCase(recordName, name.c_str())) continue;
    // The first match ends the search even at index 0, where the result is 0, the same value as
    // for a name that is not found.
    return i > 0 ? static_cast<uint32_t>(dl::vlDatumLibCodeAt(i)) : 0;
  }
  return 0;
}

// Reads the text a slot refers to, resolved against the owner of the header. An unresolved slot
// gives an empty string.
std::string SlotText(SlotOwner owner, const std::byte* slot) {
  const char* t = resolveText(owner, loadSlot(slot));
  return t != nullptr ? t : "";
}

// The notes, links and chart panels of a header, as the records they were made from.
void CopyExistingRecords(VelmoraPrivHeaders* header, std::vector<qar::Notice>& notices, std::vector<qar::Panel>& panels,
                         std::vector<int32_t>& kinds) {
  // The record managers are members of the version 3 header, so a null header or another version
  // leaves all three output lists untouched.
  if (header == nullptr || header->V3.Version != 3) return;
  const SlotOwner owner = headerOwner(static_cast<const VelmoraPrivHeaders*>(header));
  const ImageHeader3& h = header->V3;
  // Gives the start of a manager's record array, or null when it has no records, so each block
  // below is skipped for an empty list. The whole array's size is passed to the resolver, not just
  // that of one record.
  const auto list = [&](const VLRecordMgr& mgr, size_t size) -> const std::byte* {
    if (mgr.Count <= 0) return nullptr;
    return resolveSlot(owner, mgr.List, static_cast<size_t>(mgr.Count) * size);
  };
  // Links are appended before notes, and both go into the same list; kind tells them apart later,
  // when the sections are sized.
  if (const std::byte* links = list(h.LINKMgr, sizeof(LINKRecord))) {
    for (int32_t i = 0; i < h.LINKMgr.Count; ++i) {
      // Records are addressed as raw bytes and their fields loaded by offset; no LINKRecord object
      // is ever formed from the header memory.
      const std::byte* r = links + static_cast<size_t>(i) * sizeof(LINKRecord);
      qar::Notice n;
      n.present = 1;
      n.kind = qar::Notice::kLink;
      n.id = SlotText(owner, r + offsetof(LINKRecord, ID));
      n.qarpName = SlotText(owner, r + offsetof(LINKRecord, QARPName));
      n.noteId = SlotText(owner, r + offsetof(LINKRecord, NoteID));
      n.noteQarpName = SlotText(owner, r + offsetof(LINKRecord, NoteQARPName));
      n.qarpFile = SlotText(owner, r + offsetof(LINKRecord, QARPFile));
      n.description = SlotText(owner, r + offsetof(LINKRecord, Description));
      n.x = loadAt<int16_t>(r, offsetof(LINKRecord, PosX));
      n.y = loadAt<int16_t>(r, offsetof(LINKRecord, PosY));
      notices.push_back(std::move(n));
    }
  }
  if (const std::byte* notes = list(h.NOTEMgr, sizeof(NOTERecord))) {
    for (int32_t i = 0; i < h.NOTEMgr.Count; ++i) {
      const std::byte* r = notes + static_cast<size_t>(i) * sizeof(NOTERecord);
      qar::Notice n;
      n.present = 1;
      n.kind = qar::Notice::kNote;
      n.id = SlotText(owner, r + offsetof(NOTERecord, ID));
      n.qarpName = SlotText(owner, r + offsetof(NOTERecord, QARPName));
      n.qarpFile = SlotText(owner, r + offsetof(NOTERecord, QARPFile));
      n.category = SlotText(owner, r + offsetof(NOTERecord, Category));
      n.description = SlotText(owner, r + offsetof(NOTERecord, Description));
      // The corners are eight consecutive 16-bit values, hence the step of 2 bytes.
      for (size_t k = 0; k < 8; ++k) n.corners[k] = loadAt<int16_t>(r, offsetof(NOTERecord, Corners) + 2 * k);
      notices.push_back(std::move(n));
    }
  }
  if (const std::byte* cache = list(h.ChartInfoCacheMgr, sizeof(ChartInfoCacheRecord))) {
    for (int32_t i = 0; i < h.ChartInfoCacheMgr.Count; ++i) {
      const std::byte* r = cache + static_cast<size_t>(i) * sizeof(ChartInfoCacheRecord);
      qar::Panel p;
      p.present = 1;
      p.file = SlotText(owner, r);
      panels.push_back(std::move(p));
      // kinds grows in step with panels, one entry for each, so the same index serves both lists.
      kinds.push_back(loadAt<int32_t>(r, offsetof(ChartInfoCacheRecord, Type)));
    }
  }
}

// Datum codes hold up to four letters, the first in the highest byte, with a zero byte filling a
// shorter code.
constexpr uint32_t kUndeterminedDatum = 0x554E4400;  // "UND"
constexpr uint32_t kOsgbDatum = 0x4F474200;          // "OGB"
constexpr uint32_t kOsgbMeanDatum = 0x4F47424D;      // "OGBM"
constexpr const char* kOsgbName =
    "Ordnance Survey G.B. 1936 (Mean value: England, Isle of Man, Scotland, Shetland, and Wales)";

}  // namespace

// Only merge results are released here: without the ownership flags, m_chart and m_raster point at
// the caller's records, which must not be cleared. The header is freed unless TakeHeader has
// handed it over.
QarImportContext::~QarImportContext() {
  if (m_ownsChart) SDKN_Clear_QAR_HeaderMem(m_chartCode, m_chart);
  if (m_ownsRaster) SDKN_Clear_QAR_HeaderMem(m_rasterCode, m_raster);
  if (m_header != nullptr) FreeVelmoraHeaderMem(m_header);
}

// Passes ownership of the header to the caller. The member is cleared so the destructor does not
// free it too, and a second call returns null.
VelmoraPrivHeaders* QarImportContext::TakeHeader() {
  VelmoraPrivHeaders* h = m_header;
  m_header = nullptr;
  return h;
}

// Records the status both in the context and in the global parsing status, then hands back the
// result, so a caller can fail in a single return statement.
int32_t QarImportContext::Fail(int32_t status, int32_t result) {
  m_status = status;
  setQarParsingStatus(status);
  return result;
}

// The text is moved into m_textStore first and m_strings is given the stored copy, since the
// argument ends with this call. Setting an index again replaces its text, which later steps of
// Describe rely on.
void QarImportContext::SetText(int32_t index, std::string text) {
  m_textStore[static_cast<size_t>(index)] = std::move(text);
  m_strings.Set(index, m_textStore[static_cast<size_t>(index)]);
}

// Copies a field by its reported length. An absent field and an empty one both give an empty
// string; where that difference matters, use HasText.
std::string QarImportContext::Text(const _QARHeaderRec* record, QARRecType type, QARFieldType field,
                                   int32_t index) const {
  CQarRecParse parse;
  int32_t length = 0;
  const char* t = parse.GetASCIIData(record, type, field, length, index);
  return t != nullptr && length > 0 ? std::string(t, static_cast<size_t>(length)) : std::string();
}

// Tests presence only: a field that exists with length 0 counts as having text. This lets an empty
// chart text take precedence over a header's fallback text.
bool QarImportContext::HasText(const _QARHeaderRec* record, QARRecType type, QARFieldType field, int32_t index) const {
  CQarRecParse parse;
  int32_t length = 0;
  return parse.GetASCIIData(record, type, field, length, index) != nullptr;
}

// A new chart reads every section. For an update the answer comes from the update record, not from
// the merged one, so sections the update leaves alone are neither counted nor sized.
bool QarImportContext::ReadsSection(QARRecType type) const {
  if (m_mode == 0) return true;
  // An update touches a section with its parts or with records of its own (its update text, say).
  CQarRecParse parse;
  if (parse.IsTypeInUpdateParts(m_rasterUpdate, type) != 0) return true;
  int32_t last = -1;
  if (parse.GetRecordCount(m_rasterUpdate, type, last) > 0) return true;
  int32_t length = 0;
  return type == QAR_RT_UpdateText && parse.GetASCIIData(m_rasterUpdate, type, QAR_F_UpdateText, length, 0) != nullptr;
}

// A base context passed by the caller wins over the base header linked from the existing header.
// The version is tested before BaseHeader is read, as that member belongs to the version 3 layout.
VelmoraPrivHeaders* QarImportContext::BaseHeader() const {
  if (m_base != nullptr) return m_base->m_header;
  if (m_existing != nullptr && m_existing->V3.Version == 3 && m_existing->V3.BaseHeader != 0)
    return SDKN_GetBaseHdr(m_existing);
  return nullptr;
}

VelmoraPrivHeaders* QarImportContext::ExistingOrBase() const {
  return m_existing;
}

// The chart record is the source when there is one. Otherwise these are the copies made from an
// existing header, which stay empty until Describe has reached its section step.
const std::vector<qar::Notice>& QarImportContext::Notices() const {
  return m_chart != nullptr ? m_chart->notices : m_existingNotices;
}
const std::vector<qar::Panel>& QarImportContext::Panels() const {
  return m_chart != nullptr ? m_chart->panels : m_existingPanels;
}

// Splits a name into chart and panel number at the first underscore, or, without one, at the last
// zero that is not the final character. "11013_1" and "1101301" both give chart 11013, panel 1.
void QarImportContext::ChartNumberFromName(const std::string& name, int32_t& chart, int32_t& panel) {
  chart = panel = 0;
  long p = -1;
  const size_t underscore = name.find('_');
  if (underscore != std::string::npos) {
    p = static_cast<long>(underscore);
  } else {
    // The search starts at the last character but one, so a final zero belongs to the panel
    // number: "1234010" splits into 1234 and 10.
    for (long i = static_cast<long>(name.size()) - 2; i >= 0; --i)
      if (name[static_cast<size_t>(i)] == '0') {
        p = i;
        break;
      }
  }
  // With no separator, or with one in first place, there is no chart number in front of it and
  // both results stay 0.
  if (p <= 0) return;
  chart = std::atoi(name.substr(0, static_cast<size_t>(p)).c_str());
  panel = std::atoi(name.substr(static_cast<size_t>(p) + 1).c_str());
}

// Splits at the last dot: "12.3" gives 12 and 3, and "12" gives 12 and 0. Parts that do not start
// with a number become 0 through atoi.
void QarImportContext::SplitEdition(const std::string& text, int32_t& major, int32_t& minor) {
  const size_t dot = text.rfind('.');
  if (dot == std::string::npos) {
    major = std::atoi(text.c_str());
    minor = 0;
    return;
  }
  major = std::atoi(text.substr(0, dot).c_str());
  minor = std::atoi(text.substr(dot + 1).c_str());
}

void QarImportContext::SplitSourceVersion(double value, int32_t& major, int32_t& minor) {
  char text[64];
  // Written as a negated range test so that NaN, for which every comparison is false, also ends up
  // here. The limit also keeps the printed number well within the 64 characters and the whole part
  // within int32_t.
  if (!(value > -1e9 && value < 1e9)) {
    major = minor = 0;
    return;
  }
  // Six decimals are printed and trailing zeros dropped, so 2.1 becomes "2.100000" and then minor
  // 1. The minor number is the remaining digits read as an integer: 3.25 gives 25.
  std::snprintf(text, sizeof text, "%f", value);
  major = std::atoi(text);
  minor = 0;
  const char* dot = std::strchr(text, '.');
  if (dot == nullptr) return;
  std::string digits(dot + 1);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  minor = digits.empty() ? 0 : std::atoi(digits.c_str());
}

// Reads month, day and year separated by slashes or hyphens. "3/14/98" gives month 3, day 14, year
// 1998. Use the outputs only when the result is true: month and day are already written when a
// year of the wrong length is rejected.
bool QarImportContext::ReadCorrectionDate(const char* text, int32_t& year, int32_t& month, int32_t& day) {
  if (text == nullptr) return false;
  const size_t n = std::strlen(text);
  if (n < 1 || n > 24) return false;
  const std::string s(text);
  const size_t first = s.find_first_of("/-");
  const size_t last = s.find_last_of("/-");
  // Two separators are required; when the first is also the last, there is no year part.
  if (first == std::string::npos || last == first) return false;
  month = std::atoi(s.substr(0, first).c_str());
  // The substring still contains the year, but atoi stops at the second separator.
  day = std::atoi(s.substr(first + 1).c_str());
  const std::string y = s.substr(last + 1);
  const int32_t v = std::atoi(y.c_str());
  // Two-digit years turn at 50: 49 becomes 2049 and 50 becomes 1950.
  if (y.size() == 4)
    year = v;
  else if (y.size() == 2)
    year = v < 50 ? 2000 + v : 1900 + v;
  else
    return false;
  return true;
}

// Settles the datum code, its library index and its names. It needs m_raster and m_sourceMajor to
// be set, and must run after the geometry texts, because it may replace the short name taken from
// the raster.
void QarImportContext::IdentifyDatum() {
  namespace dl = vl::datumlib;
  CQarRecParse parse;
  const std::string datumText = Text(m_raster, QAR_RT_Geometry, QAR_F_ProjParam4);
  double shift = 0.0;
  const bool datumShift = parse.GetRealVal(m_raster, QAR_RT_DatumShift, QAR_F_LatShift, shift, 0) == 1;
  bool textAbsent = datumText.empty();
  uint32_t code = 0;
  uint32_t value = 0;
  // From source version 3 on, a code stored in the raster is taken directly. Otherwise the datum
  // text is tried as a library name, and only if that fails through the two text-to-number
  // lookups, whose result is converted to a code.
  if (m_sourceMajor >= 3 && parse.GetBinaryVal(m_raster, QAR_RT_Projection, QAR_F_QarFile, value, 0) == 1) {
    code = value;
  } else if (!datumText.empty()) {
    code = DatumCodeByName(datumText);
    if (code == 0) {
      int32_t number = GetVLDatumFromDatumText(datumText.c_str());
      if (number == 0) number = GetVLGeoDatum(datumText.c_str());
      if (number != 0) code = GetDigestCodeForVLDatum(number);
    }
    // Text that led to no code is treated as absent under this flag, unless the raster has a datum
    // shift. It is then not used as the datum name, and the short name comes from the library
    // record if one is found.
    if (code == 0 && !datumShift && knownApplicationFlag() != 0) textAbsent = true;
  }

  int32_t changed = 1;
  const int32_t fits = FilterNAD27ForQAR(code, m_raster, changed);
  const bool nameFromRecord = changed == 1 || textAbsent;
  // A code that the filter rejects or the library does not know is dropped. Without a datum shift
  // it becomes undetermined at once; with one it is set to 0 for now, and the lookup below
  // decides.
  if (fits != 1 || dl::vlDatumLibCodeKnown(static_cast<int32_t>(code)) == 0) {
    if (datumShift) {
      code = 0;
    } else {
      code = kUndeterminedDatum;
      SetText(VLS_DatumShortName, "Unknown");
    }
  }

  // The index stays -1 unless the code is known and its index valid, so a nonnegative m_datumIndex
  // can be used for the library call below.
  m_datumIndex = -1;
  if (dl::vlDatumLibCodeKnown(static_cast<int32_t>(code)) != 0) {
    const int32_t index = dl::vlDatumLibIndexOf(static_cast<int32_t>(code));
    if (dl::vlDatumLibIndexValid(index) != 0) m_datumIndex = index;
  }
  if (m_datumIndex < 0) {
    // The raster has a shift but no library record was found, so the code ends as undetermined
    // here as well. The short name, unlike in the case without a shift, keeps the raster's text.
    if (datumShift) code = kUndeterminedDatum;
    SetText(VLS_DatumName, textAbsent ? std::string() : datumText);
  } else {
    // The record starts with its own size and otherwise zeros, as in DatumCodeByName. It is kept
    // in a member, so it outlives this call.
    m_datumRecord.assign(dl::kDatumRecordSize, 0);
    const int32_t size = dl::kDatumRecordSize;
    std::memcpy(m_datumRecord.data(), &size, sizeof size);
    if (dl::vlDatumLibGetRecord(m_datumIndex, m_datumRecord.data()) == 1) {
      m_datumRecord.back() = 0;
      const std::string name(reinterpret_cast<const char*>(m_datumRecord.data() + dl::kDatumRecordNameOffset));
      SetText(VLS_DatumName, name);
      if (nameFromRecord) SetText(VLS_DatumShortName, name);
    } else {
      SetText(VLS_DatumName, textAbsent ? std::string() : datumText);
    }
  }
  // This datum is replaced by its mean-value variant. Both names are overwritten last, so neither
  // the raster's text nor the library's name survives for it.
  if (code == kOsgbDatum) {
    code = kOsgbMeanDatum;
    SetText(VLS_DatumName, kOsgbName);
    SetText(VLS_DatumShortName, kOsgbName);
  }
  m_datumCode = code;
}

// Returns the header size in bytes, which is above 0 on success. A result of -1 means unusable
// arguments and 0 any other failure, with the reason in m_status. Start from a fresh context: the
// counts and bytes of notices, agencies and panels are added to what the sections already hold.
int32_t QarImportContext::Describe(const QarImportArgs& a) {
  CQarRecParse parse;
  m_status = 0;
  m_indexFlag = a.indexFlag;
  m_existing = a.existing;
  m_base = a.base;
  m_rasterUpdate = a.rasterUpdate;
  // Every text starts out empty, so a step that skips a text leaves a defined value for it.
  for (int32_t i = 0; i < VLS_Count; ++i) m_strings.Set(i, "");

  // 1: arguments.
  if (a.raster == nullptr || (a.chart == nullptr && a.existing == nullptr)) return Fail(-10, -1);
  // A missing chart is accepted above if an existing header can stand in for it, but a base
  // context has to have its header built already.
  if (a.base != nullptr && a.base->m_header == nullptr) return Fail(-100, -1);

  // 2: mode.
  VelmoraPrivHeaders* existingBase =
      a.existing != nullptr && a.existing->V3.Version == 3 && a.existing->V3.BaseHeader != 0
          ? SDKN_GetBaseHdr(a.existing)
          : nullptr;
  // The base header used for the update check and for inherited texts. The caller's base context
  // has priority over the link in the existing header.
  VelmoraPrivHeaders* B = a.base != nullptr ? a.base->m_header : existingBase;
  const bool wantUpdate = (a.base != nullptr && a.chartUpdate != nullptr && a.rasterUpdate != nullptr) ||
                          (existingBase != nullptr && a.rasterUpdate != nullptr);
  // Update mode needs the update records and a base header whose DisplayVersion is 0. If that
  // fails, the import goes on as a new chart instead of reporting an error.
  if (wantUpdate && B != nullptr && B->V3.DisplayVersion == 0) m_mode = 1;
  if (m_mode == 1 && IsNCEPatchSupported() && a.chartUpdate != nullptr &&
      EqualsNoCase(Text(a.chartUpdate, QAR_RT_Update, QAR_F_UpdateKind), "NCE"))
    m_nceUpdate = true;
  // From here on m_rasterUpdate is set only in update mode.
  if (m_mode == 0) m_rasterUpdate = nullptr;

  // 3: update check.
  if (m_mode == 1) {
    const ImageHeader3& b = B->V3;
    uint32_t release = 0;
    // The update must name the release of the base header. The value is narrowed to 16 bits first,
    // to match the header field.
    if (parse.GetBinaryVal(a.rasterUpdate, QAR_RT_AppliesToRelease, QAR_F_Name, release, 0) != 1 ||
        static_cast<int16_t>(release) != b.ReleaseVersionNum)
      return Fail(-7, 0);
    uint32_t major = 0, minor = 0;
    if (parse.GetBinaryVal(a.rasterUpdate, QAR_RT_AppliesToVersion, QAR_F_BaseMajor, major, 0) != 1 ||
        parse.GetBinaryVal(a.rasterUpdate, QAR_RT_AppliesToVersion, QAR_F_BaseMinor, minor, 0) != 1)
      return Fail(-7, 0);
    const auto maj = static_cast<int16_t>(major), min = static_cast<int16_t>(minor);
    // With SrcVersion 2 the versions must match the base's update version exactly. Values other
    // than 2 and 0 get no version check here.
    if (b.SrcVersion == 2) {
      if (maj != b.UpdateVersionMajor || min != b.UpdateVersionMinor) return Fail(-7, 0);
    } else if (b.SrcVersion == 0) {
      // For a base at 12.3, an ordinary update must name 12 with a minor number above 3, such as
      // 12.4, while an NCE update must name exactly 13.3.
      const bool ok = m_nceUpdate ? (maj == b.BaseVersionMajor + 1 && min == b.BaseVersionMinor)
                                  : (maj == b.BaseVersionMajor && min > b.BaseVersionMinor);
      if (!ok) return Fail(-7, 0);
    }
  }

  // 4: record blocks.
  m_chart = a.chart;
  m_raster = a.raster;
  if (a.chart != nullptr && a.chartUpdate != nullptr && m_mode == 1) {
    m_chartCode = kChartMergeCell;
    _QARHeaderRec* block = SDKN_Get_QAR_HeaderMem(m_chartCode);
    if (block == nullptr) return Fail(-5, 0);
    m_chart = block;
    // Ownership is noted before the merge, so a failed merge still leaves the cell to the
    // destructor.
    m_ownsChart = true;
    if (qarlib::vlQarLibMergeUpdate(qarFlags() | qarlib::kMergeApplyUpdate, &block, a.chart, a.chartUpdate) != 1 ||
        block == nullptr)
      return Fail(-5, 0);
    // The merge takes the address of the pointer and may change it, so the member is refreshed and
    // the memory cell is told of the block now in use.
    m_chart = block;
    SDKN_CheckReassigned_QAR_HeaderMem(m_chartCode, block);
  }
  if (m_mode == 1) {
    m_rasterCode = kRasterMergeCell;
    _QARHeaderRec* block = SDKN_Get_QAR_HeaderMem(m_rasterCode);
    if (block == nullptr) return Fail(-5, 0);
    m_raster = block;
    m_ownsRaster = true;
    if (qarlib::vlQarLibMergeUpdate(qarlib::kMergeApplyUpdate, &block, a.raster, a.rasterUpdate) != 1 ||
        block == nullptr)
      return Fail(-5, 0);
    m_raster = block;
    SDKN_CheckReassigned_QAR_HeaderMem(m_rasterCode, block);

    const std::string updateBase = Text(a.rasterUpdate, QAR_RT_EditionInfo, QAR_F_BaseMajor);
    const std::string baseDate = HeaderText(B, VLF_BaseDate);
    int32_t m1 = 0, d1 = 0, y1 = 0, m2 = 0, d2 = 0, y2 = 0;
    UnFormatDate(updateBase.c_str(), m1, d1, y1);
    UnFormatDate(baseDate.c_str(), m2, d2, y2);
    // The base date named in the update has to agree with that of the base header; only an NCE
    // update may differ. In both cases the update's date becomes the base date.
    if (CompareDates(m1, d1, y1, m2, d2, y2) != 0 && !m_nceUpdate) return Fail(-7, 0);
    SetText(VLS_BaseDate, updateBase);
    m_baseEditionDateSet = true;
  }

  // 5: index sizes.
  uint32_t value = 0;
  if (a.indexFlag == 1) {
    if (m_mode == 1) {
      // The merged record is asked first, the update record only if the merged one has no count.
      // Negative counts become 0.
      if (parse.GetBinaryVal(m_raster, QAR_RT_ChangedBlockCount, QAR_F_Name, value, 0) != 1)
        parse.GetBinaryVal(a.rasterUpdate, QAR_RT_ChangedBlockCount, QAR_F_Name, value, 0);
      m_changedBlocks = static_cast<int32_t>(value) > 0 ? static_cast<int32_t>(value) : 0;
      int32_t tiles = 0;
      // Called with null outputs and zero capacity, this only measures: it returns the size of the
      // rectangles and puts that of the tiles in the last argument. A negative result ends the
      // import.
      const int32_t rects = BuildTileToPatchXRef(a.rasterUpdate, m_raster, nullptr, nullptr, nullptr, 0, tiles);
      if (rects < 0) return Fail(-7, 0);
      m_sections[kSecPatchRects].bytes = static_cast<uint32_t>(rects);
      m_sections[kSecPatchTiles].bytes = static_cast<uint32_t>(tiles);
      m_sections[kSecChangedBlocks].count = m_changedBlocks;
      m_sections[kSecChangedBlocks].bytes = 4u * static_cast<uint32_t>(m_changedBlocks);
    } else {
      uint32_t rows = 0, height = 0;
      // A block must have at least one row, as the count is divided by this number below.
      if (parse.GetBinaryVal(m_raster, QAR_RT_RowsPerBlock, QAR_F_Name, rows, 0) != 1 || rows < 1) return Fail(-9, 0);
      parse.GetBinaryVal(m_raster, QAR_RT_Image, QAR_F_Number, height, 0);
      const int64_t h = static_cast<int32_t>(height) > 0 ? static_cast<int32_t>(height) : 0;
      // Rounds up, so a partly filled last block counts: 1000 rows in blocks of 128 give 8. The
      // 64-bit arithmetic keeps the sum from overflowing.
      const int64_t blocks = (h + static_cast<int64_t>(rows) - 1) / static_cast<int64_t>(rows);
      if (blocks > qarlib::kMaxIndexEntries) return Fail(-9, 0);
      m_sections[kSecRowBlocks].count = static_cast<int32_t>(blocks);
      m_sections[kSecRowBlocks].bytes = 4u * static_cast<uint32_t>(blocks);
    }
  }
  if (parse.GetBinaryVal(m_raster, QAR_RT_PatchPolicy, QAR_F_Name, value, 0) == 1)
    m_patchPolicy = static_cast<int32_t>(value);

  // 6: source version.
  double version = 0.0;
  // The source version has to be known before the residuals and the datum are handled, as both
  // choose their path by m_sourceMajor.
  if (parse.GetRealVal(m_raster, QAR_RT_SourceVersion, QAR_F_Name, version, 0) == 1) {
    int32_t major = 0, minor = 0;
    SplitSourceVersion(version, major, minor);
    m_sourceMajor = static_cast<int16_t>(major);
    m_sourceMinor = static_cast<int16_t>(minor);
  }

  // 7: file name.
  m_fullFileName = a.fileName != nullptr ? a.fileName : "";
  if (!m_fullFileName.empty()) ParseFileName(m_fullFileName, m_fileName, m_fileExt);
  SetText(VLS_FileName, m_fileName);
  SetText(VLS_FileExt, m_fileExt);

  // 8: counts of points.
  int32_t last = -1;
  // Stores the record count and the last record index in the section, and reports whether there is
  // anything in it.
  const auto count = [&](QarSectionKind k, QARRecType type) {
    QarSection& s = m_sections[k];
    s.count = parse.GetRecordCount(m_raster, type, s.lastIndex);
    return s.count > 0;
  };
  if (ReadsSection(QAR_RT_BoundaryPoint) && count(kSecBoundary, QAR_RT_BoundaryPoint)) m_hasBoundary = true;
  if (ReadsSection(QAR_RT_RefPoint) && count(kSecRefPoints, QAR_RT_RefPoint)) m_hasRefPoints = true;
  // Sources before version 2 use their reference points as residuals, so the reference points must
  // be counted first. The bytes are worked out afterwards, for all three sections at once.
  if (m_sourceMajor < 2) {
    m_sections[kSecResiduals] = m_sections[kSecRefPoints];
    m_hasResiduals = m_hasRefPoints;
  } else if (ReadsSection(QAR_RT_Residual) && count(kSecResiduals, QAR_RT_Residual)) {
    m_hasResiduals = true;
  }
  for (QarSectionKind k : {kSecBoundary, kSecRefPoints, kSecResiduals})
    m_sections[k].bytes = 32u * static_cast<uint32_t>(m_sections[k].count);

  // 9: texts.
  VelmoraPrivHeaders* E = a.existing;
  // Takes a text from the chart record if the field is present there, even if empty, and otherwise
  // from the existing header.
  const auto chartOr = [&](QARRecType type, QARFieldType field, VLField fallback) {
    return m_chart != nullptr && HasText(m_chart, type, field) ? Text(m_chart, type, field) : HeaderText(E, fallback);
  };
  SetText(VLS_ChartName, chartOr(QAR_RT_Title, QAR_F_Name, VLF_ChartName));
  SetText(VLS_ChartNumber, chartOr(QAR_RT_Title, QAR_F_Number, VLF_ChartNumber));
  SetText(VLS_InsetQARPName, Text(m_raster, QAR_RT_Image, QAR_F_Name));
  SetText(VLS_InsetString, Text(m_raster, QAR_RT_Image, QAR_F_Number));
  m_insetNumber = std::atoi(m_textStore[VLS_InsetString].c_str());
  // This pointer refers to the stored string, so VLS_InsetString must not be set again while it is
  // in use.
  m_insetText = m_textStore[VLS_InsetString].c_str();
  if (m_mode == 0) {
    SetText(VLS_EditionDate, Text(m_raster, QAR_RT_Edition, QAR_F_Scale));
    const std::string baseDate = Text(m_raster, QAR_RT_EditionInfo, QAR_F_BaseMajor);
    if (!baseDate.empty()) {
      SetText(VLS_BaseDate, baseDate);
      m_baseEditionDateSet = true;
    }
  }
  std::string edition = Text(m_raster, QAR_RT_EditionInfo, QAR_F_Edition);
  if (m_mode == 0 && !HasText(m_raster, QAR_RT_EditionInfo, QAR_F_Edition)) {
    // The chart's edition has no minor part, so ".0" is added: "12" becomes "12.0" and splits into
    // 12 and 0. The existing header's edition is the last resort.
    if (m_chart != nullptr && HasText(m_chart, QAR_RT_Edition, QAR_F_Edition))
      edition = Text(m_chart, QAR_RT_Edition, QAR_F_Edition) + ".0";
    else
      edition = HeaderText(E, VLF_Edition);
  }
  SetText(VLS_Edition, edition);
  {
    int32_t major = 0, minor = 0;
    SplitEdition(edition, major, minor);
    m_editionMajor = static_cast<int16_t>(major);
    m_editionMinor = static_cast<int16_t>(minor);
  }
  // Depends on the minor number split just above: a new chart gets a cleared date only if its
  // edition has a minor number above 0.
  if (m_mode == 1 || m_editionMinor > 0) SetText(VLS_ClearedDate, Text(m_raster, QAR_RT_EditionInfo, QAR_F_Lon));
  if (m_mode == 0) {
    SetText(VLS_Vendor, chartOr(QAR_RT_Vendor, QAR_F_ProjParam1, VLF_Vendor));
    std::string regions;
    // Names are joined with commas and the list is cut at 192 characters. Once the chart has a
    // region present, the header's list is not used, even if those regions have no names.
    if (m_chart != nullptr && CountPresent(m_chart->regions) > 0) {
      for (const qar::Region& r : m_chart->regions) {
        if (!r.present || r.name.empty()) continue;
        regions += (regions.empty() ? "" : ",") + r.name;
      }
      if (regions.size() > 192) regions.resize(192);
    } else {
      regions = HeaderText(E, VLF_CDRegion);
    }
    SetText(VLS_CDRegion, regions);
    SetText(VLS_PatchInstaller, Text(m_raster, QAR_RT_Patch, QAR_F_Installer));
  } else {
    // An update keeps the vendor and regions of its base; the vendor named by the chart, or by the
    // existing header, is stored as the manufacturer instead.
    SetText(VLS_Vendor, HeaderText(B, VLF_Vendor));
    SetText(VLS_CDRegion, HeaderText(B, VLF_CDRegion));
    SetText(VLS_Manufacturer, chartOr(QAR_RT_Vendor, QAR_F_ProjParam1, VLF_Vendor));
    if (HasText(m_raster, QAR_RT_LastChange, QAR_F_Lat)) {
      SetText(VLS_LastChangeDate, Text(m_raster, QAR_RT_LastChange, QAR_F_Lat));
      m_lastChangeDateSet = true;
    }
  }
  SetText(VLS_StatePlane, Text(m_raster, QAR_RT_Geometry, QAR_F_StatePlane));
  if (ReadsSection(QAR_RT_UpdateText) && HasText(m_raster, QAR_RT_UpdateText, QAR_F_UpdateText)) {
    m_hasUpdateText = true;
    SetText(VLS_UpdateText, Text(m_raster, QAR_RT_UpdateText, QAR_F_UpdateText));
  }
  SetText(VLS_ProjectionName, Text(m_raster, QAR_RT_Geometry, QAR_F_ProjectionName));
  // A first value only: IdentifyDatum may replace it.
  SetText(VLS_DatumShortName, Text(m_raster, QAR_RT_Geometry, QAR_F_ProjParam4));
  SetText(VLS_DepthUnitName, Text(m_raster, QAR_RT_Geometry, QAR_F_ProjParam2));
  const char* alt = GetDisplayNameForAltUnitsVal(-1);
  SetText(VLS_AltUnitName, alt != nullptr ? alt : "");
  SetText(VLS_AgencyName, chartOr(QAR_RT_AgencyName, QAR_F_ChartAngle, VLF_AgencyName));
  if (m_chart != nullptr && parse.GetBinaryVal(m_chart, QAR_RT_Inset, QAR_F_Name, value, 0) == 1)
    m_numInsets = static_cast<int32_t>(value);
  else if (E != nullptr)
    m_numInsets = E->V3.NumInsets;
  if (m_chart != nullptr && parse.GetBinaryVal(m_chart, QAR_RT_CoastGuard, QAR_F_Name, value, 0) == 1)
    m_cgDistrict = static_cast<int32_t>(value);
  else if (E != nullptr)
    m_cgDistrict = static_cast<int32_t>(E->V3.CGDistrict);

  // 10: datum.
  IdentifyDatum();

  // 11: units and agency.
  if (!HasText(m_raster, QAR_RT_Geometry, QAR_F_ProjParam2)) {
    m_unitsCode = -1;
  } else {
    const std::string& unit = m_textStore[VLS_DepthUnitName];
    // The prefix test also accepts longer forms such as "FATHOMS". Any other unit, including an
    // empty text, gives 5; only an absent field gives -1.
    m_unitsCode = StartsWith(unit, "FEET") ? 1 : StartsWith(unit, "FATHOM") ? 2 : 5;
  }
  m_agencyCode = m_textStore[VLS_AgencyName].empty() ? 1 : GetAgencyValFromText(m_textStore[VLS_AgencyName].c_str());

  // 13: sections (the texts the sections add are counted with the sections).
  const _QARHeaderRec& R = *m_raster;
  bool anyPalette = false;
  for (int i = 0; i < 8; ++i)
    if (ReadsSection(kPaletteTypes[i]) && parse.GetRecordCount(m_raster, kPaletteTypes[i], last) > 0) anyPalette = true;
  if (anyPalette) {
    m_hasPalettes = true;
    int32_t defaultCount = parse.GetRecordCount(m_raster, QAR_RT_PaletteDefault, m_sections[0].lastIndex);
    const int32_t highest = parse.GetHighestColourIndex(m_raster);
    // The default palette is extended to the highest colour index in use, so that every such index
    // has an entry.
    if (defaultCount > 0 && highest > defaultCount) defaultCount = highest;
    for (int i = 0; i < 8; ++i) {
      QarSection& s = m_sections[static_cast<size_t>(i)];
      const int32_t n = i == 0 ? defaultCount : parse.GetRecordCount(m_raster, kPaletteTypes[i], s.lastIndex);
      // Other palettes with records are made at least as long as the default one. With 20 default
      // records and a highest index of 24, a palette of 10 gets 24 entries and 4 * 24 + 4 = 100
      // bytes; one without records stays at 0.
      s.count = n > 0 ? (i == 0 ? n : std::max(n, defaultCount)) : 0;
      if (s.count > 256) s.count = 256;
      s.bytes = s.count > 0 ? 4u * static_cast<uint32_t>(s.count) + 4u : 0u;
    }
  }
  if (m_chart == nullptr) {
    // Without a chart-level record the existing header's notes, links and panels stand in (for a new
    // chart the base header's, when the existing header has one).
    VelmoraPrivHeaders* src = m_mode == 0 && existingBase != nullptr ? existingBase : E;
    CopyExistingRecords(src, m_existingNotices, m_existingPanels, m_existingPanelKinds);
  }
  if (a.indexFlag == 1) {
    {
      for (const qar::Notice& n : Notices()) {
        if (!n.present) continue;
        if (n.kind == qar::Notice::kLink) {
          ++m_sections[kSecLinks].count;
          // A link costs 40 fixed bytes plus its six padded texts. With all texts empty that is 40
          // + 6 * 2 = 52 bytes.
          m_sections[kSecLinks].bytes += 40 + Padded(n.id) + Padded(n.qarpName) + Padded(n.noteId) +
                                         Padded(n.noteQarpName) + Padded(n.qarpFile) + Padded(n.description);
        } else {
          ++m_sections[kSecNotes].count;
          m_sections[kSecNotes].bytes +=
              44 + Padded(n.id) + Padded(n.qarpName) + Padded(n.qarpFile) + Padded(n.category) + Padded(n.description);
        }
      }
    }
    m_hasNotices = m_sections[kSecNotes].count > 0 || m_sections[kSecLinks].count > 0;
    if (ReadsSection(QAR_RT_AgencyRecord)) {
      for (const qar::Agency& g : R.agencies) {
        if (!g.present) continue;
        ++m_sections[kSecAgency].count;
        m_sections[kSecAgency].bytes += 24 + Padded(g.agency) + Padded(g.lastCorrectionDate) +
                                        Padded(g.lastCorrectionNotice) + Padded(g.clearanceDate) +
                                        Padded(g.clearanceNotice);
        // Placeholder dates reserve room in the strings for dates of this length. They are set
        // only where no real date has been found, in this context or, for the base date, in the
        // base context.
        if (!g.lastCorrectionDate.empty()) {
          if (!(m_base != nullptr && m_base->m_baseEditionDateSet) && !m_baseEditionDateSet)
            SetText(VLS_BaseDate, "99/99/1999");
          if (!m_lastChangeDateSet) SetText(VLS_LastChangeDate, "99/99/1999");
        }
      }
      m_hasAgency = m_sections[kSecAgency].count > 0;
    }
    if (ReadsSection(QAR_RT_AreaChange)) {
      for (const qar::AreaChange& e : R.areaChanges) {
        if (!e.present) continue;
        ++m_sections[kSecARE].count;
        uint32_t b = 74 + Padded(e.id) + Padded(e.action) + Padded(e.label) + Padded(e.name) + Padded(e.district) +
                     Padded(e.sourceAgency) + Padded(e.sourceDoc) + Padded(e.sourceDocNumber) +
                     Padded(e.sourceDocDate) + Padded(e.dateAdded);
        for (const std::string& x : e.extra) b += Padded(x);
        m_sections[kSecARE].bytes += b;
      }
      m_hasARE = m_sections[kSecARE].count > 0;
    }
    if (ReadsSection(QAR_RT_Discrepancy)) {
      for (const qar::Discrepancy& e : R.discrepancies) {
        if (!e.present) continue;
        ++m_sections[kSecNOT].count;
        m_sections[kSecNOT].bytes += 54 + Padded(e.chart) + Padded(e.district) + Padded(e.sourceType) +
                                     Padded(e.sourceDoc) + Padded(e.sourceDate) + Padded(e.transaction) +
                                     Padded(e.name) + Padded(e.characteristics) + Padded(e.problem);
      }
      m_hasNOT = m_sections[kSecNOT].count > 0;
    }
  }
  {
    // Panels are sized whatever the index flag is, unlike the notices, agencies and changes above.
    for (const qar::Panel& p : Panels()) {
      if (!p.present) continue;
      ++m_sections[kSecPanels].count;
      m_sections[kSecPanels].bytes += 8 + Padded(p.file);
    }
  }
  m_hasPanels = m_sections[kSecPanels].count > 0;

  // 12 and 14: strings size and result.
  m_stringsSize = m_strings.TotalSize();
  // The sum is kept in 64 bits, so large sections cannot wrap it round before the limit is tested.
  uint64_t total = 1100u + static_cast<uint64_t>(m_stringsSize);
  for (const QarSection& s : m_sections) total += s.bytes;
  // Room for the texts the assembly stage may still set: the chart-link date as the last change date,
  // and the latest agency correction date as the base edition and last change dates.
  uint32_t later = 0;
  for (const _QARHeaderRec* r :
       {static_cast<const _QARHeaderRec*>(m_raster), static_cast<const _QARHeaderRec*>(m_chart)})
    if (r != nullptr && r->chartLink.present) later = std::max(later, Padded(r->chartLink.date));
  for (const qar::Agency& g : R.agencies)
    if (g.present) later = std::max(later, Padded(g.lastCorrectionDate));
  // Up to two texts may be set later, so the longest candidate date is reserved twice.
  total += 2u * later;
  // Alignment of each section and palette block.
  total += 8u * kSecCount;
  // An update also reserves room for the size of the base's static header, a negative size
  // counting as 0. B is not null here, as update mode is chosen only with a base header.
  if (m_mode == 1) total += static_cast<uint32_t>(std::max(B->V3.StaticHdSize, 0)) + 8u;
  // The limit keeps the size within int32_t, so the returned value cannot turn negative and be
  // taken for an error.
  if (total > 0x7FFFFFF0u) return Fail(-100, 0);
  m_headerSize = static_cast<uint32_t>(total);
  return static_cast<int32_t>(m_headerSize);
}

}  // namespace vl
