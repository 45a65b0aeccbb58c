// Display modes and the converted view of 24-bit chart tiles.
#include "tifflayer/display_view.h"

#include <atomic>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <optional>

#include "platform/platform.h"
#include "tifflayer/color_convert.h"
#include "tifflayer/layer_errors.h"
#include "tifflayer/layer_memory.h"

namespace vl {
namespace {

// Process-wide settings. The modes and the table name are single words that any thread may read; the
// folder is a text, set by the caller before the threads that read it start.
std::atomic<int> g_display_mode{2};
thread_local int t_forced_mode = 0;  // a mode this thread's reads use instead, 0 for none
// Mode 1 picks the nearest palette entry for each pixel. Any other value turns on error diffusion,
// because conversion_of tests only for 1.
std::atomic<int> g_conversion_mode{2};
std::optional<std::string> g_table_folder;
// Only the pointer is held, so the text behind it must stay alive for as long as directories may
// still take their table name from it.
std::atomic<const char*> g_table_name_override{nullptr};
constexpr const char* kDefaultTableName = "Zarev_09_23_98.wix";

// The 256 ColorMap entries as R, G, B bytes (high byte of each 16-bit value).
bool colormap_palette(TIFF* tif, uint8_t* rgb) {
  // These pointers end up aimed at arrays inside libtiff's directory. They are read at once and
  // never freed here.
  uint16_t* r = nullptr;
  uint16_t* g = nullptr;
  uint16_t* b = nullptr;
  uint16_t bits = 8;
  ::TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  // The loop below reads 256 entries, and libtiff's map holds 2 to the power of BitsPerSample. A
  // 4-bit file has only 16 entries, so fewer than 8 bits must be refused to keep the loop inside
  // the arrays.
  if (!::TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || bits < 8) return false;
  for (int i = 0; i < 256; ++i) {
    rgb[3 * i] = static_cast<uint8_t>(r[i] >> 8);
    rgb[3 * i + 1] = static_cast<uint8_t>(g[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(b[i] >> 8);
  }
  return true;
}

// Tests only that a map is there. Its depth is checked later by colormap_palette, when the first
// tile is converted.
bool has_colormap(TIFF* tif) {
  uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
  return ::TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) != 0;
}

// Keeps the file's own layout, since callers of the converted view are told one sample and a
// palette. The photometric value comes from the caller because a YCbCr JPEG directory is recorded
// as RGB.
VLSavedDirectory* save_directory(TIFF* tif, uint16_t photometric) {
  auto* saved = static_cast<VLSavedDirectory*>(layer_alloc(sizeof(VLSavedDirectory), 8));
  if (saved == nullptr) return nullptr;
  ::TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &saved->samples_per_pixel);
  ::TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &saved->compression);
  ::TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &saved->planar_config);
  saved->photometric = photometric;
  if (TIFFIsTiled(tif)) {
    ::TIFFGetField(tif, TIFFTAG_TILEWIDTH, &saved->tile_width);
    ::TIFFGetField(tif, TIFFTAG_TILELENGTH, &saved->tile_length);
  }
  return saved;
}

// A directory whose pixels the converter can take: 8-bit, 3 samples, interleaved, tiled.
bool convertible(TIFF* tif, const VLSavedDirectory& saved) {
  uint16_t bits = 0;
  ::TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  return bits == 8 && saved.samples_per_pixel == 3 && saved.planar_config == PLANARCONFIG_CONTIG && TIFFIsTiled(tif) &&
         saved.tile_width > 0 && saved.tile_length > 0;
}

