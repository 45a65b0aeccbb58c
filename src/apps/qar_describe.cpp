// The records of a QAR text header, read through the accessors and laid out as JSON: each record type by its
// token and keys as the text header spells them.
#include <tiff60vl/apps.h>
#include <tiff60vl/apps_json.h>
#include <tiff60vl/import.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace vl {
namespace {

// Turns one QAR text header into a JSON text for display. describeQarHeader parses the file into a
// record object and, when that succeeds, hands it to Describe, which adds the level and kind and
// calls DescribeRecords once for the header and once for each update part present. DescribeRecords
// walks the table from Views in order and reads values through ReadItems, so that table alone
// decides which record types appear, under which keys and in what sequence. A failure also yields
// JSON, with the status, line and message in place of the records.
constexpr auto kNotUtf8 = nlohmann::json::error_handler_t::replace;

// Picks the accessor in ReadItems: kText goes through GetASCIIData and kReal through GetRealVal,
// while kValue and kSigned share GetBinaryVal and differ only in how the 32 bits are shown.
enum class Kind { kText, kValue, kSigned, kReal };

// One value of a record. The field id means something only together with the record type and the
// kind: QAR_F_Name is the text "name" of a title but the signed "width" of an image.
struct Item {
  const char* key;
  Kind kind;
  QARFieldType field;
};

// How a record type is shown: its token and keys as the text header spells them. List types
// print each element (elements) or only their number (counted).
struct RecordView {
  QARRecType type;
  const char* token;
  // kSingle reads element 0 and gives "values"; kElements gives "count" and an "elements" array;
  // kCounted gives "count" alone.
  enum { kSingle, kElements, kCounted } shape;
  // Stays empty for kCounted rows, whose items are not read.
  std::vector<Item> items;
};

// The table is built on the first call and shared afterwards, so callers get a reference that
// stays valid. A record type without a row here is left out of the JSON. One field id may stand
// twice in a row under different kinds: in "geometry", QAR_F_DatumText gives "datum" as text and
// "grid-interval" as a real, so key, kind and field have to be changed together.
const std::vector<RecordView>& Views() {
  using K = Kind;
  // clang-format off
  static const std::vector<RecordView> views = {
      {QAR_RT_Panel, "panel", RecordView::kElements, {{"name", K::kText, QAR_F_Name}, {"file", K::kText, QAR_F_QarFile}, {"kind", K::kText, QAR_F_Kind}, {"remarks", K::kText, QAR_F_Remarks}}},
      {QAR_RT_Update, "update", RecordView::kSingle, {{"kind", K::kText, QAR_F_UpdateKind}, {"id", K::kText, QAR_F_UpdateId}}},
      {QAR_RT_Image, "image", RecordView::kSingle, {{"name", K::kText, QAR_F_Name}, {"inset", K::kText, QAR_F_Number}, {"width", K::kSigned, QAR_F_Name}, {"height", K::kSigned, QAR_F_Number}, {"resolution", K::kSigned, QAR_F_Resolution}}},
      {QAR_RT_Title, "title", RecordView::kSingle, {{"name", K::kText, QAR_F_Name}, {"number", K::kText, QAR_F_Number}}},
      {QAR_RT_Producer, "producer", RecordView::kSingle, {{"text", K::kText, QAR_F_Name}}},
      {QAR_RT_SourceVersion, "source-version", RecordView::kSingle, {{"value", K::kReal, QAR_F_Name}}},
      {QAR_RT_ChartLink, "chart-link", RecordView::kSingle, {{"linked", K::kText, QAR_F_Linked}, {"date", K::kText, QAR_F_LinkDate}}},
      {QAR_RT_Restricted, "restricted", RecordView::kSingle, {{"present", K::kSigned, QAR_F_Name}}},
      {QAR_RT_Privileges, "privileges", RecordView::kSingle, {{"value", K::kSigned, QAR_F_Privileges}}},
      {QAR_RT_BoundaryPoint, "boundary-point", RecordView::kElements, {{"lat", K::kReal, QAR_F_Lat}, {"lon", K::kReal, QAR_F_Lon}}},
      {QAR_RT_RefPoint, "ref-point", RecordView::kCounted, {}},
      {QAR_RT_Residual, "residual", RecordView::kCounted, {}},
      {QAR_RT_Geometry, "geometry", RecordView::kSingle, {{"scale", K::kSigned, QAR_F_Scale}, {"state-plane", K::kText, QAR_F_StatePlane}, {"depth-unit", K::kText, QAR_F_ProjParam2}, {"datum", K::kText, QAR_F_DatumText}, {"projection", K::kText, QAR_F_ProjectionName}, {"sounding-unit", K::kText, QAR_F_SoundingDatum}, {"metres-per-pixel-x", K::kReal, QAR_F_MetresPerPixelX}, {"metres-per-pixel-y", K::kReal, QAR_F_MetresPerPixelY}, {"text-angle", K::kReal, QAR_F_StatePlane}, {"chart-angle", K::kReal, QAR_F_ChartAngle}, {"projection-parameter", K::kReal, QAR_F_ProjParam1}, {"grid-interval", K::kReal, QAR_F_DatumText}}},
      {QAR_RT_Projection, "projection", RecordView::kSingle, {{"datum-code", K::kValue, QAR_F_QarFile}, {"projection-code", K::kValue, QAR_F_ProjectionCode}, {"ellipse-code", K::kValue, QAR_F_Edition}, {"vertical-datum", K::kValue, QAR_F_VerticalDatum}, {"sounding-datum", K::kValue, QAR_F_SoundingDatum}, {"grid-code", K::kValue, QAR_F_GridCode}, {"ref-mode", K::kSigned, QAR_F_Kind}, {"parameter-1", K::kReal, QAR_F_ProjParam1}, {"parameter-2", K::kReal, QAR_F_ProjParam2}, {"parameter-3", K::kReal, QAR_F_ProjParam3}, {"parameter-4", K::kReal, QAR_F_ProjParam4}, {"parameter-1-name", K::kText, QAR_F_ParamName1}, {"parameter-2-name", K::kText, QAR_F_ParamName2}, {"parameter-3-name", K::kText, QAR_F_ParamName3}, {"parameter-4-name", K::kText, QAR_F_ParamName4}}},
      {QAR_RT_Edition, "edition", RecordView::kSingle, {{"date", K::kText, QAR_F_Scale}, {"text", K::kText, QAR_F_Edition}, {"release", K::kSigned, QAR_F_Name}}},
      {QAR_RT_RowsPerBlock, "rows-per-block", RecordView::kSingle, {{"value", K::kSigned, QAR_F_Name}}},
      {QAR_RT_Compression, "compression", RecordView::kSingle, {{"value", K::kSigned, QAR_F_Name}}},
      {QAR_RT_PaletteGrey, "colour palette=grey", RecordView::kCounted, {}},
      {QAR_RT_PaletteDefault, "colour palette=default", RecordView::kCounted, {}},
      {QAR_RT_PaletteDay, "colour palette=day", RecordView::kCounted, {}},
      {QAR_RT_PaletteDusk, "colour palette=dusk", RecordView::kCounted, {}},
      {QAR_RT_PaletteNightRed, "colour palette=night-red", RecordView::kCounted, {}},
      {QAR_RT_PaletteNight, "colour palette=night", RecordView::kCounted, {}},
      {QAR_RT_PalettePrintColour, "colour palette=print-colour", RecordView::kCounted, {}},
      {QAR_RT_PalettePrintGrey, "colour palette=print-grey", RecordView::kCounted, {}},
      {QAR_RT_DatumShift, "datum-shift", RecordView::kSingle, {{"lat", K::kReal, QAR_F_LatShift}, {"lon", K::kReal, QAR_F_LonShift}}},
      {QAR_RT_PhaseShift, "phase-shift", RecordView::kSingle, {{"value", K::kReal, QAR_F_Name}}},
      {QAR_RT_MagneticVariation, "magnetic-variation", RecordView::kSingle, {{"variation", K::kReal, QAR_F_Variation}, {"annual-change", K::kReal, QAR_F_AnnualChange}}},
      {QAR_RT_ChangedRectangle, "changed-rectangle", RecordView::kCounted, {}},
      {QAR_RT_Vendor, "vendor", RecordView::kSingle, {{"text", K::kText, QAR_F_ProjParam1}}},
      {QAR_RT_Copyright, "copyright", RecordView::kSingle, {{"text", K::kText, QAR_F_Name}}},
      {QAR_RT_Distributor, "distributor", RecordView::kSingle, {{"text", K::kText, QAR_F_Name}}},
      {QAR_RT_Licence, "licence", RecordView::kSingle, {{"text", K::kText, QAR_F_Name}}},
      {QAR_RT_RasterOrigin, "raster-origin", RecordView::kSingle, {{"x", K::kSigned, QAR_F_Name}, {"y", K::kSigned, QAR_F_Number}}},
      {QAR_RT_SourceChart, "source-chart", RecordView::kSingle, {{"text", K::kText, QAR_F_Name}}},
      {QAR_RT_UpdateNumber, "update-number", RecordView::kSingle, {{"value", K::kSigned, QAR_F_Name}}},
      {QAR_RT_AppliesToRelease, "applies-to-release", RecordView::kSingle, {{"value", K::kSigned, QAR_F_Name}}},
      {QAR_RT_AppliesToVersion, "applies-to-version", RecordView::kSingle, {{"major", K::kSigned, QAR_F_BaseMajor}, {"minor", K::kSigned, QAR_F_BaseMinor}}},
      {QAR_RT_UpdateTotal, "update-total", RecordView::kSingle, {{"value", K::kSigned, QAR_F_Name}}},
      {QAR_RT_LastChange, "last-change", RecordView::kSingle, {{"date", K::kText, QAR_F_Lat}}},
      {QAR_RT_AgencyRecord, "agency-record", RecordView::kCounted, {}},
      {QAR_RT_AreaChange, "area-change", RecordView::kCounted, {}},
      {QAR_RT_NoticeText, "notice-text", RecordView::kCounted, {}},
      {QAR_RT_Discrepancy, "discrepancy", RecordView::kCounted, {}},
      {QAR_RT_EditionInfo, "edition-info", RecordView::kSingle, {{"edition", K::kText, QAR_F_Edition}, {"clearance-date", K::kText, QAR_F_Lon}, {"base-edition-date", K::kText, QAR_F_BaseMajor}}},
      {QAR_RT_Patch, "patch", RecordView::kSingle, {{"installer", K::kText, QAR_F_Installer}, {"tool", K::kText, QAR_F_PatchTool}, {"date", K::kText, QAR_F_PatchDate}}},
      {QAR_RT_Inset, "inset", RecordView::kElements, {{"name", K::kText, QAR_F_Name}}},
      {QAR_RT_CoastGuard, "coast-guard", RecordView::kSingle, {{"district", K::kSigned, QAR_F_Name}}},
      {QAR_RT_AgencyName, "agency", RecordView::kSingle, {{"name", K::kText, QAR_F_ChartAngle}}},
      {QAR_RT_Notice, "notice", RecordView::kElements, {{"id", K::kText, QAR_F_OriginY}, {"qarp-name", K::kText, QAR_F_Number}, {"qarp-file", K::kText, QAR_F_Variation}, {"category", K::kText, QAR_F_Category}, {"description", K::kText, QAR_F_AnnualChange}}},
      {QAR_RT_PatchCounts, "patch-counts", RecordView::kSingle, {{"tiles", K::kSigned, QAR_F_Installer}, {"rectangles", K::kSigned, QAR_F_PatchTool}, {"bytes", K::kSigned, QAR_F_PatchDate}}},
      {QAR_RT_ChangedBlockCount, "changed-block-count", RecordView::kSingle, {{"value", K::kSigned, QAR_F_Name}}},
      {QAR_RT_PatchPolicy, "patch-policy", RecordView::kSingle, {{"value", K::kSigned, QAR_F_Name}}},
      {QAR_RT_UpdateText, "update-text", RecordView::kSingle, {{"text", K::kText, QAR_F_UpdateText}}},
      {QAR_RT_Region, "region", RecordView::kElements, {{"name", K::kText, QAR_F_Name}}},
      {QAR_RT_OriginShift, "origin-shift", RecordView::kSingle, {{"x", K::kSigned, QAR_F_OriginX}, {"y", K::kSigned, QAR_F_OriginY}}},
      {QAR_RT_EncryptionKey, "encryption-key", RecordView::kSingle, {{"value", K::kValue, QAR_F_Name}}},
      {QAR_RT_ChartId, "chart-id", RecordView::kSingle, {{"text", K::kText, QAR_F_Name}}},
  };
  // clang-format on
  return views;
}

// The values of one element (index) of a record type as JSON, every key of the view present (null when
// it does not read); empty when none reads. Codes (datum, projection, ...) are their four-character text.
nlohmann::ordered_json ReadItems(CQarRecParse& parse, const _QARHeaderRec* rec, const RecordView& view, int32_t index) {
  nlohmann::ordered_json values = nlohmann::ordered_json::object();
  bool any = false;
  for (const Item& item : view.items) {
    // Starts as null and stays so when the accessor reports nothing, which is how an unreadable
    // key still shows up in the object.
    nlohmann::ordered_json value = nullptr;
    switch (item.kind) {
      case Kind::kText: {
        int32_t length = 0;
        // The string is built from the pointer and the reported length, so it does not depend on a
        // terminating NUL.
        if (const char* text = parse.GetASCIIData(rec, view.type, item.field, length, index))
          value = std::string(text, static_cast<std::size_t>(length));
        break;
      }
      case Kind::kValue:
      case Kind::kSigned: {
        uint32_t v = 0;
        if (parse.GetBinaryVal(rec, view.type, item.field, v, index) == 1) {
          // Only kValue tries the four-character form. If that comes back empty the plain unsigned
          // number is shown, so the JSON type of such a key can be a string or a number.
          const std::string code = item.kind == Kind::kValue ? fourCharacterCode(v) : std::string();
          if (!code.empty())
            value = code;
          else if (item.kind == Kind::kSigned)
            value = static_cast<int32_t>(v);
          else
            value = v;
        }
        break;
      }
      case Kind::kReal: {
        double d = 0.0;
        if (parse.GetRealVal(rec, view.type, item.field, d, index) == 1) value = d;
        break;
      }
    }
    // This test has to come before the move on the next line, since a moved-from JSON value is
    // null. A zero or an empty string that was read is not null and counts as present.
    any |= !value.is_null();
    values[item.key] = std::move(value);
  }
  // An object full of nulls is swapped for an empty one, so callers can use empty() to tell an
  // absent record from one that is partly filled.
  return any ? values : nlohmann::ordered_json::object();
}

// Serves the whole header and each update part alike, and returns an array that is empty when
// nothing was found. Absent types leave no entry.
nlohmann::ordered_json DescribeRecords(const _QARHeaderRec* rec) {
  CQarRecParse parse;
  nlohmann::ordered_json records = nlohmann::ordered_json::array();
  for (const RecordView& view : Views()) {
    if (view.shape == RecordView::kSingle) {
      nlohmann::ordered_json values = ReadItems(parse, rec, view, 0);
      if (values.empty()) continue;
      records.push_back({{"type", view.type}, {"token", view.token}, {"values", values}});
      continue;
    }
    // Filled by GetRecordCount. The start value of -1 means that the element loop below does not
    // run if it is left unset.
    int32_t last = -1;
    const int32_t count = parse.GetRecordCount(rec, view.type, last);
    if (count <= 0) continue;
    nlohmann::ordered_json entry = {{"type", view.type}, {"token", view.token}, {"count", count}};
    if (view.shape == RecordView::kElements) {
      nlohmann::ordered_json elements = nlohmann::ordered_json::array();
      // The loop bound is inclusive. Most element types run to the last index reported, so last =
      // 4 tries indices 0 to 4 even if the count is smaller; insets run by count instead, so a
      // count of 3 tries 0 to 2.
      const int32_t end = view.type == QAR_RT_Inset ? count - 1 : last;
      for (int32_t i = 0; i <= end; ++i) {
        nlohmann::ordered_json values = ReadItems(parse, rec, view, i);
        // An index where nothing reads is skipped but keeps its number: if index 1 is empty, the
        // entries carry n = 1 and n = 3. The length of "elements" can therefore be below "count".
        if (!values.empty()) elements.push_back({{"n", i + 1}, {"values", values}});
      }
      entry["elements"] = elements;
    }
    records.push_back(entry);
  }
  // This entry has neither "type" nor "values", unlike those made from the table, so a reader of
  // the array must tell it by its token. It is left out when the result is zero or negative.
  if (int32_t colours = parse.GetHighestColourIndex(rec); colours > 0)
    records.push_back({{"token", "colour-use"}, {"highest-index-plus-one", colours}});
  return records;
}

// Level 1 is shown as "chart" and every other level as "raster"; kind 2 is "update" and every
// other kind "base".
nlohmann::ordered_json Describe(const std::string& path, const _QARHeaderRec* rec) {
  int32_t kind = 0;
  const int32_t level = QAR_GetRecordLevel(rec, &kind);
  nlohmann::ordered_json out = {{"file", path},
                                {"level", level == 1 ? "chart" : "raster"},
                                {"kind", kind == 2 ? "update" : "base"},
                                {"records", DescribeRecords(rec)}};
  // The position is the part number passed to QAR_GetUpdatePart: 0 is add, 1 delete, 2 revise. The
  // order must not change, and the loop bound has to match the number of names.
  static constexpr const char* kParts[] = {"add", "delete", "revise"};
  nlohmann::ordered_json parts = nlohmann::ordered_json::object();
  // Parts go through DescribeRecords and not Describe, so they carry records only, with no level,
  // kind or parts of their own.
  for (int32_t p = 0; p < 3; ++p)
    if (const _QARHeaderRec* part = QAR_GetUpdatePart(rec, p)) parts[kParts[p]] = DescribeRecords(part);
  // "parts" appears only if at least one part exists.
  if (!parts.empty()) out["parts"] = parts;
  return out;
}

// Lets unique_ptr release the record on every return path; it does not call the deleter for a null
// pointer.
struct RecordFree {
  void operator()(_QARHeaderRec* r) const { QAR_FreeRecord(r); }
};

}  // namespace

