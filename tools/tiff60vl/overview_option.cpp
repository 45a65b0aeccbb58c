// `--overviews auto|LEVELS` of save and the re-encoders.
#include "overview_option.h"

#include <tiff60vl/apps.h>

#include <cstdio>

namespace vlcli {

void addOverviewsOption(CLI::App& cmd, OverviewRequest& request) {
  cmd.add_option("--overviews", request.text,
                 "auto (the source's levels, else 2, 4, 8, ... until a level fits in one tile) or decimation "
                 "factors separated by commas (2,4,8): reduced-resolution images added to the output, as the "
                 "overviews command adds them");
}

bool checkOverviews(OverviewRequest& request, uint32_t width, uint32_t height, bool tiled, std::string& error) {
  if (request.text.empty()) return true;
  if (!vl::parseOverviewLevels(request.text, request.automatic, request.levels, error)) return false;
  if (!tiled) {
    error = "--overviews needs a tiled output (--tiled)";
    return false;
  }
  std::string problem;
  if (vl::overviewLevelsFit(width, height, request.levels, problem)) return true;
  error = "--overviews " + request.text + ": " + problem;
  return false;
}

bool addOverviews(const OverviewRequest& request, const std::string& source, const std::string& output,
                  size_t& count, std::string& error) {
  count = 0;
  if (request.text.empty()) return true;
  vl::OverviewOptions options;
  options.levels = request.levels;
  if (request.automatic && !source.empty()) options.levels = vl::overviewFactors(source);
  vl::OverviewReport report;
  const int32_t rc = vl::buildOverviews(output, options, report, error);
  if (rc != 0) {
    std::remove(output.c_str());
    error += "; " + output + " was not kept";
    return false;
  }
  count = report.levels.size();
  return true;
}

}  // namespace vlcli
