// The last QAR parsing status and its texts, the QAR tile size and the QAR flags word.
#include <tiff60vl/import.h>

#include <atomic>
#include <cstring>

#include "import/qar_state.h"

namespace {

// The status is failure state, kept per thread; tile size and flags are process-wide settings.
thread_local int32_t gStatus = 0;
thread_local char gMessage[200];
std::atomic<int32_t> gTileWidth{320};
std::atomic<int32_t> gTileHeight{240};
std::atomic<int32_t> gFlags{0};

struct StatusText {
  int32_t status;
  const char* text;
};

// clang-format off
constexpr StatusText kTexts[] = {
    {0,    "No Error"},
    {-1,   "Parsing Error: Unrecognized Record Token"},
    {-2,   "Parsing Error: Unrecognized Field Token"},
    {-3,   "Parsing Error: Corrupt Field Value"},
    {-4,   "Parsing Error: Incorrect Knn Record Sequence"},
    {-5,   "Out of Memory"},
    {-6,   "Failure to open requested file"},
    {-7,   "Unknown NVX parsing error"},
    {-8,   "NVX software error"},
    {-9,   "Patch file NOT valid for BASE chart"},
    {-10,  "User entered param is invalid/NULL"},
    {-11,  "Too few reference points for a small-scale chart"},
    {-12,  "Update NOT applied: the BASE chart takes no update"},
    {-100, "User entered param is invalid/NULL"},
};
// clang-format on

constexpr const char* kPatchNotValid = "Patch file NOT valid for BASE chart";
constexpr const char* kUnknownStatus = "Unknown QAR parsing status";

}  // namespace

namespace vl {

void setQarParsingStatus(int32_t status) {
  gStatus = status;
}
int32_t qarFlags() {
  return gFlags;
}

}  // namespace vl

extern "C" {

const char* QAR_StatusText(int32_t status) {
  for (const StatusText& t : kTexts)
    if (t.status == status) return t.text;
  if (status < -21) return kPatchNotValid;
  // -13 to -21 and positive values are never produced; they still get a text.
  return kUnknownStatus;
}

int32_t GetQARParsingStatus(void) {
  return gStatus;
}

const char* GetQARStatusMsg(void) {
  std::strncpy(gMessage, QAR_StatusText(gStatus), sizeof gMessage - 1);
  gMessage[sizeof gMessage - 1] = '\0';
  return gMessage;
}

int32_t GetNVXTileWidth(void) {
  return gTileWidth;
}
int32_t GetNVXTileHeight(void) {
  return gTileHeight;
}

int32_t SetNVXTileWidth(int32_t width) {
  return gTileWidth.exchange(width);
}

int32_t SetNVXTileHeight(int32_t height) {
  return gTileHeight.exchange(height);
}

int32_t SetQarFlags(int32_t flags) {
  return gFlags.exchange(flags);
}

}  // extern "C"
