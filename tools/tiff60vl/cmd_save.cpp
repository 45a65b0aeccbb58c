// tiff60vl save: a BMP image and a georeference description written as a chart TIFF with GeoTIFF tags.
#include "apps_names.h"
#include "threads_option.h"
#include "bounded_read.h"
#include "cli.h"
#include "compression_names.h"
#include "encoder_options.h"
#include "overview_option.h"
#include "output_path.h"
#include "progress.h"

#include <tiff60vl/tiff60vl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vlcli {
namespace {

// Turns a BMP image and a JSON georeference description into a chart TIFF. The function registers
// the options, and its callback does the whole job once they are parsed. It applies the thread and
// encoder settings, rejects option values that are out of range or contradict each other, loads
// the description and then the bitmap, and hands both to the library's save. The checks come
// before that call, so a refusal there leaves no output behind. Afterwards the return code and the
// save report are turned into an error, or into warnings and a summary.
void setupSave(CLI::App& app, Context& ctx) {
  auto* cmd = app.add_subcommand("save", "Write a BMP image with a georeference as a chart TIFF");
  cmd->footer("Example: tiff60vl save chart.bmp --georef chart.geo.json -o chart.tif --tiled 256 256\nThe description's keys: docs/formats/geo-json.md.");
  struct Args {
    std::string image, georef, output, compression = "none";
    // Stays empty unless --tiled is given, and then holds exactly two numbers; the callback uses
    // emptiness as the test for a file without tiles.
    std::vector<int> tiled;
    int resolution = 300;
    double rotate = 0.0;
    int threads = 0;
    EncoderArgs encoder;
    OverviewRequest overviews;
  };
  // The parser writes into these fields and the callback reads them after setupSave has returned,
  // so the callback keeps its own shared pointer to them.
  auto args = std::make_shared<Args>();
  cmd->add_option("IMAGE", args->image, "Uncompressed 1, 4, 8 or 24-bit BMP file")->required();
  cmd->add_option("--georef", args->georef, "Georeference description (JSON)")->required();
  cmd->add_option("-o,--output", args->output, "Output TIFF file")->required();
  cmd->add_option("--tiled", args->tiled, "Tile width and height (multiples of 16)")->expected(2);
  cmd->add_option("--compression", args->compression,
                  "none, lzw, packbits, deflate, zstd, lzma or webp (webp for 24-bit images only)")
      ->check(CLI::IsMember(compressionChoices(losslessCompressions())))
      ->capture_default_str();
  cmd->add_option("--resolution", args->resolution, "Scan resolution in pixels per inch")->capture_default_str();
  // The option itself is kept, because its count tells an explicit "--rotate 0" from no rotation
  // at all; the value 0.0 would look the same in both cases.
  auto* rotate = cmd->add_option("--rotate", args->rotate, "Rotation of the chart in degrees");
  addThreadsOption(*cmd, args->threads);
  addEncoderOptions(*cmd, args->encoder, false);
  addOverviewsOption(*cmd, args->overviews);
  addLayoutOption(*cmd, args->overviews);
  cmd->callback([&ctx, args, rotate] {
    prepareLibrary();
    applyThreads(args->threads);
    // A named local, so the object lives until the callback returns and therefore through the
    // save.
    const AppliedEncoderOptions encoder(args->encoder, args->compression);
    if (!encoder.error().empty()) return ctx.fail(encoder.error(), kExitUsage);
    // Everything is checked before the first byte is written.
    if (args->overviews.cog() && rotate->count() > 0)
      return ctx.fail("--rotate writes a stripped file; it cannot be combined with --layout cog", kExitUsage);
    if (args->overviews.cog() && args->tiled.empty())
      return ctx.fail("--layout cog needs tiles: give --tiled (512 512, as cloud-optimised readers expect); nothing "
                      "was written",
                      kExitUsage);
    // The cloud-optimised layout was already tested against --rotate above, so that combination
    // gets the message naming --layout, not this one.
    if (!args->tiled.empty() && rotate->count() > 0)
      return ctx.fail("--rotate writes a stripped file; it cannot be combined with --tiled", kExitUsage);
    // Zero is a multiple of 16, so it needs its own test. 256 and 65536 pass, while 100 leaves a
    // remainder of 4 and is refused.
    if (!args->tiled.empty() && (args->tiled[0] <= 0 || args->tiled[1] <= 0 || args->tiled[0] % 16 != 0 ||
                                 args->tiled[1] % 16 != 0 || args->tiled[0] > 65536 || args->tiled[1] > 65536))
      return ctx.fail("--tiled " + std::to_string(args->tiled[0]) + " " + std::to_string(args->tiled[1]) +
                          ": tile width and height must be multiples of 16 of 16..65536 (256 256, say)",
                      kExitUsage);
    if (args->resolution < 1 || args->resolution > 32767)
      return ctx.fail("--resolution " + std::to_string(args->resolution) +
                          " is outside 1..32767 pixels per inch (300 for a typical scan)",
                      kExitUsage);
    // The range is written as a negated "inside" test so that NaN, for which every comparison is
    // false, is refused as well. Both ends are excluded: 359.9 passes, 360 does not.
    if (rotate->count() > 0 && !(args->rotate > -360.0 && args->rotate < 360.0))
      return ctx.fail("--rotate " + std::to_string(args->rotate) + " is outside -360..360 degrees", kExitUsage);
    std::string error;
    std::string text;
    if (!readCapped(args->georef, kDescriptionCap, "a georeference description", text, error)) return ctx.fail(error);
    vl::GeoDescription g;
    if (!vl::parseGeoDescription(text, g, error))
      return ctx.fail(args->georef + ": " + error + " (the keys are described in docs/formats/geo-json.md)");
    // Runs after the range check on the resolution, so the points are checked with a value from 1
    // to 32767.
    if (!vl::checkDescriptionPoints(g, args->resolution, error))
      return ctx.fail(args->georef + ": " + error + " (the keys are described in docs/formats/geo-json.md)");
    // Tested before the bitmap is read, so an unwritable folder is reported without loading a
    // large image.
    if (!outputFolderWritable(args->output, error)) return ctx.fail(error);
    vl::PackedBitmap bitmap;
    if (!vl::readBmpFile(args->image, bitmap, error)) return ctx.fail(error);
    Reset_TIFFErrorString();
    // The parser has already compared the name with choices made from this same table, which is
    // why at() is used without handling a missing key.
    const int compression = losslessCompressions().at(args->compression);
    if (compression == COMPRESSION_WEBP && bitmap.info.biBitCount != 24)
      return ctx.fail("--compression webp takes 8-bit RGB images only; " + args->image + " is a " +
                          std::to_string(bitmap.info.biBitCount) + "-bit bitmap",
                      kExitUsage);
    // A BMP stored top-down has a negative height, so the row count is its absolute value: -600
    // means 600 rows.
    if (!checkOverviews(args->overviews, static_cast<uint32_t>(bitmap.info.biWidth),
                        static_cast<uint32_t>(std::abs(bitmap.info.biHeight)), !args->tiled.empty(), error))
      return ctx.fail(error + "; nothing was written", kExitUsage);
    vl::ImageSaveOptions options;
    options.compression = compression;
    options.resolution = args->resolution;
    // Tile size and rotation are set only when their options were given; otherwise the library's
    // defaults in ImageSaveOptions stand.
    if (!args->tiled.empty()) options.tileWidth = args->tiled[0], options.tileHeight = args->tiled[1];
    if (rotate->count() > 0) options.rotation = args->rotate;
    vl::SaveReport report;
    int32_t rc;
    bool stopped;
    {
      // The layout and the progress object last only for this block, so both are gone before any
      // message below is printed.
      const AppliedLayout layout(args->overviews);
      WriteProgress progress(progressWanted(ctx.json));
      SetTIFFIOCallbackRoutine(WriteProgress::callback);
      rc = vl::saveBitmap(args->output, bitmap.data(), bitmap.size(), g, options, report, error);
      // A save refused before it wrote leaves the callback installed.
      SetTIFFIOCallbackRoutine(nullptr);
      // Asked while the progress object still exists, and kept in a variable declared outside the
      // block for the test after it.
      stopped = progress.stopped(rc);
    }
    // Tested before the return codes, so a stopped save is reported as interrupted whatever code
    // it returned.
    if (stopped) return ctx.fail("interrupted: " + args->output + " was not written", kExitInterrupted);
    // The code -1000 has two readings: if the report blames the description, the message names
    // that file and its keys; otherwise the library's text stands alone.
    if (rc == -1000 && report.descriptionRefused)
      return ctx.fail(args->georef + ": " + error + " (the keys are described in docs/formats/geo-json.md)");
    if (rc == -1000) return ctx.fail(error);
    if (rc != 0) return ctx.fail(writeFailure(args->output, error));
    // Warnings go to the error stream in both output forms, and the JSON object repeats them.
    for (const std::string& warning : report.warnings) ctx.err << "tiff60vl: warning: " << warning << "\n";
    if (ctx.json)
      ctx.out << nlohmann::json{{"warnings", report.warnings},
                                {"output", args->output},
                                {"width", bitmap.info.biWidth},
                                {"height", bitmap.info.biHeight},
                                {"bits", bitmap.info.biBitCount}}
                     .dump(2, ' ', false, kNotUtf8)
              << "\n";
    else
      ctx.out << "wrote " << args->output << " (" << bitmap.info.biWidth << " x " << bitmap.info.biHeight << ", "
              << bitmap.info.biBitCount << "-bit)\n";
  });
}

}  // namespace
TIFF60VL_CLI_COMMAND(save, setupSave);
}  // namespace vlcli
