// tiff60vl translate (and jpeg, its JPEG form): a chart TIFF re-encoded into a new file, with progress and a clean
// stop on Ctrl-C.
#include "apps_names.h"
#include "threads_option.h"
#include "cli.h"
#include "output_path.h"
#include "progress.h"
#include "compression_names.h"
#include "encoder_options.h"
#include "overview_option.h"

#include <tiff60vl/tiff60vl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vlcli {
namespace {

// JPEG besides the lossless schemes.
const std::map<std::string, int>& compressions() {
  static const std::map<std::string, int> schemes = [] {
    std::map<std::string, int> all = losslessCompressions();
    all.emplace("jpeg", COMPRESSION_JPEG);
    return all;
  }();
  return schemes;
}

int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// What the command needs to know of a source before it writes anything.
struct SourceForm {
  bool read = false;
  bool palette = false;  // one sample per pixel: colour-mapped or grey
  int bits = 8;
  int directories = 0;
  uint32_t width = 0, height = 0;
};

SourceForm probeSource(const std::string& path) {
  SourceForm form;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
  TIFF* tif = TIFFOpenExt(path.c_str(), "r", options);
  TIFFOpenOptionsFree(options);
  if (tif == nullptr) return form;  // the re-encoder says why
  uint16_t samples = 1, bits = 8;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  form.read = true;
  form.palette = samples == 1;
  form.bits = bits;
  form.directories = TIFFNumberOfDirectories(tif);
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &form.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &form.height);
  TIFFClose(tif);
  return form;
}

// The schemes that keep a palette chart's indices: the lossless ones but WebP, which takes RGB only.
std::string paletteCompressions() {
  std::string names;
  for (const auto& [name, code] : losslessCompressions()) {
    if (name == "webp") continue;
    names += (names.empty() ? "" : ", ") + name;
  }
  return names;
}