// Everything the first converted tile of a directory needs. False when a table cannot be had.
bool prepare_conversion(TiffFileState& st) {
  TIFFChartDirExt& ext = st.ext;
  VLColorCvtInfo& cvt = *ext.ColorCvt;
  VLSavedDirectory& saved = *ext.SavedDir;
  // The tile buffer is allocated last, so its presence means that everything before it succeeded.
  // After a failure it is still null, and the next tile read tries again with whatever tables were
  // already allocated.
  if (cvt.tile_buffer != nullptr) return true;
  const tmsize_t tile_size = ::TIFFTileSize(st.tif);
  const uint64_t pixels = static_cast<uint64_t>(saved.tile_width) * saved.tile_length;
  // The converter takes three bytes per pixel from the buffer: a 256 x 256 tile has 65536 pixels
  // and needs 196608 bytes. A smaller decoded size would let it read past the end.
  if (tile_size <= 0 || static_cast<uint64_t>(tile_size) < pixels * 3) return false;
  if (cvt.palette == nullptr) cvt.palette = static_cast<uint8_t*>(layer_alloc(kPaletteBytes, 1));
  if (cvt.index_table == nullptr) cvt.index_table = static_cast<uint8_t*>(layer_alloc(kIndexTableSize, 1));
  if (cvt.palette == nullptr || cvt.index_table == nullptr) return false;
  if (!colormap_palette(st.tif, cvt.palette)) return false;
  // The name is settled once per directory, so an override set later affects only directories that
  // have not yet converted a tile.
  if (cvt.table_name == nullptr) {
    const char* name = g_table_name_override.load();
    cvt.table_name = name != nullptr ? name : kDefaultTableName;
  }
  load_or_build_index_table(cvt.palette, index_table_folder(), cvt.index_table);
  cvt.tile_buffer = static_cast<uint8_t*>(layer_alloc(static_cast<size_t>(tile_size), 8));
  if (cvt.tile_buffer == nullptr) return false;
  saved.tile_size = tile_size;
  saved.pixels_per_tile = static_cast<int64_t>(pixels);
  return true;
}

// The tables of a directory whose conversion is prepared, with the conversion mode in force.
TileConversion conversion_of(const TIFFChartDirExt& ext) {
  // The table pointers are borrowed from the directory's record and stay valid only until
  // release_display_view frees them. The conversion mode is sampled here, so a later
  // SetColorCvtMode does not change a conversion already handed out.
  TileConversion conversion;
  conversion.index_table = ext.ColorCvt->index_table;
  conversion.palette = ext.ColorCvt->palette;
  conversion.tile_width = ext.SavedDir->tile_width;
  conversion.tile_length = ext.SavedDir->tile_length;
  conversion.decoded_size = ext.SavedDir->tile_size;
  conversion.diffuse = g_conversion_mode.load() != 1;
  return conversion;
}

}  // namespace

std::string index_table_folder() { return g_table_folder ? *g_table_folder : cacheFolder(); }

// Both tests are needed: a YCbCr JPEG directory in mode 3 also has a saved directory, yet its
// callers see true colour.
bool shows_converted_view(const TIFFChartDirExt& ext) {
  return (ext.DisplayMode == 1 || ext.DisplayMode == 2) && ext.SavedDir != nullptr;
}

// The earlier value is kept so that nested objects, or one created under VL_SetThreadDisplayMode,
// put back what they found.
TrueColorReads::TrueColorReads() : previous_(t_forced_mode) { t_forced_mode = 3; }
TrueColorReads::~TrueColorReads() { t_forced_mode = previous_; }

