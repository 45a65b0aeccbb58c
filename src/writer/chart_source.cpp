// A chart TIFF as the source of a write: its GeoTIFF values and chart header taken over as they stand.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <tiff60vl/header.h>
#include <tiff60vl/import.h>
#include <tiff60vl/tifflayer.h>

#include "frame/error_state.h"
#include "header/header_memory.h"
#include "platform/platform.h"
#include "tifflayer/file_state.h"
#include "writer/writer_internal.h"

namespace vl {
namespace {

constexpr const char* kModule = "WriteTIFHdr";

// Hands a value straight to libtiff below the layer: the source's GeoTIFF arrays go out as they were read,
// without passing through a GeoKey set.
int set_below_layer(TIFF* tif, uint32_t tag, ...) {
  TiffFileState* st = file_state(tif);
  if (st == nullptr || st->parent_set == nullptr) return 0;
  va_list ap;
  va_start(ap, tag);
  const int ok = st->parent_set(tif, tag, ap);
  va_end(ap);
  return ok;
}

bool copy_geotiff_values(TIFF* out, TIFF* source, const TIFFChartDirExt& src) {
  // A rotated or sheared chart is placed by its ModelTransformation alone: without it the output has no
  // georeference. Set through the layer, it is written with the final directory.
  const TiffFileState* st = file_state(source);
  if (st != nullptr && st->has_read_transformation &&
      TIFFSetField(out, TIFFTAG_VL_MODELTRANSFORMATION, st->read_transformation) != 1)
    return false;
  const double* s = src.PixelScale;
  if ((s[0] != 0.0 || s[1] != 0.0) && set_below_layer(out, TIFFTAG_VL_MODELPIXELSCALE, s) != 1) return false;
  if (src.TiePoints != nullptr && src.NumTiePoints > 0 &&
      set_below_layer(out, TIFFTAG_VL_MODELTIEPOINT, static_cast<uint32_t>(src.NumTiePoints) * 6u, src.TiePoints) != 1)
    return false;
  if (src.GeoKeyDirectory != nullptr && src.GeoKeyDirectoryLength >= 4 &&
      set_below_layer(out, TIFFTAG_VL_GEOKEYDIRECTORY, src.GeoKeyDirectoryLength, src.GeoKeyDirectory) != 1)
    return false;
  if (src.GeoDoubleParams != nullptr && src.NumGeoDoubleParams > 0 &&
      set_below_layer(out, TIFFTAG_VL_GEODOUBLEPARAMS, src.NumGeoDoubleParams, src.GeoDoubleParams) != 1)
    return false;
  if (src.GeoASCIIParams != nullptr && set_below_layer(out, TIFFTAG_VL_GEOASCIIPARAMS, src.GeoASCIIParams) != 1)
    return false;
  return true;
}

}  // namespace

namespace {

// Version fields that count from 1: a header that leaves them 0 would name no edition or release.
void number_from_one(VelmoraPrivHeaders* header, VLField field) {
  int32_t value = -1;
  if (GetIntegerVal(header, field, value) == 1 && value == 0) SetShortVLField(header, field, 1);
}

}  // namespace

bool attach_chart_header(WriteJob& job, const VLHeaderWrapper& source, const std::string& extension) {
  if (source.Header == nullptr) {
    showMessageBox("Can't create VelmoraHeader: No Georef Info!", kMessageBoxOk);
    return false;
  }
  TIFFChartDirExt* ext = TIFFGetChartDirExt(job.out);
  if (ext == nullptr) return false;
  int32_t source_format = 0;
  GetIntegerVal(source.Header, VLF_SrcFmt, source_format);
  VLHeaderWrapper wrapper = source;
  VelmoraPrivHeaders* header = nullptr;
  if (source_format == ATTRIBUTE_REQUEST && !job.palette_flag) {
    // A placeholder: the application's attributes become a header for the directory being written.
    wrapper.Aux = job.out;
    header = built_header(SetupVelmoraHeader(&wrapper, ATTRIBUTE_REQUEST));
  } else {
    // Aerial photos and aeronautical charts carry the name of their colour index table.
    ExtendedInfoHeader* xinfo = nullptr;
    if ((job.format == SRC_AERIAL_PHOTO || job.format == SRC_AERONAUTICAL) && wrapper.XtInfo == nullptr &&
        GetVLHeaderXtendedInfo(source.Header) == 0) {
      const std::string index = withExtension(job.request->path, ".hix");
      xinfo = SetupXTendedInfo(index.c_str(), SRC_AERIAL_PHOTO);
      wrapper.XtInfo = xinfo;
    }
    const auto room = static_cast<int32_t>(extension.empty() ? 0 : extension.size() + 1);
    header = ConvertVelmoraHeaderReferences(&wrapper, VLCVT_RELOCATE, room);
    FreeVelmoraHeaderMem(xinfo);
    if (header != nullptr && room > 0) {
      char* text = reinterpret_cast<char*>(header) + wrapper.Size;
      std::memcpy(text, extension.c_str(), extension.size() + 1);
      wrapper.Size += static_cast<uint32_t>(room);
      SetCharPtrVLField(header, VLF_FileExt, text);
    }
  }
  if (header == nullptr) {
    showMessageBox("Failure to create VelmoraHeader (Georef Info)!", kMessageBoxOk);
    return false;
  }
  const VLWriteRequest& r = *job.request;
  FreeVelmoraHeaderMem(ext->Header.Header);
  ext->Header = VLHeaderWrapper{};
  ext->Header.Size = wrapper.Size;
  ext->Header.Header = header;
  ext->Header.Aux = job.out;
  SetLongVLField(header, VLF_SrcFmt, job.format);
  // A header-info-only chart keeps the tiling of the chart it describes.
  if (job.format != SRC_HDR_INFO_ONLY) {
    SetLongVLField(header, VLF_TileWidth, r.tileWidth);
    SetLongVLField(header, VLF_TileHeight, r.tileLength);
  }
  SetFloatVLField(header, VLF_ResX, static_cast<float>(r.xResolution));
  SetFloatVLField(header, VLF_ResY, static_cast<float>(r.yResolution));
  number_from_one(header, VLF_EditionNum);
  number_from_one(header, VLF_ReleaseVersionNum);
  if (job.jpeg_quality > 0) {
    // A version-2 header keeps its quality in a word of its own, outside the numbered fields.
    if (header->VersionInfo.Version == 2)
      header->V2.JPEGQuality = job.jpeg_quality;
    else
      SetLongVLField(header, VLF_JPEGQuality, job.jpeg_quality);
  }
  return TIFFSetField(job.out, TIFFTAG_VL_CHARTHEADER, 0u, nullptr) == 1;
}

namespace {

// A raw copy keeps the source's colour form and its JPEG tables, without which its tiles cannot be decoded.
bool copy_raw_form(TIFF* out, TIFF* src) {
  uint16_t photometric = 0;
  if (::TIFFGetField(src, TIFFTAG_PHOTOMETRIC, &photometric) == 1 && TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric) != 1)
    return false;
  uint16_t h = 0, v = 0;
  if (photometric == PHOTOMETRIC_YCBCR && ::TIFFGetField(src, TIFFTAG_YCBCRSUBSAMPLING, &h, &v) == 1 &&
      TIFFSetField(out, TIFFTAG_YCBCRSUBSAMPLING, h, v) != 1)
    return false;
  uint16_t compression = 0;
  ::TIFFGetField(src, TIFFTAG_COMPRESSION, &compression);
  uint32_t count = 0;
  void* tables = nullptr;
  if (compression == COMPRESSION_JPEG && ::TIFFGetField(src, TIFFTAG_JPEGTABLES, &count, &tables) == 1 && count > 0 &&
      TIFFSetField(out, TIFFTAG_JPEGTABLES, count, tables) != 1)
    return false;
  // Copied tiles still hold the differences of a predictor: without the tag a reader takes them for pixels.
  uint16_t predictor = PREDICTOR_NONE;
  if (::TIFFGetField(src, TIFFTAG_PREDICTOR, &predictor) == 1 && predictor != PREDICTOR_NONE &&
      TIFFSetField(out, TIFFTAG_PREDICTOR, predictor) != 1)
    return false;
  return true;
}

}  // namespace

