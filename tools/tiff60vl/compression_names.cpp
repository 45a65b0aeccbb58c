// Compression schemes as the commands name them.
#include "compression_names.h"

#include <tiff60vl/tifflayer.h>

#include <array>
#include <cstring>

namespace vlcli {
namespace {

// Gives compression schemes their names in both directions: a fixed map from option names to
// codes, and a lookup from a code to text for display. The lookup tries the library's own table,
// then the rows here, then spells out the number, so each code gets some text.
struct CodeName {
  int code;
  const char* name;
};

// Codes of the TIFF registry that the library's name table leaves unnamed.
// clang-format off
constexpr std::array<CodeName, 20> kMoreNames{{
  {8,     "Deflate"},
  {9,     "JBIG (T.85)"},
  {10,    "JBIG (T.43)"},
  {32766, "NeXT 2-bit RLE"},
  {32908, "Pixar companded log"},
  {32909, "Pixar log"},
  {32946, "Deflate (old code)"},
  {32947, "Kodak DCS"},
  {34661, "JBIG"},
  {34676, "SGI LogL"},
  {34677, "SGI LogLuv"},
  {34712, "JPEG 2000"},
  {34887, "LERC"},
  {34892, "Lossy JPEG (DNG)"},
  {34925, "LZMA"},
  {50000, "ZSTD"},
  {50001, "WebP"},
  {50002, "JPEG XL (draft)"},
  {52546, "JPEG XL"},
  {32867, "Kodak KDC"},
}};
// clang-format on

}  // namespace

const std::map<std::string, int>& losslessCompressions() {
  static const std::map<std::string, int> schemes = {{"none", 1},     {"lzw", 5},      {"packbits", 32773},
                                                     {"deflate", 8},  {"zstd", 50000}, {"lzma", 34925},
                                                     {"webp", 50001}};
  return schemes;
}

std::vector<std::string> compressionChoices(const std::map<std::string, int>& schemes) {
  std::vector<std::string> names;
  // Names come out in the map's sorted order, deflate first and zstd last, not in the order the
  // table lists them.
  for (const auto& [name, code] : schemes) names.push_back(name);
  return names;
}

std::string compressionName(int code) {
  const char* own = GetCompressionString(code);
  // The library's text for code 0 stands for "no name", so an answer equal to it sends the search
  // on to kMoreNames.
  if (std::strcmp(own, GetCompressionString(0)) != 0) return own;
  for (const CodeName& row : kMoreNames)
    if (row.code == code) return row.name;
  return "compression code " + std::to_string(code);
}

}  // namespace vlcli
