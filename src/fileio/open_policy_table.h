// What each MappdFileUsePolicy asks of the file system: access, sharing, creation and attributes.
#pragma once

#include <tiff60vl/fileio.h>

#include <cstdint>

namespace vl::fileio {

// The numbers are the file service's own, kept so that an object dump reads the same on every system.
inline constexpr uint32_t kAccessRead = 0x80000000u;
inline constexpr uint32_t kAccessWrite = 0x40000000u;
inline constexpr uint32_t kShareNone = 0;
inline constexpr uint32_t kShareRead = 1;
inline constexpr uint32_t kShareWrite = 2;
inline constexpr uint32_t kCreateAlways = 2;
inline constexpr uint32_t kOpenExisting = 3;
inline constexpr uint32_t kOpenAlways = 4;
inline constexpr uint32_t kAttributeReadOnly = 0x1;
inline constexpr uint32_t kAttributeNormal = 0x80;
inline constexpr uint32_t kAttributeTemporary = 0x100;

/// How the creation rule of a row is decided.
enum class Creation : uint8_t {
  ByTempPolicy,  // kCreateAlways when the temporary-file policy is 0, else kOpenAlways
  ByLogPolicy,   // kCreateAlways when the log-file policy is 0, else kOpenAlways
  Existing,      // kOpenExisting
};

struct OpenPolicy {
  MappdFileUsePolicy policy;
  uint32_t access;
  uint32_t share;
  Creation creation;
  uint32_t attributes;
};

// clang-format off
inline constexpr OpenPolicy kOpenPolicies[] = {
    {MappdFilePrivateTemp,    kAccessRead | kAccessWrite, kShareNone,               Creation::ByTempPolicy, kAttributeTemporary},
    {MappdFilePrivateLog,     kAccessRead | kAccessWrite, kShareNone,               Creation::ByLogPolicy,  kAttributeNormal},
    {MappdFileSharedTemp,     kAccessRead | kAccessWrite, kShareRead | kShareWrite, Creation::ByTempPolicy, kAttributeTemporary},
    {MappdFileSharedLog,      kAccessRead | kAccessWrite, kShareRead | kShareWrite, Creation::ByLogPolicy,  kAttributeNormal},
    {MappdFileUpdateExisting, kAccessRead | kAccessWrite, kShareRead | kShareWrite, Creation::Existing,     kAttributeNormal},
    {MappdFileReadExclusive,  kAccessRead,                kShareNone,               Creation::Existing,     kAttributeReadOnly},
    {MappdFileReadShared,     kAccessRead,                kShareRead,               Creation::Existing,     kAttributeReadOnly},
};
// clang-format on

constexpr bool rowsInPolicyOrder() {
  int32_t expected = 0;
  for (const OpenPolicy& row : kOpenPolicies) {
    if (row.policy != expected++) return false;
  }
  return true;
}
static_assert(sizeof kOpenPolicies / sizeof kOpenPolicies[0] == 7, "one row per policy 0..6");
static_assert(rowsInPolicyOrder(), "row i describes policy i");

}  // namespace vl::fileio
