// `--overviews auto|LEVELS` of the commands that write a chart: checked before the write, built after it.
#pragma once

#include "cli.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vlcli {

struct OverviewRequest {
  std::string text;  // the option's value; empty: not asked
  bool automatic = false;
  std::vector<uint32_t> levels;
};

void addOverviewsOption(CLI::App& cmd, OverviewRequest& request);

/// Checks the request for an image of width x height pixels before anything is written; false with the reason.
bool checkOverviews(OverviewRequest& request, uint32_t width, uint32_t height, bool tiled, std::string& error);

/// Adds the overviews to the new output (the source's levels for auto, when it has some). On failure the output
/// is removed, so that no file without what was asked is left; false with the reason. `count` is how many.
bool addOverviews(const OverviewRequest& request, const std::string& source, const std::string& output,
                  size_t& count, std::string& error);

}  // namespace vlcli
