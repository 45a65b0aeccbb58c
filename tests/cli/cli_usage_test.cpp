// Mistaken invocations: each is answered with its exit code and a message that names the mistake.
#ifdef TIFF60VL_HAVE_CLI
#include "cli/cli_test_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

#include "writer/writer_support.h"

using vltest::runTool;
using vltest::writer::ScratchDir;

namespace {

std::string sample() { return std::string(TIFF60VL_TEST_DATA) + "/sample_utm33n.tif"; }
std::string data(const char* name) { return std::string(TIFF60VL_TEST_DATA) + "/" + name; }

// A georeference description for save: the bundled chart's, with one key replaced (or removed, for null).
std::string description(const ScratchDir& dir, const std::string& name, const std::string& key,
                        const nlohmann::json& value) {
  // Starting from a complete description leaves the replaced key as the only difference, so the
  // refusal can be matched to that key.
  nlohmann::json j = nlohmann::json::parse(std::ifstream(data("chart64.geo.json")));
  // A key the chart does not have is added beside the others: the "projecton" row keeps the real
  // "projection" and gains a misspelt neighbour.
  if (value.is_null())
    j.erase(key);
  else
    j[key] = value;
  const std::string path = dir.file((name + ".geo.json").c_str());
  // The unnamed stream closes at the end of this statement, so the description is complete on disk
  // before the tool opens it.
  std::ofstream(path) << j.dump();
  return path;
}

// Zone and longitude are separate so that they can disagree. Longitude -70 falls in zone 19, as
// (-70 + 180) / 6 = 18.3 rounds down to 18 and zones count from 1; zone 33 there is refused. Zone
// 30 at -3 does agree, which leaves the datum as that row's mistake.
nlohmann::json utm(int zone, const char* datum, double lon) {
  return {{"projection", "UTM"}, {"datum", datum}, {"parameters", {zone}}, {"scale", 80000}, {"unit", 9001},
          {"points", {{{"lat", 43.0}, {"lon", lon}, {"x", 0}, {"y", 0}}}}};
}

struct Mistake {
  std::vector<std::string> args;
  // In the table, 1 goes with refused data or a path that cannot be used, and 2 with a mistake in
  // the command line itself.
  int code;
  const char* word;  // the message must contain it
};

}  // namespace

