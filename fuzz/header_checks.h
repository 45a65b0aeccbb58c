// What every fuzz target that builds a chart header demands of it: its stored form is one the reader accepts.
#pragma once

#include <tiff60vl/header.h>

#include <cstdint>

// Traps unless the size-byte header converts to a stored form that passes the reader's offset checks.
inline void TrapUnlessStorable(VelmoraPrivHeaders* h, uint32_t size) {
  VLHeaderWrapper w{};
  w.Size = size;
  w.Header = h;
  VelmoraPrivHeaders* stored = ConvertVelmoraHeaderReferences(&w, VLCVT_TO_STORED, 0);
  if (stored == nullptr || CheckVLFileOffsets(stored, 0, static_cast<int32_t>(w.Size)) != 1) __builtin_trap();
  FreeVelmoraHeaderMem(stored);
}
