// Description files as the source of a write: the chart header built from a photo description or image metadata.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <tiff60vl/fileio.h>
#include <tiff60vl/header.h>
#include <tiff60vl/import.h>
#include <tiff60vl/tifflayer.h>

#include "frame/error_state.h"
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
  void* built = SetupVelmoraHeader(&request, SRC_OBLIQUE_PHOTO);
  if (built == nullptr || built == reinterpret_cast<void*>(~uintptr_t{0})) {
    setLastErrorText(kModule, "Can't find requested PhotoDesc file info! Aborting");
    return false;
  }
  st.header = static_cast<VelmoraPrivHeaders*>(built);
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
  void* built = SetupVelmoraHeader(&request, SRC_AERIAL_PHOTO);
  if (built == nullptr || built == reinterpret_cast<void*>(~uintptr_t{0})) return false;
  st.header = static_cast<VelmoraPrivHeaders*>(built);
  st.size = request.Size;
  st.owned = true;
  st.format = SRC_AERIAL_PHOTO;
  return true;
}

}  // namespace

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
  std::string path = request.path;
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  path += extension_of_format(format);
  g_renamed_path = std::move(path);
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
  uint32_t size = 0;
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
  const DescriptionState& st = *job.description;
  if (st.header == nullptr) {
    showMessageBox("Can't create VelmoraHeader: No Georef Info!", kMessageBoxOk);
    return false;
  }
  // Oblique and ground photos are placed by their marks alone; an aerial photo is a map.
  if (job.format != SRC_OBLIQUE_PHOTO && job.format != SRC_GROUND_PHOTO && !write_header_georef(job, st.header))
    return false;
  VelmoraPrivHeaders* copy = attach_header_copy(job, st.header, st.size);
  if (copy == nullptr) return false;
  SetLongVLField(copy, VLF_SrcFmt, job.format);
  SetLongVLField(copy, VLF_JPEGQuality, st.source->jpegQuality);
  return TIFFSetField(job.out, TIFFTAG_VL_CHARTHEADER, 0u, nullptr) == 1;
}

}  // namespace vl
