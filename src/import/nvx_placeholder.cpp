// Stands in for the NVX chart import until it lands: no header is built from an NVX request yet.
#include <tiff60vl/export.h>

extern "C" void* SetupVLHeaderFromNVX(void* /*request*/) { return nullptr; }
