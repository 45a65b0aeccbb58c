// Lays arbitrary bytes out as a cloud-optimised TIFF: the reader of directories behind the layout must refuse
// what is not a TIFF it can move, never read past the bytes nor write without bound.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "writer/cog_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int in = ::memfd_create("cog_in", MFD_CLOEXEC);
  const int out = ::memfd_create("cog_out", MFD_CLOEXEC);
  if (in >= 0 && out >= 0) {
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(in, data + done, size - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    std::string error;
    if (done == size) vl::write_cloud_optimized(in, out, error);
  }
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  return 0;
}
