// Every tile or strip of a written file decoded by libtiff alone and by GDAL, pixel by pixel against what
// was meant.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <tiffio.h>

#include <tiff60vl/tiff60vl.h>

#include "writer/writer_support.h"

namespace vltest::writer {

// The layout tags of an 8-bit, 3-sample interleaved image.
inline void set_rgb_layout(TIFF* tif, uint32_t width, uint32_t height, uint16_t photometric) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
}

// Ties an image to the globe by one point and a pixel size, with the default GeoKeys. For a file opened through
// the layer, before its directory is written.
inline void tie_to_globe(TIFF* tif) {
  double scale[3] = {0.001, 0.001, 0.0};
  TIFFSetField(tif, TIFFTAG_VL_MODELPIXELSCALE, scale);
  RefPoint origin{41.5, -70.5, 0.0, 0.0};
  GeoTIFFRefPtSet ties{VL_REFPTS_CHART, 1, &origin, tif};
  TIFFSetField(tif, TIFFTAG_VL_MODELTIEPOINT, &ties);
  TIFFGetChartDirExt(tif)->GeoKeySet = GetDefaultGeoTIFFDataDesc();
  TIFFSetField(tif, TIFFTAG_VL_GEOKEYDIRECTORY, nullptr);
}

// What makes an RGB image a chart the writer takes and the palette display opens: a grey-ramp ColorMap and a
// tie to the globe.
inline void make_chart_of(TIFF* tif) {
  std::array<uint16_t, 256> r{}, g{}, b{};
  for (int i = 0; i < 256; ++i) r[i] = g[i] = b[i] = static_cast<uint16_t>(i * 257);
  TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
  tie_to_globe(tif);
}

inline int quiet_handler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Opens with libtiff alone (no chart layer, no display conversion), its complaints about our tags kept quiet.
inline TIFF* open_plain(const std::string& path) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetWarningHandlerExtR(options, quiet_handler, nullptr);
  TIFF* tif = TIFFOpenExt(path.c_str(), "r", options);
  TIFFOpenOptionsFree(options);
  return tif;
}

using Expected = std::function<std::array<int, 3>(uint32_t x, uint32_t y)>;

// Decodes every tile or strip of the file and compares each pixel inside the image with `expected`.
inline void expect_every_block_decodes(const std::string& path, Expected expected, int tolerance) {
  SCOPED_TRACE(path);
  TIFF* tif = open_plain(path);
  ASSERT_NE(tif, nullptr);
  uint32_t width = 0, height = 0, bw = 0, bh = 0;
  uint16_t samples = 1, photometric = 0, compression = 1;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR)
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  const bool tiled = TIFFIsTiled(tif) != 0;
  if (tiled) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &bw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &bh);
  } else {
    bw = width;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &bh);
    if (bh > height) bh = height;
  }
  const uint32_t blocks = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  const uint32_t across = (width + bw - 1) / bw;
  std::vector<uint8_t> block(static_cast<size_t>(tiled ? TIFFTileSize(tif) : TIFFStripSize(tif)));
  int worst = 0;
  for (uint32_t b = 0; b < blocks; ++b) {
    const tmsize_t got = tiled ? TIFFReadEncodedTile(tif, b, block.data(), static_cast<tmsize_t>(block.size()))
                               : TIFFReadEncodedStrip(tif, b, block.data(), static_cast<tmsize_t>(block.size()));
    ASSERT_GT(got, 0) << "block " << b << " of " << blocks;
    const uint32_t x0 = tiled ? (b % across) * bw : 0, y0 = tiled ? (b / across) * bh : b * bh;
    for (uint32_t j = 0; j < bh && y0 + j < height; ++j)
      for (uint32_t i = 0; i < bw && x0 + i < width; ++i) {
        const auto want = expected(x0 + i, y0 + j);
        for (uint16_t c = 0; c < samples; ++c) {
          const int have_value = block[(static_cast<size_t>(j) * bw + i) * samples + c];
          worst = std::max(worst, std::abs(have_value - want[c]));
          ASSERT_LE(std::abs(have_value - want[c]), tolerance) << "pixel " << x0 + i << "," << y0 + j << " sample " << c;
        }
      }
  }
  TIFFClose(tif);
  if (!have("gdalinfo")) return;
  const std::string info = run("gdalinfo -checksum '" + path + "' 2>&1");
  EXPECT_EQ(info.find("ERROR"), std::string::npos) << info;
  size_t checksums = 0;
  for (size_t at = info.find("Checksum="); at != std::string::npos; at = info.find("Checksum=", at + 1)) ++checksums;
  EXPECT_EQ(checksums, samples) << info;
}

}  // namespace vltest::writer
