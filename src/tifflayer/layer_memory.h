// Allocation of the buffers a directory record owns, all from one allocator.
#pragma once

#include <cstddef>

namespace vl {

// Zero-filled block with room for size rounded up to align (1, 2, 4 or 8); null when memory runs out.
void* layer_alloc(size_t size, int align);
// Releases a block from layer_alloc; null is ignored.
void layer_free(void* block);

}  // namespace vl
