// The parsed QAR record: one named section per record type, lists as vectors of slots.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vl::qar {

// Every section and list element starts with its presence word, as the accessors test it:
// 0 means absent (for a list element: an empty slot).
struct Text {
  int32_t present = 0;
  std::string text;
};
struct Value {
  int32_t present = 0;
  int32_t value = 0;
};
struct Real {
  int32_t present = 0;
  double value = 0.0;
};

struct Panel {  // chart panel (type 0)
  int32_t present = 0;
  std::string name, file, kind, remarks;
};
struct UpdateKind {  // type 1
  int32_t present = 0;
  std::string kind, id;
};
struct Image {  // type 2
  int32_t present = 0;
  std::string name, inset;
  int32_t width = 0, height = 0, resolution = 0;
};
struct Title {  // type 4
  int32_t present = 0;
  std::string name, number;
};
struct ChartLink {  // type 7
  int32_t present = 0;
  std::string linked, date;
};
struct BoundaryPoint {  // type 10
  int32_t present = 0;
  double lat = 0.0, lon = 0.0;
};
struct ReferencePoint {  // type 11: pixel position and its latitude and longitude
  int32_t present = 0;
  int32_t x = 0, y = 0;
  double lat = 0.0, lon = 0.0;
};
struct Residual {  // type 12: the fit's error at one reference point
  int32_t present = 0;
  double lat = 0.0, lon = 0.0, y = 0.0, x = 0.0;
};
struct Geometry {  // type 13
  int32_t present = 0;
  int32_t scale = 0;
  std::string statePlane, depthUnit, datum, projection, soundingUnit;
  double metresPerPixelX = 0.0, metresPerPixelY = 0.0, textAngle = 0.0, chartAngle = 0.0;
  double projectionParameter = 0.0, gridInterval = 0.0;
};
struct Projection {  // type 14, the detailed projection of source version 3
  int32_t present = 0;
  int32_t datumCode = 0, projectionCode = 0, ellipseCode = 0, verticalDatum = 0, soundingDatum = 0;
  int32_t gridCode = 0;
  std::string refMode;
  std::array<double, 4> parameter{};
  std::array<std::string, 4> parameterName;
};
struct Edition {  // type 15
  int32_t present = 0;
  std::string date, text;
  int32_t release = 0;
};
struct Colour {  // palette entry (types 18 to 25); the slot is the colour index
  int32_t present = 0;
  int32_t red = 0, green = 0, blue = 0;
};
struct DatumShift {  // type 26, in seconds of arc
  int32_t present = 0;
  int32_t withheld = 0;  // 1: the shifts are listed but must not be applied
  double lat = 0.0, lon = 0.0;
};
struct MagneticVariation {  // type 28
  int32_t present = 0;
  double variation = 0.0, annualChange = 0.0;
};
struct Rectangle {  // type 33: a changed rectangle of an update, in pixels
  int32_t present = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
};
struct Pair {  // types 38 and 60
  int32_t present = 0;
  int32_t first = 0, second = 0;
};
struct BaseVersion {  // type 42
  int32_t present = 0;
  int32_t major = 0, minor = 0;
};
struct Agency {  // type 45
  int32_t present = 0;
  std::string agency, lastCorrectionDate, lastCorrectionNotice, clearanceDate, clearanceNotice;
  int32_t district = 0;
};
struct AreaChange {  // type 46
  int32_t present = 0;
  std::string id, action, label, name, district, sourceAgency, sourceDoc, sourceDocNumber, sourceDocDate, dateAdded;
  std::array<std::string, 4> extra;
  double lat = 0.0, lon = 0.0;
};
struct NoticeText {  // type 47
  int32_t present = 0;
  std::string id, text;
};
struct Discrepancy {  // type 48
  int32_t present = 0;
  std::string chart, district, sourceType, sourceDoc, sourceDate, transaction, name, characteristics, problem;
  double lat = 0.0, lon = 0.0;
};
struct EditionInfo {  // type 49
  int32_t present = 0;
  std::string edition, clearanceDate, baseEditionDate;
};
struct Patch {  // type 50
  int32_t present = 0;
  std::string installer, tool, date;
};
struct Inset {  // type 51 list element
  int32_t present = 0;
  std::string name;
};
struct Notice {  // type 54: a note or a link of a chart panel
  enum Kind : int32_t { kNote = 1, kLink = 2 };
  int32_t present = 0;
  int32_t kind = kNote;
  std::string id, qarpName, qarpFile, category, description, noteId, noteQarpName;
  std::array<int32_t, 8> corners{};  // x then y of corners 1 to 4 (notes)
  int32_t x = 0, y = 0;              // position (links)
};
struct PatchCounts {  // type 55
  int32_t present = 0;
  int32_t tiles = 0, rectangles = 0, bytes = 0;
};
struct Region {  // type 59 list element: a coast guard region name
  int32_t present = 0;
  std::string name;
};
struct Coefficients {  // one polynomial block: degree and 12 coefficients
  int32_t present = 0;
  int32_t degree = 0;
  std::array<double, 12> c{};
};
struct Word {  // an index-table entry
  int32_t present = 0;
  uint32_t value = 0;
};
struct ColourUse {  // the slot is the colour index
  int32_t present = 0;
  uint32_t pixels = 0;
};

