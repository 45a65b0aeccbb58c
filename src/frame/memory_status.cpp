// The memory status report: physical memory and swap from /proc/meminfo, address space from the process limits.
#include <tiff60vl/frame.h>

#include "platform/api_guard.h"
#include "frame/memory_status.h"

#include <sys/resource.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace vl {

namespace {

// What a 64-bit process can address without a limit: the 47-bit user half of x86-64 and
// the common arm64 layouts.
constexpr uint64_t kUserAddressSpace = uint64_t{1} << 47;

// The kB value of one "Name:   value kB" line, or 0 when the line is not there.
uint64_t meminfoKiB(std::string_view text, std::string_view name) {
  for (std::size_t at = 0; at < text.size();) {
    // find gives npos on a last line without '\n'; the min turns that into the end of the text.
    std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    // The size test keeps the index of the colon inside the line, and the colon makes the name
    // match whole, not as the start of a longer one.
    if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':') {
      uint64_t value = 0;
      // Blanks are skipped and the first other character ends the number: "MemTotal:   16384 kB"
      // gives 16384, stopping at the k.
      for (char c : line.substr(name.size() + 1)) {
        if (c >= '0' && c <= '9')
          value = value * 10 + static_cast<uint64_t>(c - '0');
        else if (c != ' ' && c != '\t')
          break;
      }
      return value;
    }
    at = end + 1;
  }
  return 0;
}

// Files under /proc report no useful size, so the text is read in chunks until fread returns 0. A
// file that cannot be opened gives an empty text, whose figures then read as 0.
std::string readSmallFile(const char* path) {
  std::string text;
  if (std::FILE* file = std::fopen(path, "r")) {
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    std::fclose(file);
  }
  return text;
}

uint32_t word(uint64_t kib) {
  // Saturates instead of wrapping: the full 47-bit address space is 2^37 KiB and is stored as
  // UINT32_MAX.
  return static_cast<uint32_t>(std::min<uint64_t>(kib, UINT32_MAX));
}

// One buffer per thread, which GetMemUsage hands out; the text stands until the same thread asks
// again.
thread_local char g_report[320];

}  // namespace

MemoryFigures memoryFigures(std::string_view meminfo, std::string_view processStatus, uint64_t addressLimitBytes) {
  MemoryFigures f;
  f.totalPhysKiB = meminfoKiB(meminfo, "MemTotal");
  // Available memory is held to the total, so the percentage below cannot go under 0.
  f.availPhysKiB = std::min(meminfoKiB(meminfo, "MemAvailable"), f.totalPhysKiB);
  f.totalPageKiB = f.totalPhysKiB + meminfoKiB(meminfo, "SwapTotal");
  f.availPageKiB = std::min(f.availPhysKiB + meminfoKiB(meminfo, "SwapFree"), f.totalPageKiB);
  f.totalVirtualKiB = addressLimitBytes >> 10;
  // The inner min keeps the unsigned subtraction from wrapping when VmSize is above the limit.
  f.availVirtualKiB = f.totalVirtualKiB - std::min(meminfoKiB(processStatus, "VmSize"), f.totalVirtualKiB);
  // The available share is rounded down, so the load rounds up: 2 of 3 KiB available gives 100 -
  // 66 = 34. A missing MemTotal gives 0 instead of a division by zero.
  f.loadPercent = f.totalPhysKiB == 0 ? 0 : static_cast<uint32_t>(100 - f.availPhysKiB * 100 / f.totalPhysKiB);
  return f;
}

std::string formatMemoryFigures(const MemoryFigures& f) {
  char text[sizeof g_report];
  std::snprintf(text, sizeof text,
                " MemSts: Ld=%" PRIu32 "; TotlPhys=%" PRIu64 "; AvlPhys=%" PRIu64 "; TotlPage=%" PRIu64
                "\n  AvlPage=%" PRIu64 "; TotlVirt=%" PRIu64 "; AvlVirt=%" PRIu64 "%s",
                f.loadPercent, f.totalPhysKiB, f.availPhysKiB, f.totalPageKiB, f.availPageKiB, f.totalVirtualKiB,
                f.availVirtualKiB, "\r\n");
  return text;
}

namespace {

// Fills the record and the report text from what the system says now.
void reportMemoryStatus(VLMemoryStatus* status) {
  rlimit limit{};
  uint64_t addressSpace = kUserAddressSpace;
  // The soft limit counts, and only when it is set and lies below the 47-bit default.
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    addressSpace = std::min<uint64_t>(limit.rlim_cur, kUserAddressSpace);
  MemoryFigures f = memoryFigures(readSmallFile("/proc/meminfo"), readSmallFile("/proc/self/status"), addressSpace);
  // A null record is allowed; the report text is still made.
  if (status) {
    status->totalPhysKiB = word(f.totalPhysKiB);
    status->availPhysKiB = word(f.availPhysKiB);
    status->totalPageKiB = word(f.totalPageKiB);
    status->availPageKiB = word(f.availPageKiB);
    status->totalVirtualKiB = word(f.totalVirtualKiB);
    status->availVirtualKiB = word(f.availVirtualKiB);
  }
  std::string text = formatMemoryFigures(f);
  // The count takes in the NUL, and the text replaces the old report only after all figures have
  // been worked out.
  std::memcpy(g_report, text.c_str(), std::min(text.size() + 1, sizeof g_report));
  g_report[sizeof g_report - 1] = '\0';
}

}  // namespace

}  // namespace vl

extern "C" {

const char* GetMemUsage(VLMemoryStatus* status) {
  vl::guardApi([&] { vl::reportMemoryStatus(status); });
  return vl::g_report;
}

}  // extern "C"