// The caller can rely on json being filled for each outcome; status 0 marks a description, any
// other value an error object whose message is also in d.message.
QarDescription describeQarHeader(const std::string& path) {
  QarDescription d;
  std::unique_ptr<_QARHeaderRec, RecordFree> rec(QAR_NewRecord());
  if (!rec) {
    // No record means no parse took place, so the status is set by hand and the line is given as
    // 0.
    d.status = -5;
    d.message = QAR_StatusText(-5);
    d.json = nlohmann::ordered_json{{"file", path}, {"status", d.status}, {"line", 0}, {"message", d.message}}.dump(
        -1, ' ', false, kNotUtf8);
    return d;
  }
  d.status = QAR_ParseHeaderFile(rec.get(), path.c_str());
  // Asked before the status is tested, because the error object below needs the line and the
  // record is freed on return.
  QAR_GetRecordStatus(rec.get(), &d.line);
  if (d.status != 0) {
    d.message = QAR_StatusText(d.status);
    d.json = nlohmann::ordered_json{{"file", path}, {"status", d.status}, {"line", d.line}, {"message", d.message}}
                 .dump(-1, ' ', false, kNotUtf8);
    return d;
  }
  // A strict dump throws on bytes that are not valid UTF-8, which a path or header text may
  // contain. With the replace handler such bytes come out as U+FFFD, here and in the error
  // objects.
  d.json = Describe(path, rec.get()).dump(-1, ' ', false, kNotUtf8);
  return d;
}

}  // namespace vl
