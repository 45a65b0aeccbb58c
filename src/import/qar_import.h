// The import context of a QAR chart: the descriptive stage that sizes a header and the assembly stage that fills it.
#pragma once

#include <tiff60vl/header.h>
#include <tiff60vl/import.h>

#include "companions/qar/qar_record.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vl {

/// One variable-length section of the header being built.
struct QarSection {
  int32_t count = 0;
  int32_t lastIndex = -1;
  uint32_t bytes = 0;
};

/// Sections in the order the catalogue keeps them.
enum QarSectionKind : int {
  kSecPaletteDefault = 0,  // types 19, 20, 21, 23, 22, 24, 25, 18: the default palette and seven more
  kSecPaletteLast = 7,
  kSecBoundary = 8,
  kSecRefPoints,
  kSecResiduals,
  kSecChangedBlocks,
  kSecRowBlocks,
  kSecNotes,
  kSecLinks,
  kSecAgency,
  kSecARE,
  kSecNOT,
  kSecNoticeText,
  kSecPanels,
  kSecPatchRects,  // patch rectangle records and their tile lists
  kSecPatchTiles,  // display tile map and patched tile records
  kSecCount
};

/// Palette record types in catalogue order, with the header field each goes into.
inline constexpr QARRecType kPaletteTypes[8] = {
    QAR_RT_PaletteDefault,  QAR_RT_PaletteDay,         QAR_RT_PaletteDusk,      QAR_RT_PaletteNight,
    QAR_RT_PaletteNightRed, QAR_RT_PalettePrintColour, QAR_RT_PalettePrintGrey, QAR_RT_PaletteGrey};
inline constexpr VLField kPaletteFields[8] = {VLF_Palette,    VLF_PaletteDAY, VLF_PaletteDSK, VLF_PaletteNGT,
                                              VLF_PaletteNGR, VLF_PalettePRC, VLF_PalettePRG, VLF_PaletteGRY};

/// The record-block pool cells the merged records are taken from.
inline constexpr int32_t kChartMergeCell = 16;
inline constexpr int32_t kRasterMergeCell = 32;

/// Arguments of the descriptive stage.
struct QarImportArgs {
  _QARHeaderRec* chart = nullptr;
  _QARHeaderRec* raster = nullptr;
  _QARHeaderRec* chartUpdate = nullptr;
  _QARHeaderRec* rasterUpdate = nullptr;
  VelmoraPrivHeaders* existing = nullptr;
  class QarImportContext* base = nullptr;
  const char* fileName = nullptr;
  int32_t indexFlag = 0;
};

class QarImportContext {
 public:
  QarImportContext() = default;
  ~QarImportContext();
  QarImportContext(const QarImportContext&) = delete;
  QarImportContext& operator=(const QarImportContext&) = delete;

  /// The descriptive stage: the header size (> 0), 0 on an import failure, -1 for bad arguments.
  int32_t Describe(const QarImportArgs& args);
  /// The assembly stage: the new header (kept by the context until taken), or null with the status set.
  VelmoraPrivHeaders* Assemble(int32_t indexFlag, QarImportContext* base);

  /// Hands the header over to the caller; the context no longer frees it.
  VelmoraPrivHeaders* TakeHeader();
  VelmoraPrivHeaders* header() const { return m_header; }
  int32_t status() const { return m_status; }
  int32_t mode() const { return m_mode; }
  uint32_t headerSize() const { return m_headerSize; }

  /// Chart and panel numbers from a file's name part (14986_1 and 1498601 give 14986 and 1).
  static void ChartNumberFromName(const std::string& name, int32_t& chart, int32_t& panel);
  /// Edition text to major and minor ("7" is 7.0, "7.2" is 7.2).
  static void SplitEdition(const std::string& text, int32_t& major, int32_t& minor);
  /// Source version double to major and minor (3.1 gives 3 and 1, 2.05 gives 2 and 5).
  static void SplitSourceVersion(double value, int32_t& major, int32_t& minor);
  /// A correction date text as year, month, day; false when it is no date.
  static bool ReadCorrectionDate(const char* text, int32_t& year, int32_t& month, int32_t& day);

 private:
  friend struct QarAssembler;

