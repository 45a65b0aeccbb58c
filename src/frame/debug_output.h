// The library's own debug output channel.
#pragma once

#include <tiff60vl/frame.h>

namespace vl {

/// The instance the library keeps for itself, alive from load to unload.
CDebugOutput& libraryDebugOutput();

}  // namespace vl
