// tiff60vl header: the chart header dump of a file in one of the three dump modes.
#include "apps_names.h"
#include "cli.h"
#include "output_path.h"

#include <vector>

namespace vlcli {
namespace {

// Prints the chart header of a file in the chosen dump mode, as text or as JSON that adds the
// header's fields by name. The callback opens the chart, takes the header from it and formats it
// into a buffer, with a second pass when the first buffer was too small. The opened file stays in
// scope throughout, because the header pointer is obtained from it.
void setupHeader(CLI::App& app, Context& ctx) {
  auto* cmd = app.add_subcommand("header", "Print the chart header dump of a file");
  cmd->footer("Example: tiff60vl header chart.tif --mode 1");
  struct Args {
    std::string path;
    int mode = 0;
  };
  auto args = std::make_shared<Args>();
  cmd->add_option("FILE", args->path, "Chart or GeoTIFF file")->required();
  cmd->add_option("--mode", args->mode, "0 overview, 1 full, 2 with stored offsets")
      ->check(CLI::IsMember({0, 1, 2}))
      ->capture_default_str();
  cmd->callback([&ctx, args] {
    std::string error;
    if (!readableFile(args->path, error)) return ctx.fail(error);
    auto file = openChart(args->path, error);
    if (!file) return ctx.fail(error);
    VelmoraPrivHeaders* h = file->header();
    if (!h) return ctx.fail(args->path + ": the file has no chart header");
    std::vector<char> buffer(1 << 16);
    int32_t length = PrintVLHdrToBuffer(h, args->mode, nullptr, 1, buffer.data(), static_cast<uint32_t>(buffer.size()));
    // The result is taken as the full text length without a terminator, so a length equal to the
    // buffer size is already too long: 65536 leads to a buffer of 65537 bytes and a second call.
    if (length >= static_cast<int32_t>(buffer.size())) {
      buffer.resize(static_cast<size_t>(length) + 1);
      length = PrintVLHdrToBuffer(h, args->mode, nullptr, 1, buffer.data(), static_cast<uint32_t>(buffer.size()));
    }
    // Covers both passes, since a negative first result skips the resize. It must come before the
    // cast below, which would turn -1 into a huge size.
    if (length < 0) return ctx.fail(args->path + ": the chart header could not be dumped");
    std::string dump(buffer.data(), static_cast<size_t>(length));
    if (ctx.json)
      ctx.out << nlohmann::ordered_json{{"file", args->path},
                                        {"mode", args->mode},
                                        {"fields", headerFields(h, file->record()->Header.Size)},
                                        {"dump", dump}}
                         .dump(2, ' ', false, kNotUtf8)
              << "\n";
    else
      ctx.out << dump;
  });
}

}  // namespace
TIFF60VL_CLI_COMMAND(header, setupHeader);
}  // namespace vlcli
