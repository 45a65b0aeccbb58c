// Process-wide settings and caller hooks, with their setters and readers.
#include <tiff60vl/frame.h>

#include "frame/frame_settings.h"

#include <atomic>

namespace {

// One behaviour for every transform hook until the caller sets its own: do nothing, answer 0.
// It is instantiated per hook type, since calling through another function type is undefined.
template <class... Args>
int32_t builtInStub(Args...) {
  return 0;
}

// Process-wide, read from any thread: each is one atomic word, so a reader meets either the old or
// the new value. Changing them while other threads work with charts is the caller's business.
std::atomic<int32_t> g_knownApplication{0};
std::atomic<TIFFLogMessageRoutine> g_logMessage{nullptr};
std::atomic<TIFFLogMessageRoutine> g_develLogMessage{nullptr};
std::atomic<TIFFLogBinaryRoutine> g_logBinary{nullptr};
std::atomic<TIFFLogBinaryRoutine> g_develLogBinary{nullptr};
// The three transform hooks start at the stub and their setters drop null, so they are never null
// and can be called without a check.
std::atomic<TIFFCoefficientXformRoutine> g_coefficientXform{builtInStub};
std::atomic<TIFFPointXformRoutine> g_latLonToXY{builtInStub};
std::atomic<TIFFPointXformRoutine> g_xyToLatLon{builtInStub};
std::atomic<int32_t> g_errorResetMode{1};
std::atomic<int32_t> g_exportDiagnostics{0};
std::atomic<int32_t> g_auxResolution{0};
std::atomic<int32_t> g_jpegOptimization{1};
std::atomic<int32_t> g_headerVersion{2};

}  // namespace

namespace vl {

// One-way: the flag starts at 0 and has no path back to 0 once this has run.
void noteKnownApplication() {
  g_knownApplication = 1;
}
int32_t knownApplicationFlag() {
  return g_knownApplication;
}
int32_t exportDiagnostics() {
  return g_exportDiagnostics;
}
int32_t auxResolution() {
  return g_auxResolution;
}
int32_t jpegOptimization() {
  return g_jpegOptimization;
}

// Compares the stored pointer with the stub itself, so a caller's routine counts as set even if
// it, too, does nothing but return 0.
bool coefficientXformIsSet() {
  return g_coefficientXform != static_cast<TIFFCoefficientXformRoutine>(builtInStub);
}
bool latLonToXYIsSet() {
  return g_latLonToXY != static_cast<TIFFPointXformRoutine>(builtInStub);
}
bool xyToLatLonIsSet() {
  return g_xyToLatLon != static_cast<TIFFPointXformRoutine>(builtInStub);
}

void emitDevelLogLine(const char* line) {
  // The pointer is loaded once into a local, so the test and the call use the same routine. With
  // two loads, another thread could store null in between and the call would go through null.
  if (TIFFLogMessageRoutine routine = g_develLogMessage.load()) routine(line, kDevelLogLevel);
}

}  // namespace vl

extern "C" {

TIFFLogMessageRoutine SetTIFFLogMessageRoutine(TIFFLogMessageRoutine routine) {
  // Assigning to an atomic yields the value just stored, so the caller gets the new routine back
  // and not the previous one. Null is accepted here and switches the hook off.
  return g_logMessage = routine;
}
TIFFLogMessageRoutine SetTIFFDevelLogMessageRoutine(TIFFLogMessageRoutine routine) {
  return g_develLogMessage = routine;
}
TIFFLogBinaryRoutine SetTIFFLogBinaryRoutine(TIFFLogBinaryRoutine routine) {
  return g_logBinary = routine;
}
TIFFLogBinaryRoutine SetTIFFDevelLogBinaryRoutine(TIFFLogBinaryRoutine routine) {
  return g_develLogBinary = routine;
}

TIFFCoefficientXformRoutine SetTIFFCoefficientXformRoutine(TIFFCoefficientXformRoutine routine) {
  // Null leaves the current routine in place, yet null is still what comes back. Once a caller's
  // routine is set it can be replaced but not removed.
  if (routine) g_coefficientXform = routine;
  return routine;
}
TIFFPointXformRoutine SetTIFFLatLonToXYRoutine(TIFFPointXformRoutine routine) {
  if (routine) g_latLonToXY = routine;
  return routine;
}
TIFFPointXformRoutine SetTIFFXYToLatLonRoutine(TIFFPointXformRoutine routine) {
  if (routine) g_xyToLatLon = routine;
  return routine;
}

int32_t TIFFTransformCoefficients(int32_t pointCount, void* refPoints, void* residuals, void* coefficients,
                                  intptr_t arg5, intptr_t arg6, int32_t arg7, int32_t arg8, int32_t arg9,
                                  int32_t chartScale) {
  // With no routine set the scale passes through unchanged, for example 50000 in and 50000 out,
  // where the stub would answer 0. A set hook never returns to the stub, so the second load below
  // still finds a caller's routine.
  if (!vl::coefficientXformIsSet()) return chartScale;
  return g_coefficientXform.load()(pointCount, refPoints, residuals, coefficients, arg5, arg6, arg7, arg8, arg9, chartScale);
}

int32_t TIFFLatLonToXY(void* point, void* coefficients, intptr_t arg3, intptr_t arg4) {
  // Without a caller's routine this runs the stub: the answer is 0 and the point is left as it
  // was.
  return g_latLonToXY.load()(point, coefficients, arg3, arg4);
}

int32_t TIFFXYToLatLon(void* point, void* coefficients, intptr_t arg3, intptr_t arg4) {
  return g_xyToLatLon.load()(point, coefficients, arg3, arg4);
}

int32_t SetErrorResetMode(int32_t mode) {
  // Swapping in one step means two threads setting the mode at once cannot both be handed the same
  // old value.
  int32_t previous = g_errorResetMode.exchange(mode);
  return previous;
}
int32_t GetErrorResetMode(void) {
  return g_errorResetMode;
}

int32_t SetExportDiagnostics(int32_t flag) {
  // Unlike the neighbouring setters that hand back the previous value, this one answers 0 whatever
  // was stored before.
  g_exportDiagnostics = flag;
  return 0;
}

int32_t SetAuxResolution(int32_t resolution) {
  int32_t previous = g_auxResolution.exchange(resolution);
  return previous;
}

int32_t SetJPEGOptimization(int32_t flag) {
  int32_t previous = g_jpegOptimization.exchange(flag);
  return previous;
}

int32_t SetVelmoraHeaderVersion(int32_t version) {
  // Hands back the version just stored, so a caller who wants to restore the old one must read it
  // first with the getter.
  return g_headerVersion = version;
}
int32_t GetVelmoraHeaderVersion(void) {
  return g_headerVersion;
}

}  // extern "C"
