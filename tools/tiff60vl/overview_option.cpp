// `--overviews auto|LEVELS` and `--layout plain|cog` of save and the re-encoders.
#include "overview_option.h"

#include <tiff60vl/apps.h>
#include <tiff60vl/writer.h>

namespace vlcli {

// CLI11 keeps a reference to request.text, so request must outlive the parsing of cmd. The text is
// stored unparsed: checkOverviews turns it into automatic and levels, which AppliedLayout reads,
// so the check has to run before that object is built.
void addOverviewsOption(CLI::App& cmd, OverviewRequest& request) {
  cmd.add_option("--overviews", request.text,
                 "auto (the source's levels, else 2, 4, 8, ... until a level fits in one tile) or decimation "
                 "factors separated by commas (2,4,8): reduced-resolution images added to the output, as the "
                 "overviews command adds them");
}

void addLayoutOption(CLI::App& cmd, OverviewRequest& request) {
  cmd.add_option("--layout", request.layout,
                 "plain, or cog: a cloud-optimised GeoTIFF (tiles, overviews as --overviews auto unless given, "
                 "every directory before the image data, the smallest overview's data first, the chart header and "
                 "GeoTIFF tags in the first directory)")
      ->check(CLI::IsMember({"plain", "cog"}))
      ->capture_default_str();
}

bool checkOverviews(OverviewRequest& request, uint32_t width, uint32_t height, bool tiled, std::string& error) {
  // Tested before the empty-text return, so cog without tiles is refused even when --overviews was
  // not given.
  if (request.cog() && !tiled) {
    error = "--layout cog needs tiles: give --tiled (512 512, as cloud-optimised readers expect)";
    return false;
  }
  if (request.text.empty()) return true;
  if (!vl::parseOverviewLevels(request.text, request.automatic, request.levels, error)) return false;
  std::string problem;
  // The limits depend on the image, so width and height must be those of the image to be written.
  if (vl::overviewLevelsFit(width, height, request.levels, problem)) return true;
  error = "--overviews " + request.text + ": " + problem;
  return false;
}

AppliedLayout::AppliedLayout(const OverviewRequest& request) {
  VLWriteLayout layout{};
  layout.layout = request.cog() ? VL_LAYOUT_COG : VL_LAYOUT_PLAIN;
  if (!request.text.empty()) layout.overviews = request.automatic ? VL_OVERVIEWS_AUTO : VL_OVERVIEWS_LEVELS;
  if (layout.overviews == VL_OVERVIEWS_LEVELS) {
    layout.levelCount = static_cast<int32_t>(request.levels.size());
    // Points into request's own vector, so request must stay alive and unchanged through the call
    // below.
    layout.levels = request.levels.data();
  }
  // With nothing asked for, the thread's setting is left alone and set_ stays false.
  if (layout.layout == VL_LAYOUT_PLAIN && layout.overviews == VL_OVERVIEWS_NONE) return;
  set_ = TIF_SetWriteLayout(&layout) == TIF_WRITE_OK;
}

AppliedLayout::~AppliedLayout() {
  // Only an object whose own call succeeded resets the layout.
  if (set_) TIF_SetWriteLayout(nullptr);
}

}  // namespace vlcli
