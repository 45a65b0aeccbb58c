// Lays a new version-2 chart header out in one block.
#include "import/header_layout.h"

#include <array>

namespace vl {
namespace {

// Carves a version-2 header out of one fixed-size block by moving an end mark, m_used, forward
// from the fixed part. The place functions claim room at the mark, fill it and tie it to its
// header field through refer. A piece that does not fit sets an overflow flag that is not cleared
// again, so a builder can place its pieces and check once before release.
struct TextPlace {
  VLHeaderStringField slot;
  VLField field;
};

// The order every version-2 builder writes its texts in.
// clang-format off
constexpr std::array<TextPlace, 16> kTextOrder = {{
  {VLS_DepthUnitName, VLF_DepthUnitName}, {VLS_AltUnitName, VLF_AltUnitName},
  {VLS_DatumName, VLF_DatumName},         {VLS_ProjectionName, VLF_ProjectionName},
  {VLS_StatePlane, VLF_StatePlane},       {VLS_ChartName, VLF_ChartName},
  {VLS_ChartNumber, VLF_ChartNumber},     {VLS_InsetQARPName, VLF_InsetQARPName},
  {VLS_InsetString, VLF_InsetString},     {VLS_FileName, VLF_FileName},
  {VLS_FileExt, VLF_FileExt},             {VLS_EditionDate, VLF_EditionDate},
  {VLS_ExpirationDate, VLF_ExpirationDate}, {VLS_ScanDate, VLF_ScanDate},
  {VLS_AgencyName, VLF_AgencyName},       {VLS_Vendor, VLF_Vendor},
}};
// clang-format on

}  // namespace

HeaderLayout2::HeaderLayout2(size_t size) {
  // The allocator takes an int32_t size, so a larger request is refused here and allocated() stays
  // false.
  if (size < VL_HEADER2_SIZE || size > 0x7FFFFFFF) return;
  m_block = static_cast<std::byte*>(AllocateVelmoraTmpMem(static_cast<int32_t>(size), 8));
  if (m_block == nullptr) return;
  m_size = size;
  m_used = VL_HEADER2_SIZE;
  InitVLHeader(header(), 2);
}

HeaderLayout2::~HeaderLayout2() {
  if (m_block != nullptr) FreeVelmoraHeaderMem(m_block);
}

void HeaderLayout2::align(size_t n) {
  // Rounds up, and n must not be zero: with n = 8, 1001 becomes 1008 and 1000 stays.
  const size_t aligned = (m_used + n - 1) / n * n;
  if (aligned > m_size) {
    m_overflow = true;
    return;
  }
  m_used = aligned;
}

std::byte* HeaderLayout2::take(size_t bytes) {
  // m_used never exceeds m_size, so the subtraction cannot wrap, whereas m_used + bytes could.
  if (m_block == nullptr || bytes > m_size - m_used) {
    m_overflow = true;
    return nullptr;
  }
  std::byte* at = m_block + m_used;
  m_used += bytes;
  return at;
}

void HeaderLayout2::refer(VLField field, const void* target) {
  SetBytePtrVLField(header(), field, static_cast<const unsigned char*>(target));
}

void HeaderLayout2::placePalette(const uint8_t* entries, int16_t count) {
  // A count of zero or less still lays the 4-byte head; 256 entries take 4 + 1024 = 1028 bytes.
  const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  std::byte* at = take(4 + 4 * n);
  if (at == nullptr) return;
  const VLPaletteHead head{VL_PALETTE_VERSION, count};
  std::memcpy(at, &head, sizeof head);
  if (entries != nullptr && n > 0) std::memcpy(at + 4, entries, 4 * n);
  refer(VLF_Palette, at);
}

void HeaderLayout2::placeTexts(const HeaderStringSet& texts) {
  for (const TextPlace& place : kTextOrder) {
    std::byte* at = m_block + m_used;
    // Write checks no bounds, so the room is tested first; texts placed earlier stay in the block.
    if (texts.Size(place.slot) > m_size - m_used) {
      m_overflow = true;
      return;
    }
    // A slot never set takes no room: its field points at the next text.
    char* end = texts.Write(place.slot, reinterpret_cast<char*>(at));
    m_used += static_cast<size_t>(reinterpret_cast<std::byte*>(end) - at);
    refer(place.field, at);
  }
}

RefPoint* HeaderLayout2::placePoints(VLField field, const RefPoint* source, size_t count) {
  std::byte* at = take(count * sizeof(RefPoint));
  if (at == nullptr) return nullptr;
  if (source != nullptr && count > 0) std::memcpy(at, source, count * sizeof(RefPoint));
  refer(field, at);
  return reinterpret_cast<RefPoint*>(at);
}

VelmoraPrivHeaders* HeaderLayout2::release() {
  auto* h = header();
  // Keeps the destructor from freeing the block, which the caller now owns; fixed() must not be
  // called after this.
  m_block = nullptr;
  return h;
}

}  // namespace vl
