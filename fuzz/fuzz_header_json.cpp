// Arbitrary bytes as a stored chart header, given as the JSON of tiff60vl header --json.
#include <tiff60vl/apps_json.h>
#include <tiff60vl/header.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // The bytes in a block of exactly their size, so that any read past them is caught.
  std::vector<uint8_t> stored(data, data + size);
  if (CheckVLFileOffsets(size ? stored.data() : nullptr, 0, static_cast<int32_t>(size)) != 1) return 0;
  VLHeaderWrapper wrapper{static_cast<uint32_t>(size), reinterpret_cast<VelmoraPrivHeaders*>(stored.data()), nullptr,
                          {}, nullptr};
  VelmoraPrivHeaders* header = ConvertVelmoraHeaderReferences(&wrapper, VLCVT_COPY_TO_MEMORY, 0);
  if (header == nullptr) return 0;
  // The text the tool prints: a field JSON cannot carry must not end the process.
  (void)vl::headerJson(header, static_cast<uint32_t>(size));
  FreeVelmoraHeaderMem(header);
  return 0;
}
