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

/// A header of version 2 or 3 that no allocator block holds: memory of the caller's own, of which the
/// library can know the fixed part only (an interface without a size cannot tell how far it reaches).
bool inCallerMemory(const void* header);

/// Whether every reference of a header can be followed where it lies. A header in memory of the caller's
/// own whose references lead behind its fixed part cannot: false, and the last-error text under module
/// says so. Any other header passes (its readers check each reference themselves).
bool followableHeader(const VelmoraPrivHeaders* header, const char* module);

/// Tells under module (the last-error text) that `what` of a header in memory of the caller's own refers
/// to byte `slot`, behind the fixed part, which the library cannot reach there.
void tellBehindFixedPart(const char* module, const void* header, const char* what, VLRef slot);

/// True when `slot` of a header in memory of the caller's own points behind its fixed part.
bool behindCallerFixedPart(const void* header, VLRef slot);

}  // namespace vl
