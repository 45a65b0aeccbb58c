// Capacity of padded text fields inside a header block.
#ifndef TIFF60VL_SRC_HEADER_FILE_NAME_FIELD_H
#define TIFF60VL_SRC_HEADER_FILE_NAME_FIELD_H

#include "header/field_access.h"

namespace vl {

// GetASCIIFieldLen on a text with room bytes left in its block (kUnknownSize: unbounded).
int PaddedFieldCapacity(const char* text, size_t room, int& padded);

}  // namespace vl

#endif
