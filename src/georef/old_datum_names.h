// The datum-shift list that the old-datum-shift filter builds on first use.
#pragma once

#include <string>
#include <vector>

namespace vl {

/// One shift record: a chart-name prefix and its shifts in seconds of arc.
struct OldDatumShift {
  std::string name;
  double lat;
  double lon;
};

/// The value of a shift that is not given.
inline constexpr double kNoShift = -32767.0;

/// Reads one data line of the shift file; false for a line that is skipped.
bool ParseOldDatumShiftLine(const std::string& line, OldDatumShift& record);

/// The list, loaded on first use from the shift file in the chart folder, else the built-in
/// names. Null while the chart folder is not set (the next call tries again).
const std::vector<OldDatumShift>* OldDatumShiftList();

/// Frees the list when it exists; a second call finds nothing to free.
void releaseOldDatumNameList();

}  // namespace vl
