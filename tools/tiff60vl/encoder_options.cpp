// --bigtiff, --quality, --level and --predictor: parsed and checked here, applied through the writer's settings.
#include "encoder_options.h"

#include <tiff60vl/tiff60vl.h>

#include <map>

namespace vlcli {
namespace {

// Registers the encoder options with CLI11, then turns the parsed EncoderArgs into one
// VLWriteOptions for TIF_SetWriteOptions. Checking has two stages: CLI11 tests each value alone,
// and the AppliedEncoderOptions constructor tests it against the chosen compression. The settings
// are applied only after these checks pass, and the destructor withdraws them, so the object must
// live as long as the write it is meant for.
struct LevelRange {
  int low, high;
};

const std::map<std::string, LevelRange>& levelRanges() {
  static const std::map<std::string, LevelRange> ranges{{"deflate", {1, 12}}, {"zstd", {1, 22}}, {"lzma", {1, 9}}};
  return ranges;
}

bool takesPredictor(const std::string& compression) {
  return compression == "lzw" || compression == "deflate" || compression == "zstd";
}

}  // namespace

void addEncoderOptions(CLI::App& cmd, EncoderArgs& args, bool jpeg) {
  cmd.add_option("--bigtiff", args.bigtiff,
                 "yes, no or if-needed: BigTIFF when the file may pass 4 GiB (uncompressed image over 4 GiB, "
                 "compressed over 2 GiB)")
      ->check(CLI::IsMember({"yes", "no", "if-needed"}))
      ->capture_default_str();
  if (jpeg) cmd.add_option("--quality", args.quality, "JPEG quality 1..100 (default: the chart header's, else 75)")->check(CLI::Range(1, 100));
  // The range spans all three schemes, because the compression is not known here: deflate with
  // level 15 passes this check and is refused by the AppliedEncoderOptions constructor. Zero
  // cannot be given, which leaves it free to mean "not given".
  cmd.add_option("--level", args.level, "Compression level: deflate 1..12 (6), zstd 1..22 (9), lzma 1..9 (6)")
      ->check(CLI::Range(1, 22));
  cmd.add_option("--predictor", args.predictor, "none or horizontal (lzw, deflate, zstd; default none)")
      ->check(CLI::IsMember({"none", "horizontal", "1", "2"}));
}

AppliedEncoderOptions::AppliedEncoderOptions(const EncoderArgs& args, const std::string& compression) {
  VLWriteOptions options{};
  options.bigTIFF = args.bigtiff == "yes" ? VL_BIGTIFF_YES : args.bigtiff == "no" ? VL_BIGTIFF_NO : VL_BIGTIFF_IF_NEEDED;
  if (args.quality != 0) {
    if (compression != "jpeg") {
      error_ = "--quality is for --compression jpeg, not " + compression;
      return;
    }
    options.jpegQuality = args.quality;
  }
  if (args.level != 0) {
    const auto range = levelRanges().find(compression);
    if (range == levelRanges().end()) {
      error_ = "--level is for --compression deflate, zstd or lzma, not " + compression;
      return;
    }
    if (args.level < range->second.low || args.level > range->second.high) {
      error_ = "--level " + std::to_string(args.level) + " is outside " + std::to_string(range->second.low) + ".." +
               std::to_string(range->second.high) + " of " + compression;
      return;
    }
    options.level = args.level;
  }
  if (!args.predictor.empty()) {
    if (!takesPredictor(compression)) {
      error_ = "--predictor is for --compression lzw, deflate or zstd, not " + compression;
      return;
    }
    // "2" is another spelling of horizontal; "1" and "none" both select PREDICTOR_NONE.
    options.predictor = args.predictor == "horizontal" || args.predictor == "2" ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE;
  }
  // Remembered so that the destructor resets the settings only if they were accepted here.
  set_ = TIF_SetWriteOptions(&options) == TIF_WRITE_OK;
  if (!set_) error_ = "the write settings were refused";
}

AppliedEncoderOptions::~AppliedEncoderOptions() {
  if (set_) TIF_SetWriteOptions(nullptr);
}

}  // namespace vlcli
