// Compression schemes as the commands name them.
#include "compression_names.h"

namespace vlcli {

// Maps the option name of each lossless scheme to its numeric code, and lists the names of such a
// map. std::map keeps its keys sorted, so the choices run from deflate to zstd.
const std::map<std::string, int>& losslessCompressions() {
  static const std::map<std::string, int> schemes = {{"none", 1},     {"lzw", 5},      {"packbits", 32773},
                                                     {"deflate", 8},  {"zstd", 50000}, {"lzma", 34925},
                                                     {"webp", 50001}};
  return schemes;
}

std::vector<std::string> compressionChoices(const std::map<std::string, int>& schemes) {
  std::vector<std::string> names;
  for (const auto& [name, code] : schemes) names.push_back(name);
  return names;
}

}  // namespace vlcli
