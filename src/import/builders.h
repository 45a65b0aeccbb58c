// The header builders behind SetupVelmoraHeader and how each reads its request.
#pragma once

#include <tiff60vl/header.h>
#include <tiff60vl/import.h>
#include <tiff60vl/tifflayer.h>

#include <cstddef>
#include <cstdint>

namespace vl {

/// What the TIFF layer hands the GeoTIFF-source builder in its chart header slot: the owning file (Aux),
/// the key directory being imported (Input[0]) and the tie-point set used for synthesis (Input[1]).
struct GeoTIFFSourceRequest {
  TIFF* file = nullptr;
  const uint16_t* keys = nullptr;
  GeoTIFFRefPtSet* tiePoints = nullptr;
};
inline GeoTIFFSourceRequest geoTIFFSource(const VLHeaderWrapper* w) {
  if (w == nullptr) return {};
  return {static_cast<TIFF*>(w->Aux), static_cast<const uint16_t*>(w->Input[0]),
          static_cast<GeoTIFFRefPtSet*>(w->Input[1])};
}

/// The attribute request: the TIFF file being written (Aux), its TIFFChartAttributes (Input[0]), a
/// VLGeoRefBlock (Input[1]) and a 256-entry palette of R, G, B bytes (Input[2]).
void* buildFromAttributes(VLHeaderWrapper* request);
/// The header-info-only request (-1).
void* buildHeaderInfoOnly(const VLBitmapPaletteRecord* record);
/// Format 7.
void* buildFromGeoTIFF(VLHeaderWrapper* request);
struct ExactModel;
/// The header format 7 builds, for values handed in instead of the file's own: a key directory of `words`
/// words, the tie points and the exact model they resolve to (a directory being written, say). chartScale
/// above 0 is the chart's scale. Null when no header can be built; size receives the header's bytes.
void* buildFromGeoTIFFValues(TIFF* file, const uint16_t* keys, size_t words, GeoTIFFRefPtSet& ties,
                             const ExactModel& model, int32_t chartScale, uint32_t& size);
/// Formats 8 and 9: a VLPhotoSource in Aux.
void* buildFromPhotoDescription(VLHeaderWrapper* request, int32_t format);
/// Formats 8 and 9 from the bytes of the description file.
void* buildFromPhotoBytes(const uint8_t* bytes, size_t size, const char* photoFileName, int32_t format,
                          VLHeaderWrapper* request);
/// Format 10: a VLMetadataSource in Aux.
void* buildFromMetaData(VLHeaderWrapper* request);
/// Format 10 from the bytes of the keyword header and of the palette file (what the builder maps and reads).
void* buildFromMetaDataBytes(const uint8_t* bytes, size_t size, const char* paletteText, size_t paletteSize,
                             const char* imageFileName, const char* productTitle, VLHeaderWrapper* request);
/// Formats 3 to 5.
void* buildFromRml(const VLRmlRequest* request);

// A padded field that frees itself; null text when the block could not be taken.
struct PaddedText {
  char* text = nullptr;
  int32_t size = 0;
  int32_t allocated = 0;
  PaddedText(const char* source, int32_t fieldSize, int32_t forceCopy) : size(fieldSize), allocated(forceCopy) {
    text = PadStringField(source, -1, size, "VLPad", allocated);
  }
  ~PaddedText() {
    if (allocated == 1) FreeVelmoraHeaderMem(text);
  }
  PaddedText(const PaddedText&) = delete;
  PaddedText& operator=(const PaddedText&) = delete;
};

}  // namespace vl
