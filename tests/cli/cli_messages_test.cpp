// Failures a user can act on: the library's own text is kept, and the tool adds what it means here (the
// file, the reason of the system, what to do instead).
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_test_support.h"
#include "writer/writer_support.h"

namespace {

// Runs the tool with arguments that must fail and checks what it tells the user. One small RGB
// chart is saved first as input for some rows; the others use a missing file or the QAR test data.
// Each row then runs alone and must exit with 1, print its expected fragments to standard error
// and leave no output file.
const std::string kData = TIFF60VL_TEST_DATA;

TEST(CliMessages, FailuresNameTheFileTheReasonAndWhatToDo) {
  vltest::writer::ScratchDir dir("tiff60vl_cli_messages");
  const std::string rgb = dir.file("rgb.tif"), out = dir.file("out.tif");
  vltest::writer::write_bmp_file(dir.file("rgb.bmp"), vltest::writer::make_bitmap(64, 64, 24));
  ASSERT_EQ(vltest::runTool({"save", dir.file("rgb.bmp"), "--georef", kData + "/chart64.geo.json", "-o", rgb, "--tiled",
                             "16", "16"})
                .code,
            0);
  // Ends in a slash because the rows append bare file names to it.
  const std::string qar = kData + "/qar/";
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> told;  // each in standard error
  };
  // The last two rows share the same inputs and differ only in asking for an output chart or for
  // --index, yet must report different statuses, -7 and -3. The missing BMP's reason is taken from
  // strerror, so the row follows the system's own wording.
  const std::vector<Row> rows = {
      {"--palette on an RGB chart without one",
       {"jpeg", rgb, out, "--palette", "--compression", "lzw"},
       {"Palette required for 24=>8 bit conversion", "re-encode it without --palette"}},
      {"a BMP that is not there",
       {"save", dir.file("nothere.bmp"), "--georef", kData + "/chart64.geo.json", "-o", out},
       {"nothere.bmp: cannot be opened (" + std::string(std::strerror(ENOENT)) + ")"}},
      {"a directory beyond the chain", {"dir", rgb, "--index", "99"}, {"holds 1 directory", "no directory 99"}},
      {"an update for another edition",
       {"qar-import", qar + "base_chart.qarh", qar + "base_raster.qarh", "--update-chart",
        qar + "import_chart_update.qarh", "--update-raster", qar + "update_raster.qarh", "-o", out},
       {"update_raster.qarh was not applied", "(status -7)", "applies-to-release"}},
      {"an index from too few row blocks",
       {"qar-import", qar + "base_chart.qarh", qar + "base_raster.qarh", "--update-chart",
        qar + "import_chart_update.qarh", "--update-raster", qar + "update_raster.qarh", "--index"},
       {"(status -3)", "row-block lines of " + qar + "base_raster.qarh"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const vltest::ToolRun r = vltest::runTool(row.args);
    EXPECT_EQ(r.code, 1) << r.err;
    for (const std::string& text : row.told) EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    // All rows share this path, so a file left by one row would make the later ones fail here too.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
#endif
