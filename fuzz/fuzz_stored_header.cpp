// Fuzz target: arbitrary bytes as the stored chart header of tag 34968.
#include <tiff60vl/header.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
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

  // ---- header-api: the header dump and the field API on the converted header go here ----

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
