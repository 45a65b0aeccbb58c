// The message box hook: the caller's routine, or the log file and standard error in its place.
#include <atomic>
#include <tiff60vl/frame.h>

#include "platform/api_guard.h"
#include "platform/platform.h"

#include <cstdio>
#include <string>

namespace {

int32_t recordMessage(const char* text, uint32_t) {
  std::string line = text ? text : "";
  line += '\n';
  AppendLogMessage(nullptr, line.c_str());
  std::fputs(line.c_str(), stderr);
  return vl::kMessageBoxAnswerOk;
}

std::atomic<TIFFMessageBoxRoutine> g_messageBox{recordMessage};

}  // namespace

namespace vl {

int32_t showMessageBox(const char* text, uint32_t style) {
  // A box tells of a failure; what it does itself (a log file that cannot be written) is not that failure's
  // system error, which the caller reads after it.
  const int32_t failure = lastOsError();
  const int32_t answer = guardApi(kMessageBoxAnswerOk, [&] { return g_messageBox.load()(text ? text : "", style); });
  recordOsError(failure);
  return answer;
}

}  // namespace vl

extern "C" {

TIFFMessageBoxRoutine SetMessageBoxRoutine(TIFFMessageBoxRoutine routine) {
  TIFFMessageBoxRoutine previous = g_messageBox.exchange(routine ? routine : recordMessage);
  if (previous == recordMessage) previous = nullptr;
  return previous;
}

int32_t GetMessageToScreen(const char* text, uint32_t style) {
  return vl::showMessageBox(text, style);
}

}  // extern "C"
