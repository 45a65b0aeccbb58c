// The header setup dispatcher: one entry that routes each source format to its builder.
#include <tiff60vl/import.h>

#include <exception>

#include "import/builders.h"

// Picks the builder for a header request by its format number and returns the header, or null if
// none was made. The meaning of the untyped source pointer depends on that number, so the caller
// must pass the structure that belongs to the format.
extern "C" void* SetupVLHeaderFromNVX(void* request);

namespace {

void* dispatch(void* source, int format) {
  using namespace vl;
  if (format > ATTRIBUTE_REQUEST || format < HDR_INFO_ONLY_REQUEST) return nullptr;
  // Relies on the numeric order of the formats: those from SRC_AERONAUTICAL up to just below
  // ATTRIBUTE_REQUEST have no builder.
  if (format > SRC_AERONAUTICAL - 1 && format < ATTRIBUTE_REQUEST) return nullptr;
  switch (format) {
    case ATTRIBUTE_REQUEST:
      return buildFromAttributes(static_cast<VLHeaderWrapper*>(source));
    case HDR_INFO_ONLY_REQUEST:
      return buildHeaderInfoOnly(static_cast<const VLBitmapPaletteRecord*>(source));
    case SRC_NVX: {
      if (source == nullptr) return nullptr;
      // The source must begin with its version as an int32_t; only 2 and 3 go on.
      const int32_t version = *static_cast<const int32_t*>(source);
      return version == 2 || version == 3 ? SetupVLHeaderFromNVX(source) : nullptr;
    }
    case SRC_TRUCHART:
    case SRC_RML:
    case SRC_PCX:
      // The builder checks the format inside the request again and accepts only RML and PCX there.
      return buildFromRml(static_cast<const VLRmlRequest*>(source));
    case SRC_GENERIC_GEOTIFF:
      return buildFromGeoTIFF(static_cast<VLHeaderWrapper*>(source));
    case SRC_OBLIQUE_PHOTO:
    case SRC_GROUND_PHOTO:
      return buildFromPhotoDescription(static_cast<VLHeaderWrapper*>(source), format);
    case SRC_AERIAL_PHOTO:
      return buildFromMetaData(static_cast<VLHeaderWrapper*>(source));
    default:
      return nullptr;
  }
}

}  // namespace

extern "C" void* SetupVelmoraHeader(void* source, int format) {
  try {
    return dispatch(source, format);
  } catch (const std::exception&) {
    // Builders allocate texts; running out of memory there means no header.
    return nullptr;
  }
}
