// The qar command: parses QAR text headers and prints every record they hold through the accessors.
#include <tiff60vl/apps.h>

#include <string>

#include "cli.h"

namespace {

// Reads QAR text headers one after another and prints what the library found in each, as indented
// text or as one JSON array. The callback in Setup asks the library for a JSON description of each
// file, and a file with a nonzero status does not stop the ones after it. For text, PrintRecords
// walks the records, Shown drops null values and Scalar formats the rest. For JSON, the entries
// are collected, failed ones included, and printed after the last file.
std::string Scalar(const nlohmann::ordered_json& v) {
  return v.is_string() ? "\"" + v.get<std::string>() + "\"" : v.dump(-1, ' ', false, vlcli::kNotUtf8);
}

// The text form shows what the record holds; an absent value is left out there.
bool Shown(const nlohmann::ordered_json& v) { return !v.is_null(); }

// A record takes one line, made of its token and whichever optional keys it has; its elements
// follow on lines of their own, two spaces deeper.
void PrintRecords(std::ostream& out, const nlohmann::ordered_json& records, const std::string& indent) {
  for (const auto& r : records) {
    out << indent << r["token"].get<std::string>();
    if (r.contains("type")) out << " (" << r["type"].get<int>() << ")";
    if (r.contains("highest-index-plus-one")) out << ": highest index in use + 1 = " << r["highest-index-plus-one"];
    if (r.contains("count")) out << ": " << r["count"].get<int>() << (r["count"] == 1 ? " record" : " records");
    if (r.contains("values")) {
      // The separator changes only after a value is printed, so skipped nulls leave no stray
      // comma: a null, b 5, c 7 gives ": b=5, c=7".
      const char* sep = ": ";
      for (const auto& [key, value] : r["values"].items()) {
        if (!Shown(value)) continue;
        out << sep << key << '=' << Scalar(value);
        sep = ", ";
      }
    }
    out << '\n';
    if (r.contains("elements")) {
      for (const auto& e : r["elements"]) {
        out << indent << "  n=" << e["n"].get<int>();
        // The n= field always comes first on this line, so each value can simply be preceded by a
        // comma.
        for (const auto& [key, value] : e["values"].items())
          if (Shown(value)) out << ", " << key << '=' << Scalar(value);
        out << '\n';
      }
    }
  }
}

void Setup(CLI::App& app, vlcli::Context& ctx) {
  auto* cmd = app.add_subcommand("qar", "Parse QAR text headers and print every record they hold");
  cmd->footer("Example: tiff60vl qar chart.qarh raster.qarh");
  auto files = std::make_shared<std::vector<std::string>>();
  cmd->add_option("FILE", *files, "QAR text header files")->required();
  cmd->callback([&ctx, files] {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const std::string& path : *files) {
      const vl::QarDescription described = vl::describeQarHeader(path);
      const int32_t status = described.status;
      const nlohmann::ordered_json entry = nlohmann::ordered_json::parse(described.json);
      // Nothing sets the code back, so one bad file among several good ones still makes the
      // command end with 1.
      if (status != 0) ctx.exitCode = 1;
      const int32_t line = described.line;
      if (ctx.json) {
        all.push_back(entry);
        continue;
      }
      if (status != 0) {
        ctx.err << "tiff60vl: " << path;
        // Without a positive line number the message follows the path directly.
        if (line > 0) ctx.err << ':' << line;
        ctx.err << ": " << entry["message"].get<std::string>() << " (status " << status << ")\n";
        continue;
      }
      ctx.out << path << ": " << entry["level"].get<std::string>() << "-level " << entry["kind"].get<std::string>()
              << " record\n";
      PrintRecords(ctx.out, entry["records"], "  ");
      // Records grouped under named parts are printed below the part's name, indented by four
      // spaces instead of two.
      if (entry.contains("parts")) {
        for (const auto& [name, records] : entry["parts"].items()) {
          ctx.out << "  " << name << ":\n";
          PrintRecords(ctx.out, records, "    ");
        }
      }
    }
    if (ctx.json) ctx.out << all.dump(2, ' ', false, vlcli::kNotUtf8) << '\n';
  });
}

}  // namespace

TIFF60VL_CLI_COMMAND(qar, Setup);
