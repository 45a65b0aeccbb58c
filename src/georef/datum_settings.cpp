// The application's folder settings and the settings version they are kept under.
#include <cstring>
#include <optional>
#include <string>

#include <tiff60vl/georef.h>

#include "georef/datum.h"
#include "platform/platform.h"

namespace {

// Values of the folder key are read into one buffer of this size; a longer value does
// not fit and reads as absent rather than as a cut-off path.
constexpr std::size_t kValueBufferSize = 510;
thread_local char gValueBuffer[kValueBufferSize + 2];

std::string FolderSection() {
  return std::string("SOFTWARE\\VELMORA\\HELMDECK\\") + GetCurrentNVXVersion() + "\\DIRECTORIES";
}

// Reads the value into the shared buffer; null when it is absent, empty or too long.
const char* ReadIntoBuffer(const char* valueName) {
  if (valueName == nullptr) return nullptr;
  const std::optional<std::string> value = vl::settingsGet(FolderSection(), valueName);
  if (!value || value->empty() || value->size() >= kValueBufferSize) return nullptr;
  std::memcpy(gValueBuffer, value->c_str(), value->size() + 1);
  return gValueBuffer;
}

}  // namespace

const char* GetCurrentNVXVersion(void) {
  return "3.00";
}

const char* GetHelmDeckKey(const char* valueName) {
  return ReadIntoBuffer(valueName);
}

const char* SetHelmDeckKey(const char* valueName, const char* newValue) {
  const char* previous = ReadIntoBuffer(valueName);
  if (previous == nullptr || newValue == nullptr) return previous;
  if (!vl::EqualNoCase(previous, newValue)) {
    (void)vl::settingsSet(FolderSection(), valueName, newValue);
  }
  return previous;
}
