#ifdef TIFF60VL_HAVE_CLI
#include "cli.h"

#include <tiff60vl/frame.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {
struct ToolRun {
  int code;
  std::string out, err;
};
ToolRun runTool(std::vector<std::string> args) {
  args.insert(args.begin(), "tiff60vl");
  std::ostringstream out, err;
  int code = vlcli::run(args, out, err);
  return {code, out.str(), err.str()};
}
}  // namespace

TEST(Cli, VersionHelpAndUnknownOption) {
  ToolRun version = runTool({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, std::string(GetVL_TIFFVersion()) + "\n" + Get_Rastelle_FullVersion_String());

  ToolRun help = runTool({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--version"), std::string::npos);
  EXPECT_NE(help.out.find("--json"), std::string::npos);

  ToolRun bad = runTool({"--no-such-option"});
  EXPECT_NE(bad.code, 0);
  EXPECT_NE(bad.err.find("--no-such-option"), std::string::npos) << bad.err;
}
#endif
