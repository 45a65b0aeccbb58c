// QAR parsing library: start-up and version; the parser and record operations build on these.
#include "companions/qar/qar_library.h"

namespace vl::qarlib {

namespace {
constexpr int32_t kVersion[4] = {1, 0, 0, 1};
}

int32_t vlQarLibStartup(int32_t) { return 1; }

int32_t vlQarLibVersion(int32_t* major, int32_t* minor, int32_t* release, int32_t* build) {
  int32_t* cells[4] = {major, minor, release, build};
  for (int i = 0; i < 4; ++i)
    if (cells[i]) *cells[i] = kVersion[i];
  return 1;
}

}  // namespace vl::qarlib
