// Header memory: the block allocator of chart headers and the extent of a header's block.
#pragma once

#include "header/slots.h"

#include <tiff60vl/header.h>

#include <cstddef>

namespace vl {

/// Bytes from p to the end of the header-memory block that holds it; 0 when p lies in none.
size_t headerBlockExtent(const void* p);

/// The fixed-part size of a header's version (696 or 1020), 0 for any other version word.
size_t fixedPartSize(int16_t version);

/// Slot owner of a header: the rest of the allocator block that holds it, or only its fixed part
/// when it lies in memory of the caller's own. Null owner for a null header or an unknown version.
SlotOwner headerOwner(const VelmoraPrivHeaders* header);
MutableSlotOwner headerOwner(VelmoraPrivHeaders* header);

/// Slot owner of the extended information block a header refers to (the rest of the header's
/// owner from the block on), or a null owner when there is none or its head does not fit.
SlotOwner xinfoOwner(SlotOwner header, VLRef xinfo);

/// The extended information reference (field 163) of a version-2 or version-3 record; 0 otherwise.
VLRef GetVLHeaderXtendedInfo(const VelmoraPrivHeaders* header);

}  // namespace vl
