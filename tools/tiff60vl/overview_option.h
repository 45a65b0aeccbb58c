// `--overviews auto|LEVELS` and `--layout plain|cog` of the commands that write a chart: checked before the
// write, handed to the library's writer, which builds them into the new file before it takes the output's place.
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
  std::string layout = "plain";
  bool cog() const { return layout == "cog"; }
};

void addOverviewsOption(CLI::App& cmd, OverviewRequest& request);
/// --layout plain|cog.
void addLayoutOption(CLI::App& cmd, OverviewRequest& request);

/// Checks the request for an image of width x height pixels before anything is written; false with the reason.
bool checkOverviews(OverviewRequest& request, uint32_t width, uint32_t height, bool tiled, std::string& error);

/// The request in force for this thread's writes while the object lives (TIF_SetWriteLayout).
class AppliedLayout {
 public:
  explicit AppliedLayout(const OverviewRequest& request);
  ~AppliedLayout();
  AppliedLayout(const AppliedLayout&) = delete;
  AppliedLayout& operator=(const AppliedLayout&) = delete;

 private:
  bool set_ = false;
};

}  // namespace vlcli
