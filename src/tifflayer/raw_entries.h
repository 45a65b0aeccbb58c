// Helpers shared by the raw entry operations and the in-place patcher.
#pragma once

#include <cstdint>

#include <tiff60vl/tifflayer.h>

namespace vl {

// count x width of the entry's type.
uint64_t value_size(const VLDirEntry& entry);
// convert_typd_val on byte pointers.
int convert_values(const uint8_t* src, uint8_t* dst, int source_type, int destination_type, uint32_t count);
// swap_generic.
void* swap_values(void* values, int type, uint32_t count);
void set_store_error(int32_t code);

}  // namespace vl
