// tiff60vl patch: single values of a written TIFF file changed in place, in a mapped view of the file.
#include "chart_file.h"
#include "cli.h"

#include <tiff60vl/tiff60vl.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vlcli {
namespace {

// Tags whose single numeric value a patch typically corrects; any other tag goes by its number.
const std::map<std::string, uint32_t> kTagNames = {
    {"subfiletype", 254},     {"newsubfiletype", 254}, {"orientation", 274},  {"xresolution", 282},
    {"yresolution", 283},     {"resolutionunit", 296}, {"predictor", 317},    {"planarconfiguration", 284},
    {"photometricinterpretation", 262},
};

bool parseAssignment(const std::string& text, VLTagPatch& patch, double& number, std::string& error) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
    return error = "\"" + text + "\" is not FIELD=VALUE", false;
  std::string field = text.substr(0, eq);
  const std::string value = text.substr(eq + 1);
  char* end = nullptr;
  const unsigned long tag = std::strtoul(field.c_str(), &end, 0);
  if (end != nullptr && *end == '\0' && tag > 0 && tag <= 65535) {
    // The chart header takes a whole patch record, which a single number cannot be.
    if (tag == TIFFTAG_VL_CHARTHEADER) return error = "the chart header cannot be patched with a number", false;
    patch.tag = static_cast<uint32_t>(tag);
  } else {
    for (char& c : field) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = kTagNames.find(field);
    if (it == kTagNames.end()) return error = "unknown field \"" + text.substr(0, eq) + "\" (give a tag number)", false;
    patch.tag = it->second;
  }
  number = std::strtod(value.c_str(), &end);
  if (end == value.c_str() || *end != '\0') return error = "\"" + value + "\" is not a number", false;
  patch.unused = 0;
  patch.type = 12;  // the value is handed over as a DOUBLE and converted to the entry's type
  patch.count = 1;
  return true;
}

void setupPatch(CLI::App& app, Context& ctx) {
  auto* cmd = app.add_subcommand("patch", "Change single values of a TIFF directory in place");
  struct Args {
    std::string path;
    std::vector<std::string> assignments;
    int index = 0;
  };
  auto args = std::make_shared<Args>();
  cmd->add_option("FILE", args->path, "TIFF file to change")->required();
  cmd->add_option("FIELD=VALUE", args->assignments, "Tag name or number and its new value")->required();
  cmd->add_option("--index", args->index, "Directory, counted from 0")->check(CLI::NonNegativeNumber);
  cmd->callback([&ctx, args] {
    std::vector<VLTagPatch> patches(args->assignments.size());
    std::vector<double> values(args->assignments.size());
    for (size_t i = 0; i < patches.size(); ++i) {
      std::string error;
      if (!parseAssignment(args->assignments[i], patches[i], values[i], error)) return ctx.fail(error, 2);
      patches[i].value = &values[i];
    }
    nlohmann::json results = nlohmann::json::array();
    try {
      CMappedFile file(args->path.c_str(), MappdFileUpdateExisting, 0);
      uint32_t size = 0;
      uint8_t* bytes = file.GetMappedAddr(size);
      for (size_t i = 0; i < patches.size(); ++i) {
        const int rc = PatchTifHdr(bytes, size, args->index, &patches[i], 0x4949);
        if (rc == VL_PATCH_COUNT_MISMATCH)
          return ctx.fail(args->assignments[i] + ": the value count does not match the directory (-1)");
        if (rc == VL_PATCH_OUTSIDE)
          return ctx.fail(args->assignments[i] + ": the directory or value lies outside the file (-7)");
        if (rc == VL_PATCH_NOTHING)
          return ctx.fail(args->assignments[i] + ": the directory has no such tag, nothing patched (1)");
        if (rc < 0) return ctx.fail(args->assignments[i] + ": the value cannot be converted (" + std::to_string(rc) + ")");
        results.push_back({{"field", args->assignments[i]}, {"result", rc}});
      }
    } catch (const sMapdFileException& e) {
      return ctx.fail(args->path + ": " + (e.message != nullptr ? e.message : "cannot be opened for update"));
    }
    if (ctx.json)
      ctx.out << nlohmann::json{{"file", args->path}, {"patched", results}}.dump(2) << "\n";
    else
      for (const auto& r : results) ctx.out << "patched " << r["field"].get<std::string>() << "\n";
  });
}

}  // namespace
TIFF60VL_CLI_COMMAND(patch, setupPatch);
}  // namespace vlcli
