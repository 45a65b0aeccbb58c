/*
 * Runs the tool with --version, --help and an unknown option: the version output must equal the
 * library's two version strings exactly, while the other outputs are only searched for the option
 * names.
 */
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"

#include <tiff60vl/frame.h>

#include <gtest/gtest.h>

using vltest::runTool;

TEST(Cli, VersionHelpAndUnknownOption) {
  auto version = runTool({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, std::string(GetVL_TIFFVersion()) + "\n" + Get_Rastelle_FullVersion_String());

  auto help = runTool({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--version"), std::string::npos);
  EXPECT_NE(help.out.find("--json"), std::string::npos);

  auto bad = runTool({"--no-such-option"});
  EXPECT_NE(bad.code, 0);
  EXPECT_NE(bad.err.find("--no-such-option"), std::string::npos) << bad.err;
}
#endif
