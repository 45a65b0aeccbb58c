// The NVX chart import: a base chart from its parsed QAR records, and an update applied on top of it.
#include <tiff60vl/import.h>

#include <exception>

#include "import/qar_import.h"
#include "import/qar_state.h"

namespace vl {
namespace {

void ApplyCorrection(VelmoraPrivHeaders* header, const char* fileName) {
  if (header == nullptr || fileName == nullptr) return;
  const int32_t mode = CorrectedProjectionMode(fileName, header);
  if (mode >= 0) header->V3.RefMode = static_cast<uint32_t>(mode);
}

VelmoraPrivHeaders* ImportVersion3(VLNvxRequest& r) {
  QarImportContext A, B;
  setQarParsingStatus(0);
  if (r.Raster == nullptr || (r.Chart == nullptr && r.Existing == nullptr)) {
    setQarParsingStatus(-10);
    return nullptr;
  }
  QarImportArgs args;
  args.chart = r.Chart;
  args.raster = r.Raster;
  args.existing = r.Existing;
  args.fileName = r.FileName;
  args.indexFlag = r.IndexFlag;
  if (A.Describe(args) <= 0) return nullptr;
  if (A.Assemble(r.IndexFlag, nullptr) == nullptr) return nullptr;
  VelmoraPrivHeaders* base = A.header();
  if (r.IndexFlag == 1 && (base->V3.Width <= 0 || base->V3.Height <= 0)) {
    setQarParsingStatus(-10);
    return nullptr;
  }
  ApplyCorrection(base, r.FileName);

  const bool existingHasBase = r.Existing != nullptr && r.Existing->V3.Version == 3 && r.Existing->V3.BaseHeader != 0;
  const bool updateGiven = r.ChartUpdate != nullptr || r.RasterUpdate != nullptr;
  if (!((r.ChartUpdate != nullptr && r.RasterUpdate != nullptr) || existingHasBase)) {
    // One update record without the other cannot be merged: the caller learns that it was not.
    if (updateGiven) setQarParsingStatus(QAR_STATUS_UPDATE_NOT_APPLIED);
    r.Size = base->V3.StaticHdSize;
    return A.TakeHeader();
  }
  QarImportArgs update = args;
  update.chartUpdate = r.ChartUpdate;
  update.rasterUpdate = r.RasterUpdate;
  update.base = &A;
  const int32_t size = B.Describe(update);
  if (size <= 0 || B.mode() == 0) {
    // An update that does not fit its base chart leaves the base chart, with the status kept. A base chart
    // that takes no update (its edition is itself an update) leaves it too, and the caller is told so
    // whenever it passed update records.
    if (B.status() == -7 || (size > 0 && B.mode() == 0)) {
      if (B.status() != -7 && updateGiven) setQarParsingStatus(QAR_STATUS_UPDATE_NOT_APPLIED);
      r.Size = base->V3.StaticHdSize;
      return A.TakeHeader();
    }
    return nullptr;
  }
  VelmoraPrivHeaders* updated = B.Assemble(r.IndexFlag, &A);
  if (updated == nullptr) return nullptr;
  ApplyCorrection(updated, r.FileName);
  r.Size = updated->V3.StaticHdSize;
  return B.TakeHeader();
}

// Version 2: the caller hands in records it has merged itself; they are read like a new chart's records,
// without index tables or update records.
VelmoraPrivHeaders* ImportVersion2(VLNvxRequest& r) {
  QarImportContext A;
  setQarParsingStatus(0);
  QarImportArgs args;
  args.chart = r.Chart;
  args.raster = r.Raster;
  args.existing = r.Existing;
  args.fileName = r.FileName;
  args.indexFlag = 0;
  if (A.Describe(args) <= 0 || A.Assemble(0, nullptr) == nullptr) return nullptr;
  r.Size = A.header()->V3.StaticHdSize;
  return A.TakeHeader();
}

}  // namespace
}  // namespace vl

extern "C" void* SetupVLHeaderFromNVX(void* request) {
  if (request == nullptr) return nullptr;
  auto& r = *static_cast<VLNvxRequest*>(request);
  try {
    if (r.Version == 3) return vl::ImportVersion3(r);
    if (r.Version == 2) return vl::ImportVersion2(r);
  } catch (const std::exception&) {
    vl::setQarParsingStatus(-5);
  }
  return nullptr;
}
