// The words a compression scheme goes by where people choose one: the CLI's options, the catalogue and the
// Python module's Chart.compression (lower case, as GDAL's COMPRESS values and rasterio's profile spell them).
#include <tiff60vl/apps.h>

#include <tiffio.h>

namespace vl {
namespace {

struct SchemeWord {
  uint16_t code;
  const char* word;
};

// clang-format off
constexpr SchemeWord kWords[] = {
    {COMPRESSION_NONE,          "none"},
    {COMPRESSION_CCITTRLE,      "ccittrle"},
    {COMPRESSION_CCITTFAX3,     "ccittfax3"},
    {COMPRESSION_CCITTFAX4,     "ccittfax4"},
    {COMPRESSION_LZW,           "lzw"},
    {COMPRESSION_OJPEG,         "ojpeg"},
    {COMPRESSION_JPEG,          "jpeg"},
    {COMPRESSION_ADOBE_DEFLATE, "deflate"},
    {COMPRESSION_DEFLATE,       "deflate"},
    {COMPRESSION_PACKBITS,      "packbits"},
    {COMPRESSION_THUNDERSCAN,   "thunderscan"},
    {COMPRESSION_NEXT,          "next"},
    {COMPRESSION_CCITTRLEW,     "ccittrlew"},
    {COMPRESSION_PIXARLOG,      "pixarlog"},
    {COMPRESSION_SGILOG,        "sgilog"},
    {COMPRESSION_SGILOG24,      "sgilog24"},
    {COMPRESSION_JBIG,          "jbig"},
    {COMPRESSION_LERC,          "lerc"},
    {COMPRESSION_LZMA,          "lzma"},
    {COMPRESSION_ZSTD,          "zstd"},
    {COMPRESSION_WEBP,          "webp"},
    {COMPRESSION_JXL,           "jxl"},
};
// clang-format on

}  // namespace

const char* compressionWord(uint16_t code) {
  for (const SchemeWord& row : kWords)
    if (row.code == code) return row.word;
  return nullptr;
}

}  // namespace vl