enum class Level : int32_t { kUnset = 0, kChart = 1, kRaster = 2 };
enum class Kind : int32_t { kUnset = 0, kBase = 1, kUpdate = 2 };

/// The three parts of an update, in the order of the record's sub-record pointers.
enum SubPart : int { kAdd = 0, kDelete = 1, kRevise = 2, kSubParts = 3 };

inline constexpr int kPaletteCount = 8;  // types 18 to 25
inline constexpr int kPaletteFirstType = 18;
inline constexpr int kColourSlots = 256;  // colour indices 0 to 255; 0 is never listed

}  // namespace vl::qar

/// A parsed QAR text header. Reached by name only: nothing reads it by byte offset.
struct _QARHeaderRec {
  // The source the block was filled from: non-zero while it is attached. Closing detaches it.
  uint32_t source = 0;
  std::string sourceName;
  vl::qar::Level level = vl::qar::Level::kUnset;
  vl::qar::Kind kind = vl::qar::Kind::kUnset;
  int32_t status = 0;         // reason of the last failure of an operation on this record
  int32_t statusLine = 0;     // line of a parsing failure, 0 for none
  vl::qar::Value encryptKey;  // type 61 (present and value non-zero)
  vl::qar::Text chartId;      // type 62

  std::vector<vl::qar::Panel> panels;                                         // 0
  vl::qar::UpdateKind update;                                                 // 1
  vl::qar::Image image;                                                       // 2
  vl::qar::Text comment;                                                      // 3
  vl::qar::Title title;                                                       // 4
  vl::qar::Text producer;                                                     // 5
  vl::qar::Real sourceVersion;                                                // 6
  vl::qar::ChartLink chartLink;                                               // 7
  vl::qar::Value sealed;                                                      // 8 (presence only)
  vl::qar::Value privileges;                                                  // 9
  std::vector<vl::qar::BoundaryPoint> boundary;                               // 10
  std::vector<vl::qar::ReferencePoint> refPoints;                             // 11
  std::vector<vl::qar::Residual> residuals;                                   // 12
  vl::qar::Geometry geometry;                                                 // 13
  vl::qar::Projection projection;                                             // 14
  vl::qar::Edition edition;                                                   // 15
  vl::qar::Value rowsPerBlock;                                                // 16
  vl::qar::Value compression;                                                 // 17
  std::array<std::vector<vl::qar::Colour>, vl::qar::kPaletteCount> palettes;  // 18 to 25
  vl::qar::DatumShift datumShift;                                             // 26
  vl::qar::Real phaseShift;                                                   // 27
  vl::qar::MagneticVariation magneticVariation;                               // 28
  std::vector<vl::qar::Rectangle> rectangles;                                 // 33
  vl::qar::Text vendor, copyright, distributor, licence;                      // 34 to 37
  vl::qar::Pair rasterOrigin;                                                 // 38
  vl::qar::Text sourceChart;                                                  // 39
  vl::qar::Value updateNumber, appliesToRelease;                              // 40, 41
  vl::qar::BaseVersion appliesToVersion;                                      // 42
  vl::qar::Value updateTotal;                                                 // 43
  vl::qar::Text lastChange;                                                   // 44
  std::vector<vl::qar::Agency> agencies;                                      // 45
  std::vector<vl::qar::AreaChange> areaChanges;                               // 46
  std::vector<vl::qar::NoticeText> noticeTexts;                               // 47
  std::vector<vl::qar::Discrepancy> discrepancies;                            // 48
  vl::qar::EditionInfo editionInfo;                                           // 49
  vl::qar::Patch patch;                                                       // 50
  std::vector<vl::qar::Inset> insets;                                         // 51
  vl::qar::Value coastGuardDistrict;                                          // 52 (a signed byte)
  vl::qar::Text agencyName;                                                   // 53
  std::vector<vl::qar::Notice> notices;                                       // 54
  vl::qar::PatchCounts patchCounts;                                           // 55
  vl::qar::Value changedBlockCount, patchPolicy;                              // 56, 57
  vl::qar::Text updateText;                                                   // 58
  std::vector<vl::qar::Region> regions;                                       // 59
  vl::qar::Pair originShift;                                                  // 60
  // The four coefficient blocks of source version 2 and later, in the order of GeoStruct3.
  vl::qar::Coefficients coefLat, coefLon, coefY, coefX;
  std::vector<vl::qar::ColourUse> colourUse;  // pixels of each colour index in use
  std::vector<vl::qar::Word> rowBlocks;       // source of the row-block index table (kind -4)
  std::vector<vl::qar::Word> changedBlocks;   // source of the changed-block index table (kind -12)

