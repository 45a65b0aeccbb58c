// The line emitter of the header dumps.
#include "header/dump_writer.h"

#include "frame/frame_settings.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vl {

void DumpWriter::Put(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // Most pieces fit a line buffer; a longer one (a record with long texts) is formatted again.
  char line[512];
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length > 0) {
    const char* piece = line;
    if (static_cast<size_t>(length) >= sizeof line) {
      piece_.resize(static_cast<size_t>(length));
      std::vsnprintf(piece_.data(), piece_.size() + 1, format, again);
      piece = piece_.c_str();
    }
    out_.append(piece, static_cast<size_t>(length));
    emitDevelLogLine(piece);
  }
  va_end(again);
}

const char* DumpWriter::Text(const TextRead& read) {
  // A ring of copies: one formatted line of a record holds up to sixteen texts at a time.
  std::string& slot = texts_[nextText_++ % std::size(texts_)];
  switch (read.state) {
    case TextState::kNone:
      slot = "(null)";
      break;
    case TextState::kOutside:
      slot = "(outside the header block)";
      break;
    case TextState::kText:
    case TextState::kUnterminated:
      slot.assign(read.text);
      break;
  }
  return slot.c_str();
}

char* AppendToCallerBuffer(char* buffer, const std::string& text) {
  char* end = buffer + std::strlen(buffer);
  std::memcpy(end, text.c_str(), text.size() + 1);
  return end + text.size();
}

}  // namespace vl
