// Mistaken invocations: each is answered with its exit code and a message that names the mistake.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using vltest::runTool;

namespace {

std::string sample() { return std::string(TIFF60VL_TEST_DATA) + "/sample_utm33n.tif"; }

struct Mistake {
  std::vector<std::string> args;
  int code;
  const char* word;  // the message must contain it
};

}  // namespace

TEST(CliUsage, MistakesGiveTheirExitCodeAndNameTheProblem) {
  const std::string chart = sample();
  const std::vector<Mistake> mistakes = {
      {{"inf"}, 2, "did you mean \"info\""},
      {{"qar_import"}, 2, "qar-import"},
      {{"frobnicate", chart}, 2, "unknown command"},
      {{"info"}, 2, "FILE"},
      {{"--no-such-option"}, 2, "--no-such-option"},
      {{"header", chart, "--mode", "7"}, 2, "--mode"},
      {{"xy2ll", chart, "1"}, 2, "PAIR"},
      {{"xy2ll", chart, "1", "2", "3"}, 2, "PAIR"},
      {{"info", "/nonexistent/chart.tif"}, 1, "/nonexistent/chart.tif"},
      {{"ll2xy", chart, "95", "15"}, 1, "latitude 95 is outside -90..90"},
      {{"ll2xy", chart, "45", "400"}, 1, "longitude 400 is outside -180..180"},
      {{"xy2ll", chart, "1e9", "2"}, 1, "too far outside the 64 x 64 chart"},
  };
  for (const Mistake& m : mistakes) {
    std::string shown;
    for (const auto& a : m.args) shown += a + " ";
    const auto run = runTool(m.args);
    EXPECT_EQ(run.code, m.code) << shown << "\n" << run.err;
    EXPECT_NE(run.err.find(m.word), std::string::npos) << shown << "\n" << run.err;
    // The same mistake asked for as JSON is one object with the message and the code.
    std::vector<std::string> json = m.args;
    json.push_back("--json");
    const auto asJson = runTool(json);
    EXPECT_EQ(asJson.code, m.code) << shown;
    const auto parsed = nlohmann::json::parse(asJson.out, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << shown << "\n" << asJson.out;
    EXPECT_NE(parsed.value("error", std::string()).find(m.word), std::string::npos) << shown << asJson.out;
    EXPECT_EQ(parsed.value("exit_code", -1), m.code) << shown;
  }
}

TEST(CliUsage, JsonFlagGoesBeforeOrAfterTheCommand) {
  const auto before = runTool({"--json", "info", sample()});
  const auto after = runTool({"info", sample(), "--json"});
  ASSERT_EQ(before.code, 0) << before.err;
  ASSERT_EQ(after.code, 0) << after.err;
  EXPECT_EQ(before.out, after.out);
  EXPECT_TRUE(nlohmann::json::parse(after.out).is_object());
}

TEST(CliUsage, NegativeNumbersAndTheEndOfOptionsMark) {
  const auto plain = runTool({"xy2ll", sample(), "-0.5", "-2"});
  ASSERT_EQ(plain.code, 0) << plain.err;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"xy2ll", sample(), "-.5", "-2"},
                                                std::vector<std::string>{"xy2ll", sample(), "--", "-0.5", "-2"}}) {
    const auto run = runTool(args);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, plain.out);
  }
}
#endif
