// A chart TIFF as the source of a write: its GeoTIFF values and chart header taken over as they stand.
#include <cstring>

#include <tiff60vl/header.h>
#include <tiff60vl/tifflayer.h>

#include "frame/error_state.h"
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

bool copy_geotiff_values(TIFF* out, const TIFFChartDirExt& src) {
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

VelmoraPrivHeaders* attach_header_copy(WriteJob& job, VelmoraPrivHeaders* header, uint32_t size) {
  TIFFChartDirExt* ext = TIFFGetChartDirExt(job.out);
  if (ext == nullptr) return nullptr;
  VLHeaderWrapper wrapper{};
  wrapper.Size = size;
  wrapper.Header = header;
  VelmoraPrivHeaders* copy = ConvertVelmoraHeaderReferences(&wrapper, VLCVT_RELOCATE, 0);
  if (copy == nullptr) {
    showMessageBox("Failure to create VelmoraHeader (Georef Info)!", kMessageBoxOk);
    return nullptr;
  }
  const VLWriteRequest& r = *job.request;
  FreeVelmoraHeaderMem(ext->Header.Header);
  ext->Header = VLHeaderWrapper{};
  ext->Header.Size = wrapper.Size;
  ext->Header.Header = copy;
  ext->Header.Aux = job.out;
  SetLongVLField(copy, VLF_TileWidth, r.tileWidth);
  SetLongVLField(copy, VLF_TileHeight, r.tileLength);
  SetFloatVLField(copy, VLF_ResX, static_cast<float>(r.xResolution));
  SetFloatVLField(copy, VLF_ResY, static_cast<float>(r.yResolution));
  return copy;
}

namespace {

bool copy_chart_header(WriteJob& job, const TIFFChartDirExt& src) {
  return attach_header_copy(job, src.Header.Header, src.Header.Size) != nullptr &&
         TIFFSetField(job.out, TIFFTAG_VL_CHARTHEADER, 0u, nullptr) == 1;
}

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
  return true;
}

}  // namespace

bool take_over_chart_georef(WriteJob& job) {
  const VLChartFileSource& chart = *job.chart;
  const TIFFChartDirExt* src = TIFFGetChartDirExt(chart.file);
  if (chart.copyright != nullptr && TIFFSetField(job.out, TIFFTAG_VL_COPYRIGHT, chart.copyright) != 1) return false;
  uint16_t src_compression = 0;
  ::TIFFGetField(chart.file, TIFFTAG_COMPRESSION, &src_compression);
  const bool raw = job.kind == kSourceRawTiles || src_compression == job.request->compression;
  if (raw && !copy_raw_form(job.out, chart.file)) return false;
  if (src == nullptr) return true;
  if (!copy_geotiff_values(job.out, *src)) {
    setLastErrorText(kModule, "The GeoTIFF values of the source could not be set");
    return false;
  }
  if (src->Header.Header != nullptr && !copy_chart_header(job, *src)) return false;
  return true;
}

}  // namespace vl
