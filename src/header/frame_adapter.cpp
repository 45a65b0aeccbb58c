// What the header dumps use of the library frame.
#include "header/frame_adapter.h"

namespace vl {

// Provisional until the frame's developer log routine and log file land.
void HandToDevelLog(const char*) {}
int AppendToLog(const char*, const char*) { return 0; }

}  // namespace vl
