// The header-info-only request: an image's size, scale and palette, without any georeference.
#include <tiff60vl/writer.h>

#include <cstring>

#include "import/builders.h"

namespace vl {
namespace {

constexpr int32_t kChartTypeInfoOnly = 7;
constexpr uint32_t kMaxColours = 256;

}  // namespace

void* buildHeaderInfoOnly(const VLBitmapPaletteRecord* record) {
  if (record == nullptr) return nullptr;
  // A bitmap palette never holds more than 256 colours; a larger count is not such a record.
  const uint32_t colours = record->ColorsUsed;
  if (colours > kMaxColours) return nullptr;
  const int32_t size = static_cast<int32_t>(4 * colours + 736);
  auto* header = static_cast<VelmoraPrivHeaders*>(AllocateVelmoraTmpMem(size, 8));
  if (header == nullptr) return nullptr;
  InitVLHeader(header, 2);
  ImageHeader2& h = header->V2;

  auto* block = reinterpret_cast<uint8_t*>(header) + VL_HEADER2_SIZE;
  const VLPaletteHead head{VL_PALETTE_VERSION, static_cast<int16_t>(colours & 0xFFFF)};
  std::memcpy(block, &head, sizeof head);
  const auto* table = reinterpret_cast<const uint8_t*>(record) + record->ColorTableOffset;
  const int32_t converted =
      colours == 0 ? 0
                   : Convert_8Bit_Palettes(TIFFPaletteRGBPad, table, TIFFPaletteRGBPad, block + sizeof head,
                                           static_cast<int32_t>(colours));
  SetBytePtrVLField(header, VLF_Palette, block);
  h.ChartScale = record->ChartScale;
  h.Width = record->Width;
  h.Height = record->Height;
  h.MaxColors = 256;
  h.ActualColors = static_cast<int16_t>(colours);
  h.SrcFmt = SRC_HDR_INFO_ONLY;
  h.ChartType = kChartTypeInfoOnly;
  (void)converted;
  return header;
}

}  // namespace vl
