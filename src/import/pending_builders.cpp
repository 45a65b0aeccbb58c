// Placeholders of the builders still being written.
#include "import/builders.h"

namespace vl {
void* buildFromPhotoDescription(VLHeaderWrapper*, int32_t) { return nullptr; }
void* buildFromMetaData(VLHeaderWrapper*) { return nullptr; }
void* buildFromRml(const VLRmlRequest*) { return nullptr; }
}  // namespace vl