  // Parts of an update: what it adds, deletes and revises in its base. Null when absent.
  std::array<std::unique_ptr<_QARHeaderRec>, vl::qar::kSubParts> sub;
};

namespace vl::qar {

/// Calls f(a.member, b.member) for every section and list of two records, sub-records and
/// bookkeeping excluded. Merging, copying and the "present in a part" test build on it.
template <typename R1, typename R2, typename F>
void forEachSection(R1& a, R2& b, F&& f) {
  f(a.encryptKey, b.encryptKey);
  f(a.chartId, b.chartId);
  f(a.panels, b.panels);
  f(a.update, b.update);
  f(a.image, b.image);
  f(a.comment, b.comment);
  f(a.title, b.title);
  f(a.producer, b.producer);
  f(a.sourceVersion, b.sourceVersion);
  f(a.chartLink, b.chartLink);
  f(a.sealed, b.sealed);
  f(a.privileges, b.privileges);
  f(a.boundary, b.boundary);
  f(a.refPoints, b.refPoints);
  f(a.residuals, b.residuals);
  f(a.geometry, b.geometry);
  f(a.projection, b.projection);
  f(a.edition, b.edition);
  f(a.rowsPerBlock, b.rowsPerBlock);
  f(a.compression, b.compression);
  for (int i = 0; i < kPaletteCount; ++i) f(a.palettes[i], b.palettes[i]);
  f(a.datumShift, b.datumShift);
  f(a.phaseShift, b.phaseShift);
  f(a.magneticVariation, b.magneticVariation);
  f(a.rectangles, b.rectangles);
  f(a.vendor, b.vendor);
  f(a.copyright, b.copyright);
  f(a.distributor, b.distributor);
  f(a.licence, b.licence);
  f(a.rasterOrigin, b.rasterOrigin);
  f(a.sourceChart, b.sourceChart);
  f(a.updateNumber, b.updateNumber);
  f(a.appliesToRelease, b.appliesToRelease);
  f(a.appliesToVersion, b.appliesToVersion);
  f(a.updateTotal, b.updateTotal);
  f(a.lastChange, b.lastChange);
  f(a.agencies, b.agencies);
  f(a.areaChanges, b.areaChanges);
  f(a.noticeTexts, b.noticeTexts);
  f(a.discrepancies, b.discrepancies);
  f(a.editionInfo, b.editionInfo);
  f(a.patch, b.patch);
  f(a.insets, b.insets);
  f(a.coastGuardDistrict, b.coastGuardDistrict);
  f(a.agencyName, b.agencyName);
  f(a.notices, b.notices);
  f(a.patchCounts, b.patchCounts);
  f(a.changedBlockCount, b.changedBlockCount);
  f(a.patchPolicy, b.patchPolicy);
  f(a.updateText, b.updateText);
  f(a.regions, b.regions);
  f(a.originShift, b.originShift);
  f(a.coefLat, b.coefLat);
  f(a.coefLon, b.coefLon);
  f(a.coefY, b.coefY);
  f(a.coefX, b.coefX);
  f(a.colourUse, b.colourUse);
  f(a.rowBlocks, b.rowBlocks);
  f(a.changedBlocks, b.changedBlocks);
}

/// Parsing limits: a text header beyond them is refused with a status, never allocated.
inline constexpr std::size_t kMaxSourceBytes = 16u << 20;
inline constexpr std::size_t kMaxLineBytes = 4096;
inline constexpr std::size_t kMaxListSlots = 65536;
inline constexpr std::size_t kMaxTextBytes = 1023;
/// Bytes of list slots one header may make, over all its lists and parts.
inline constexpr std::size_t kMaxSlotBytes = 32u << 20;

/// Fills an empty record from a text header. Returns the status (0 or a negative parsing
/// status), also kept in rec.status with the line in rec.statusLine.
int32_t parseText(_QARHeaderRec& rec, const char* text, std::size_t size);

/// Empties a record (all sections absent, sub-records dropped, status 0).
void clearRecord(_QARHeaderRec& rec);

/// Deep copy of the sections of from into to (sub-records and source excluded).
void copySections(_QARHeaderRec& to, const _QARHeaderRec& from);

}  // namespace vl::qar
