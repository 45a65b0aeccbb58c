// Opening chart files for the faces, with the library's error text on failure.
#include <tiff60vl/apps_chart.h>
#include <tiff60vl/tiff60vl.h>

namespace vl {

namespace {

// The text of the library's last message box: some failures are told only there. Each thread
// keeps its own, as the library keeps its error text, so threads describing files side by side
// never read each other's boxes.
std::string& lastMessage() {
  static thread_local std::string text;
  return text;
}

}  // namespace

std::string lastLibraryError(const std::string& fallback) {
  uint32_t length = 0;
  const char* text = RetrieveTIFFErrorString(&length);
  if (text && length) return std::string(text, length);
  return lastMessage().empty() ? fallback : fallback + ": " + lastMessage();
}

namespace {

// The faces report failures themselves, from the library's error text; the numbered error
// boxes that accompany them would only repeat it on standard error.
int32_t quietMessageBox(const char* text, uint32_t) {
  lastMessage() += std::string(lastMessage().empty() ? "" : " / ") + (text != nullptr ? text : "");
  return 1;
}

}  // namespace

void prepareLibrary() {
  static const bool prepared = [] {
    SetMessageBoxRoutine(quietMessageBox);
    // Headers synthesized from GeoTIFF tags are fitted and get their corners only with hooks.
    TIFLib_UseBuiltinGeorefHooks();
    return true;
  }();
  (void)prepared;
  // A message belongs to the operation that follows, not to an earlier one in the same process.
  lastMessage().clear();
}

std::optional<ChartFile> openChart(const std::string& path, std::string& error) {
  prepareLibrary();
  // Describe and convert files as they are: true-colour images stay true colour. The mode is read when
  // a directory is read, so it is set for this thread's open only: the caller's display mode, and the
  // opens of other threads, are left as they are.
  struct TrueColorWhileOpening {
    int previous = VL_SetThreadDisplayMode(3);
    ~TrueColorWhileOpening() { VL_SetThreadDisplayMode(previous); }
  } trueColor;
  // Describing needs the tags only: a file of any scheme libtiff knows opens (its pixels may not decode).
  struct AnySchemeWhileOpening {
    int previous = VL_SetThreadAnySchemeReads(1);
    ~AnySchemeWhileOpening() { VL_SetThreadAnySchemeReads(previous); }
  } anyScheme;
  Reset_TIFFErrorString();
  try {
    return ChartFile::open(path);
  } catch (const vl::ChartError&) {
    error = lastLibraryError(path + ": cannot be opened as a TIFF file");
    return std::nullopt;
  }
}

}  // namespace vl