bool stored_tiles_fit(TIFF* src, TIFF* out) {
  // Settings given for the encoder are for tiles coded anew.
  if (explicit_coding()) return false;
  // Blocks are copied one for one only into units of the same shape.
  uint32_t shape[2][2] = {};
  TIFF* both[2] = {src, out};
  for (int f = 0; f < 2; ++f) {
    if (TIFFIsTiled(both[f])) {
      ::TIFFGetField(both[f], TIFFTAG_TILEWIDTH, &shape[f][0]);
      ::TIFFGetField(both[f], TIFFTAG_TILELENGTH, &shape[f][1]);
    } else {
      uint32_t length = 0;
      ::TIFFGetFieldDefaulted(both[f], TIFFTAG_ROWSPERSTRIP, &shape[f][1]);
      ::TIFFGetField(both[f], TIFFTAG_IMAGELENGTH, &length);
      shape[f][1] = std::min(shape[f][1], length);
    }
  }
  if ((TIFFIsTiled(src) != 0) != (TIFFIsTiled(out) != 0) || shape[0][0] != shape[1][0] || shape[0][1] != shape[1][1])
    return false;
  uint16_t values[2][4] = {};
  TIFF* files[2] = {src, out};
  for (int f = 0; f < 2; ++f) {
    ::TIFFGetFieldDefaulted(files[f], TIFFTAG_COMPRESSION, &values[f][0]);
    ::TIFFGetFieldDefaulted(files[f], TIFFTAG_SAMPLESPERPIXEL, &values[f][1]);
    ::TIFFGetFieldDefaulted(files[f], TIFFTAG_BITSPERSAMPLE, &values[f][2]);
    ::TIFFGetFieldDefaulted(files[f], TIFFTAG_PLANARCONFIG, &values[f][3]);
  }
  return std::equal(values[0], values[0] + 4, values[1]);
}

