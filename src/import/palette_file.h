// Palette files of photo sources: one "R G B" line per colour.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vl {

/// Reads up to 256 colours into entries (R, G, B, 0 each); the count, or -1 with the reason.
int32_t readPaletteText(const char* text, size_t size, std::array<uint8_t, 1024>& entries, std::string& reason);

}  // namespace vl
