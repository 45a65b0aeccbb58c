// Directory-record buffers come from the header-memory allocator so that any part can release them alike.
#include "tifflayer/layer_memory.h"

#include <cstdlib>
#include <cstring>

namespace vl {

void* layer_alloc(size_t size, int align) {
  if (align != 1 && align != 2 && align != 4 && align != 8) return nullptr;
  const size_t a = static_cast<size_t>(align);
  const size_t rounded = (size + a - 1) / a * a;
  if (rounded < size) return nullptr;
  void* block = std::calloc(rounded == 0 ? 1 : rounded, 1);
  return block;
}

void layer_free(void* block) { std::free(block); }

}  // namespace vl