// Every row runs twice, once plain and once with --json, and both runs must give the same exit
// code and carry the same words, on standard error or in the JSON error.
TEST(CliUsage, MistakesGiveTheirExitCodeAndNameTheProblem) {
  const std::string chart = sample();
  ScratchDir dir("tiff60vl_cli_usage");
  const std::string out = dir.file("out.tif");
  const std::string bmp = data("chart64.bmp");
  // Only the first point takes the row's values; the second is fixed, so a message about a
  // coordinate can be traced to the first. The x is passed as JSON so that it can hold 3e9, past
  // the 32-bit range.
  auto point = [](double lat, double lon, nlohmann::json x) {
    return nlohmann::json::array({{{"lat", lat}, {"lon", lon}, {"x", x}, {"y", 0}}, {{"lat", 42.9}, {"lon", -69.9}, {"x", 64}, {"y", 64}}});
  };
  // The description is written while the table is being built, before the first run. Each row
  // therefore needs its own name, shared with no saveWhole row either: a repeated name would
  // overwrite the earlier row's file before the tool reads it.
  auto save = [&](const std::string& name, const std::string& key, const nlohmann::json& value) {
    return std::vector<std::string>{"save", bmp, "--georef", description(dir, name, key, value), "-o", out};
  };
  // For descriptions that differ from the bundled chart in more than one key; the rows that need a
  // further change edit a copy of utm() in a lambda called on the spot.
  auto saveWhole = [&](const std::string& name, const nlohmann::json& whole) {
    const std::string path = dir.file((name + ".geo.json").c_str());
    std::ofstream(path) << whole.dump();
    return std::vector<std::string>{"save", bmp, "--georef", path, "-o", out};
  };
  const std::string qar = std::string(TIFF60VL_TEST_DATA) + "/qar/";
  const std::string notJson = dir.file("broken.geo.json");
  std::ofstream(notJson) << "{\"projection\": \"UTM\",\n \"datum\": WGS84}";
  const std::vector<Mistake> mistakes = {
      {save("lat95", "points", point(95, -70, 0)), 1, "latitude 95 is outside -90..90"},
      {save("lon400", "points", point(43, 400, 0)), 1, "longitude 400 is outside -180..180"},
      {save("bigpixel", "points", point(43, -70, 3e9)), 1, "x 3000000000 is outside -2147483647..2147483647"},
      {save("nopoints", "points", nlohmann::json::array()), 1, "at least 2 reference points"},
      {save("model7", "model", 7), 1, "model 7 is outside 1..3"},
      {save("projection7", "projection", 7), 1, "not one save writes"},
      {save("noprojection", "projection", nullptr), 1, "\"projection\" is missing"},
      {save("datum", "datum", "ED50"), 1, "unknown datum \"ED50\""},
      {save("unit", "unit", 9001), 1, "takes an angular unit"},
      {save("scale", "scale", "80000"), 1, "scale must be a number"},
      {save("typo", "projecton", "UTM"), 1, "did you mean \"projection\""},
      {save("params", "parameters", {1.0}), 1, "takes no parameters"},
      {saveWhole("nozone", [&] { auto j = utm(19, "WGS84", -70); j.erase("parameters"); return j; }()), 1, "needs its zone"},
      {saveWhole("zone61", utm(61, "WGS84", -70)), 1, "not a zone of 1..60"},
      {saveWhole("farzone", utm(33, "WGS84", -70)), 1, "its zone is 19"},
      {saveWhole("nad83zone", utm(30, "NAD83", -3)), 1, "no EPSG projected system"},
      {saveWhole("utmdegrees", [&] { auto j = utm(19, "WGS84", -70); j["unit"] = 9102; return j; }()), 1, "takes a linear unit"},
      {saveWhole("mercator2", [&] { auto j = utm(19, "WGS84", -70); j["projection"] = "Mercator"; j["parameters"] = {40, -70}; return j; }()), 1, "all 4 parameters or none"},
      {{"save", bmp, "--georef", notJson, "-o", out}, 1, "not valid JSON at line 2, column 11"},
      {{"save", bmp, "--georef", data("chart64.geo.json"), "-o", "/nonexistent/out.tif"}, 1, "No such file or directory"},
      {{"save", bmp, "--georef", data("chart64.geo.json"), "-o", out, "--tiled", "30", "30"}, 2, "multiples of 16"},
      {{"qar-import", qar + "base_raster.qarh", qar + "base_chart.qarh"}, 2, "other way round"},
      {{"qar-import", qar + "base_chart.qarh", qar + "base_raster.qarh", "--update-chart", qar + "base_chart.qarh",
        "--update-raster", qar + "update_raster.qarh"}, 2, "takes a chart-level update header"},
      {{"qar-import", qar + "base_chart.qarh", qar + "base_raster.qarh", "--update-chart", qar + "base_chart.qarh"}, 2, "go together"},
      {{"inf"}, 2, "did you mean \"info\""},
      {{"qar_import"}, 2, "qar-import"},
      {{"frobnicate", chart}, 2, "unknown command"},
      {{"info"}, 2, "FILE"},
      {{"--no-such-option"}, 2, "--no-such-option"},
      {{"header", chart, "--mode", "7"}, 2, "--mode"},
      {{"xy2ll", chart, "1"}, 2, "PAIR"},
      {{"xy2ll", chart, "1", "2", "3"}, 2, "PAIR"},
      {{"info", "/nonexistent/chart.tif"}, 1, "/nonexistent/chart.tif: No such file or directory"},
      {{"info", dir.path.string()}, 1, "is a folder"},
      {{"dir", "/nonexistent/chart.tif"}, 1, "No such file or directory"},
      {{"jpeg", chart, "/nonexistent/out.tif"}, 1, "the folder /nonexistent cannot be used"},
      {{"index", chart, "-o", "/nonexistent/catalog.geojson"}, 1, "the folder /nonexistent cannot be used"},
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
    // The flag goes last, behind the command and its arguments, so this run also relies on --json
    // being accepted after the command.
    json.push_back("--json");
    const auto asJson = runTool(json);
    EXPECT_EQ(asJson.code, m.code) << shown;
    // With exceptions turned off, text that is not JSON yields a discarded value instead of a
    // throw; the is_object check then fails and shows the row and the output.
    const auto parsed = nlohmann::json::parse(asJson.out, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << shown << "\n" << asJson.out;
    // The defaults turn an absent key into an ordinary failure: an empty string contains none of
    // the expected words, and -1 equals no code in the table.
    EXPECT_NE(parsed.value("error", std::string()).find(m.word), std::string::npos) << shown << asJson.out;
    EXPECT_EQ(parsed.value("exit_code", -1), m.code) << shown;
    // All the save rows share this path, so a file written by one of them would fail the rows
    // after it as well; the first row reported is the one to look at.
    EXPECT_FALSE(std::filesystem::exists(out)) << shown << ": a refused command writes nothing";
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

// A leading minus must be read as part of a number, not as an option. The position lies slightly
// outside the chart and still converts, unlike the 1e9 of the mistakes table.
TEST(CliUsage, NegativeNumbersAndTheEndOfOptionsMark) {
  const auto plain = runTool({"xy2ll", sample(), "-0.5", "-2"});
  ASSERT_EQ(plain.code, 0) << plain.err;
  // "-.5" has no digit straight after the minus, and "--" makes everything behind it positional;
  // both must print exactly what "-0.5" does.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"xy2ll", sample(), "-.5", "-2"},
                                                std::vector<std::string>{"xy2ll", sample(), "--", "-0.5", "-2"}}) {
    const auto run = runTool(args);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, plain.out);
  }
}
#endif

#ifdef TIFF60VL_HAVE_CLI
TEST(CliUsage, EveryCommandsHelpEndsWithAnExample) {
  const auto help = runTool({"--help"});
  ASSERT_EQ(help.code, 0);
  // The command names come from the tool's own help, so a new command is covered without a change
  // here. The heading has to be present: without it find returns npos and substr throws.
  std::istringstream lines(help.out.substr(help.out.find("Subcommands:")));
  std::string line;
  std::getline(lines, line);
  int commands = 0;
  // The list is taken to end at the first empty line, with one command a line and its name as the
  // first word.
  while (std::getline(lines, line) && !line.empty()) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    const auto own = runTool({name, "--help"});
    EXPECT_EQ(own.code, 0) << name;
    const size_t example = own.out.find("Example: ");
    ASSERT_NE(example, std::string::npos) << name << ":\n" << own.out;
    // The search starts at the example, so a usage line further up that shows the same command
    // does not count.
    EXPECT_NE(own.out.find("tiff60vl " + name + " ", example), std::string::npos) << name << ":\n" << own.out;
    ++commands;
  }
  // Without this check a list that came out empty would skip the loop and pass.
  EXPECT_GT(commands, 0);
}
#endif
