// tiff60vl patch: single values of a written TIFF file changed in place, all of them or none.
#include "apps_names.h"
#include "cli.h"

#include <tiff60vl/apps_patch.h>
#include <tiff60vl/tiff60vl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vlcli {
namespace {

// Changes single numeric values of a TIFF directory in place from FIELD=VALUE arguments. Each
// argument is parsed into a tag number and a finite double, and the whole list goes to
// patchTiffValues in one call, so a malformed argument stops the command before the file is
// touched. The values that call hands back are then printed as JSON or text. One name table serves
// the parsing, the labels in the results and the help text.
struct TagName {
  const char* name;
  uint16_t tag;
};

// Tags whose single numeric value a patch typically corrects; any other tag goes by its number.
constexpr TagName kTagNames[] = {
    {"NewSubfileType", 254}, {"SubfileType", 255},         {"Compression", 259},
    {"PhotometricInterpretation", 262}, {"Threshholding", 263}, {"FillOrder", 266},
    {"Orientation", 274},    {"XResolution", 282},         {"YResolution", 283},
    {"PlanarConfiguration", 284}, {"GrayResponseUnit", 290}, {"ResolutionUnit", 296},
    {"Predictor", 317},      {"InkSet", 332},              {"ExtraSamples", 338},
    {"SampleFormat", 339},   {"YCbCrPositioning", 531},
};

// Reverse lookup for the results: 274 gives "Orientation", and a tag outside the table, such as
// 305, gives "tag 305".
std::string tagLabel(uint16_t tag) {
  for (const TagName& t : kTagNames)
    if (t.tag == tag) return t.name;
  return "tag " + std::to_string(tag);
}

struct Assignment {
  std::string text;   // as given
  std::string given;  // the value as given
  uint16_t tag = 0;
  double value = 0;
};

// The parameter is unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Fills a from one argument, or sets error and returns false. The split is at the first '=', so
// "Orientation=1=2" has the value "1=2", which then fails as a number. The failing returns use the
// comma operator to set error and yield false in one statement.
bool parseAssignment(const std::string& text, Assignment& a, std::string& error) {
  a.text = text;
  const size_t eq = text.find('=');
  // Refuses "Orientation", "=1" and "Orientation=". It also guarantees that field has a first
  // character, which the digit test below reads.
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
    return error = "\"" + text + "\" is not FIELD=VALUE (for example Orientation=1 or 274=1)", false;
  const std::string field = text.substr(0, eq);
  const std::string value = text.substr(eq + 1);
  a.given = value;
  char* end = nullptr;
  // Base 0 accepts hexadecimal and octal as well, so 0x112 means tag 274 and a leading zero makes
  // the number octal.
  const unsigned long tag = std::strtoul(field.c_str(), &end, 0);
  // The leading digit is required because strtoul also accepts blanks and signs and would wrap
  // "-1" to a huge number. Such a field, or one like "274x", is looked up as a name instead and
  // refused there.
  if (std::isdigit(static_cast<unsigned char>(field[0])) && *end == '\0') {
    // Must come before the narrowing to 16 bits, where 65810 would silently become 274.
    if (tag == 0 || tag > 65535) return error = "tag number " + field + " is outside 1..65535", false;
    // The chart header takes a whole patch record, which a single number cannot be.
    if (tag == TIFFTAG_VL_CHARTHEADER) return error = "the chart header cannot be patched with a number", false;
    a.tag = static_cast<uint16_t>(tag);
  } else {
    // Case is ignored on both sides, so "orientation" finds the entry for 274.
    const TagName* found = std::find_if(std::begin(kTagNames), std::end(kTagNames),
                                        [&](const TagName& t) { return lower(t.name) == lower(field); });
    if (found == std::end(kTagNames))
      return error = "unknown field \"" + field + "\" (give a tag number, or one of the names in 'tiff60vl patch --help')",
             false;
    a.tag = found->tag;
  }
  a.value = std::strtod(value.c_str(), &end);
  // Refuses a value with no number at its start, one with trailing characters such as "1x", and
  // "nan", "inf" or an overflow like 1e999, which strtod returns as infinity.
  if (end == value.c_str() || *end != '\0' || !std::isfinite(a.value))
    return error = field + ": \"" + value + "\" is not a number", false;
  return true;
}

// Parses all texts before the single call that writes. A bad argument ends with the usage code 2,
// a refused or failed patch with 1.
void runPatch(Context& ctx, const std::string& path, const std::vector<std::string>& texts, int index) {
  std::vector<vl::TagValuePatch> patches(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    Assignment a;
    std::string error;
    if (!parseAssignment(texts[i], a, error)) return ctx.fail(error, kExitUsage);
    patches[i] = {a.tag, a.value, a.text};
  }
  std::vector<vl::PatchedValue> patched;
  std::string error;
  if (!vl::patchTiffValues(path, index, patches, patched, error)) return ctx.fail(error);

  nlohmann::ordered_json results = nlohmann::ordered_json::array();
  for (const vl::PatchedValue& v : patched) {
    // The value as the file now holds it (a rational or a float may differ from the digits given).
    results.push_back({{"field", tagLabel(v.tag)},
                       {"tag", v.tag},
                       {"type", v.typeName},
                       {"value", v.real ? nlohmann::ordered_json(v.value) : nlohmann::ordered_json(std::llround(v.value))}});
  }
  // Both forms are built from the same results array, so the text shows exactly the labels and
  // values that the JSON holds.
  if (ctx.json) {
    ctx.out << nlohmann::ordered_json{{"file", path}, {"index", index}, {"patched", results}}.dump(2, ' ', false, kNotUtf8) << "\n";
    return;
  }
  // Values not marked real were rounded to integers above, so a 1 prints as "1", where a real one
  // prints as "1.0".
  for (const auto& r : results)
    ctx.out << "patched " << r["field"].get<std::string>() << " (" << r["type"].get<std::string>()
            << ") = " << r["value"].dump(-1, ' ', false, kNotUtf8) << "\n";
}

void setupPatch(CLI::App& app, Context& ctx) {
  auto* cmd = app.add_subcommand("patch", "Change single values of a TIFF directory in place, all of them or none");
  std::string names;
  // Built from the table, so a name added there appears in the help too. The separator is empty
  // for the first name, giving "NewSubfileType, SubfileType, ...".
  for (const TagName& t : kTagNames) names += (names.empty() ? "" : ", ") + std::string(t.name);
  cmd->footer("FIELD is a tag number or one of: " + names +
              ".\nEvery value is checked against the entry's type and, for these tags, the values TIFF defines,\n"
              "before the first is written; an entry the directory does not hold cannot be added in place.\n"
              "Tags that say how the pixels decode (Compression, PhotometricInterpretation, bits, samples,\n"
              "planes, tiles and strips, Predictor, JPEG tables, offsets and counts) are refused: re-encode instead.\n"
              "Example: tiff60vl patch chart.tif XResolution=150 YResolution=150");
  struct Args {
    std::string path;
    std::vector<std::string> assignments;
    int index = 0;
  };
  auto args = std::make_shared<Args>();
  cmd->add_option("FILE", args->path, "TIFF file to change")->required();
  cmd->add_option("FIELD=VALUE", args->assignments, "Tag name or number and its new value")->required();
  cmd->add_option("--index", args->index, "Directory, counted from 0")->check(CLI::NonNegativeNumber);
  cmd->callback([&ctx, args] { runPatch(ctx, args->path, args->assignments, args->index); });
}

}  // namespace
TIFF60VL_CLI_COMMAND(patch, setupPatch);
}  // namespace vlcli
