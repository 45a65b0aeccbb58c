// The command registry of the tiff60vl tool: each command file registers itself.
#pragma once

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace vlcli {

/// How the tool's JSON output treats bytes that are not UTF-8: file names, echoed input and texts read
/// from files may hold them, and they become U+FFFD instead of making dump() throw.
constexpr auto kNotUtf8 = nlohmann::json::error_handler_t::replace;

/// The exit codes of the tool.
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

/// What every command sees: where to print, whether the user asked for JSON,
/// and the exit code the command wants the process to end with.
struct Context {
  std::ostream& out;
  std::ostream& err;
  std::istream& in;
  bool json = false;
  int exitCode = 0;

  /// Reports a failure in the form the user asked for and sets the exit code.
  void fail(const std::string& message, int code = kExitFailed);
};

/// Adds one subcommand to the application; the callback runs the command.
using CommandSetup = void (*)(CLI::App& app, Context& ctx);

/// Registers a command; called from static initialisers of the command files.
bool registerCommand(const char* name, CommandSetup setup);

/// Runs the tool on the given arguments (args[0] is the program name).
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::istream& in);

}  // namespace vlcli

#define TIFF60VL_CLI_COMMAND(name, setup) \
  [[maybe_unused]] static const bool tiff60vl_cli_registered_##name = ::vlcli::registerCommand(#name, setup)
