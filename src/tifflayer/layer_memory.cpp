// Directory-record buffers come from the header-memory allocator so that any part can release them alike.
#include "tifflayer/layer_memory.h"

#include <limits>

#include <tiff60vl/header.h>

namespace vl {

void* layer_alloc(size_t size, int align) {
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max() - 8)) return nullptr;
  return AllocateVelmoraTmpMem(static_cast<int32_t>(size), align);
}

void layer_free(void* block) {
  FreeVelmoraHeaderMem(block);
}

}  // namespace vl