int setup_display_view(TiffFileState& st) {
  TIFF* tif = st.tif;
  TIFFChartDirExt& ext = st.ext;
  uint16_t photometric = 0;
  // A directory without a photometric value, or one that is neither RGB nor YCbCr, is accepted as
  // it is and gets no converted view.
  if (!::TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return 1;
  if (photometric != PHOTOMETRIC_RGB && photometric != PHOTOMETRIC_YCBCR) return 1;
  uint16_t compression = COMPRESSION_NONE;
  ::TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  const bool ycbcr_jpeg = photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG;
  // A mode forced on this thread wins over the process-wide one; 0 means that none is forced.
  const int mode = t_forced_mode != 0 ? t_forced_mode : g_display_mode.load();
  if (mode == 1 || mode == 2) {
    if (!has_colormap(tif)) {
      TIFFErrorExtR(tif, "TIFFReadDirectory",
                    "Palette required for 24=>8 bit conversion missing from file\n Switch Preferences:display mode "
                    "to TrueColor to read file");
      return 0;
    }
    ext.DisplayMode = mode;
    ext.SavedDir = save_directory(tif, ycbcr_jpeg ? PHOTOMETRIC_RGB : photometric);
    if (ext.SavedDir == nullptr) return 0;
    // libtiff decodes YCbCr JPEG tiles to RGB for us: the saved directory says RGB.
    if (ycbcr_jpeg) ::TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    // A directory that fails this test is still accepted and shown as palette, but it has no
    // ColorCvt, so its tile reads return 0.
    if (convertible(tif, *ext.SavedDir)) {
      ext.ColorCvt = static_cast<VLColorCvtInfo*>(layer_alloc(sizeof(VLColorCvtInfo), 8));
      if (ext.ColorCvt == nullptr) return 0;
      ext.ColorCvt->kind = 0;
      ext.ColorCvt->size = 28;
    }
    return 1;
  }
  if (mode == 3) {
    // Only YCbCr JPEG needs work in true colour: libtiff is told to deliver RGB. Plain RGB tiles
    // already have the wanted form.
    if (ycbcr_jpeg) {
      ext.SavedDir = save_directory(tif, PHOTOMETRIC_RGB);
      if (ext.SavedDir == nullptr) return 0;
      ::TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    ext.DisplayMode = 3;
    return 1;
  }
  TIFFErrorExtR(tif, "TIFFReadDirectory", "TrueColor support is currently disabled");
  return 0;
}

// The tables go before the ColorCvt record that points to them. Any TileConversion taken from this
// directory is unusable afterwards.
void release_display_view(TIFFChartDirExt& ext) {
  if (ext.ColorCvt != nullptr) {
    layer_free(ext.ColorCvt->index_table);
    layer_free(ext.ColorCvt->palette);
    layer_free(ext.ColorCvt->tile_buffer);
    layer_free(ext.ColorCvt);
    ext.ColorCvt = nullptr;
  }
  layer_free(ext.SavedDir);
  ext.SavedDir = nullptr;
}

int TIFFVGetField(TIFF* file, uint32_t tag, va_list ap) {
  TiffFileState* st = file_state(file);
  // libtiff asks its tag methods only once some custom tag is set; the added tags answer from the record.
  if (st != nullptr && (tag == TIFFTAG_VL_COPYRIGHT || is_added_tag(tag))) return layer_vgetfield(file, tag, ap);
  // Only these two tags are replaced. Others, such as the tile width, come from libtiff unchanged
  // because conversion keeps the tile's dimensions.
  if (st != nullptr && shows_converted_view(st->ext)) {
    if (tag == TIFFTAG_SAMPLESPERPIXEL) {
      *va_arg(ap, uint16_t*) = 1;
      return 1;
    }
    if (tag == TIFFTAG_PHOTOMETRIC) {
      *va_arg(ap, uint16_t*) = PHOTOMETRIC_PALETTE;
      return 1;
    }
  }
  return ::TIFFVGetField(file, tag, ap);
}

int TIFFGetField(TIFF* file, uint32_t tag, ...) {
  va_list ap;
  va_start(ap, tag);
  const int ok = vl::TIFFVGetField(file, tag, ap);
  va_end(ap);
  return ok;
}

// In the converted view a pixel is one byte, so a 256 x 256 tile reports 65536 bytes instead of
// the 196608 of its RGB form.
tmsize_t TIFFTileSize(TIFF* file) {
  TiffFileState* st = file_state(file);
  if (st != nullptr && shows_converted_view(st->ext)) {
    const VLSavedDirectory& saved = *st->ext.SavedDir;
    return static_cast<tmsize_t>(static_cast<uint64_t>(saved.tile_width) * saved.tile_length);
  }
  return ::TIFFTileSize(file);
}

tmsize_t TIFFReadEncodedTile(TIFF* file, uint32_t tile, void* buffer, tmsize_t size) {
  TiffFileState* st = file_state(file);
  if (st == nullptr || !shows_converted_view(st->ext)) return ::TIFFReadEncodedTile(file, tile, buffer, size);
  TIFFChartDirExt& ext = st->ext;
  if (ext.ColorCvt == nullptr || buffer == nullptr || !prepare_conversion(*st)) return 0;
  const VLSavedDirectory& saved = *ext.SavedDir;
  // The tile is decoded into the directory's own buffer because the RGB form is three times what
  // the caller's buffer must hold. That buffer is shared by all reads on this handle, so they must
  // not overlap.
  const tmsize_t decoded = ::TIFFReadEncodedTile(file, tile, ext.ColorCvt->tile_buffer, saved.tile_size);
  if (decoded <= 0) return decoded;
  const tmsize_t pixels = saved.pixels_per_tile;
  // A caller buffer smaller than a converted tile gets a clear refusal rather than an overrun.
  if (size >= 0 && size < pixels) {
    TIFFErrorExtR(file, "TIFFReadEncodedTile", "%s: buffer of %lld bytes is smaller than a tile of %lld pixels",
                  TIFFFileName(file), static_cast<long long>(size), static_cast<long long>(pixels));
    return -1;
  }
  convert_tile(conversion_of(ext), ext.ColorCvt->tile_buffer, static_cast<uint8_t*>(buffer));
  return pixels;
}

bool tile_conversion(TIFF* file, TileConversion& conversion) {
  TiffFileState* st = file_state(file);
  if (st == nullptr || !shows_converted_view(st->ext)) return false;
  if (st->ext.ColorCvt == nullptr || !prepare_conversion(*st)) return false;
  conversion = conversion_of(st->ext);
  return true;
}

void convert_tile(const TileConversion& c, uint8_t* rgb, uint8_t* out) {
  if (!c.diffuse)
    convert_nearest(rgb, out, static_cast<size_t>(c.tile_width) * c.tile_length, c.index_table);
  else
    convert_diffused(rgb, out, c.tile_width, c.tile_length, c.index_table, c.palette);
}

tmsize_t TIFFReadTile(TIFF* file, void* buffer, uint32_t x, uint32_t y, uint32_t z, uint16_t sample) {
  TiffFileState* st = file_state(file);
  if (st == nullptr || !shows_converted_view(st->ext)) return ::TIFFReadTile(file, buffer, x, y, z, sample);
  // Coordinates outside the image are refused before a tile number is computed from them.
  if (!::TIFFCheckTile(file, x, y, z, sample)) return -1;
  return vl::TIFFReadEncodedTile(file, ::TIFFComputeTile(file, x, y, z, sample), buffer, -1);
}

}  // namespace vl

extern "C" {

TIFF60VL_API int TIFF_SetTrueColorDisplayMode(int mode, const char* path) {
  using namespace vl;
  if (mode == 1 || mode == 2) {
    // The path is checked before any setting changes, so a call that returns -2, -3 or -4 leaves
    // the old folder and modes in force.
    if (path == nullptr) return -2;
    struct stat sb {};
    if (::stat(path, &sb) != 0) return -3;
    if (::access(path, R_OK | W_OK) != 0) return -4;
    g_table_folder = std::string(path);
    g_conversion_mode = mode;
    g_display_mode = mode;
    return 0;
  }
  // True colour needs no index table, so the folder and the conversion mode keep their values.
  if (mode == 3) {
    g_display_mode = 3;
    return 0;
  }
  // Mode 1000 stores the caller's pointer without copying the text, and returns -1 like an unknown
  // mode.
  if (mode == 1000 && path != nullptr) g_table_name_override = path;
  return -1;
}

TIFF60VL_API int TIFF_GetDisplayMode(void) {
  return vl::g_display_mode;
}
// Returns the mode that was forced before, so a caller can restore it; 0 removes the override. A
// value outside 0 to 3 returns -1 and changes nothing.
TIFF60VL_API int VL_SetThreadDisplayMode(int mode) {
  if (mode < 0 || mode > 3) return -1;
  const int previous = vl::t_forced_mode;
  vl::t_forced_mode = mode;
  return previous;
}
TIFF60VL_API int TColorCvtSupported(int mode) {
  return mode == 1 || mode == 2 ? 1 : 0;
}
TIFF60VL_API void SetColorCvtMode(int mode) {
  vl::g_conversion_mode = mode;
}
TIFF60VL_API int GetColorCvtMode(void) {
  return vl::g_conversion_mode;
}

// Returns 1 when a folder was set and is now forgotten, otherwise 0. Afterwards index_table_folder
// falls back to the cache folder.
TIFF60VL_API int TIFF_ReleaseTmpResources(void) {
  if (!vl::g_table_folder) return 0;
  vl::g_table_folder.reset();
  return 1;
}

}  // extern "C"
