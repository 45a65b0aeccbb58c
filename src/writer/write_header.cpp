// Setting every tag of a chart TIFF being written: image layout, codec, palette, georeference, chart header.
#include <algorithm>
#include <cstring>
#include <vector>

#include <tiff60vl/frame.h>
#include <tiff60vl/tifflayer.h>
#include <tiff60vl/writer.h>

#include "frame/error_state.h"
#include "platform/platform.h"
#include "writer/buffer_source.h"
#include "writer/writer_internal.h"

namespace vl {
namespace {

// Turns a write request into the tags of an open output. setup_output first settles the source
// kind, since the pixel layout, JPEG settings, description and georeference all depend on it, then
// checks sizes and sets the tags, with the codec ahead of the codec's own tags. The colour map and
// the georeference come last, the latter handed to the writer for that kind. The first refusal
// returns false and leaves closing the output to the caller.
constexpr const char* kModule = "WriteTIFHdr";
// Target size of an uncompressed strip; the row count is derived from it in setup_output.
constexpr int kStripBytes = 8192;
constexpr int kDefaultJpegQuality = 65;
constexpr size_t kJpegTablesRoom = 1024;

struct ImageLayout {
  uint16_t photometric;
  uint32_t bytes_per_row;
};

// The photometric of a chart-file source whose samples the output keeps as they are, beyond the 8-bit palette
// and RGB forms every writer shares: 16-bit samples, an alpha or other extra sample, 1- and 2-bit images.
bool source_layout(const WriteJob& job, ImageLayout& layout) {
  const VLWriteRequest& r = *job.request;
  if (job.chart == nullptr || job.chart->file == nullptr) return false;
  TIFF* src = job.chart->file;
  uint16_t samples = 1, bits = 8, photometric = PHOTOMETRIC_MINISBLACK;
  ::TIFFGetFieldDefaulted(src, TIFFTAG_SAMPLESPERPIXEL, &samples);
  ::TIFFGetFieldDefaulted(src, TIFFTAG_BITSPERSAMPLE, &bits);
  ::TIFFGetField(src, TIFFTAG_PHOTOMETRIC, &photometric);
  if (samples != r.samplesPerPixel || bits != r.bitsPerSample) return false;  // converted samples
  const bool classic = (samples == 1 && (bits == 4 || bits == 8)) || (samples == 3 && bits == 8);
  if (classic && !(samples == 1 && photometric != PHOTOMETRIC_PALETTE && bits == 4)) return false;
  // Decoded YCbCr JPEG comes as RGB; other colour forms keep their photometric.
  if (photometric == PHOTOMETRIC_YCBCR) photometric = PHOTOMETRIC_RGB;
  if (samples == 1 && photometric != PHOTOMETRIC_PALETTE && photometric != PHOTOMETRIC_MINISWHITE)
    photometric = PHOTOMETRIC_MINISBLACK;
  if (samples > 1 && samples < 3) photometric = PHOTOMETRIC_MINISBLACK;
  if (samples >= 3 && photometric != PHOTOMETRIC_SEPARATED) photometric = PHOTOMETRIC_RGB;
  const uint64_t row_bits = static_cast<uint64_t>(r.width) * samples * bits;
  layout = {photometric, static_cast<uint32_t>((row_bits + 7) / 8)};
  return true;
}

bool layout_for(const WriteJob& job, ImageLayout& layout) {
  const VLWriteRequest& r = *job.request;
  const int64_t width = r.width;
  if (source_layout(job, layout)) return true;
  // Samples of a caller's buffer that no chart header describes are written as they are.
  if (const BufferWrite* b = current_buffer_write(); b != nullptr && job.kind == kSourceAppGeoref && !b->pixels.chartLayout()) {
    layout = {buffer_photometric(b->pixels), static_cast<uint32_t>(b->pixels.rowBytes())};
    return true;
  }
  switch (r.samplesPerPixel * r.bitsPerSample) {
    case 1:
      layout = {PHOTOMETRIC_MINISBLACK, static_cast<uint32_t>((width + 7) / 8)};
      return true;
    case 4:
      layout = {PHOTOMETRIC_PALETTE, static_cast<uint32_t>((width + 1) / 2)};
      return true;
    case 8:
      layout = {PHOTOMETRIC_PALETTE, static_cast<uint32_t>(width)};
      return true;
    case 24: {
      const bool ycbcr = (job.palette_flag || job.kind == kSourceChartFile) && r.compression == COMPRESSION_JPEG;
      layout = {static_cast<uint16_t>(ycbcr ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_RGB), static_cast<uint32_t>(3 * width)};
      return true;
    }
    default:
      return false;
  }
}

// One palette entry's R, G, B in the request's layout.
bool palette_rgb(const uint8_t* palette, int32_t layout, int i, uint8_t rgb[3]) {
  const uint8_t* e = nullptr;
  switch (layout) {
    case TIFFPaletteRGBPad: e = palette + 4 * i; rgb[0] = e[0], rgb[1] = e[1], rgb[2] = e[2]; return true;
    case TIFFPaletteBGRPad: e = palette + 4 * i; rgb[0] = e[2], rgb[1] = e[1], rgb[2] = e[0]; return true;
    case TIFFPaletteRGB: e = palette + 3 * i; rgb[0] = e[0], rgb[1] = e[1], rgb[2] = e[2]; return true;
    case TIFFPaletteBGR: e = palette + 3 * i; rgb[0] = e[2], rgb[1] = e[1], rgb[2] = e[0]; return true;
    default: return false;
  }
}

// The ColorMap of a chart-file source as libtiff read it, when it has one.
bool source_color_map(const WriteJob& job, uint16_t* map[3], int& entries) {
  if (job.chart == nullptr || job.chart->file == nullptr) return false;
  if (::TIFFGetField(job.chart->file, TIFFTAG_COLORMAP, &map[0], &map[1], &map[2]) != 1) return false;
  uint16_t bits = 8;
  ::TIFFGetFieldDefaulted(job.chart->file, TIFFTAG_BITSPERSAMPLE, &bits);
  entries = bits < 8 ? 1 << bits : 256;
  return map[0] != nullptr && map[1] != nullptr && map[2] != nullptr;
}

// Whether a re-encoded 24-bit chart carries a ColorMap: the palette display needs one to open it.
bool reencode_keeps_color_map(const WriteJob& job, int bits_per_pixel) {
  if (job.chart == nullptr || bits_per_pixel != 24 || job.request->bitsPerSample != 8) return false;
  uint16_t* map[3] = {};
  int entries = 0;
  return job.request->palette != nullptr || source_color_map(job, map, entries);
}

bool set_color_map(WriteJob& job, int bits_per_pixel) {
  const VLWriteRequest& r = *job.request;
  const int n = bits_per_pixel < 8 ? 1 << bits_per_pixel : 256;
  // Palette indices of a chart-file source are its own or were converted with its ColorMap: that map, entry for
  // entry, is theirs. A 24-bit output takes the request's palette (the chart header's) and else the same map.
  uint16_t* source_map[3] = {};
  int source_entries = 0;
  if (job.palette == nullptr && (bits_per_pixel != 24 || r.palette == nullptr) &&
      source_color_map(job, source_map, source_entries)) {
    std::vector<uint16_t> maps(3 * static_cast<size_t>(n), 0);
    for (int c = 0; c < 3; ++c)
      std::copy_n(source_map[c], std::min(n, source_entries), maps.begin() + static_cast<ptrdiff_t>(c) * n);
    return TIFFSetField(job.out, TIFFTAG_COLORMAP, maps.data(), maps.data() + n, maps.data() + 2 * n) == 1;
  }
  const uint8_t* palette = job.palette != nullptr ? job.palette : r.palette;
  const int32_t palette_layout = job.palette != nullptr ? job.palette_layout : r.paletteLayout;
  if (palette_layout < 1 || palette_layout > 4) {
    setLastErrorText(kModule, "Palette layout %d is not one of 1 to 4", palette_layout);
    return false;
  }
  if (palette == nullptr) {
    setLastErrorText(kModule, "A %d-bit palette image needs a palette", bits_per_pixel);
    return false;
  }
  std::vector<uint16_t> maps(3 * static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    uint8_t rgb[3];
    palette_rgb(palette, palette_layout, i, rgb);
    for (int c = 0; c < 3; ++c) maps[static_cast<size_t>(c * n + i)] = static_cast<uint16_t>(rgb[c] * 65535 / 255);
  }
  return TIFFSetField(job.out, TIFFTAG_COLORMAP, maps.data(), maps.data() + n, maps.data() + 2 * n) == 1;
}

// The sample format and extra samples (an alpha) of a chart-file source whose samples the output keeps.
bool keep_sample_form(const WriteJob& job) {
  if (job.chart == nullptr || job.chart->file == nullptr) return true;
  TIFF* src = job.chart->file;
  uint16_t samples = 1, bits = 8;
  ::TIFFGetFieldDefaulted(src, TIFFTAG_SAMPLESPERPIXEL, &samples);
  ::TIFFGetFieldDefaulted(src, TIFFTAG_BITSPERSAMPLE, &bits);
  if (samples != job.request->samplesPerPixel || bits != job.request->bitsPerSample) return true;
  uint16_t format = SAMPLEFORMAT_UINT;
  if (::TIFFGetField(src, TIFFTAG_SAMPLEFORMAT, &format) == 1 && format != SAMPLEFORMAT_UINT &&
      TIFFSetField(job.out, TIFFTAG_SAMPLEFORMAT, format) != 1)
    return false;
  uint16_t count = 0;
  uint16_t* kinds = nullptr;
  if (::TIFFGetField(src, TIFFTAG_EXTRASAMPLES, &count, &kinds) == 1 && count > 0 && count < samples &&
      TIFFSetField(job.out, TIFFTAG_EXTRASAMPLES, count, kinds) != 1)
    return false;
  return true;
}

// A chart source gives the quality in its header, or 75 when that is missing or outside 1 to 100.
// A description gives its own value unchecked, and other sources get the default after a message
// box.
int jpeg_quality(const WriteJob& job) {
  if (job.chart != nullptr && job.chart->file != nullptr) {
    // The quality of the source's own header, when it has one.
    const auto* dir = static_cast<const TIFFChartDirExt*>(job.chart->directory);
    if (dir != nullptr && dir->Header.Header != nullptr) {
      int32_t quality = 0;
      if (GetIntegerVal(dir->Header.Header, VLF_JPEGQuality, quality) == 1 && quality > 0 && quality <= 100)
        return quality;
    }
    return 75;
  }
  if (job.description != nullptr) {
    const VLDescriptionSource& d = *job.description->source;
    // A side effect beyond the quality: the description's progress routine becomes the
    // process-wide I/O callback, which TIF_WriteFile clears when it ends.
    if (d.progress != nullptr) SetTIFFIOCallbackRoutine(d.progress);
    return d.jpegQuality;
  }
  showMessageBox("No facility for setting JPEG quality from generic files\n  setting to 65", kMessageBoxOk);
  return kDefaultJpegQuality;
}

}  // namespace

bool setup_output(WriteJob& job) {
  VLWriteRequest& r = *job.request;
  TIFF* out = job.out;
  const int32_t kind = r.source != nullptr ? *static_cast<const int32_t*>(r.source) : kSourceNone;
  job.kind = kSourceNone;
  job.format = 2;
  if (kind == kSourceAppGeoref) {
    job.kind = kind;
    job.app = static_cast<VLAppGeorefSource*>(r.source);
    job.format = 7;
  } else if (kind == kSourceChartFile || kind == kSourceRawTiles) {
    job.kind = kind;
    job.chart = static_cast<VLChartFileSource*>(r.source);
    if (job.chart->file == nullptr) {
      setLastErrorText(kModule, "Source descriptor of kind %d names no open file", kind);
      return false;
    }
    choose_chart_file_format(job);
  } else if (kind == kSourceDescription) {
    job.kind = kind;
    if (!build_description_header(job)) return false;
  }
  if (r.width <= 0 || r.height <= 0) {
    setLastErrorText(kModule, "Image size %d x %d is not positive", r.width, r.height);
    return false;
  }
  ImageLayout layout{};
  if (!layout_for(job, layout)) {
    setLastErrorText(kModule, "%d samples of %d bits per pixel cannot be written", r.samplesPerPixel,
                     r.bitsPerSample);
    return false;
  }
  const int bits_per_pixel = r.samplesPerPixel * r.bitsPerSample;
  job.tiled = tiled_layout(r.layout) && r.tileWidth > 0 && r.tileLength > 0;
  if (tiled_layout(r.layout) && !job.tiled) {
    setLastErrorText(kModule, "Tiled layout %d with tile size %d x %d", r.layout, r.tileWidth, r.tileLength);
    return false;
  }
  uint32_t rows_per_strip = kStripBytes / (layout.bytes_per_row > 0 ? layout.bytes_per_row : 1);
  if (rows_per_strip < 1) rows_per_strip = 1;
  // The JPEG codec takes whole blocks of 8 rows, of 16 once the chroma is subsampled: a strip of 27 rows
  // would be refused at the first row.
  if (r.compression == COMPRESSION_JPEG) rows_per_strip = rows_per_strip < 16 ? 16 : rows_per_strip / 16 * 16;

  bool ok = TIFFSetField(out, TIFFTAG_SUBFILETYPE, 0) == 1 && TIFFSetField(out, TIFFTAG_IMAGEWIDTH, r.width) == 1 &&
            TIFFSetField(out, TIFFTAG_IMAGELENGTH, r.height) == 1 &&
            TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, r.bitsPerSample) == 1 &&
            TIFFSetField(out, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) == 1;
  if (!ok) return false;
  // A resolution of 0 is none: readers divide by it. A chart-file source's own resolution is taken over later.
  if (r.xResolution > 0 && TIFFSetField(out, TIFFTAG_XRESOLUTION, static_cast<float>(r.xResolution)) != 1) return false;
  if (r.yResolution > 0 && TIFFSetField(out, TIFFTAG_YRESOLUTION, static_cast<float>(r.yResolution)) != 1) return false;
  if (TIFFSetField(out, TIFFTAG_COMPRESSION, r.compression) != 1) return false;
  // Charts keep every pixel: WebP, lossy unless told otherwise, is written lossless.
  if (r.compression == COMPRESSION_WEBP && TIFFSetField(out, TIFFTAG_WEBP_LOSSLESS, 1) != 1) return false;
  if (!apply_encoder_settings(out, r)) return false;
  if (r.compression == COMPRESSION_JPEG && job.kind != kSourceRawTiles) {
    job.jpeg_quality = jpeg_quality(job);  // also installs a description source's progress routine
    if (write_options().jpegQuality > 0) job.jpeg_quality = write_options().jpegQuality;
    if (TIFFSetField(out, TIFFTAG_JPEGQUALITY, job.jpeg_quality) != 1) return false;
  }
  if (r.compression == COMPRESSION_JPEG) {
    // The codec makes its tables only when the first tile is encoded. Zero bytes in their place reserve room
    // in a provisional directory, and tell the codec to put its own tables there; a raw copy sets the
    // source's tables over them.
    static const std::vector<uint8_t> placeholder(kJpegTablesRoom, 0);
    if (TIFFSetField(out, TIFFTAG_JPEGTABLES, static_cast<uint32_t>(placeholder.size()), placeholder.data()) != 1)
      return false;
  }
  ok = TIFFSetField(out, TIFFTAG_PHOTOMETRIC, layout.photometric) == 1 &&
       TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, r.samplesPerPixel) == 1 &&
       TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1;
  if (!ok || !keep_sample_form(job)) return false;
  if (const BufferWrite* b = current_buffer_write(); b != nullptr && job.kind == kSourceAppGeoref &&
                                                      !set_buffer_sample_form(out, b->pixels))
    return false;
  if (layout.photometric == PHOTOMETRIC_YCBCR && job.kind != kSourceRawTiles) {
    // The encoder takes RGB tiles and converts them itself.
    if (TIFFSetField(out, TIFFTAG_YCBCRSUBSAMPLING, 2, 2) != 1) return false;
    if (TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1) return false;
  }
  if (job.tiled) {
    if (TIFFSetField(out, TIFFTAG_TILEWIDTH, r.tileWidth) != 1 || TIFFSetField(out, TIFFTAG_TILELENGTH, r.tileLength) != 1)
      return false;
  } else if (TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rows_per_strip) != 1) {
    return false;
  }

  // ImageDescription: the chart file name, else the source's own, else the output path.
  const char* description = r.path;
  char* source_description = nullptr;
  if (job.app != nullptr && job.app->chartFileName != nullptr)
    description = job.app->chartFileName;
  else if (job.chart != nullptr && ::TIFFGetField(job.chart->file, TIFFTAG_IMAGEDESCRIPTION, &source_description) == 1)
    description = source_description;
  else if (job.description != nullptr && job.description->image != nullptr &&
           ::TIFFGetField(job.description->image, TIFFTAG_IMAGEDESCRIPTION, &source_description) == 1)
    description = source_description;
  if (description != nullptr && TIFFSetField(out, TIFFTAG_IMAGEDESCRIPTION, description) != 1) return false;

  if (layout.photometric == PHOTOMETRIC_PALETTE || job.palette_flag || reencode_keeps_color_map(job, bits_per_pixel)) {
    if (job.kind == kSourceDescription && !load_description_palette(job)) return false;
    if (!set_color_map(job, bits_per_pixel)) return false;
  }

  if (job.kind == kSourceAppGeoref) return write_app_georef(job);
  if (job.kind == kSourceChartFile || job.kind == kSourceRawTiles) return take_over_chart_georef(job);
  if (job.kind == kSourceDescription) return attach_description_header(job);
  return true;
}

}  // namespace vl
