// Saving chart images: a packed bitmap with the application's georeference, and a chart TIFF re-encoded.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <tiff60vl/diag.h>
#include <tiff60vl/fileio.h>
#include <tiff60vl/frame.h>
#include <tiff60vl/header.h>
#include <tiff60vl/tifflayer.h>
#include <tiff60vl/writer.h>

#include "frame/error_state.h"
#include "frame/frame_settings.h"
#include "platform/platform.h"
#include "tifflayer/display_view.h"
#include "writer/buffer_source.h"
#include "writer/code_tables.h"
#include "writer/writer_internal.h"

// The fixed copyright notices the savers write (build settings).
#ifndef TIFF60VL_BITMAP_COPYRIGHT
#define TIFF60VL_BITMAP_COPYRIGHT "Copyright (c) Velmora. Chart image saved by the Velmora TIFF library."
#endif
#ifndef TIFF60VL_CONVERT_COPYRIGHT
#define TIFF60VL_CONVERT_COPYRIGHT "Copyright (c) Velmora. Chart image converted by the Velmora TIFF library."
#endif

namespace vl {
namespace {

// TIFLib_Save clamps the parameter count to this before it copies them into the source, so
// parameters past the fourteenth are dropped.
constexpr int32_t kMaxProjParams = 14;
constexpr size_t kDumpBufferSize = 50000;
// finish_diagnostics compares the recorded system error with this and writes no failure line when
// they match.
constexpr int32_t kDiskFullError = 28;

// Prefers the recorded system error number; when none is recorded, zero would tell the caller
// nothing, so the general failure code stands in.
int32_t recorded_failure() {
  const int32_t err = GetStdLibError();
  return err != 0 ? err : TIF_WRITE_FAILED;
}

// What a save tells of a write's result: a failed system call's error first, then a stop asked by the
// I/O callback as such, any other failure as a failure.
int32_t save_result(int32_t result) {
  if (result == TIF_WRITE_OK) return TIF_WRITE_OK;
  // A stop counts as one only while no system error is recorded; with one recorded, the error
  // number is returned instead.
  if (result == TIF_WRITE_STOPPED && GetStdLibError() == 0) return TIF_WRITE_STOPPED;
  return recorded_failure();
}

// Accepts both kinds of slash, so "C:\charts/a.tif" gives "a.tif". The result points into path and
// lives only as long as it; a path that ends in a separator gives an empty string.
const char* after_last_separator(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

bool accepted_compression(int32_t c) {
  // 32543 stays accepted as it always was; LZW (5) is the working Lempel-Ziv scheme of the scheme table.
  // Deflate, LZMA, ZSTD and WebP are the lossless codecs of today's GeoTIFFs (WebP for RGB images only).
  return c == COMPRESSION_NONE || c == COMPRESSION_LZW || c == COMPRESSION_PACKBITS || c == 32543 ||
         c == COMPRESSION_ADOBE_DEFLATE || c == COMPRESSION_LZMA || c == COMPRESSION_ZSTD || c == COMPRESSION_WEBP;
}

// Two closed ranges of EPSG unit codes, lengths from 9001 and angles from 9101; the codes between
// them, 9016 to 9100, are refused.
bool accepted_unit(int32_t u) { return (u >= 9001 && u <= 9015) || (u >= 9101 && u <= 9108); }

// What a packed bitmap block holds, every part checked to lie inside its size.
struct BitmapView {
  // The header is a copy, while palette and pixels point into the caller's block, which must
  // outlive the view.
  VLBitmapInfoHeader info{};
  const uint8_t* palette = nullptr;
  // The count the header states, or the full palette of the depth when it states none; it can
  // exceed what the depth can address, but not 256.
  uint32_t palette_entries = 0;
  const uint8_t* pixels = nullptr;
};

// Without rows (header_only) the pixels come from a buffer write in force.
bool read_bitmap(const void* block, size_t size, BitmapView& view, bool header_only) {
  if (block == nullptr || size < sizeof(VLBitmapInfoHeader)) return false;
  std::memcpy(&view.info, block, sizeof view.info);
  const VLBitmapInfoHeader& h = view.info;
  const int bits = h.biBitCount;
  if (h.biSize < sizeof(VLBitmapInfoHeader) || h.biWidth <= 0 || h.biHeight <= 0 || h.biCompression != 0) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
  const uint32_t max_entries = bits <= 8 ? 1u << bits : 0u;
  view.palette_entries = h.biClrUsed != 0 ? h.biClrUsed : max_entries;
  if (view.palette_entries > 256) return false;
  const auto* bytes = static_cast<const uint8_t*>(block);
  const uint64_t palette_at = h.biSize;
  const uint64_t pixels_at = palette_at + 4ull * view.palette_entries;
  const uint64_t stride = (static_cast<uint64_t>(h.biWidth) * static_cast<uint64_t>(bits) + 31) / 32 * 4;
  const uint64_t rows = header_only ? 0 : stride * static_cast<uint64_t>(h.biHeight);
  if (pixels_at > size || rows > size - pixels_at) return false;
  view.palette = bytes + palette_at;
  view.pixels = bytes + pixels_at;
  return true;
}

// Only the file name goes into the record's name; the chart's directory is left out.
std::string diagnostic_path(const char* path) {
  return withExtension(after_last_separator(path), "Hdr.txt");
}

// Runs before the arguments are checked, so a rejected call leaves a record too. For that reason
// the arrays are tested for null here, but path must already be known not to be null.
void start_diagnostics(CDebugOutput& out, const char* path, bool tiled, int32_t nProjection, int32_t nDatum,
                       int32_t nChartScale, int32_t nCompression, int32_t nImageRes, int32_t erefUnit,
                       int32_t erepType, int32_t nParams, const double* params, int32_t nRefPoints,
                       const TAPPL_REFPOINT* points) {
  out.SetupDebugOutput(diagnostic_path(path).c_str(), 0);
  char line[1024];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char clock[16];
  std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
  std::snprintf(line, sizeof line, tiled ? "TIF_Save_Tiled @ %s; args:\n" : "TIF_Save @ %s; args:\n", clock);
  out.WriteASCIIToFile(line);
  const char* projection_name = nullptr;
  const char* datum_name = nullptr;
  // Only the names are wanted here; the codes these lookups return are ignored, and TIFLib_Save
  // looks them up again for the file.
  projection_code(nProjection, 0, &projection_name);
  datum_code(nDatum, 0, &datum_name);
  // Output longer than the buffer is cut, so a very long path costs the record some of the
  // arguments that follow it, not memory past the line.
  std::snprintf(line, sizeof line,
                "pszFilePath = %s\nnProjection = %d (%s)\nnDatum = %d (%s)\nnChartScale = %d\nnCompression = "
                "%d\nnImageRes = %d\nerefUnit= %d (%s)\nerepType = %d (%s)\nnNumProjParams = %d:\n",
                path, nProjection, projection_name, nDatum, datum_name, nChartScale, nCompression, nImageRes,
                erefUnit, reference_unit_name(erefUnit), erepType, rep_type_name(erepType), nParams);
  out.WriteASCIIToFile(line);
  // Runs to the caller's own count, not to kMaxProjParams, so the record also shows parameters
  // that the save drops. A negative count prints none.
  for (int32_t i = 0; params != nullptr && i < nParams; ++i) {
    std::snprintf(line, sizeof line, " Param%d = %f\n", i, params[i]);
    out.WriteASCIIToFile(line);
  }
  std::snprintf(line, sizeof line, "%d ReferencePoints (x/y/Lon/Lat):\n", nRefPoints);
  out.WriteASCIIToFile(line);
  for (int32_t i = 0; points != nullptr && i < nRefPoints; ++i) {
    std::snprintf(line, sizeof line, " RefPt%d = %d/%d/%f/%f\n", i, points[i].x, points[i].y, points[i].lon,
                  points[i].lat);
    out.WriteASCIIToFile(line);
  }
}

void finish_diagnostics(CDebugOutput& out, const char* path, int32_t result) {
  if (result == TIF_WRITE_OK) {
    try {
      CMappedFile file(path, MappdFileReadShared);
      size_t size = 0;
      const uint8_t* bytes = file.GetMappedAddr(size);
      std::vector<char> text(kDumpBufferSize, '\0');
      PrintTifHdr(bytes, size, 0, 0, 0, text.data(), text.size(), 0x4949);
      // The debug channel turns line feeds into CR LF itself.
      std::string dump(text.data());
      dump.erase(std::remove(dump.begin(), dump.end(), '\r'), dump.end());
      out.WriteASCIIToFile(dump.c_str());
    } catch (const sMapdFileException&) {
    }
  } else if (GetStdLibError() != kDiskFullError) {
    char line[128];
    std::snprintf(line, sizeof line, "\n   *** Failure to create TIFF file: sys err %d! ***\n", GetStdLibError());
    out.WriteASCIIToFile(line);
  }
  out.CloseDebugFile();
}

}  // namespace
}  // namespace vl

extern "C" TIFF60VL_API int32_t TIFLib_Save(const char* pszFilePath, const void* bitmap, size_t bitmapSize,
                                            int32_t nProjection, int32_t nDatum, int32_t nNumProjParams,
                                            const double* projParams, int32_t nRefPoints, REF_PT_TYPE /*refPointType*/,
                                            const TAPPL_REFPOINT* refPoints, int32_t nChartScale,
                                            int32_t nCompression, int32_t nImageRes, int32_t tileWidth,
                                            int32_t tileHeight, int32_t erefUnit, int32_t erepType, int32_t tiled) {
  using namespace vl;
  const bool diagnostics = exportDiagnostics() == 1 && pszFilePath != nullptr;
  CDebugOutput record;
  if (diagnostics)
    start_diagnostics(record, pszFilePath, tiled == 1, nProjection, nDatum, nChartScale, nCompression, nImageRes,
                      erefUnit, erepType, nNumProjParams, projParams, nRefPoints, refPoints);
  const auto reject = [&] {
    if (diagnostics) record.CloseDebugFile();
    return TIF_WRITE_BAD_ARGUMENTS;
  };
  BitmapView view;
  const BufferWrite* buffer = current_buffer_write();
  if (pszFilePath == nullptr || *pszFilePath == '\0' || bitmap == nullptr) return reject();
  if ((projParams == nullptr && nNumProjParams > 0) || (refPoints == nullptr && nRefPoints > 0) || nRefPoints < 0)
    return reject();
  if (nChartScale <= 0 || nImageRes <= 0 || !accepted_compression(nCompression) || !accepted_unit(erefUnit))
    return reject();
  if (tiled != 0 && tiled != 1) return reject();
  // libtiff writes tiles whose sizes are multiples of 16 only.
  if (tiled == 1 && (tileWidth <= 0 || tileHeight <= 0 || tileWidth % 16 != 0 || tileHeight % 16 != 0)) return reject();
  if (!read_bitmap(bitmap, bitmapSize, view, buffer != nullptr)) {
    setLastErrorText("TIFLib_Save", "The bitmap of %zu bytes is not an uncompressed bottom-up 1, 4, 8 or 24-bit bitmap",
                     bitmapSize);
    return reject();
  }

  VLAppGeorefSource source{};
  source.kind = kSourceAppGeoref;
  source.copyright = TIFF60VL_BITMAP_COPYRIGHT;
  source.chartFileName = after_last_separator(pszFilePath);
  source.reserved1 = -1;
  source.reserved2 = 98;
  source.reserved3 = 98;
  source.reserved4 = -1;
  source.datum = datum_code(nDatum, 0, nullptr);
  source.projection = projection_code(nProjection, 0, nullptr);
  if (source.datum == 0 || source.projection == 0) return reject();
  source.numProjParams = std::clamp(nNumProjParams, 0, kMaxProjParams);
  for (int32_t i = 0; i < source.numProjParams; ++i) source.projParams[i] = projParams[i];
  std::vector<RefPoint> points(static_cast<size_t>(nRefPoints));
  for (int32_t i = 0; i < nRefPoints; ++i)
    points[static_cast<size_t>(i)] = RefPoint{refPoints[i].lat, refPoints[i].lon, static_cast<double>(refPoints[i].y),
                                              static_cast<double>(refPoints[i].x)};
  source.numRefPoints = nRefPoints;
  source.refPoints = points.empty() ? nullptr : points.data();

  // The writer reads a full palette of the image's depth: entries the bitmap does not hold stay black.
  std::vector<uint8_t> palette(4 * 256, 0);
  std::memcpy(palette.data(), view.palette, 4ull * std::min<uint32_t>(view.palette_entries, 256));

  const int bits = view.info.biBitCount;
  VLWriteRequest request{};
  request.path = pszFilePath;
  request.pixels = view.pixels;
  request.palette = palette.data();
  request.paletteLayout = TIFFPaletteBGRPad;
  request.width = view.info.biWidth;
  request.height = view.info.biHeight;
  request.tileWidth = tiled == 1 ? tileWidth : 0;
  request.tileLength = tiled == 1 ? tileHeight : 0;
  request.samplesPerPixel = (bits - 1) / 8 + 1;
  // 1- and 4-bit rows are written as they are packed, so their depth stays theirs.
  request.bitsPerSample = bits < 8 ? bits : 8;
  if (buffer != nullptr) {
    // The image is the buffer's; the bitmap brings its palette only.
    request.pixels = buffer->pixels.data;
    request.width = static_cast<int32_t>(buffer->pixels.width);
    request.height = static_cast<int32_t>(buffer->pixels.height);
    request.samplesPerPixel = buffer->pixels.samples;
    request.bitsPerSample = buffer->pixels.bits;
  }
  request.compression = nCompression;
  request.xResolution = nImageRes;
  request.yResolution = nImageRes;
  request.chartScale = nChartScale;
  request.referenceUnit = erefUnit;
  request.repType = erepType;
  request.layout = tiled == 1 ? 1 : 2;
  request.source = &source;

  ResetStdLibError();
  const int32_t result = TIF_WriteFile(&request, 0);
  if (diagnostics) finish_diagnostics(record, pszFilePath, result);
  return save_result(result);
}

extern "C" TIFF60VL_API int32_t TIF_Save(const char* pszFilePath, const void* bitmap, size_t bitmapSize,
                                         int32_t nProjection, int32_t nDatum, int32_t nNumProjParams,
                                         const double* projParams, int32_t nRefPoints, REF_PT_TYPE refPointType,
                                         const TAPPL_REFPOINT* refPoints, int32_t nChartScale, int32_t nCompression,
                                         int32_t nImageRes, int32_t erefUnit, int32_t erepType, int32_t rotate,
                                         double rotationAngle) {
  // The rotation travels through shared settings, not as an argument, so it has to be set before
  // the save starts.
  vl::rotation_settings() = vl::Rotation{rotate != 0, rotationAngle};
  // The two zeros are the tile sizes and the last one the tiled flag, so the tile checks are
  // skipped.
  return TIFLib_Save(pszFilePath, bitmap, bitmapSize, nProjection, nDatum, nNumProjParams, projParams, nRefPoints,
                     refPointType, refPoints, nChartScale, nCompression, nImageRes, 0, 0, erefUnit, erepType, 0);
}

extern "C" TIFF60VL_API int32_t TIF_Save_Tiled(const char* pszFilePath, const void* bitmap, size_t bitmapSize,
                                               int32_t nProjection, int32_t nDatum, int32_t nNumProjParams,
                                               const double* projParams, int32_t nRefPoints,
                                               REF_PT_TYPE refPointType, const TAPPL_REFPOINT* refPoints,
                                               int32_t nChartScale, int32_t nCompression, int32_t nImageRes,
                                               int32_t tileWidth, int32_t tileHeight, int32_t erefUnit,
                                               int32_t erepType) {
  // The final 1 asks for tiles, so both tile sizes must be positive multiples of 16 or the call is
  // refused.
  return TIFLib_Save(pszFilePath, bitmap, bitmapSize, nProjection, nDatum, nNumProjParams, projParams, nRefPoints,
                     refPointType, refPoints, nChartScale, nCompression, nImageRes, tileWidth, tileHeight, erefUnit,
                     erepType, 1);
}

namespace vl {
namespace {

// The re-encoder behind both entry points; `src` is open and is closed here.
// With `palette_output`, the tiles are converted to palette indices as the palette display shows them.
int32_t reencode_chart(TIFF* src, const char* sourcePath, const char* outputPath, int32_t compression,
                       TIFFIOCallbackRoutine callback, bool any_display_mode, bool palette_output = false) {
  if (callback != nullptr) SetTIFFIOCallbackRoutine(callback);
  const auto done = [&](int32_t result) {
    vl::TIFFClose(src);
    SetTIFFIOCallbackRoutine(nullptr);
    return result;
  };
  const int display_mode = TIFF_GetDisplayMode();
  if (!any_display_mode && display_mode != 1 && display_mode != 2) return done(TIF_WRITE_BAD_DISPLAY_MODE);
  uint32_t width = 0, height = 0, tw = 0, tl = 0;
  uint16_t samples = 1, bits = 8;
  float xres = 0.0f, yres = 0.0f;
  ::TIFFGetField(src, TIFFTAG_IMAGEWIDTH, &width);
  ::TIFFGetField(src, TIFFTAG_IMAGELENGTH, &height);
  ::TIFFGetField(src, TIFFTAG_TILEWIDTH, &tw);
  ::TIFFGetField(src, TIFFTAG_TILELENGTH, &tl);
  ::TIFFGetFieldDefaulted(src, TIFFTAG_SAMPLESPERPIXEL, &samples);
  ::TIFFGetFieldDefaulted(src, TIFFTAG_BITSPERSAMPLE, &bits);
  ::TIFFGetField(src, TIFFTAG_XRESOLUTION, &xres);
  ::TIFFGetField(src, TIFFTAG_YRESOLUTION, &yres);
  const char* module = any_display_mode ? "TIF_SaveCvtChart" : "TIF_SaveCvtJPEG";
  if (const std::string limitation = reencode_limitation(src); !limitation.empty()) {
    setLastErrorText(module, "%s: %s", sourcePath, limitation.c_str());
    return done(TIF_WRITE_FAILED);
  }
  // Tiles stay the source's; a source in strips is written in strips (the writer's rows per strip), and one
  // whose tiles libtiff could not write (not multiples of 16) gets tiles of 256 x 256.
  const bool tiled = TIFFIsTiled(src) != 0;
  if (tiled && (tw == 0 || tl == 0 || tw % 16 != 0 || tl % 16 != 0)) tw = tl = 256;
  // Strips stay strips, but a cloud-optimised output is tiled: 512 x 512, the size such readers expect.
  VLWriteLayout layout{};
  TIF_GetWriteLayout(&layout);
  const bool retiled = !tiled && layout.layout == VL_LAYOUT_COG;
  if (retiled) tw = tl = 512;
  if (!tiled && !retiled) tw = tl = 0;
  // What JPEG cannot hold is refused before anything is written.
  const bool indices = palette_output && samples > 1;
  if (compression == COMPRESSION_JPEG && !indices && (bits != 8 || (samples != 1 && samples != 3))) {
    setLastErrorText(module,
                     "%s: JPEG takes 8-bit grey or RGB samples, not %u sample(s) of %u bits; re-encode it with "
                     "deflate, zstd, lzma, lzw or packbits, which keep them",
                     sourcePath, samples, bits);
    return done(TIF_WRITE_BAD_ARGUMENTS);
  }
  TIFFChartDirExt* dir = TIFFGetChartDirExt(src);
  int32_t scale = 0;
  if (dir != nullptr && dir->Header.Header != nullptr) GetIntegerVal(dir->Header.Header, VLF_ChartScale, scale);
  // The palette of the request is the chart header's; without one the writer takes the source's own ColorMap.
  // Palette indices always get the ColorMap they were made with (the writer sees to that).
  std::vector<uint8_t> palette;
  // A header made up from the GeoTIFF tags when the file has none brings no palette of its own.
  const bool header_palette = dir != nullptr && dir->HeaderSource == VL_HDRSRC_CHART_TAG &&
                              chart_header_palette(dir->Header.Header, palette);
  uint16_t* map[3] = {};
  if (!header_palette && ::TIFFGetField(src, TIFFTAG_COLORMAP, &map[0], &map[1], &map[2]) != 1 && samples == 1 &&
      bits == 8) {
    // A grey chart is written with a colour map like every 8-bit chart: the grey ramp its photometric means,
    // not a map of black.
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    ::TIFFGetFieldDefaulted(src, TIFFTAG_PHOTOMETRIC, &photometric);
    palette.assign(4 * 256, 0);
    for (int i = 0; i < 256; ++i) {
      const auto level = static_cast<uint8_t>(photometric == PHOTOMETRIC_MINISWHITE ? 255 - i : i);
      std::fill_n(palette.begin() + 4 * i, 3, level);
    }
  }

  VLChartFileSource source{};
  source.kind = kSourceChartFile;
  source.copyright = TIFF60VL_CONVERT_COPYRIGHT;
  source.directory = dir;
  source.reserved = 2;
  source.palette = nullptr;
  source.file = src;

  VLWriteRequest request{};
  request.path = outputPath;
  request.palette = palette.empty() ? nullptr : palette.data();
  request.paletteLayout = TIFFPaletteRGBPad;
  request.width = static_cast<int32_t>(width);
  request.height = static_cast<int32_t>(height);
  request.tileWidth = static_cast<int32_t>(tw);
  request.tileLength = static_cast<int32_t>(tl);
  // The source's own samples, decoded in the form the file stores them; a palette chart asked for palette
  // indices is re-encoded as it is.
  request.samplesPerPixel = indices ? 1 : samples;
  request.bitsPerSample = indices ? 8 : bits;
  request.compression = compression;
  request.xResolution = static_cast<int32_t>(xres);
  request.yResolution = static_cast<int32_t>(yres);
  request.chartScale = scale;
  request.referenceUnit = 9102;
  request.repType = 2;
  request.layout = tiled || retiled ? 3 : 2;
  request.source = &source;

  return done(save_result(TIF_WriteFile(&request, 1)));
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

// The source of a re-encode, with the failure state cleared first. Unmapped: tiles are read one at a time,
// so the whole source never has to sit in memory.
TIFF* open_reencode_source(const char* sourcePath, const char* outputPath, bool true_color) {
  ResetStdLibError();
  Reset_TIFFErrorString();
  if (sourcePath == nullptr || outputPath == nullptr) return nullptr;
  std::optional<TrueColorReads> reads;
  if (true_color) reads.emplace();
  // Sources of any scheme libtiff decodes (CCITT fax scans, say) are re-encoded; what cannot be decoded is told
  // before anything is written.
  const int any_scheme = VL_SetThreadAnySchemeReads(1);
  TIFF* src = vl::TIFFOpen(sourcePath, "ru");
  VL_SetThreadAnySchemeReads(any_scheme);
  return src;
}

}  // namespace
}  // namespace vl

// The compression is the caller's choice, whatever the name says. The display mode must be 1 or 2,
// which reencode_chart checks after the file is open.
extern "C" TIFF60VL_API int32_t TIF_SaveCvtJPEG(const char* sourcePath, const char* outputPath, int32_t compression,
                                                TIFFIOCallbackRoutine callback) {
  using namespace vl;
  TIFF* src = open_reencode_source(sourcePath, outputPath, false);
  // A null path never reached the open, so it gets the general failure; a failed open gives the
  // system error if one was recorded.
  if (src == nullptr) return sourcePath == nullptr || outputPath == nullptr ? TIF_WRITE_FAILED : recorded_failure();
  return reencode_chart(src, sourcePath, outputPath, compression, callback, false);
}

// Opens the chart in true colour first and looks for a colour map. Charts without one are
// re-encoded in any display mode; the others start over through TIF_SaveCvtJPEG.
extern "C" TIFF60VL_API int32_t TIF_SaveCvtChart(const char* sourcePath, const char* outputPath, int32_t compression,
                                                 TIFFIOCallbackRoutine callback) {
  using namespace vl;
  TIFF* src = open_reencode_source(sourcePath, outputPath, true);
  if (src == nullptr) return sourcePath == nullptr || outputPath == nullptr ? TIF_WRITE_FAILED : recorded_failure();
  // These only receive libtiff's pointers so that the presence of the map can be tested; the
  // arrays belong to the open file and are not freed here.
  uint16_t* r = nullptr;
  uint16_t* g = nullptr;
  uint16_t* b = nullptr;
  // A chart with a colour map is read as the display mode has it, exactly as by TIF_SaveCvtJPEG.
  if (::TIFFGetField(src, TIFFTAG_COLORMAP, &r, &g, &b) == 1) {
    // Closed first because TIF_SaveCvtJPEG opens the file again itself, this time without
    // true-colour reads, and then also applies the display mode limit.
    vl::TIFFClose(src);
    return TIF_SaveCvtJPEG(sourcePath, outputPath, compression, callback);
  }
  return reencode_chart(src, sourcePath, outputPath, compression, callback, true);
}

// Writes one palette index per pixel, so it takes only compressions that return every index
// unchanged, and it refuses the two unfit ones before any file is opened.
extern "C" TIFF60VL_API int32_t TIF_SaveCvtPalette(const char* sourcePath, const char* outputPath,
                                                   int32_t compression, TIFFIOCallbackRoutine callback) {
  using namespace vl;
  // A lossy codec may turn index 17 into 18, which can be a wholly different colour; WebP,
  // moreover, takes RGB images only.
  if (compression == COMPRESSION_JPEG || compression == COMPRESSION_WEBP) {
    // This way out never reaches open_reencode_source, which otherwise clears the error state.
    ResetStdLibError();
    Reset_TIFFErrorString();
    setLastErrorText("TIF_SaveCvtPalette", "%s: palette indices cannot be kept by compression %d; choose lzw, "
                     "deflate, zstd, lzma, packbits or none", outputPath != nullptr ? outputPath : "", compression);
    return TIF_WRITE_BAD_ARGUMENTS;
  }
  TIFF* src = open_reencode_source(sourcePath, outputPath, false);
  if (src == nullptr) return sourcePath == nullptr || outputPath == nullptr ? TIF_WRITE_FAILED : recorded_failure();
  // The first flag keeps the display mode limit, and the second turns on the conversion to
  // indices.
  return reencode_chart(src, sourcePath, outputPath, compression, callback, false, true);
}
