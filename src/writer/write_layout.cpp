// The layout of a thread's writes: reduced-resolution images added and the cloud-optimised order made while the
// new file is still without its name, so that only the finished whole takes the output's place.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <tiff60vl/apps.h>
#include <tiff60vl/tifflayer.h>
#include <tiff60vl/writer.h>

#include "frame/error_state.h"
#include "platform/atomic_file.h"
#include "writer/cog_layout.h"
#include "writer/overview_levels.h"
#include "writer/write_layout.h"
#include "writer/writer_internal.h"

namespace vl {
namespace {

constexpr const char* kModule = "TIF_WriteFile";

struct Layout {
  VLWriteLayout settings{};
  std::vector<uint32_t> levels;
};

thread_local Layout t_layout;
thread_local std::string t_note;

bool wants_cog() { return t_layout.settings.layout == VL_LAYOUT_COG; }

// Levels are asked for, or the layout asks for them itself.
bool overviews_asked() { return t_layout.settings.overviews != VL_OVERVIEWS_NONE; }

uint32_t tiles_across(int32_t size, int32_t tile) {
  return static_cast<uint32_t>((static_cast<int64_t>(size) + tile - 1) / tile);
}

Resampling resampling_of(int32_t code) {
  switch (code) {
    case 1: return Resampling::Nearest;
    case 2: return Resampling::Average;
    case 3: return Resampling::Mode;
    default: return Resampling::Default;
  }
}

}  // namespace

bool layout_adds_overviews() { return overviews_asked() || wants_cog(); }

bool check_layout(const VLWriteRequest& r, bool tiled) {
  const VLWriteLayout& l = t_layout.settings;
  if (wants_cog() && !tiled) {
    setLastErrorText(kModule,
                     "%s: a cloud-optimised layout needs tiles, and this image would be written in strips (layout "
                     "%d); give a tile size (512 x 512 is the usual one); nothing was written",
                     r.path, r.layout);
    return false;
  }
  if (!overviews_asked()) return true;
  if (r.bitsPerSample != 8 && r.bitsPerSample != 16) {
    setLastErrorText(kModule,
                     "%s: reduced-resolution images are made of samples of 8 or 16 bits, not of %d bits; nothing "
                     "was written",
                     r.path, r.bitsPerSample);
    return false;
  }
  if (l.resampling == 2 && r.samplesPerPixel == 1) {
    setLastErrorText(kModule,
                     "%s: the average of palette indices is another colour altogether; use nearest or mode "
                     "resampling; nothing was written",
                     r.path);
    return false;
  }
  std::string problem;
  if (l.overviews == VL_OVERVIEWS_LEVELS &&
      !overviewLevelsFit(static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height), t_layout.levels, problem)) {
    setLastErrorText(kModule, "%s: %s; nothing was written", r.path, problem.c_str());
    return false;
  }
  return true;
}