namespace {

constexpr int32_t kChartTypeAero = 4;
constexpr int32_t kPaletteEntries = 256;

// The first palette block of a header's extended information, when all of its 256 entries lie inside the block.
const uint8_t* extended_palette(VelmoraPrivHeaders* header) {
  const uint8_t* block = GetBytePtrVLField(header, VLF_XBlock1);
  if (block == nullptr || reinterpret_cast<const char*>(block) == GetVLUndefinedFieldMarker()) return nullptr;
  VLPaletteHead head{};
  if (headerBlockExtent(block) < sizeof head) return nullptr;
  std::memcpy(&head, block, sizeof head);
  if (head.Count < kPaletteEntries || headerBlockExtent(block) < sizeof head + 4u * kPaletteEntries) return nullptr;
  return block + sizeof head;
}

}  // namespace

bool chart_header_palette(VelmoraPrivHeaders* header, std::vector<uint8_t>& rgb_pad) {
  const uint8_t* block = header != nullptr ? GetBytePtrVLField(header, VLF_Palette) : nullptr;
  if (block == nullptr || reinterpret_cast<const char*>(block) == GetVLUndefinedFieldMarker()) return false;
  const size_t extent = headerBlockExtent(block);
  VLPaletteHead head{};
  if (extent < sizeof head) return false;
  std::memcpy(&head, block, sizeof head);
  if (head.Count <= 0) return false;
  // Only the entries that lie inside the header's block; those past its count stay black, as the writer has it.
  const size_t count = std::min<size_t>({static_cast<size_t>(head.Count), kPaletteEntries, (extent - sizeof head) / 4});
  if (count == 0) return false;
  // A palette of nothing but black holds no colours: it is the empty block a header made without one lays down.
  const uint8_t* entries = block + sizeof head;
  bool any_colour = false;
  for (size_t i = 0; i < count && !any_colour; ++i) any_colour = (entries[4 * i] | entries[4 * i + 1] | entries[4 * i + 2]) != 0;
  if (!any_colour) return false;
  rgb_pad.assign(4 * static_cast<size_t>(kPaletteEntries), 0);
  std::memcpy(rgb_pad.data(), entries, 4 * count);
  return true;
}

void choose_chart_file_format(WriteJob& job) {
  VLChartFileSource& chart = *job.chart;
  const auto* dir = static_cast<const TIFFChartDirExt*>(chart.directory);
  if (dir == nullptr) dir = TIFFGetChartDirExt(chart.file);
  VelmoraPrivHeaders* header = dir != nullptr ? dir->Header.Header : nullptr;
  job.format = SRC_VELMORA_GEOTIFF;
  if (header == nullptr) return;
  int32_t format = 0, type = 0;
  GetIntegerVal(header, VLF_SrcFmt, format);
  GetIntegerVal(header, VLF_ChartType, type);
  if (format == SRC_GENERIC_GEOTIFF && job.request->height == 1) {
    job.format = SRC_HDR_INFO_ONLY;
  } else if (type == kChartTypeAero) {
    if (chart.palette != nullptr) {
      job.format = SRC_AERONAUTICAL;
      job.palette_flag = true;
      job.palette = chart.palette;
      job.palette_layout = TIFFPaletteRGBPad;
    } else if (job.request->compression == COMPRESSION_JPEG) {
      job.format = SRC_AERONAUTICAL;
      if (const uint8_t* palette = extended_palette(header)) {
        job.palette = palette;
        job.palette_layout = TIFFPaletteRGBPad;
      }
    }
  }
}

bool take_over_chart_georef(WriteJob& job) {
  const VLChartFileSource& chart = *job.chart;
  const TIFFChartDirExt* src = TIFFGetChartDirExt(chart.file);
  // The chart's own copyright notice stands; the writer's notice marks a chart that had none.
  char* own_copyright = nullptr;
  const char* copyright =
      vl::TIFFGetField(chart.file, TIFFTAG_VL_COPYRIGHT, &own_copyright) == 1 && own_copyright != nullptr && *own_copyright != '\0'
          ? own_copyright
          : chart.copyright;
  if (copyright != nullptr && TIFFSetField(job.out, TIFFTAG_VL_COPYRIGHT, copyright) != 1) return false;
  uint32_t failed = 0;
  if (!keep_source_tags(job.out, chart.file, failed)) {
    setLastErrorText(kModule, "Tag %u of the source could not be set on the output", failed);
    return false;
  }
  uint16_t src_compression = 0;
  ::TIFFGetField(chart.file, TIFFTAG_COMPRESSION, &src_compression);
  const bool raw = job.kind == kSourceRawTiles || stored_tiles_fit(chart.file, job.out);
  if (raw && !copy_raw_form(job.out, chart.file)) return false;
  if (src == nullptr) return attach_chart_header(job, VLHeaderWrapper{});
  if (!copy_geotiff_values(job.out, chart.file, *src)) {
    setLastErrorText(kModule, "The GeoTIFF values of the source could not be set");
    return false;
  }
  return attach_chart_header(job, src->Header);
}

}  // namespace vl
