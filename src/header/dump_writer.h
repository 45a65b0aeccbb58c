// The line emitter of the header dumps: text collected in one string, each piece handed to the developer log.
#ifndef TIFF60VL_SRC_HEADER_DUMP_WRITER_H
#define TIFF60VL_SRC_HEADER_DUMP_WRITER_H

#include "header/field_access.h"

#include <string>

namespace vl {

// Every dump line starts with this line end; the formats take it as their first %s.
inline constexpr const char* kLineEnd = "\r\n";

class DumpWriter {
 public:
  explicit DumpWriter(std::string& out) : out_(out) {}

  // Formats one piece of the dump behind the text so far and hands it to the developer log routine.
  void Put(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // A text read through a reference, printable with %s whatever became of the reference.
  const char* Text(const TextRead& read);

  size_t size() const { return out_.size(); }

 private:
  std::string& out_;
  std::string piece_;
  std::string texts_[16];
  size_t nextText_ = 0;
};

// Appends a finished dump to a caller's buffer behind the text already there (the buffer has no size;
// the caller provides room for the dump) and returns the address of its new end.
char* AppendToCallerBuffer(char* buffer, const std::string& text);

}  // namespace vl

#endif
