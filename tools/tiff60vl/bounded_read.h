// Reading files and streams with a cap on what is kept, so that an endless source (/dev/zero, a pipe that
// never ends a line) is refused with a message instead of taking all the memory there is.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

namespace vlcli {

/// The most a georeference description may hold: far beyond any list of reference points.
constexpr size_t kDescriptionCap = 16u << 20;
/// The most one input line of the conversions may hold: one pair of numbers, with room to spare.
constexpr size_t kInputLineCap = 4096;

/// Reads the whole of path (a file, a pipe, a device) into text when it holds at most cap bytes; otherwise
/// false with the reason in error: the system's, or the cap, quoted with what the file is (what).
bool readCapped(const std::string& path, size_t cap, const char* what, std::string& text, std::string& error);

/// Reads one line of in (without its newline) into line, keeping at most cap characters: tooLong says that
/// the line had more, which were passed over up to its newline. False at the end of the input.
bool getLineCapped(std::istream& in, std::string& line, size_t cap, bool& tooLong);

}  // namespace vlcli
