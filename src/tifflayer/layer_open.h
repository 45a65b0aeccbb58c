// Process-wide knobs of the layer's file opening.
#pragma once

#include <tiffio.h>

namespace vl {

// Caps any single allocation libtiff makes for a file opened afterwards (0: libtiff's default).
void set_layer_max_single_alloc(tmsize_t bytes);

// The error reset mode in force (1: an open first clears the last error text and system error).
int layer_error_reset_mode();

}  // namespace vl
