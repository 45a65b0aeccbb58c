// save and jpeg write every lossless scheme of the scheme table, and the tiles decode to the same pixels.
#ifdef TIFF60VL_HAVE_CLI
#include <gtest/gtest.h>

#include <tiffio.h>

#include <fstream>

#include "cli/cli_test_support.h"
#include "writer/writer_support.h"

namespace {

using vltest::runTool;
using vltest::writer::ScratchDir;

const std::string kData = TIFF60VL_TEST_DATA;

// A BMP file of a packed bitmap made in memory.
void writeBmp(const std::string& path, const std::vector<uint8_t>& packed) {
  // The bytes are copied into a real header, since a byte buffer promises no alignment for one.
  VLBitmapInfoHeader h{};
  std::memcpy(&h, packed.data(), sizeof h);
  // The pixels start after the 14-byte file header, the 40-byte info header and the palette.
  // Without a palette that is 54; with 256 entries it is 1078, which still fits the two offset
  // bytes written below.
  const uint32_t offset = 14 + 40 + 4 * h.biClrUsed;
  const uint32_t size = 14 + static_cast<uint32_t>(packed.size());
  std::ofstream out(path, std::ios::binary);
  // Written byte by byte, low byte first, so neither padding nor the byte order of the machine can
  // change the file.
  const uint8_t head[14] = {'B',
                            'M',
                            static_cast<uint8_t>(size),
                            static_cast<uint8_t>(size >> 8),
                            static_cast<uint8_t>(size >> 16),
                            static_cast<uint8_t>(size >> 24),
                            0,
                            0,
                            0,
                            0,
                            static_cast<uint8_t>(offset),
                            static_cast<uint8_t>(offset >> 8),
                            0,
                            0};
  out.write(reinterpret_cast<const char*>(head), sizeof head);
  out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
}

// The compression code of a file and every tile decoded by libtiff itself.
struct Decoded {
  uint16_t compression = 0;
  // Tiles one after another, padding included, so two results can be compared only if both files
  // use the same tile layout.
  std::vector<uint8_t> pixels;
};
// A file that can't be opened gives compression 0 and no pixels. One bad tile drops all pixels, so
// a partial decode can't pass for a full one.
Decoded decodeTiles(const std::string& path) {
  Decoded d;
  TIFF* tif = ::TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return d;
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &d.compression);
  std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
  for (uint32_t i = 0; i < TIFFNumberOfTiles(tif); ++i) {
    if (TIFFReadEncodedTile(tif, i, tile.data(), static_cast<tmsize_t>(tile.size())) < 0) {
      d.pixels.clear();
      break;
    }
    d.pixels.insert(d.pixels.end(), tile.begin(), tile.end());
  }
  TIFFClose(tif);
  return d;
}

// Joins the checksum of each band into one string, so that all bands are compared at once. Without
// any output from gdalinfo it is empty.
std::string gdalChecksum(const std::string& path) {
  const std::string out = vltest::runCommand("gdalinfo -checksum '" + path + "' 2>/dev/null");
  std::string sums;
  for (size_t at = out.find("Checksum="); at != std::string::npos; at = out.find("Checksum=", at + 1))
    sums += out.substr(at, out.find('\n', at) - at) + ";";
  return sums;
}

TEST(CliCompression, SaveAndJpegWriteEveryLosslessScheme) {
  ScratchDir dir("tiff60vl_cli_compression");
  const std::string rgb = dir.file("rgb64.bmp");
  writeBmp(rgb, vltest::writer::make_bitmap(64, 64, 24));
  const bool gdal = vltest::writer::have("gdalinfo");
  struct Scheme {
    const char* option;
    uint16_t code;
    const char* name;  // as info shows it
  };
  const Scheme schemes[] = {
      {"deflate", COMPRESSION_ADOBE_DEFLATE, "Deflate"}, {"zstd", COMPRESSION_ZSTD, "ZSTD"},
      {"lzma", COMPRESSION_LZMA, "LZMA"},                {"webp", COMPRESSION_WEBP, "WebP"},
      {"lzw", COMPRESSION_LZW, "LZW (Limpel-Ziv-Welch)"},
  };
  // The order matters. The palette chart comes first, because its check that webp.tif does not
  // exist would fail once the RGB pass had written that file. The RGB pass comes last and leaves a
  // file of every scheme for the info loop.
  for (const std::string& image : {kData + "/chart64.bmp", rgb}) {
    SCOPED_TRACE(image);
    const bool isRgb = image == rgb;
    const std::string plain = dir.file("plain.tif");
    auto saved = runTool({"save", image, "--georef", kData + "/chart64.geo.json", "-o", plain, "--tiled", "32", "32"});
    ASSERT_EQ(saved.code, 0) << saved.err;
    const Decoded reference = decodeTiles(plain);
    // 32-pixel tiles fill a 64 x 64 image without padding: 4096 bytes, or 12288 for RGB. Checking
    // the size also keeps an empty reference from matching an empty decode.
    ASSERT_EQ(reference.pixels.size(), (isRgb ? 3u : 1u) * 64 * 64);
    for (const Scheme& s : schemes) {
      SCOPED_TRACE(s.option);
      const std::string out = dir.file((std::string(s.option) + ".tif").c_str());
      const std::string copy = dir.file((std::string(s.option) + "_copy.tif").c_str());
      auto r = runTool(
          {"save", image, "--georef", kData + "/chart64.geo.json", "-o", out, "--tiled", "32", "32", "--compression",
           s.option});
      // jpeg re-encodes palette charts (an RGB source needs a display table to open in its modes).
      const bool reencode = !isRgb;
      // For RGB no command runs, and a result with code 0 takes its place so that the check on
      // j.code holds.
      auto j = reencode ? runTool({"jpeg", plain, copy, "--compression", s.option}) : vltest::ToolRun{0, "", ""};
      if (s.code == COMPRESSION_WEBP && !isRgb) {
        // Both commands must refuse a palette image for webp, each with its own message, and leave
        // no output file.
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("webp takes 8-bit RGB images only"), std::string::npos) << r.err;
        EXPECT_NE(j.code, 0);
        EXPECT_NE(j.err.find("WebP compression takes 8-bit RGB images only"), std::string::npos) << j.err;
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_FALSE(std::filesystem::exists(copy));
        continue;
      }
      ASSERT_EQ(r.code, 0) << r.err;
      ASSERT_EQ(j.code, 0) << j.err;
      for (const std::string& file : {out, copy}) {
        if (file == copy && !reencode) continue;
        SCOPED_TRACE(file);
        const Decoded d = decodeTiles(file);
        EXPECT_EQ(d.compression, s.code);
        // Compared inside EXPECT_TRUE, so a mismatch doesn't print thousands of bytes.
        EXPECT_TRUE(d.pixels == reference.pixels) << "every tile decodes to the pixels of the uncompressed file";
        if (gdal) {
          // GDAL reads both files on its own, so this also covers how the bands are presented and
          // not just the tile bytes.
          EXPECT_EQ(gdalChecksum(file), gdalChecksum(plain));
        }
      }
    }
  }
  // info names each scheme (run last: opening a file for info leaves the display mode at true colour).
  for (const Scheme& s : schemes) {
    // Reads the files of the RGB pass, which replaced those of the palette pass under the same
    // names.
    auto info = runTool({"info", dir.file((std::string(s.option) + ".tif").c_str())});
    EXPECT_NE(info.out.find("Compression: " + std::to_string(s.code) + " (" + s.name + ")"), std::string::npos)
        << info.out;
  }
}

}  // namespace
#endif
