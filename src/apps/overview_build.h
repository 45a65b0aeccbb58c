// Reduced-resolution images added to a file the writer has not yet put in its place.
#pragma once

#include <tiff60vl/apps.h>

#include <cstdint>
#include <string>

namespace vl {

// buildOverviews on a file being written (path names it, /proc/self/fd/N for one without a name): the levels
// are added to it as it stands, with no copy and nothing put in place; on failure the file is unfinished.
int32_t appendOverviews(const std::string& path, const OverviewOptions& options, OverviewReport& report,
                        std::string& error);

}  // namespace vl
