// Fuzz target: arbitrary bytes opened as a TIFF file on memory, every directory and tile read, both views.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <tiff60vl/apps_chart.h>
#include <tiff60vl/frame.h>
#include <tiff60vl/georef.h>
#include <tiff60vl/tifflayer.h>

#include "tifflayer/color_convert.h"
#include "tifflayer/layer_open.h"

namespace {

struct MemoryFile {
  const uint8_t* data;
  size_t size;
  uint64_t at = 0;
};

tmsize_t mem_read(thandle_t h, void* buf, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  if (n <= 0 || f->at >= f->size) return 0;
  const size_t take = static_cast<size_t>(n) < f->size - f->at ? static_cast<size_t>(n) : f->size - f->at;
  std::memcpy(buf, f->data + f->at, take);
  f->at += take;
  return static_cast<tmsize_t>(take);
}
tmsize_t mem_write(thandle_t, void*, tmsize_t) {
  return -1;
}
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  const uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->at : f->size;
  f->at = base + off;
  return f->at;
}
int mem_close(thandle_t) {
  return 0;
}
toff_t mem_size(thandle_t h) {
  return static_cast<MemoryFile*>(h)->size;
}
int mem_map(thandle_t, void**, toff_t*) {
  return 0;
}
void mem_unmap(thandle_t, void*, toff_t) {}

int32_t quiet_box(const char*, uint32_t) {
  return 1;
}

// The directory's exact GeoTIFF model (its keys, CRS and raster-to-model values), both ways, at the
// corners, the centre and a point far outside.
void convert_exact(TIFF* tif) {
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  const double xy[] = {0, 0, double(w), double(h), w / 2.0, h / 2.0, -1e7, 1e7};
  double latLon[8], back[8];
  int32_t status[4];
  if (GEO_XYToLatLonExact(tif, 4, xy, latLon, status) < 0) return;
  GEO_LatLonToXYExact(tif, 4, latLon, back, status);
}

void read_all(TIFF* tif) {
  int dirs = 0;
  do {
    if (++dirs > 16) break;
    convert_exact(tif);
    // The keys with their values, as the Python module lists them.
    vl::geoKeyValues(TIFFGetChartDirExt(tif));
    const bool tiled = TIFFIsTiled(tif);
    const tmsize_t size = tiled ? vl::TIFFTileSize(tif) : TIFFStripSize(tif);
    if (size <= 0 || size > (1 << 20)) continue;
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    const uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint32_t i = 0; i < n && i < 64; ++i) {
      if (tiled)
        vl::TIFFReadEncodedTile(tif, i, buf.data(), size);
      else
        TIFFReadEncodedStrip(tif, i, buf.data(), size);
    }
  } while (vl::TIFFReadDirectory(tif));
}

}  // namespace

// The palette views need an index table per palette, and nearly every input brings a palette of its own.
// Building the exact table costs far more than reading the file, and its cache file is written and read
// again each time: neither is input handling. A table of valid indices that still depends on the palette
// keeps every conversion path reachable; the exact builder and the cache files have tests of their own.
void palette_dependent_table(const uint8_t* rgb, uint8_t* table) {
  uint8_t seed = 0;
  for (size_t i = 0; i < vl::kPaletteBytes; ++i) seed = static_cast<uint8_t>(seed * 31 + rgb[i]);
  for (size_t i = 0; i < vl::kIndexTableSize; ++i) table[i] = static_cast<uint8_t>(seed + i * 131);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The palette modes want an existing folder for their tables; with the stand-in nothing is written there.
  static const std::string folder = std::filesystem::temp_directory_path().string();
  static bool ready = [] {
    SetMessageBoxRoutine(quiet_box);
    // A claimed count must not turn into a huge allocation.
    vl::set_layer_max_single_alloc(32 << 20);
    vl::set_index_table_source(palette_dependent_table);
    return true;
  }();
  (void)ready;
  for (int mode : {3, 1, 2}) {
    if (mode == 3)
      TIFF_SetTrueColorDisplayMode(3, nullptr);
    else
      TIFF_SetTrueColorDisplayMode(mode, folder.c_str());
    MemoryFile file{data, size};
    TIFF* tif = vl::TIFFClientOpen("fuzz.tif", "rm", &file, mem_read, mem_write, mem_seek, mem_close, mem_size, mem_map,
                                   mem_unmap);
    if (tif == nullptr) continue;
    read_all(tif);
    vl::TIFFClose(tif);
  }
  return 0;
}
