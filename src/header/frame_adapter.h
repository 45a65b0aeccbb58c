// What the header dumps use of the library frame: the developer log routine and the log file.
#ifndef TIFF60VL_SRC_HEADER_FRAME_ADAPTER_H
#define TIFF60VL_SRC_HEADER_FRAME_ADAPTER_H

namespace vl {

// Hands a piece of dump text to the developer log routine (level 12) when one is set.
void HandToDevelLog(const char* text);
// Appends a text to the log file (the set or default log path when path is null); bytes appended.
int AppendToLog(const char* path, const char* text);

}  // namespace vl

#endif
