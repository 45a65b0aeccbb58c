// Readers of the process-wide settings and hooks for the library's own callers.
#pragma once

#include <tiff60vl/frame.h>

#include <cstdint>

namespace vl {

/// 1 once TIFLib_Init was called with the maker's application code.
int32_t knownApplicationFlag();
/// Sets the known-application flag; nothing clears it.
void noteKnownApplication();
int32_t exportDiagnostics();
int32_t auxResolution();
int32_t jpegOptimization();

/// False while the hook still points at the built-in stub.
bool coefficientXformIsSet();
bool latLonToXYIsSet();
bool xyToLatLonIsSet();

/// The 32-bit code of the maker's own applications (a build setting).
int32_t applicationCode();

/// Hands one dump line to the developer log routine, at the level the library always uses (12).
void emitDevelLogLine(const char* line);

/// The library's fixed level for developer log lines.
inline constexpr int32_t kDevelLogLevel = 12;

}  // namespace vl
