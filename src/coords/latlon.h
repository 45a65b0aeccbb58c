// Internal entry points of the latitude/longitude text code, on sized views.
#pragma once

#include <span>
#include <string_view>

namespace vl {

// Reads one coordinate text as decimal degrees; false when the text is not a position of
// its kind. Keeps no state between calls.
bool ParseCoordinate(std::string_view text, bool latitude, bool wrapLon, double& out);

// Writes one coordinate as text into out (NUL-terminated); false for units it does not
// produce, a value it cannot write, or a text that does not fit.
bool FormatCoordinate(double value, bool latitude, int units, std::span<char> out);

// A longitude outside -180..180 moved once by a turn with wrapLon; without it one beyond
// ±360 is refused and any other is kept. False for a refused value (and for NaN).
bool BringLongitudeIntoRange(double& lon, bool wrapLon);

}  // namespace vl