int32_t finish_layout(AtomicFile& file, const VLWriteRequest& r, TIFF* source) {
  const VLWriteLayout& l = t_layout.settings;
  t_note.clear();
  const bool one_tile = r.tileWidth <= 0 || r.tileLength <= 0 ||
                        (tiles_across(r.width, r.tileWidth) <= 1 && tiles_across(r.height, r.tileLength) <= 1);
  const bool levelled_samples = r.bitsPerSample == 8 || r.bitsPerSample == 16;
  // The source's own levels, when they suit the image written.
  std::vector<uint32_t> own;
  if (l.overviews != VL_OVERVIEWS_LEVELS && source != nullptr && TIFFFileName(source) != nullptr) {
    own = overviewFactors(TIFFFileName(source));
    std::string problem;
    if (!overviewLevelsFit(static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height), own, problem)) own.clear();
  }
  // A cloud-optimised file makes its own levels unless told, as far as its image needs and takes them: the
  // source's levels when it has some (even within one tile: they were there to be read), else none within one
  // tile, nor for a single pixel; a side of 1 stays 1 in the levels while the other is halved.
  const bool reducible = r.width >= 2 || r.height >= 2;
  const bool build =
      overviews_asked() || (wants_cog() && levelled_samples && reducible && (!own.empty() || !one_tile));
  // Levels are made of 8- or 16-bit samples only; a cloud-optimised file of 1- or 4-bit ones that would have
  // them is written without, and says so (asked for with --overviews, they are refused before writing).
  if (wants_cog() && !overviews_asked() && !levelled_samples && reducible && !one_tile)
    t_note = std::string(r.path) + ": written without overviews: reduced-resolution images are made of samples of 8 "
             "or 16 bits, not of " + std::to_string(r.bitsPerSample) + " bits";
  if (build) {
    OverviewOptions options;
    options.resampling = resampling_of(l.resampling);
    // Empty: the builder's default.
    options.levels = l.overviews == VL_OVERVIEWS_LEVELS ? t_layout.levels : std::move(own);
    if (TIFFIOCallbackRoutine io = io_callback())
      options.progress = [io](int32_t percent) { return io(nullptr, percent) != 0; };
    const std::string path = file.unnamed() ? "/proc/self/fd/" + std::to_string(file.fd()) : file.temp_path();
    OverviewReport report;
    std::string error;
    const int32_t rc = appendOverviews(path, options, report, error);
    if (rc != TIF_WRITE_OK) {
      // The builder names the file by the name it was reached through; the user knows it as the output.
      const std::string shown = error.rfind(path, 0) == 0 ? std::string(r.path) + error.substr(path.size()) : error;
      setLastErrorText(kModule, "%s", shown.c_str());
      return rc;
    }
  }
  if (!wants_cog()) {
    if (file.commit()) return TIF_WRITE_OK;
    recordSystemError(errno);
    setLastErrorText(kModule, "%s: the finished file could not replace the target", r.path);
    return TIF_WRITE_FAILED;
  }
  AtomicFile laid_out;
  if (!laid_out.create(r.path)) {
    recordSystemError(errno);
    setLastErrorText(kModule, "%s: Cannot open a second new file for the cloud-optimised layout", r.path);
    return TIF_WRITE_FAILED;
  }
  std::string error;
  errno = 0;
  if (!write_cloud_optimized(file.fd(), laid_out.fd(), error)) {
    if (errno != 0) recordSystemError(errno);
    setLastErrorText(kModule, "%s: the cloud-optimised layout could not be made: %s", r.path, error.c_str());
    return TIF_WRITE_FAILED;
  }
  file.abort();
  if (laid_out.commit()) return TIF_WRITE_OK;
  recordSystemError(errno);
  setLastErrorText(kModule, "%s: the finished file could not replace the target", r.path);
  return TIF_WRITE_FAILED;
}

}  // namespace vl

std::string vl::lastLayoutNote() { return vl::t_note; }

extern "C" TIFF60VL_API int32_t TIF_SetWriteLayout(const VLWriteLayout* layout) {
  using namespace vl;
  if (layout == nullptr) {
    t_layout = Layout{};
    return TIF_WRITE_OK;
  }
  const char* problem = nullptr;
  if (layout->layout != VL_LAYOUT_PLAIN && layout->layout != VL_LAYOUT_COG) problem = "layout";
  else if (layout->overviews < VL_OVERVIEWS_NONE || layout->overviews > VL_OVERVIEWS_LEVELS) problem = "overviews";
  else if (layout->resampling < 0 || layout->resampling > 3) problem = "resampling";
  else if (layout->overviews == VL_OVERVIEWS_LEVELS && (layout->levelCount <= 0 || layout->levels == nullptr))
    problem = "levelCount";
  else if (layout->overviews != VL_OVERVIEWS_LEVELS && layout->levelCount != 0) problem = "levelCount";
  if (problem != nullptr) {
    setLastErrorText("TIF_SetWriteLayout", "%s %d is out of its range", problem,
                     std::strcmp(problem, "layout") == 0       ? layout->layout
                     : std::strcmp(problem, "overviews") == 0  ? layout->overviews
                     : std::strcmp(problem, "resampling") == 0 ? layout->resampling
                                                               : layout->levelCount);
    return TIF_WRITE_BAD_ARGUMENTS;
  }
  std::vector<uint32_t> levels;
  if (layout->overviews == VL_OVERVIEWS_LEVELS) levels.assign(layout->levels, layout->levels + layout->levelCount);
  std::string why;
  if (!levels.empty() && !overviewLevelsFit(~0u, ~0u, levels, why)) {
    setLastErrorText("TIF_SetWriteLayout", "%s", why.c_str());
    return TIF_WRITE_BAD_ARGUMENTS;
  }
  t_layout.levels = std::move(levels);
  t_layout.settings = *layout;
  t_layout.settings.levels = t_layout.levels.empty() ? nullptr : t_layout.levels.data();
  return TIF_WRITE_OK;
}

extern "C" TIFF60VL_API void TIF_GetWriteLayout(VLWriteLayout* layout) {
  if (layout != nullptr) *layout = vl::t_layout.settings;
}
