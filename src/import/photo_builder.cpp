// Version-2 headers of oblique and ground photos, from their photo description files.
#include <tiff60vl/fileio.h>

#include <cstring>
#include <string>

#include "frame/error_state.h"
#include "import/builders.h"
#include "import/header_layout.h"
#include "import/photo_description.h"

namespace vl {
namespace {

constexpr const char* kModule = "SetupVelmoraHeaderFromPhoto";

}  // namespace

// The whole header is sized before anything is placed: the description is parsed, both string sets
// are filled, and their totals fix the one allocation that the sections then take their room from
// in order. A null result means a failed step; request may be null and then just gets no size.
void* buildFromPhotoBytes(const uint8_t* bytes, size_t size, const char* photoFileName, int32_t format,
                          VLHeaderWrapper* request) {
  PhotoDescription photo;
  std::string reason;
  if (!readPhotoDescription(bytes, size, photo, reason)) {
    // The reason goes through "%s" because it can quote file content, where a percent sign would
    // otherwise be read as a format.
    setLastErrorText(kModule, "%s", reason.c_str());
    return nullptr;
  }
  std::string path = photoFileName ? photoFileName : "";
  std::string name, extension;
  ParseFileName(path, name, extension);
  const PaddedText fileName(name.c_str(), 80, 1);
  if (fileName.text == nullptr) return nullptr;

  HeaderStringSet texts;
  texts.ClearAll();
  texts.SetChars(VLS_FileName, fileName.text, fileName.size);
  texts.Set(VLS_FileExt, extension);
  texts.Set(VLS_ChartName, photo.featureName);
  texts.Set(VLS_ChartNumber, photo.route);
  texts.Set(VLS_ExpirationDate, "N/A");
  texts.Set(VLS_Vendor, "Velmora, Inc.");
  // The photo's own texts live in its extended information block.
  const std::string colourTable = name + ".hix";
  HeaderStringSet photoTexts;
  photoTexts.Set(VLS_StatePlane, colourTable);
  photoTexts.Set(VLS_PhotoText18, photo.featureName);
  photoTexts.Set(VLS_PhotoText19, photo.photographer);
  photoTexts.Set(VLS_PhotoText20, photo.caption);
  photoTexts.Set(VLS_EditionDate, photo.year);
  // This sum must cover everything written into the block below: fixed head, five texts, then 4
  // bytes per feature type, so three types add 12 bytes.
  const size_t xinfoSize = VL_XINFO_PHOTO_HEAD + photoTexts.TotalSize() + 4 * photo.featureTypes.size();

  const size_t n = photo.marks.size();
  // The factor 2 covers reference points and residuals, which share the count n: 4 marks need room
  // for 8 RefPoint entries.
  HeaderLayout2 layout(kFixedAndPalette2 + texts.TotalSize() + 2 * n * sizeof(RefPoint) + xinfoSize + kAlignmentSlack);
  if (!layout.allocated()) return nullptr;
  ImageHeader2& h = layout.fixed();
  h.SrcFmt = static_cast<uint32_t>(format);
  h.MaxColors = 256;
  h.ActualColors = 0;
  h.ChartDataLink = 1;
  h.ImageFormat = 1;
  layout.placePalette(nullptr, 0);
  layout.placeTexts(texts);
  layout.align(8);
  layout.placePoints(VLF_RefPoints, photo.marks.data(), n);
  layout.placePoints(VLF_Residuals, nullptr, n);
  h.NumRefPoints = h.NumResiduals = static_cast<int16_t>(n);

  layout.align(8);
  std::byte* x = layout.take(xinfoSize);
  // Must precede the first write through x, since the block is filled by raw pointer from here on.
  if (layout.overflowed() || x == nullptr) return malformedRequest();
  PhotoInfoHeader head{};
  head.Head.Kind = VL_XINFO_PHOTO;
  head.Head.TotalSize = static_cast<int32_t>(xinfoSize);
  head.FilmType = photo.filmType;
  head.NumFeatureTypes = static_cast<int32_t>(photo.featureTypes.size());
  char* at = reinterpret_cast<char*>(x) + VL_XINFO_PHOTO_HEAD;
  // References inside the block are offsets from the block's own start.
  const auto put = [&](VLHeaderStringField slot) {
    const auto offset = static_cast<VLRef>(at - reinterpret_cast<char*>(x));
    at = photoTexts.Write(slot, at);
    return offset;
  };
  head.Head.ColorCvtFile = put(VLS_StatePlane);
  head.FeatureName = put(VLS_PhotoText18);
  head.Photographer = put(VLS_PhotoText19);
  head.Caption = put(VLS_PhotoText20);
  head.PhotoYear = put(VLS_EditionDate);
  // Without feature types the reference stays 0, which no real list can have because the head
  // occupies offset 0.
  if (!photo.featureTypes.empty()) {
    head.FeatureTypes = static_cast<VLRef>(at - reinterpret_cast<char*>(x));
    std::memcpy(at, photo.featureTypes.data(), 4 * photo.featureTypes.size());
  }
  // Copied last, once all offsets are known; a head larger than VL_XINFO_PHOTO_HEAD would
  // overwrite the first text.
  std::memcpy(x, &head, sizeof head);
  layout.refer(VLF_ExtendedInfo, x);
  if (request != nullptr) request->Size = static_cast<uint32_t>(layout.used());
  return layout.release();
}

void* buildFromPhotoDescription(VLHeaderWrapper* request, int32_t format) {
  const auto* source = request ? static_cast<const VLPhotoSource*>(request->Aux) : nullptr;
  if (source == nullptr || source->Description == nullptr) return nullptr;
  size_t size = 0;
  const uint8_t* bytes = source->Description->GetMappedAddr(size);
  return buildFromPhotoBytes(bytes, size, source->PhotoFileName, format, request);
}

}  // namespace vl
