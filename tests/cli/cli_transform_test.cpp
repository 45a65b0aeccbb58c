// xy2ll / ll2xy on batches: one result line per input line, "* *" where a line fails.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

using vltest::runTool;

namespace {

std::string sample() { return std::string(TIFF60VL_TEST_DATA) + "/sample_utm33n.tif"; }

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

TEST(CliTransform, BadLinesOfABatchGiveStarsAndTheRestConverts) {
  struct Bad {
    int line;
    std::string text;
    const char* reason;
  };
  const std::vector<Bad> bad = {
      {7, "abc", "expected two numbers"},
      {500, "1e9 2", "too far outside"},
      {1000, "12 13 14", "unexpected text"},
      {2001, "nan 4", "finite"},
  };
  std::string input;
  std::vector<std::string> good;
  for (int n = 1; n <= 2001; ++n) {
    std::string line = std::to_string(n % 64) + " " + std::to_string((n * 7) % 64) + ".25";
    for (const Bad& b : bad)
      if (b.line == n) line = b.text;
    input += line + "\n";
  }
  const auto run = runTool({"xy2ll", sample()}, input);
  EXPECT_EQ(run.code, 1);
  const auto out = lines(run.out);
  ASSERT_EQ(out.size(), 2001u);
  for (const Bad& b : bad) {
    EXPECT_EQ(out[b.line - 1], "* *") << b.line;
    EXPECT_NE(run.err.find("line " + std::to_string(b.line) + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(b.reason), std::string::npos) << run.err;
  }
  EXPECT_EQ(lines(run.err).size(), bad.size());
  // A good line of the batch gives what the same pair gives alone.
  const auto alone = runTool({"xy2ll", sample(), "8", "56.25"});
  ASSERT_EQ(alone.code, 0) << alone.err;
  EXPECT_EQ(out[7] + "\n", alone.out);

  // As JSON, every line is an element; a failed one has null results and its reason.
  const auto json = runTool({"--json", "ll2xy", sample()}, "48.75 15.01\n95 15\n");
  EXPECT_EQ(json.code, 1);
  const auto j = nlohmann::json::parse(json.out);
  ASSERT_EQ(j.size(), 2u);
  EXPECT_TRUE(j[0]["x"].is_number());
  EXPECT_TRUE(j[1]["x"].is_null());
  EXPECT_EQ(j[1]["line"], 2);
  EXPECT_NE(j[1]["error"].get<std::string>().find("outside -90..90"), std::string::npos);
}
#endif