// translate and jpeg are one command; jpeg only starts from JPEG compression.
void setupReencode(CLI::App& app, Context& ctx, const char* name, const char* description, const char* example,
                   const char* compression) {
  auto* cmd = app.add_subcommand(name, description);
  cmd->footer(example);
  struct Args {
    std::string source, output, compression;
    int threads = 0;
    bool palette = false;
    EncoderArgs encoder;
    OverviewRequest overviews;
  };
  auto args = std::make_shared<Args>();
  args->compression = compression;
  cmd->add_option("SRC", args->source, "Tiled chart TIFF")->required();
  cmd->add_option("DST", args->output, "Output TIFF")->required();
  cmd->add_option("--compression", args->compression,
                  "jpeg, none, lzw, packbits, deflate, zstd, lzma or webp (webp for 8-bit RGB files only)")
      ->check(CLI::IsMember(compressionChoices(compressions())))
      ->capture_default_str();
  cmd->add_flag("--palette", args->palette,
                "Write 8-bit palette indices: each tile converted against the chart's ColorMap, as the palette "
                "display shows it (not with jpeg or webp)");
  addThreadsOption(*cmd, args->threads);
  addEncoderOptions(*cmd, args->encoder, true);
  addOverviewsOption(*cmd, args->overviews);
  addLayoutOption(*cmd, args->overviews);
  cmd->callback([&ctx, args] {
    prepareLibrary();
    applyThreads(args->threads);
    std::string problem;
    if (!readableFile(args->source, problem) || !outputFolderWritable(args->output, problem))
      return ctx.fail(problem);
    const int compression = compressions().at(args->compression);
    const AppliedEncoderOptions encoder(args->encoder, args->compression);
    if (!encoder.error().empty()) return ctx.fail(encoder.error(), kExitUsage);
    const SourceForm form = probeSource(args->source);
    // JPEG codes colour or grey pixels, not the indices of a colour map: refused before anything is written.
    if (form.read && form.palette && compression == COMPRESSION_JPEG)
      return ctx.fail(args->source + " has one sample per pixel (a palette or grey chart of " +
                      std::to_string(form.bits) + " bits): JPEG takes RGB charts only; re-encode it with --compression " +
                      paletteCompressions());
    if (form.read && !checkOverviews(args->overviews, form.width, form.height, true, problem))
      return ctx.fail(problem + "; nothing was written", kExitUsage);
    int32_t rc;
    bool stopped;
    {
      // A source in strips becomes tiles of a cloud-optimised output, so this command always writes tiles there.
      const AppliedLayout layout(args->overviews);
      WriteProgress progress(progressWanted(ctx.json));
      const auto save = args->palette ? TIF_SaveCvtPalette : TIF_SaveCvtChart;
      rc = save(args->source.c_str(), args->output.c_str(), compression, WriteProgress::callback);
      stopped = progress.stopped(rc);
    }
    const std::string layout_note = rc == 0 ? vl::lastLayoutNote() : std::string();
    if (stopped) return ctx.fail("interrupted: " + args->output + " was not written", kExitInterrupted);
    if (rc == -5000) return ctx.fail("the display mode must be 1 or 2 to re-encode (-5000)");
    if (rc == -1000) return ctx.fail(lastLibraryError(args->output + ": refused (-1000)"), 2);
    if (rc != 0) {
      std::string text = lastLibraryError(args->output + ": re-encoding failed (" + std::to_string(rc) + ")");
      // The library's text names a setting of an application with preferences; the tool says what to do.
      if (args->palette && text.find("Palette required") != std::string::npos)
        text = args->source + ": " + text + "\n  " + args->source +
               " is an RGB chart with no palette (no ColorMap, none in its chart header) for --palette to convert "
               "against: re-encode it without --palette, which keeps its RGB";
      return ctx.fail(writeFailure(args->output, text));
    }
    const SourceForm written = probeSource(args->output);
    const int levels = written.directories > 1 ? written.directories - 1 : 0;
    // Only the first directory is re-encoded: the overviews after it are left out (unless rebuilt), and the
    // user is told.
    const bool rebuilt = !args->overviews.text.empty() || args->overviews.cog();
    const int dropped = form.directories > 1 && !rebuilt ? form.directories - 1 : 0;
    if (dropped > 0)
      ctx.err << "tiff60vl: note: " << args->source << " holds " << form.directories
              << " images; only the first (the full-resolution chart) was re-encoded, " << dropped
              << (dropped == 1 ? " overview was" : " overviews were") << " not copied\n";
    // Past half a pixel the stored polynomial names another pixel than the file's own georeference.
    std::vector<std::string> warnings;
    if (!layout_note.empty()) warnings.push_back(layout_note);
    if (const std::optional<std::string> deviation = polynomialWarningOf(args->output)) warnings.push_back(*deviation);
    for (const std::string& warning : warnings) ctx.err << "tiff60vl: warning: " << warning << "\n";
    if (ctx.json)
      ctx.out << nlohmann::json{{"warnings", warnings},
                                {"source", args->source},
                                {"output", args->output},
                                {"compression", args->compression},
                                {"layout", args->overviews.layout},
                                {"directories_written", 1 + levels},
                                {"directories_not_copied", dropped}}
                     .dump(2, ' ', false, kNotUtf8)
              << "\n";
    else
      ctx.out << "wrote " << args->output << "\n";
  });
}

void setupTranslate(CLI::App& app, Context& ctx) {
  setupReencode(app, ctx, "translate", "Re-encode a chart TIFF into a new file with another compression",
                "Example: tiff60vl translate --compression zstd chart.tif chart_zstd.tif", "deflate");
}

void setupJpeg(CLI::App& app, Context& ctx) {
  setupReencode(app, ctx, "jpeg", "Re-encode a chart TIFF into a JPEG-compressed file (translate with JPEG)",
                "Example: tiff60vl jpeg chart_tiled.tif chart_jpeg.tif", "jpeg");
}

}  // namespace
TIFF60VL_CLI_COMMAND(translate, setupTranslate);
TIFF60VL_CLI_COMMAND(jpeg, setupJpeg);
}  // namespace vlcli
