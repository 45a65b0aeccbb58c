// Capacity of padded text fields inside a header block.
#ifndef TIFF60VL_SRC_HEADER_FILE_NAME_FIELD_H
#define TIFF60VL_SRC_HEADER_FILE_NAME_FIELD_H

#include <tiff60vl/header.h>

#include "header/field_access.h"

#include <string_view>

namespace vl {

// GetASCIIFieldLen on a text with room bytes left in its block (kUnknownSize: unbounded).
int PaddedFieldCapacity(const char* text, size_t room, int& padded);

// TifInsertNewFileName on a wrapper whose size bounds the header block.
int InsertNewFileName(VLHeaderWrapper& wrapper, std::string_view path);

}  // namespace vl

#endif
