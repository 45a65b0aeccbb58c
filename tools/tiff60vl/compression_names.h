// Compression schemes as the commands name them: the choices of --compression.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vlcli {

/// The lossless schemes a written file may use, by option name (none, lzw, packbits, deflate, zstd, lzma,
/// webp); webp takes 8-bit RGB images only.
const std::map<std::string, int>& losslessCompressions();

/// The option names of a map of schemes, for CLI11's membership check.
std::vector<std::string> compressionChoices(const std::map<std::string, int>& schemes);

}  // namespace vlcli
