// Description files as the source of a write: the chart header built from a photo description or image metadata.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <tiff60vl/fileio.h>
#include <tiff60vl/frame.h>
#include <tiff60vl/geotiff.h>
#include <tiff60vl/header.h>
#include <tiff60vl/import.h>
#include <tiff60vl/tifflayer.h>

#include "frame/error_state.h"
#include "geotiff/projected_grid.h"
#include "header/header_memory.h"
#include "platform/platform.h"
#include "writer/writer_internal.h"

namespace vl {
namespace {

constexpr const char* kModule = "WriteTIFHdr";
constexpr int32_t kPaletteEntries = 256;

// The renamed output path handed back in the request; it must outlive the call that made it.
thread_local std::string g_renamed_path;

const char* extension_of_format(int32_t format) {
  switch (format) {
    case SRC_OBLIQUE_PHOTO: return ".oph";
    case SRC_GROUND_PHOTO: return ".gph";
    case SRC_AERIAL_PHOTO: return ".sph";
    default: return nullptr;
  }
}

bool has_text(const char* s) { return s != nullptr && *s != '\0'; }

// Opens a description file for shared reading; on failure reports it under the kind of file it is.
std::unique_ptr<CMappedFile> open_mapped(const char* name, const char* kindName) {
  if (has_text(name)) {
    try {
      return std::make_unique<CMappedFile>(name, MappdFileReadShared);
    } catch (const sMapdFileException&) {
    }
    setLastErrorText(kModule, "Can't open %s file:\n%s\n Aborting!", kindName, name);
  } else {
    setLastErrorText(kModule, "Can't open %s file! Aborting", kindName);
  }
  return nullptr;
}

// Puts a header built for the descriptor's file into that file's chart header slot, replacing what was there.
void hand_to_descriptor_file(DescriptionState& st) {
  TIFFChartDirExt* ext = st.source->file != nullptr ? TIFFGetChartDirExt(st.source->file) : nullptr;
  if (ext == nullptr) return;
  FreeVelmoraHeaderMem(ext->Header.Header);
  ext->Header = VLHeaderWrapper{};
  ext->Header.Size = st.size;
  ext->Header.Header = st.header;
  ext->Header.Aux = st.source->file;
  st.owned = false;
}

bool build_from_photo(DescriptionState& st, const char* outputPath) {
  auto mapped = open_mapped(st.source->photoDescFile, "PhotoDesc");
  if (mapped == nullptr) return false;
  VLPhotoSource photo{mapped.get(), outputPath};
  VLHeaderWrapper request{};
  request.Aux = &photo;
  st.header = built_header(SetupVelmoraHeader(&request, SRC_OBLIQUE_PHOTO));
  if (st.header == nullptr) {
    setLastErrorText(kModule, "Can't find requested PhotoDesc file info! Aborting");
    return false;
  }
  st.size = request.Size;
  st.owned = true;
  int32_t format = SRC_OBLIQUE_PHOTO;
  if (GetIntegerVal(st.header, VLF_SrcFmt, format) == 1) st.format = format;
  return true;
}

bool build_from_metadata(DescriptionState& st, const char* outputPath) {
  auto mapped = open_mapped(st.source->metadataFile, "MetaData");
  if (mapped == nullptr) return false;
  VLMetadataSource meta{mapped.get(), st.source->paletteFile, outputPath, nullptr};
  VLHeaderWrapper request{};
  request.Aux = &meta;
  st.header = built_header(SetupVelmoraHeader(&request, SRC_AERIAL_PHOTO));
  if (st.header == nullptr) return false;
  st.size = request.Size;
  st.owned = true;
  st.format = SRC_AERIAL_PHOTO;
  return true;
}

constexpr int32_t kGridSide = 5;
constexpr int32_t kGridPoints = kGridSide * kGridSide;

uint32_t ceil_ratio(uint32_t a, uint32_t b) { return b == 0 ? 1 : (a + b - 1) / b; }

bool image_size(TIFF* image, uint32_t& width, uint32_t& length) {
  return image != nullptr && ::TIFFGetField(image, TIFFTAG_IMAGEWIDTH, &width) == 1 &&
         ::TIFFGetField(image, TIFFTAG_IMAGELENGTH, &length) == 1;
}

// The source header copied into a block with room for a fresh grid of reference points and their residuals.
struct RegriddedHeader {
  VelmoraPrivHeaders* header = nullptr;
  uint32_t size = 0;
  RefPoint* points = nullptr;
  RefPoint* residuals = nullptr;
};

bool copy_with_grid_room(const DescriptionState& st, RegriddedHeader& out) {
  constexpr size_t kArrays = 2 * kGridPoints * sizeof(RefPoint);
  VLHeaderWrapper wrapper{};
  wrapper.Size = st.size;
  wrapper.Header = st.header;
  VelmoraPrivHeaders* copy = ConvertVelmoraHeaderReferences(&wrapper, VLCVT_RELOCATE, static_cast<int32_t>(kArrays + 8));
  if (copy == nullptr) return false;
  const size_t at = (static_cast<size_t>(wrapper.Size) + 7u) & ~size_t{7};
  auto* base = reinterpret_cast<uint8_t*>(copy);
  out.header = copy;
  out.size = static_cast<uint32_t>(at + kArrays);
  out.points = reinterpret_cast<RefPoint*>(base + at);
  out.residuals = out.points + kGridPoints;
  if (SetBytePtrVLField(copy, VLF_RefPoints, reinterpret_cast<unsigned char*>(out.points)) != 1 ||
      SetBytePtrVLField(copy, VLF_Residuals, reinterpret_cast<unsigned char*>(out.residuals)) != 1) {
    FreeVelmoraHeaderMem(copy);
    return false;
  }
  SetShortVLField(copy, VLF_NumRefPoints, kGridPoints);
  SetShortVLField(copy, VLF_NumResiduals, kGridPoints);
  return true;
}

// The four corners of the image, placed by the header's new coefficients.
void place_corners(VelmoraPrivHeaders* header, int32_t width, int32_t height) {
  int32_t count = 0;
  GetIntegerVal(header, VLF_NumNavBoundaries, count);
  auto* corners = reinterpret_cast<RefPoint*>(GetBytePtrVLField(header, VLF_NavBoundaries));
  if (count != 4 || corners == nullptr || headerBlockExtent(corners) < 4 * sizeof(RefPoint)) return;
  const double w = width - 1.0, l = height - 1.0;
  const double xy[4][2] = {{0.0, 0.0}, {0.0, l}, {w, l}, {w, 0.0}};
  void* coefficients = GetVLField(header, VLF_GeoStruct);
  for (int i = 0; i < 4; ++i) {
    corners[i] = RefPoint{0.0, 0.0, xy[i][1], xy[i][0]};
    TIFFXYToLatLon(&corners[i], coefficients, 0, 0);
  }
}

// The source image's projected model, with its pixels scaled to the output's size, as the reference points
// of the output's header. False when the source has no such model (it then keeps its own points).
bool regrid(WriteJob& job) {
  DescriptionState& st = *job.description;
  const VLWriteRequest& r = *job.request;
  const TIFFChartDirExt* src = TIFFGetChartDirExt(st.image);
  if (st.header == nullptr || src == nullptr || src->TiePoints == nullptr || src->NumTiePoints != 1 ||
      src->GeoKeyDirectory == nullptr)
    return false;
  GeoKeyDirInfo summary{};
  if (ParseGeoKeyDirectorySized(&summary, src->GeoKeyDirectory, src->GeoKeyDirectoryLength) != 0 ||
      summary.utmZone == -1)
    return false;
  uint32_t factors[2];
  st.scale_factors(r, factors);
  RegriddedHeader grid;
  if (!copy_with_grid_room(st, grid)) return false;
  // The tie point's raster (0, 0) stays where it was; the output's pixels are as many source pixels wide.
  const double* tie = src->TiePoints;
  projectedModelGrid(tie[3], tie[4], src->PixelScale[0] * factors[0], src->PixelScale[1] * factors[1],
                     static_cast<uint32_t>(r.width), static_cast<uint32_t>(r.height), summary, kGridSide, kGridSide,
                     grid.points);
  int32_t chart_scale = r.chartScale;
  if (chart_scale <= 0) GetIntegerVal(grid.header, VLF_ChartScale, chart_scale);
  TIFFTransformCoefficients(kGridPoints, grid.points, grid.residuals, GetVLField(grid.header, VLF_GeoStruct), 0, 0,
                            1, 2, 2, chart_scale);
  SetLongVLField(grid.header, VLF_ChartScale, chart_scale);
  SetLongVLField(grid.header, VLF_Width, r.width);
  SetLongVLField(grid.header, VLF_Height, r.height);
  place_corners(grid.header, r.width, r.height);
  if (st.owned) FreeVelmoraHeaderMem(st.header);
  st.header = grid.header;
  st.size = grid.size;
  st.owned = true;
  return true;
}

// A source image written at another size needs reference points in the output's pixels.
void fit_source_to_output(WriteJob& job) {
  DescriptionState& st = *job.description;
  const TIFFChartDirExt* src = st.image != nullptr ? TIFFGetChartDirExt(st.image) : nullptr;
  if (src == nullptr || src->NumTiePoints < 1 || src->TiePoints == nullptr) return;
  uint32_t width = 0, length = 0;
  if (image_size(st.image, width, length) && width == static_cast<uint32_t>(job.request->width) &&
      length == static_cast<uint32_t>(job.request->height))
    return;
  if (!regrid(job))
    setLastErrorText(kModule, "Projected RefPt(s) NOT saved to allow scaling of Geographic RefPts");
}

}  // namespace

void DescriptionState::scale_factors(const VLWriteRequest& request, uint32_t factors[2]) const {
  uint32_t width = 0, length = 0;
  const bool sized = image_size(image, width, length) && request.width > 0 && request.height > 0;
  factors[0] = sized ? ceil_ratio(width, static_cast<uint32_t>(request.width)) : 1;
  factors[1] = sized ? ceil_ratio(length, static_cast<uint32_t>(request.height)) : 1;
}

DescriptionState::~DescriptionState() {
  if (owned) FreeVelmoraHeaderMem(header);
  if (image != nullptr) vl::TIFFClose(image);
}

int32_t description_format(const VLDescriptionSource& source) {
  return has_text(source.sourceImage) || has_text(source.metadataFile) ? SRC_AERIAL_PHOTO : SRC_OBLIQUE_PHOTO;
}

void name_description_output(VLWriteRequest& request) {
  if (request.source == nullptr || *static_cast<const int32_t*>(request.source) != kSourceDescription) return;
  if (request.path == nullptr) return;
  const int32_t format = description_format(*static_cast<const VLDescriptionSource*>(request.source));
  if (GetFileTypeFromName(request.path) == format) return;
  g_renamed_path = withExtension(request.path, extension_of_format(format));
  request.path = g_renamed_path.c_str();
}

bool build_description_header(WriteJob& job) {
  auto st = std::make_shared<DescriptionState>();
  st->source = static_cast<VLDescriptionSource*>(job.request->source);
  job.description = st;
  const VLDescriptionSource& d = *st->source;
  if (has_text(d.sourceImage)) {
    st->image = vl::TIFFOpen(d.sourceImage, "r");
    if (st->image == nullptr) {
      setLastErrorText(kModule, "Can't open source image:\n%s\n Aborting!", d.sourceImage);
      return false;
    }
    const TIFFChartDirExt* ext = TIFFGetChartDirExt(st->image);
    if (ext != nullptr) {
      st->header = ext->Header.Header;
      st->size = ext->Header.Size;
    }
    st->format = SRC_AERIAL_PHOTO;
  } else if (!has_text(d.metadataFile)) {
    if (!build_from_photo(*st, job.request->path)) return false;
  } else if (!build_from_metadata(*st, job.request->path)) {
    return false;
  }
  if (st->owned) hand_to_descriptor_file(*st);
  job.format = st->format;
  return true;
}

bool load_description_palette(WriteJob& job) {
  DescriptionState& st = *job.description;
  uint8_t* block = st.header != nullptr ? GetBytePtrVLField(st.header, VLF_Palette) : nullptr;
  VLPaletteHead head{};
  if (block != nullptr) std::memcpy(&head, block, sizeof head);
  const int32_t count = std::clamp<int32_t>(head.Count, 0, kPaletteEntries);
  st.palette.assign(3 * static_cast<size_t>(kPaletteEntries), 0);
  job.palette = st.palette.data();
  job.palette_layout = TIFFPaletteRGB;
  // An aerial photo's header took its palette from the palette file's text already: the colour map follows it.
  if (st.format == SRC_AERIAL_PHOTO && count > 0) {
    Convert_8Bit_Palettes(TIFFPaletteRGBPad, block + sizeof head, TIFFPaletteRGB, st.palette.data(), count);
    return true;
  }
  const char* name = st.source->paletteFile;
  std::unique_ptr<CMappedFile> mapped;
  if (has_text(name)) {
    try {
      mapped = std::make_unique<CMappedFile>(name, MappdFileReadShared);
    } catch (const sMapdFileException&) {
    }
  }
  size_t size = 0;
  const uint8_t* bytes = mapped != nullptr ? mapped->GetMappedAddr(size) : nullptr;
  if (bytes == nullptr) {
    setLastErrorText(kModule, "Can't open Palette file\n %s! Aborting", name != nullptr ? name : "");
    return false;
  }
  // The entries are read from the file only as far as it holds them; the rest stay black.
  std::memcpy(st.palette.data(), bytes, std::min<size_t>(size, st.palette.size()));
  // The header's palette block holds only the entries it was built with; those are replaced, never more.
  if (count > 0) Convert_8Bit_Palettes(TIFFPaletteRGB, st.palette.data(), TIFFPaletteRGBPad, block + sizeof head, count);
  return true;
}

bool attach_description_header(WriteJob& job) {
  DescriptionState& st = *job.description;
  if (st.header == nullptr) {
    showMessageBox("Can't create VelmoraHeader: No Georef Info!", kMessageBoxOk);
    return false;
  }
  // Oblique and ground photos are placed by their marks alone; an aerial photo is a map.
  if (job.format != SRC_OBLIQUE_PHOTO && job.format != SRC_GROUND_PHOTO) {
    fit_source_to_output(job);
    if (!write_header_georef(job, st.header, st.image)) return false;
  }
  job.jpeg_quality = st.source->jpegQuality;
  VLHeaderWrapper wrapper{};
  wrapper.Size = st.size;
  wrapper.Header = st.header;
  // The header names the chart by the file it now lies in, renamed for its kind where that was needed.
  std::string extension(pathExtension(job.request->path));
  const char* current = GetCharPtrVLField(st.header, VLF_FileExt);
  if (current != nullptr && extension == current) extension.clear();
  return attach_chart_header(job, wrapper, extension);
}

}  // namespace vl
