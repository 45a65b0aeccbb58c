// Version identification texts and the version record.
#include <tiff60vl/frame.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

// These two checks pin the record's layout: a changed field or different padding stops the build
// instead of shifting what callers read.
static_assert(sizeof(RastelleVersionInfo) == 148);
static_assert(offsetof(RastelleVersionInfo, name) == 20);

namespace {
constexpr const char* kProductText = "Rastelle:2.0";
constexpr const char* kFileVersion = "5.2.0.6";
constexpr int kDependencyCount = 2;
constexpr const char* kDependencyLine = "ZLib:0.95";

// The getters return pointers into these buffers. They last as long as the calling thread, and the
// next call on that thread rewrites them.
thread_local char g_fullVersion[256];
thread_local char g_libVersion[128];
thread_local RastelleVersionInfo g_versionInfo;
}  // namespace

extern "C" {

const char* Get_Rastelle_Version_String(void) { return kProductText; }

const char* Get_Rastelle_FullVersion_String(void) {
  // The count returned is where the next piece goes: 36 characters here, leaving 220 of the 256
  // bytes.
  int n = std::snprintf(g_fullVersion, sizeof g_fullVersion, "%s with %d dependencies:\n  ", kProductText,
                        kDependencyCount);
  std::snprintf(g_fullVersion + n, sizeof g_fullVersion - static_cast<size_t>(n), "  %s\n", kDependencyLine);
  return g_fullVersion;
}

RastelleVersionInfo* Get_Rastelle_Version_Info(void) {
  g_versionInfo.size = sizeof(RastelleVersionInfo);
  // These four numbers repeat kFileVersion by hand, so both must be changed together.
  g_versionInfo.major = 5;
  g_versionInfo.minor = 2;
  g_versionInfo.release = 0;
  g_versionInfo.build = 6;
  std::memcpy(g_versionInfo.name, kProductText, std::strlen(kProductText) + 1);
  return &g_versionInfo;
}

const char* GetVL_TIFFVersion(void) {
  std::snprintf(g_libVersion, sizeof g_libVersion, "%s%s%s%s%s%s", "Velmora TIFF lib vers ", kFileVersion, " - ",
                __DATE__, ", ", __TIME__);
  return g_libVersion;
}

}  // extern "C"
