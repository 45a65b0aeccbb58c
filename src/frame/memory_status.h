// The figures of the memory status report, apart from where they are read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

struct MemoryFigures {
  uint32_t loadPercent = 0;
  uint64_t totalPhysKiB = 0;
  uint64_t availPhysKiB = 0;
  uint64_t totalPageKiB = 0;  // physical memory and swap
  uint64_t availPageKiB = 0;
  uint64_t totalVirtualKiB = 0;
  uint64_t availVirtualKiB = 0;
};

/// From the texts of /proc/meminfo and /proc/self/status and the address-space limit in bytes.
MemoryFigures memoryFigures(std::string_view meminfo, std::string_view processStatus, uint64_t addressLimitBytes);

/// The report line, with the full values (the record's 32-bit words saturate, the text does not).
std::string formatMemoryFigures(const MemoryFigures& f);

}  // namespace vl
