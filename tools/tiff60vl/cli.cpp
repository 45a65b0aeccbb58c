// The tool's entry logic: global options, the registered commands, error reporting.
#include "cli.h"

#include <tiff60vl/apps.h>
#include <tiff60vl/frame.h>

#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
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

// The command word of the arguments: the first one that is not a global flag.
std::optional<std::string> commandWord(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--") return std::nullopt;
    if (!args[i].empty() && args[i][0] == '-') continue;
    return args[i];
  }
  return std::nullopt;
}

// The registered command nearest to a mistyped one, when it is near enough to be a slip.
std::optional<std::string> nearestCommand(const CLI::App& app, const std::string& word) {
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) names.push_back(sub->get_name());
  return vl::nearestWord(word, names);
}

}  // namespace

void Context::fail(const std::string& message, int code) {
  exitCode = code;
  if (json) {
    out << nlohmann::json{{"error", message}, {"exit_code", code}}.dump(2, ' ', false, kNotUtf8) << '\n';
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
  // Global options may follow the command as well as precede it ("info FILE --json").
  app.fallthrough();
  app.footer(
      "Exit codes: 0 done, 1 failed, 2 usage error, 130 interrupted.\n"
      "Run 'tiff60vl COMMAND --help' for a command's arguments and an example.");
  Context ctx{out, err, in};
  bool showVersion = false;
  app.add_flag("--version", showVersion, "Print the library version text and exit");
  app.add_flag("--json", ctx.json, "Print results as JSON on standard output (before or after the command)");

  auto commands = registry();
  std::sort(commands.begin(), commands.end(),
            [](const Registered& a, const Registered& b) { return std::string_view(a.name) < b.name; });
  for (const auto& command : commands) command.setup(app, ctx);

  // A usage error is reported before the command runs, so the --json flag may not be parsed yet.
  const bool jsonAsked = std::find(args.begin(), args.end(), "--json") != args.end();
  auto usage = [&](const std::string& message) {
    Context report{out, err, in, jsonAsked};
    report.fail(message + (jsonAsked ? "" : "\nRun 'tiff60vl --help' for the commands and options."), kExitUsage);
    return kExitUsage;
  };

  auto isCommand = [&](const std::string& word) {
    return !app.get_subcommands([&](const CLI::App* sub) { return sub->check_name(word); }).empty();
  };
  if (auto word = commandWord(args); word && !isCommand(*word)) {
    std::string message = "unknown command \"" + *word + "\"";
    if (auto nearest = nearestCommand(app, *word)) message += "; did you mean \"" + *nearest + "\"?";
    return usage(message);
  }

  std::vector<std::string> reversed(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
  // CLI11 takes "-.5" for a short option; written "-0.5" it is the negative number it is.
  for (std::string& arg : reversed) {
    char* end = nullptr;
    if (arg.size() > 2 && arg[0] == '-' && arg[1] == '.' && (std::strtod(arg.c_str(), &end), *end == '\0'))
      arg.insert(1, "0");
  }
  std::reverse(reversed.begin(), reversed.end());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kExitDone;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return kExitDone;
  } catch (const CLI::ParseError& e) {
    // CLI11 numbers each kind of parse error; to the user every one is a usage error.
    return usage(e.what());
  } catch (const std::bad_alloc&) {
    // Whatever a command builds on the way (its outputs are written only when whole) was left unfinished.
    const auto word = commandWord(args);
    ctx.fail("out of memory: " + (word ? *word : std::string("the command")) +
             " could not allocate the memory it needs (" + std::strerror(ENOMEM) +
             "); nothing was written: raise the memory limit (ulimit -v) or give it less to do at once");
    return ctx.exitCode;
  } catch (const std::exception& e) {
    ctx.fail(e.what());
    return ctx.exitCode;
  }
  if (showVersion) {
    if (ctx.json) {
      out << nlohmann::json{{"version", GetVL_TIFFVersion()}, {"product", Get_Rastelle_Version_String()}}.dump(2, ' ', false, kNotUtf8)
          << '\n';
    } else {
      out << versionText();
    }
    return kExitDone;
  }
  if (app.get_subcommands().empty()) {
    out << app.help();
    return kExitDone;
  }
  return ctx.exitCode;
}

}  // namespace vlcli
