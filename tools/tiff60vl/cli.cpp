// The tool's entry logic: global options, the registered commands, error reporting.
#include "cli.h"

#include <tiff60vl/frame.h>

#include <algorithm>
#include <utility>

namespace vlcli {
namespace {

struct Registered {
  const char* name;
  CommandSetup setup;
};

std::vector<Registered>& registry() {
  static std::vector<Registered> commands;
  return commands;
}

std::string versionText() {
  std::string text = GetVL_TIFFVersion();
  text += '\n';
  text += Get_Rastelle_FullVersion_String();
  return text;
}

}  // namespace

void Context::fail(const std::string& message, int code) {
  exitCode = code;
  if (json) {
    out << nlohmann::json{{"error", message}}.dump(2) << '\n';
  } else {
    err << "tiff60vl: " << message << '\n';
  }
}

bool registerCommand(const char* name, CommandSetup setup) {
  registry().push_back({name, setup});
  return true;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::istream& in) {
  CLI::App app{"tiff60vl: inspect, convert and georeference chart images stored as TIFF 6.0 files", "tiff60vl"};
  app.require_subcommand(0, 1);
  Context ctx{out, err, in};
  bool showVersion = false;
  app.add_flag("--version", showVersion, "Print the library version text and exit");
  app.add_flag("--json", ctx.json, "Print results as JSON on standard output");

  auto commands = registry();
  std::sort(commands.begin(), commands.end(),
            [](const Registered& a, const Registered& b) { return std::string_view(a.name) < b.name; });
  for (const auto& command : commands) command.setup(app, ctx);

  std::vector<std::string> reversed(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
  std::reverse(reversed.begin(), reversed.end());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "tiff60vl: " << e.what() << "\nRun 'tiff60vl --help' for the commands and options.\n";
    return e.get_exit_code() ? e.get_exit_code() : 2;
  } catch (const std::exception& e) {
    ctx.fail(e.what());
    return ctx.exitCode;
  }
  if (showVersion) {
    if (ctx.json) {
      out << nlohmann::json{{"version", GetVL_TIFFVersion()}, {"product", Get_Rastelle_Version_String()}}.dump(2)
          << '\n';
    } else {
      out << versionText();
    }
    return 0;
  }
  if (app.get_subcommands().empty()) {
    out << app.help();
    return 0;
  }
  return ctx.exitCode;
}

}  // namespace vlcli
