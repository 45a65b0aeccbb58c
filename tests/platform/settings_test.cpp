/*
 * Checks how settings text is searched and edited, then how the same lookups and edits behave
 * against a real file, and finally how per-user folders and path separators are resolved. The text
 * tests pass strings in and compare strings out, so they need no file system. The file tests steer
 * the library through environment variables, which ScopedEnv sets for one scope, and point them
 * into a TempFolder declared before them. Edits are read back through the lookup, so the two sides
 * must agree on one syntax.
 */
#include "platform/platform.h"
#include "platform/scoped_files.h"
#include "platform/settings_text.h"

#include <tiff60vl/frame.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

using vl::settingsEdit;
using vl::settingsLookup;
using vltest::scoped::readFile;
using vltest::scoped::ScopedEnv;
using vltest::scoped::TempFolder;
using vltest::scoped::writeFile;

namespace {

// The leading SOFTWARE root is left out of the section name in the text: a lookup with this key
// finds [VELMORA\HELMDECK\5.2\DIRECTORIES], and an edit writes that shorter header.
constexpr const char* kKey = "SOFTWARE\\VELMORA\\HELMDECK\\5.2\\DIRECTORIES";

TEST(SettingsText, Lookup) {
  // The ten characters of "Charts = /" come on top of kSettingsMaxLine, so the line exceeds the
  // limit whatever the constant's value is.
  const std::string longLine = "Charts = /" + std::string(vl::kSettingsMaxLine, 'c') + "\n";
  struct Row {
    const char* what;
    std::string text;
    const char* section;
    const char* name;
    // Keeps a missing value (nullopt) apart from one that is present but empty (""), as in the
    // PatchNCE row.
    std::optional<std::string> expected;
  };
  // A semicolon starts a comment only behind a blank: "/c ; old" yields "/c", while "/c;d" stays
  // whole. Section and value names match without regard to case.
  const Row rows[] = {
      {"plain", "[VELMORA\\HELMDECK\\5.2\\DIRECTORIES]\nCharts = /srv/charts\n", kKey, "Charts", "/srv/charts"},
      {"section written with its root", "[software\\velmora\\helmdeck\\5.2\\directories]\ncharts=/a\n",
       "VELMORA\\HELMDECK\\5.2\\DIRECTORIES", "CHARTS", "/a"},
      {"missing value", "[A]\nViewer = /v\n", "A", "Charts", std::nullopt},
      {"missing section", "[B]\nCharts = /v\n", "A", "Charts", std::nullopt},
      {"first of two wins", "[A]\nCharts = /1\n[A]\nCharts = /2\n", "A", "Charts", "/1"},
      {"inline comment", "[A]\nCharts = /c ; old\n", "A", "Charts", "/c"},
      {"semicolon inside a value", "[A]\nCharts = /c;d\n", "A", "Charts", "/c;d"},
      {"empty value", "[A]\nPatchNCE =\n", "A", "PatchNCE", ""},
      {"CR LF lines", "[A]\r\nCharts = /c\r\n", "A", "Charts", "/c"},
      {"byte order mark", "\xEF\xBB\xBF[A]\nCharts = /c\n", "A", "Charts", "/c"},
      {"continuation is not a new value", "[A]\nViewer = /v\n  Charts = /c\n", "A", "Charts", std::nullopt},
      {"too long a line is skipped, never read cut", "[A]\n" + longLine + "Charts = /short\n", "A", "Charts", "/short"},
      {"no section", "Charts = /c\n", "A", "Charts", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(settingsLookup(row.text, row.section, row.name), row.expected) << row.what;
}

TEST(SettingsText, EditKeepsEveryOtherLine) {
  struct Row {
    const char* what;
    std::string text;
    const char* section;
    const char* name;
    const char* value;
    std::string expected;
  };
  // A replaced line loses its inline comment, and an added value goes directly behind the
  // section's last value, ahead of the blank line that separates sections. The indented "  [B]"
  // loses its blanks because, behind a new value, an indented line would be read as that value's
  // continuation and the section would vanish.
  const Row rows[] = {
      {"replace in place", "; mine\n[A]\nCharts = /old ; note\nViewer=/v\n", "A", "charts", "/new",
       "; mine\n[A]\nCharts = /new\nViewer=/v\n"},
      {"add behind the section's last value", "[A]\nViewer = /v\n\n[B]\nX = 1\n", "A", "Charts", "/c",
       "[A]\nViewer = /v\nCharts = /c\n\n[B]\nX = 1\n"},
      {"new section at the end of a file without final line feed", "[B]\nX = 1", kKey, "Charts", "/c",
       "[B]\nX = 1\n\n[VELMORA\\HELMDECK\\5.2\\DIRECTORIES]\nCharts = /c\n"},
      {"empty file", "", "A", "Charts", "/c", "[A]\nCharts = /c\n"},
      {"CR LF kept", "[A]\r\nViewer = /v\r\n", "A", "Charts", "/c", "[A]\r\nViewer = /v\r\nCharts = /c\r\n"},
      {"replace in CR LF", "[A]\r\nCharts = /v\r\n", "A", "Charts", "/c", "[A]\r\nCharts = /c\r\n"},
      {"header without values, blank-led header behind", "[A]\n  [B]\nX = 1\n", "A", "Charts", "/c",
       "[A]\nCharts = /c\n[B]\nX = 1\n"},
      {"section header on the last line", "[A]", "A", "Charts", "/c", "[A]\nCharts = /c\n"},
      {"CR LF file whose last value line lacks its line feed", "[A]\r\nViewer = /v", "A", "Charts", "/c",
       "[A]\r\nViewer = /v\nCharts = /c\r\n"},
  };
  for (const Row& row : rows) {
    std::optional<std::string> edited = settingsEdit(row.text, row.section, row.name, row.value);
    ASSERT_TRUE(edited) << row.what;
    EXPECT_EQ(*edited, row.expected) << row.what;
    // Matching the expected text is not enough; the edited value must also be found again under
    // the same section and name.
    EXPECT_EQ(settingsLookup(*edited, row.section, row.name), row.value) << row.what;
  }
  // The neighbours of an added value keep theirs.
  std::string edited = *settingsEdit("[A]\n  [B]\nX = 1\n", "A", "Charts", "/c");
  EXPECT_EQ(settingsLookup(edited, "B", "X"), "1");
  // An unterminated last line of the longest length the reader takes stays readable when a
  // value is added behind it, in its own section or in a new one.
  std::string longLine = "Viewer = " + std::string(vl::kSettingsMaxLine - 9, 'v');
  // "Viewer = " is nine characters, so the line is exactly kSettingsMaxLine long and substr(9) is
  // its value. Section A puts the new value right behind that line, while B, which does not exist
  // yet, appends a header first.
  for (const char* section : {"A", "B"}) {
    edited = *settingsEdit("[A]\r\n" + longLine, section, "Charts", "/c");
    EXPECT_EQ(settingsLookup(edited, "A", "Viewer"), longLine.substr(9)) << section;
  }
}

TEST(SettingsText, RefusesWhatCouldNotBeReadBack) {
  struct Row {
    const char* what;
    std::string section;
    std::string name;
    // A std::string rather than a C string, so that the four-byte value with a NUL in its middle
    // reaches settingsEdit whole.
    std::string value;
  };
  const Row rows[] = {
      {"line feed in value", "A", "Charts", "/a\n[B]"},
      {"NUL in value", "A", "Charts", std::string("/a\0b", 4)},
      {"leading blank", "A", "Charts", " /a"},
      {"trailing blank", "A", "Charts", "/a "},
      {"comment mark after a blank", "A", "Charts", "/a ;b"},
      {"comment mark first", "A", "Charts", ";b"},
      {"delimiter in name", "A", "Ch=arts", "/a"},
      {"colon in name", "A", "Ch:arts", "/a"},
      {"empty name", "A", "", "/a"},
      {"bracket in section", "A]B", "Charts", "/a"},
      {"section longer than the reader keeps", std::string(50, 's'), "Charts", "/a"},
      {"line longer than the reader takes", "A", "Charts", "/" + std::string(vl::kSettingsMaxLine, 'c')},
  };
  // The base text is valid and the same for each row, so a refusal can come only from the section,
  // name or value passed in.
  for (const Row& row : rows)
    EXPECT_FALSE(settingsEdit("[A]\nViewer = /v\n", row.section, row.name, row.value)) << row.what;
}

TEST(SettingsFile, PathFromEnvironment) {
  TempFolder home;
  ScopedEnv homeVar("HOME", home.path().string());
  {
    ScopedEnv explicitPath("TIFF60VL_SETTINGS", "/etc/x.ini");
    EXPECT_EQ(vl::settingsFilePath(), "/etc/x.ini");
  }
  // The test program sets this variable while loading, and an explicit path wins over
  // XDG_CONFIG_HOME, so it has to be unset before the fallbacks can be seen.
  ScopedEnv noExplicit("TIFF60VL_SETTINGS", std::nullopt);
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(vl::settingsFilePath(), "/cfg/tiff60vl/settings.ini");
  }
  ScopedEnv relative("XDG_CONFIG_HOME", "relative/cfg");  // not absolute: ignored
  EXPECT_EQ(vl::settingsFilePath(), home / ".config/tiff60vl/settings.ini");
}

TEST(SettingsFile, ReadNeverCreatesSetCreatesAll) {
  TempFolder folder;
  // Two folder levels are missing, so the first successful set has to create both as well as the
  // file.
  const std::string path = folder / "deep/er/settings.ini";
  ScopedEnv settings("TIFF60VL_SETTINGS", path);

  EXPECT_EQ(vl::settingsGet(kKey, "Charts"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(folder / "deep"));

  ASSERT_TRUE(vl::settingsSet(kKey, "Charts", "/srv/charts"));
  ASSERT_TRUE(vl::settingsSet(kKey, "Viewer", "/srv/viewer"));
  EXPECT_EQ(vl::settingsGet(kKey, "charts"), "/srv/charts");
  EXPECT_EQ(vl::settingsGet(kKey, "Viewer"), "/srv/viewer");
  EXPECT_EQ(vl::settingsGet(kKey, "PatchNCE"), std::nullopt);
  EXPECT_EQ(readFile(path), "[VELMORA\\HELMDECK\\5.2\\DIRECTORIES]\nCharts = /srv/charts\nViewer = /srv/viewer\n");
  // No temporary file stays behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "deep/er"), {}), 1);
}

TEST(SettingsFile, ReplaceKeepsModeAndFollowsLinks) {
  TempFolder folder;
  const std::string target = folder / "real.ini";
  writeFile(target, "[A]\nCharts = /old\n");
  ::chmod(target.c_str(), 0640);
  std::filesystem::create_symlink(target, folder / "link.ini");
  ScopedEnv settings("TIFF60VL_SETTINGS", folder / "link.ini");

  ASSERT_TRUE(vl::settingsSet("A", "Charts", "/new"));
  // Renaming a new file onto the link's own path would turn the link into a regular file and leave
  // the target with its old text.
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.ini"));
  EXPECT_EQ(readFile(target), "[A]\nCharts = /new\n");
  struct stat info;
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The mask drops the file type bits. A replacement file created with default permissions would
  // show up here as a mode other than 0640.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(SettingsFile, FailedWriteKeepsOldFile) {
  TempFolder folder;
  const std::string path = folder / "settings.ini";
  const std::string old = "[A]\nCharts = /old\n";
  writeFile(path, old);
  ScopedEnv settings("TIFF60VL_SETTINGS", path);
  {
    // The old text is 18 bytes, so the limit is 26, while the edited text needs 58. The write
    // therefore starts and fails partway, and the limit is lifted at the end of the block, before
    // the file is checked.
    vltest::scoped::ScopedFileSizeLimit limit(old.size() + 8);
    EXPECT_FALSE(vl::settingsSet("A", "Viewer", "/a/value/longer/than/the/limit"));
  }
  EXPECT_EQ(readFile(path), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "temporary file left";

  // The parent of this path is a regular file, so no folder can be made there: the set fails and
  // the get finds nothing.
  ScopedEnv underAFile("TIFF60VL_SETTINGS", path + "/settings.ini");
  EXPECT_FALSE(vl::settingsSet("A", "Charts", "/x"));
  EXPECT_EQ(vl::settingsGet("A", "Charts"), std::nullopt);
}

TEST(Folders, CreatedOnFirstUse) {
  TempFolder folder;
  ScopedEnv cache("XDG_CACHE_HOME", folder / "cache");
  ScopedEnv state("XDG_STATE_HOME", folder / "state");
  EXPECT_EQ(vl::cacheFolder(), folder / "cache/tiff60vl");
  EXPECT_EQ(vl::stateFolder(), folder / "state/tiff60vl");
  struct stat info;
  ASSERT_EQ(::stat((folder / "state/tiff60vl").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ScopedEnv home("HOME", folder.path().string());
  // A relative XDG folder is ignored, which makes HOME decide.
  ScopedEnv relative("XDG_STATE_HOME", "state");
  EXPECT_EQ(vl::stateFolder(), folder / ".local/state/tiff60vl");

  // A regular file where the cache folder's parent should be makes creation impossible, which is
  // reported as an empty path.
  writeFile(folder / "blocked", "");
  ScopedEnv blocked("XDG_CACHE_HOME", folder / "blocked");
  EXPECT_EQ(vl::cacheFolder(), "");
}

TEST(Paths, LastSeparator) {
  struct Row {
    const char* path;
    std::size_t expected;
  };
  // Both separators count and the last of either kind wins: in "/srv\mixed/a.tif" the backslash is
  // at 4 and the final slash at 10.
  const Row rows[] = {
      {"C:\\charts\\a.tif", 9},          {"/srv/charts/a.tif", 11},    {"/srv\\mixed/a.tif", 10},
      {"a.tif", std::string_view::npos}, {"", std::string_view::npos}, {"dir/", 3},
  };
  for (const Row& row : rows) EXPECT_EQ(vl::lastPathSeparator(row.path), row.expected) << row.path;
}

}  // namespace

namespace {

// Global because the message routine is a plain function pointer and cannot carry captured state.
std::string g_told;
int32_t keepText(const char* text, uint32_t) {
  g_told = text != nullptr ? text : "";
  return 1;
}

// A settings path at an endless source is read no further than the cap, refused, and said so; an edit
// of it is refused and creates nothing.
TEST(SettingsFile, AnEndlessSourceIsReadNoFurtherThanTheCapAndSaidSo) {
  ScopedEnv settings("TIFF60VL_SETTINGS", std::string("/dev/zero"));
  // The routine is process-wide, so the previous one is put back at the end. The checks in between
  // are EXPECT, not ASSERT, since an early return would skip that.
  const TIFFMessageBoxRoutine previous = SetMessageBoxRoutine(keepText);
  g_told.clear();
  EXPECT_EQ(vl::settingsGet("A", "Charts"), std::nullopt);
  // The cap is 1048576 bytes, which is 1024 * 1024.
  EXPECT_NE(g_told.find("/dev/zero holds more than 1048576 bytes"), std::string::npos) << g_told;
  EXPECT_FALSE(vl::settingsSet("A", "Charts", "/x"));
  SetMessageBoxRoutine(previous);
}

}  // namespace
