// Drives the tiff60vl tool in-process for the tests.
#pragma once

#include "cli.h"

#include <sstream>
#include <string>
#include <vector>

namespace vltest {

struct ToolRun {
  int code;
  std::string out, err;
};

inline ToolRun runTool(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), "tiff60vl");
  std::ostringstream out, err;
  std::istringstream in(input);
  int code = vlcli::run(args, out, err, in);
  return {code, out.str(), err.str()};
}

}  // namespace vltest
