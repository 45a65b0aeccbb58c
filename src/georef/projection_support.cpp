// Reference-mode decisions (inverse projection or polynomials) and the patch support switch.
#include "georef/projection_support.h"
#include "header/header_memory.h"
#include "header/slots.h"

#include <tiff60vl/georef.h>
#include <tiff60vl/header.h>

#include <strings.h>
#include <atomic>
#include <cstring>
#include <optional>

namespace {

constexpr uint32_t kMercator = 0x4D430000;  // "MC"
constexpr uint32_t kInverseProjection = 1;
constexpr double kPolarLatitude = 60.0;

uint16_t sourceMajorVersion(const ImageHeader3& h) {
  return static_cast<uint16_t>(h.SrcFileVersion & 0xFFFFu);
}

// Navigation boundaries beyond ±60° make Mercator's stretch too strong for polynomials.
// A point array that does not lie inside the header's block is taken as absent; one behind the fixed part
// of a header in memory of the caller's own cannot be read at all: nothing then (told under module).
std::optional<bool> boundaryReachesPolarLatitudes(const VelmoraPrivHeaders* header, const char* module) {
  const ImageHeader3& h = header->V3;
  if (h.NumNavBoundaries <= 0) return false;
  const size_t count = static_cast<size_t>(h.NumNavBoundaries);
  const std::byte* points = vl::resolveSlot(vl::headerOwner(header), h.NavBoundaries, count * sizeof(RefPoint));
  if (points == nullptr && vl::behindCallerFixedPart(header, h.NavBoundaries)) {
    vl::tellBehindFixedPart(module, header, "the navigation boundary (field 58)", h.NavBoundaries);
    return std::nullopt;
  }
  if (points == nullptr || points == reinterpret_cast<const std::byte*>(vl::kEmptyText)) return false;
  for (size_t i = 0; i < count; ++i) {
    RefPoint p;
    std::memcpy(&p, points + i * sizeof(RefPoint), sizeof p);
    if (p.Lat > kPolarLatitude || p.Lat < -kPolarLatitude) return true;
  }
  return false;
}

// -1 until the first call; the answer then holds for the life of the process.
std::atomic<int32_t> g_nceSupported{-1};

}  // namespace

namespace vl::georef {
void forgetNcePatchSupport() {
  g_nceSupported.store(-1, std::memory_order_relaxed);
}
}  // namespace vl::georef

extern "C" {

int32_t IsGeoRefModeSupported(const VelmoraPrivHeaders* header, int32_t mode) {
  if (!header) return 0;
  // Only version 3 has a reference mode; a version-2 chart is positioned by its polynomials.
  const bool v3 = header->VersionInfo.Version == 3;
  const int32_t current = v3 ? static_cast<int32_t>(header->V3.RefMode) : 0;
  if (mode == current) return 1;
  if (mode != static_cast<int32_t>(kInverseProjection)) return 1;
  if (!v3) return 0;
  const ImageHeader3& h = header->V3;
  const int32_t threshold = sourceMajorVersion(h) < 2 ? 80000 : 500000;
  return h.ChartScale > threshold && h.Projection == kMercator ? 1 : 0;
}

int32_t ForceInverseProjection(VelmoraPrivHeaders* header) {
  // The reference mode exists in version 3 only; writing it into another layout would
  // overwrite an unrelated field.
  if (!header || header->VersionInfo.Version != 3) return 0;
  ImageHeader3& h = header->V3;
  if (h.Projection != kMercator) {
    h.RefMode = 0;
    return 0;
  }
  if (h.RefMode == kInverseProjection) return 1;
  const uint16_t major = sourceMajorVersion(h);
  if (major >= 3) return 0;
  const bool largeScale = major < 2 ? h.ChartScale > 80000 : h.ChartScale > 499999;
  if (largeScale) {
    h.RefMode = kInverseProjection;
    return 1;
  }
  // Refused with the reason when the boundary cannot be read, rather than left as if it were not polar.
  const std::optional<bool> polar = boundaryReachesPolarLatitudes(header, "ForceInverseProjection");
  if (polar.value_or(false)) {
    h.RefMode = kInverseProjection;
    return 1;
  }
  return 0;
}

int32_t IsNCEPatchSupported(void) {
  int32_t known = g_nceSupported.load(std::memory_order_relaxed);
  if (known < 0) {
    const char* value = GetHelmDeckKey("PatchNCE");
    known = value && strcasecmp(value, "TRUE") == 0 ? 1 : 0;
    g_nceSupported.store(known, std::memory_order_relaxed);
  }
  return known;
}

}  // extern "C"
