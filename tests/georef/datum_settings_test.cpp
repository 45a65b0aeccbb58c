// The folder settings of the application, read and replaced through the settings file.
#include <gtest/gtest.h>

#include <string>

#include <tiff60vl/georef.h>

#include "platform/scoped_files.h"

namespace {

class FolderSettings : public ::testing::Test {
 protected:
  void Write(const std::string& text) { vltest::scoped::writeFile(path_, text); }
  std::string Read() const { return vltest::scoped::readFile(path_); }

  vltest::scoped::TempFolder folder_;
  std::string path_ = folder_ / "settings.ini";
  vltest::scoped::ScopedEnv env_{"TIFF60VL_SETTINGS", path_};
};

TEST_F(FolderSettings, GetReadsTheVersionedSection) {
  EXPECT_STREQ(GetCurrentNVXVersion(), "3.00");
  Write(
      "[VELMORA\\HELMDECK\\2.00\\DIRECTORIES]\nViewer = /old\n"
      "[VELMORA\\HELMDECK\\3.00\\DIRECTORIES]\nCharts = /srv/charts\nPatchNCE =\n");
  EXPECT_STREQ(GetHelmDeckKey("Charts"), "/srv/charts");
  EXPECT_STREQ(GetHelmDeckKey("charts"), "/srv/charts");
  EXPECT_EQ(GetHelmDeckKey("PatchNCE"), nullptr);  // empty counts as not set
  EXPECT_EQ(GetHelmDeckKey("Viewer"), nullptr);    // another version's section
  EXPECT_EQ(GetHelmDeckKey(nullptr), nullptr);
}

TEST_F(FolderSettings, SetReplacesOnlyExistingValues) {
  Write("[VELMORA\\HELMDECK\\3.00\\DIRECTORIES]\nCharts = /a\nViewer =\n");
  EXPECT_STREQ(SetHelmDeckKey("Charts", "/b"), "/a");  // the value before the call
  EXPECT_STREQ(GetHelmDeckKey("Charts"), "/b");
  EXPECT_STREQ(SetHelmDeckKey("Charts", "/B"), "/b");  // equal but for case: not written
  EXPECT_STREQ(GetHelmDeckKey("Charts"), "/b");

  const std::string before = Read();
  EXPECT_EQ(SetHelmDeckKey("Viewer", "/v"), nullptr);   // empty: left alone
  EXPECT_EQ(SetHelmDeckKey("Patches", "/p"), nullptr);  // absent: never created
  EXPECT_EQ(Read(), before);
}

TEST_F(FolderSettings, NoFileMeansNoValue) {
  EXPECT_EQ(GetHelmDeckKey("Charts"), nullptr);
  EXPECT_EQ(SetHelmDeckKey("Charts", "/c"), nullptr);
}

}  // namespace
