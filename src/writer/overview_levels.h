// Reduced-resolution images added to a TIFF: the level-building core that both the writer (for a file it has not
// yet put in its place) and buildOverviews (for a copy of a finished file) call.
#pragma once

#include <tiff60vl/apps.h>

#include <cstdint>
#include <functional>
#include <string>

namespace vl {

// Called once the file is known to take the levels, before anything is written: sets `into` to the name of the
// file to add them to (the one read, or a copy of it) and returns TIF_WRITE_OK, or a failure with error set.
using OverviewTarget = std::function<int32_t(std::string& into, std::string& error)>;

// buildOverviews's levels, added to the file target names; the full image is read from path. Nothing is put in
// place here: the caller commits a copy. The refusals of buildOverviews come before target is called.
int32_t addOverviewLevels(const std::string& path, const OverviewOptions& options, OverviewReport& report,
                          std::string& error, const OverviewTarget& target);

// The levels added to a file being written (path names it, /proc/self/fd/N for one without a name), as it
// stands, with no copy; on failure the file is unfinished.
int32_t appendOverviews(const std::string& path, const OverviewOptions& options, OverviewReport& report,
                        std::string& error);

}  // namespace vl
