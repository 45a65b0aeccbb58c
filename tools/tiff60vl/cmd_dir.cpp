// tiff60vl dir: the raw directory dump of one directory of a TIFF file.
#include "apps_names.h"
#include "cli.h"
#include "output_path.h"

#include <tiff60vl/tiff60vl.h>

#include <memory>
#include <string>
#include <vector>

namespace vlcli {
namespace {

// Prints one directory of a TIFF file, either as the plain dump or as JSON holding that dump
// beside the parsed entries. The callback maps the file, refuses an index past the last directory,
// and lets PrintTifHdr fill a buffer that grows until the text fits. Output is written only after
// the mapping is closed, so a failure on the way prints its message and no partial dump. Carriage
// returns are dropped from the dump and from its error text alike.
std::string unixLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

void setupDir(CLI::App& app, Context& ctx) {
  auto* cmd = app.add_subcommand("dir", "Print the raw TIFF directory dump of a file");
  cmd->footer("Example: tiff60vl dir chart.tif --mode 2");
  struct Args {
    std::string path;
    int index = 0;
    int mode = 0;
  };
  // The options are bound to these fields by reference and the callback runs after setupDir has
  // returned, so the captured pointer is what keeps them alive.
  auto args = std::make_shared<Args>();
  cmd->add_option("FILE", args->path, "TIFF file")->required();
  cmd->add_option("--index", args->index, "Directory, counted from 0 (1 also prints the byte order)")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  cmd->add_option("--mode", args->mode, "0 values, 2 raw and interpreted values with tag numbers")
      ->check(CLI::IsMember({0, 2}))
      ->capture_default_str();
  cmd->callback([&ctx, args] {
    std::string text;
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    int shown = args->index;
    std::string error;
    if (!readableFile(args->path, error)) return ctx.fail(error);
    try {
      CMappedFile file(args->path.c_str(), MappdFileReadShared);
      size_t size = 0;
      // The address belongs to the mapping, so everything that reads bytes has to stay inside this
      // try block.
      const uint8_t* bytes = file.GetMappedAddr(size);
      // The dump shows the last directory for an index beyond the chain; asked for one that is not there,
      // the user hears so instead of reading another directory's values as the one asked for.
      const int directories = args->index > 0 ? vl::tiffDirectoriesBefore(bytes, size, args->index) : 0;
      // For index 0 the count is not taken and stays 0, which skips this test. With 3 directories
      // and --index 5 the message offers 0 to 2.
      if (directories > 0 && args->index >= directories)
        return ctx.fail(args->path + " holds " + std::to_string(directories) +
                        (directories == 1 ? " directory (--index 0)" : " directories (--index 0 to " +
                                                                          std::to_string(directories - 1) + ")") +
                        "; there is no directory " + std::to_string(args->index));
      // The dump cuts at the buffer's end: grow until it fits.
      for (size_t capacity = size_t{1} << 20;; capacity *= 4) {
        std::vector<char> buffer(capacity, '\0');
        const int rc = PrintTifHdr(bytes, size, args->index, args->mode, 0, buffer.data(), capacity, 0x4949);
        // Stops at the first NUL, so text.size() is the length of the dump and not that of the
        // buffer.
        text.assign(buffer.data());
        // On failure the buffer holds the reason. Testing this before the size keeps a failed dump
        // from being retried with a larger buffer.
        if (rc != 0) return ctx.fail(args->path + ":" + unixLineEnds(text));
        // Text that fills the buffer up to its terminator counts as cut. Capacities run 1, 4, 16,
        // 64 and 256 MiB, and the last is accepted even when full, which bounds the loop.
        if (text.size() + 1 < capacity || capacity >= (size_t{1} << 28)) break;
      }
      if (ctx.json) entries = nlohmann::ordered_json::parse(vl::directoryEntriesJson(bytes, size, args->index, shown));
    } catch (const sMapdFileException& e) {
      return ctx.fail(args->path + ": " + (e.message != nullptr ? e.message : "cannot be opened"));
    }
    text = unixLineEnds(text);
    if (ctx.json)
      ctx.out << nlohmann::ordered_json{{"file", args->path},
                                        {"index", shown},
                                        {"mode", args->mode},
                                        {"entries", entries},
                                        {"dump", text}}
                     .dump(2, ' ', false, kNotUtf8)
              << "\n";
    else
      ctx.out << text;
  });
}

}  // namespace
TIFF60VL_CLI_COMMAND(dir, setupDir);
}  // namespace vlcli
