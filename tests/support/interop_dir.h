// Where the tests find the GeoTIFF files written by other software.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vltest {

/// TIFF60VL_INTEROP_DIR when set; else the corpus beside the checkout, looked for further
/// up from the test data so that a worktree finds it too.
inline std::filesystem::path interopDir() {
  if (const char* dir = std::getenv("TIFF60VL_INTEROP_DIR")) return dir;
  if (std::filesystem::exists(TIFF60VL_INTEROP_DATA)) return TIFF60VL_INTEROP_DATA;
  for (std::filesystem::path p = TIFF60VL_TEST_DATA; p.has_relative_path(); p = p.parent_path())
    if (std::filesystem::exists(p / "shared" / "interop")) return p / "shared" / "interop";
  return TIFF60VL_INTEROP_DATA;
}

inline std::string interopFile(const char* name) { return (interopDir() / name).string(); }

}  // namespace vltest
