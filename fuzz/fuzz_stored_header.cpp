// Fuzz target: arbitrary bytes as the stored chart header of tag 34968.
#include <tiff60vl/header.h>

#include "header/dump_parts.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // The bytes in a block of exactly their size, so that any read past them is caught.
  std::vector<uint8_t> stored(data, data + size);
  const auto storedSize = static_cast<int32_t>(size);
  if (CheckVLFileOffsets(size ? stored.data() : nullptr, 0, storedSize) != 1) return 0;

  VLHeaderWrapper wrapper{static_cast<uint32_t>(size), reinterpret_cast<VelmoraPrivHeaders*>(stored.data()), nullptr,
                          {}, nullptr};
  VelmoraPrivHeaders* header = ConvertVelmoraHeaderReferences(&wrapper, VLCVT_COPY_TO_MEMORY, 0);
  if (header == nullptr) __builtin_trap();  // the check accepted what the conversion refuses

  // ---- header-api: the header dump and the field API on the converted header ----
  for (int mode = 0; mode <= 2; ++mode) {
    std::string text;
    vl::DumpHeaderText(header, mode, 0, -1, nullptr, 1, text);
    std::string fromStored;
    vl::DumpHeaderText(reinterpret_cast<VelmoraPrivHeaders*>(stored.data()), mode, storedSize, 0, nullptr, 1,
                       fromStored);
  }
  {
    // The header as its own print-mode record switches parts on and off by its own values.
    std::string text;
    vl::DumpHeaderText(header, 1, 0, -1, header, 0, text);
  }
  const auto* marker = reinterpret_cast<const unsigned char*>(GetVLUndefinedFieldMarker());
  for (int f = -2; f <= 181; ++f) {
    const auto field = static_cast<VLField>(f);
    const int type = GetVLHeaderFieldType(field, header);
    if (const unsigned char* at = GetVLField(header, field); at != marker && type >= 1 && type <= 15) {
      unsigned char value[8];
      // Only the field's own width: the getters hand out addresses, the caller knows the type.
      const size_t width = type == 12 ? 8 : (type == 3 || type == 8) ? 2 : (type == 1 || type == 2 || type == 6 || type == 7) ? 1 : 4;
      std::memcpy(value, at, width);
    }
    (void)GetBytePtrVLField(header, field);
    (void)GetCharPtrVLField(header, field);
    int32_t integer = 0;
    double real = 0;
    (void)GetIntegerVal(header, field, integer);
    (void)GetRealVal(header, field, real);
    (void)DeterminePrintMode(field, 1, header);
    (void)GetCharCodeVLField(header, field);
  }
  int32_t across = 0, down = 0;
  if (GetTileSpecs(header, &across, &down) > 0) {
    for (int32_t row = 0; row <= down + 1 && row < 64; ++row)
      for (int32_t column = 0; column <= across + 1 && column < 64; ++column) (void)IsTileUpdated(column, row, header);
  }
  (void)GetTileToPatchXRefElemSize(header, 0, 3);

  // A relocated copy holds the same bytes: offsets do not depend on where a header lies.
  VLHeaderWrapper copy{wrapper.Size, header, nullptr, {}, nullptr};
  VelmoraPrivHeaders* moved = ConvertVelmoraHeaderReferences(&copy, VLCVT_RELOCATE, 0);
  if (moved == nullptr || std::memcmp(moved, header, size) != 0) __builtin_trap();
  FreeVelmoraHeaderMem(moved);

  // Back to the stored form: what came in must go out again.
  VLHeaderWrapper back{wrapper.Size, header, nullptr, {}, nullptr};
  VelmoraPrivHeaders* again = ConvertVelmoraHeaderReferences(&back, VLCVT_TO_STORED, 0);
  if (again == nullptr || std::memcmp(again, stored.data(), size) != 0) __builtin_trap();
  FreeVelmoraHeaderMem(again);
  FreeVelmoraHeaderMem(header);
  return 0;
}
