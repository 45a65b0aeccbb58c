// The compression scheme table and the display names of compression codes and photometric values.
#pragma once

#include <array>
#include <cstdint>

#include <tiffio.h>

namespace vl {

struct SchemeRow {
  const char* name;  // the name libtiff's stubs quote in "not implemented" errors
  uint16_t code;
  bool has_codec;  // false: set-up always fails
};

// The first five rows are the long-standing schemes, in their order; the rows after them are
// the codecs of today's GeoTIFFs that libtiff carries, so that such files open and can be written.
// clang-format off
inline constexpr std::array<SchemeRow, 10> kSchemeTable{{
  {"Null",       1,     true},
  {"LZW",        5,     true},
  {"PackBits",   32773, true},
  {"JPEGV2",     7,     true},
  {"LZ",         32543, false},
  {"Deflate",    8,     true},
  {"OldDeflate", 32946, true},
  {"LZMA",       34925, true},
  {"ZSTD",       50000, true},
  {"WebP",       50001, true},
}};
// clang-format on
static_assert(kSchemeTable[4].code == 32543 && kSchemeTable[5].code == 8);

struct CodeName {
  int code;
  const char* name;
};

// Names by compression code, as the directory and statistics texts show them.
// clang-format off
inline constexpr std::array<CodeName, 15> kCompressionNames{{
  {1,     "No Compression (BytePacked)"},
  {2,     "Huffman RunLength Encoded"},
  {3,     "Group 3 FAX"},
  {4,     "Group 4 FAX"},
  {5,     "LZW (Limpel-Ziv-Welch)"},
  {6,     "JPEG"},
  {7,     "JPEG TIFF/V2"},
  {32542, "Pegasus compression no longer supported"},
  {32543, "LZ (Limpel-Ziv)"},
  {32773, "PackBits"},
  {8,     "Deflate"},
  {32946, "Deflate (old code)"},
  {34925, "LZMA"},
  {50000, "ZSTD"},
  {50001, "WebP"},
}};

// Names of GetCompressionString.
inline constexpr std::array<CodeName, 12> kCompressionStrings{{
  {1,     "No Compression (BytePacked)"},
  {2,     "Huffman RunLength Encoded"},
  {3,     "Group 3 FAX"},
  {4,     "Group 4 FAX"},
  {5,     "LZW (Limpel-Ziv-Welch)"},
  {6,     "JPEG"},
  {7,     "JPEG TIFF/V2"},
  {32542, "Pegasus Prop. Compression"},
  {32543, "LZ (Limpel-Ziv)"},
  {32771, "No Compression (WordBound)"},
  {32773, "PackBits"},
  {32809, "LZ (Limpel-Ziv)"},
}};

inline constexpr std::array<CodeName, 8> kPhotometricNames{{
  {0, "Binary (White Min/Black Max)"},
  {1, "Binary (Black Min/White Max)"},
  {2, "RGB"},
  {3, "Palette Color"},
  {4, "Transparency Mask"},
  {5, "CMYK"},
  {6, "YCbCr"},
  {8, "CIELab"},
}};
// clang-format on

inline constexpr const char* kUnknownCompression = "Unknown Compression Format";
inline constexpr const char* kUnknownPhotometric = "Unknown PhotometricInterpretation";

// The display name of a compression code (the directory and statistics texts).
const char* compression_name(int code);

// Consulted whenever the Compression tag is set on a file of this layer: 1 to go on, 0 refused (error reported).
int scheme_selectable(TIFF* tif, int code);

// Registers the table's codecs with libtiff under the table's names; once per process.
void register_scheme_codecs();

}  // namespace vl
