// Points every settings and XDG folder of the test run at a private temporary folder, never the real home.
#include "platform/scoped_files.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct IsolatedHome {
  IsolatedHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tiff60vl-home-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    root = pattern;
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("TIFF60VL_SETTINGS", (root + "/settings.ini").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
  }
  ~IsolatedHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  std::string root;
};

// Set up while the test program loads, before any test runs.
const IsolatedHome g_isolatedHome;

}  // namespace
