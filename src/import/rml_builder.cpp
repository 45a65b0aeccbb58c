// Version-2 headers of RML and PCX charts, from the raw header record of the chart file.
#include <tiff60vl/frame.h>
#include <tiff60vl/writer.h>

#include <string>

#include "frame/error_state.h"
#include "import/builders.h"
#include "import/header_layout.h"
#include "import/rml_record.h"

namespace vl {
namespace {

// Turns the raw record of a chart file into one block holding a version-2 header, its palette
// area, texts and points. The record is read and checked first, then the texts are gathered,
// because the block's size depends on both. The layout then places the parts one after another,
// and the finished block is released to the caller only if they fitted.
constexpr const char* kModule = "SetupVelmoraHeaderFromRML";

}  // namespace

void* buildFromRml(const VLRmlRequest* request) {
  if (request == nullptr || (request->Format != SRC_RML && request->Format != SRC_PCX)) return nullptr;
  RmlRecord record;
  std::string reason;
  // The reader's reason becomes the last error text; the other early returns here set none.
  if (!readRmlRecord(request->Record, request->RecordSize, record, reason)) {
    setLastErrorText(kModule, "%s", reason.c_str());
    return nullptr;
  }

  HeaderStringSet texts;
  std::string path = request->FileName ? request->FileName : "";
  std::string name, ignored;
  ParseFileName(path, name, ignored);
  const PaddedText fileName(name.c_str(), 80, 1);
  if (fileName.text == nullptr) return nullptr;
  texts.ClearAll();
  texts.SetChars(VLS_FileName, fileName.text, fileName.size);
  texts.Set(VLS_FileExt, request->Format == SRC_RML ? "rml" : "hdr");
  texts.Set(VLS_ChartName, record.title);
  texts.Set(VLS_ChartNumber, record.chartNumber);
  texts.Set(VLS_InsetString, record.insetText);
  texts.Set(VLS_Vendor, "VELMORA Inc.");

  // Reference points count twice because the residuals take an equal area: 4 boundaries and 10
  // reference points need room for 24 points. The slack covers the later alignment step.
  const size_t size = kFixedAndPalette2 + texts.TotalSize() +
                      sizeof(RefPoint) * (record.boundaries.size() + 2 * record.refPoints.size()) + kAlignmentSlack;
  HeaderLayout2 layout(size);
  if (!layout.allocated()) return nullptr;
  ImageHeader2& h = layout.fixed();
  h.SrcFmt = static_cast<uint32_t>(request->Format);
  h.Width = record.width;
  h.Height = record.height;
  h.ChartScale = record.scale;
  h.ResX = h.ResY = record.resolution;
  float metresPerPixel = 0.0f;
  // If no ground resolution can be computed, both area fields keep the value the layout gave them.
  if (GEO_MetersPerPixel(record.scale, record.resolution, &metresPerPixel)) h.AreaResX = h.AreaResY = metresPerPixel;
  h.MaxColors = 256;
  h.ActualColors = 0;
  h.EditionNum = record.edition;
  h.InsetNum = record.insetNumber;
  // An inset character of B gives number 2 and so link 2; a chart without an inset gets 1.
  h.ChartDataLink = record.insetNumber != 0 ? 2 : 1;
  h.ImageFormat = 1;
  layout.placePalette(nullptr, 0);
  layout.placeTexts(texts);
  layout.align(8);
  layout.placePoints(VLF_NavBoundaries, record.boundaries.data(), record.boundaries.size());
  layout.placePoints(VLF_RefPoints, record.refPoints.data(), record.refPoints.size());
  // No residuals exist yet, so only their room is placed, one for each reference point.
  layout.placePoints(VLF_Residuals, nullptr, record.refPoints.size());
  if (layout.overflowed()) return malformedRequest();
  // The narrowing loses nothing, since the reader accepts at most 64 points of either kind.
  h.NumNavBoundaries = static_cast<int16_t>(record.boundaries.size());
  h.NumRefPoints = h.NumResiduals = static_cast<int16_t>(record.refPoints.size());
  return layout.release();
}

}  // namespace vl