  int32_t Fail(int32_t status, int32_t result);
  void SetText(int32_t index, std::string text);
  std::string Text(const _QARHeaderRec* record, QARRecType type, QARFieldType field, int32_t index = 0) const;
  bool HasText(const _QARHeaderRec* record, QARRecType type, QARFieldType field, int32_t index = 0) const;
  bool ReadsSection(QARRecType type) const;
  void IdentifyDatum();
  VelmoraPrivHeaders* BaseHeader() const;
  VelmoraPrivHeaders* ExistingOrBase() const;

 public:
  // Members in the order the import keeps them.
  int32_t m_mode = 0;
  int32_t m_status = 0;
  uint32_t m_headerSize = 0;
  uint32_t m_stringsSize = 0;
  std::array<QarSection, kSecCount> m_sections{};
  _QARHeaderRec* m_chart = nullptr;
  int32_t m_chartCode = QAR_POOL_NONE;
  _QARHeaderRec* m_raster = nullptr;
  int32_t m_rasterCode = QAR_POOL_NONE;
  _QARHeaderRec* m_rasterUpdate = nullptr;
  bool m_ownsChart = false;
  bool m_ownsRaster = false;
  VelmoraPrivHeaders* m_existing = nullptr;
  QarImportContext* m_base = nullptr;
  HeaderStringSet m_strings;
  std::array<std::string, VLS_Count> m_textStore;
  int16_t m_sourceMajor = 0, m_sourceMinor = 0;
  int16_t m_editionMajor = 0, m_editionMinor = 0;
  int32_t m_unitsCode = -1;
  int32_t m_agencyCode = 1;
  std::string m_fileName, m_fileExt, m_fullFileName;
  uint32_t m_datumCode = 0;
  int32_t m_datumIndex = -1;
  std::vector<unsigned char> m_datumRecord;
  int32_t m_insetNumber = 0;
  const char* m_insetText = nullptr;
  int32_t m_numInsets = 0;
  int32_t m_cgDistrict = 0;
  bool m_hasPalettes = false, m_hasBoundary = false, m_hasRefPoints = false, m_hasResiduals = false;
  bool m_hasPanels = false, m_hasNotices = false, m_hasAgency = false, m_hasARE = false, m_hasNOT = false;
  bool m_hasNoticeText = false, m_hasUpdateText = false;
  bool m_baseEditionDateSet = false, m_lastChangeDateSet = false;
  bool m_nceUpdate = false;
  int32_t m_changedBlocks = 0;
  int32_t m_patchPolicy = 0;
  int32_t m_indexFlag = 0;
  uint32_t m_projectionCode = 0;
  int32_t m_latestYear = 0, m_latestMonth = 0, m_latestDay = 0;
  VelmoraPrivHeaders* m_header = nullptr;
  // Notes, links and panels of the existing header, laid out again when there is no chart-level record.
  std::vector<vl::qar::Notice> m_existingNotices;
  std::vector<vl::qar::Panel> m_existingPanels;
  std::vector<int32_t> m_existingPanelKinds;

  const std::vector<vl::qar::Notice>& Notices() const;
  const std::vector<vl::qar::Panel>& Panels() const;
};

/// The tile-to-patch cross-reference builder: sizing pass with both managers null, filling pass with
/// the header whose managers it fills (rectangle records at rectList, tile map at tileMap).
int32_t BuildTileToPatchXRef(const _QARHeaderRec* update, const _QARHeaderRec* raster, VelmoraPrivHeaders* header,
                             std::byte* rectList, std::byte* tileMap, size_t room, int32_t& outSize);
/// The remembered N and L of the last sizing pass, and the retry multiplier (for tests).
int32_t TileXRefRectangles();
int32_t TileXRefLargestOverlap();
int32_t TileXRefMultiplier();

/// The correction table: the projection mode for the chart of this file name when an entry applies to
/// the header's version; -1 when none does.
int32_t CorrectedProjectionMode(const char* fileName, VelmoraPrivHeaders* header);
/// Compares an entry's version (major, minor, release) with a header's: 0 equal, 1 entry newer, 2 older.
int32_t CompareCorrectionVersion(int32_t major, int32_t minor, int32_t release, VelmoraPrivHeaders* header);
/// Loads the correction table from the bytes of a correction file (replacing any loaded one); entries kept.
int32_t LoadCorrectionTable(const char* text, size_t size);

}  // namespace vl
