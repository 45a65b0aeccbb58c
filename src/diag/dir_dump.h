// The directory dump as the library's own code reaches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vl {

// Appends the dump of directory dir_index of the size bytes to text. 0, or -1 for bytes that are not a
// classic TIFF file.
int dump_tiff_directory(const uint8_t* bytes, size_t size, int dir_index, int print_mode, std::string& text);

// Appends text to the NUL-terminated text in buffer (capacity bytes), cut to fit; returns the bytes added.
size_t append_to_buffer(char* buffer, size_t capacity, const std::string& text);

}  // namespace vl
