/*
 * Checks how memory figures are derived from the kernel's meminfo and process status texts and how
 * they are printed. The first test feeds fixed texts, so each figure is known in advance. The
 * second reads the running system through GetMemUsage, where only relations between the figures
 * and the form of the text can be checked.
 */
#include <tiff60vl/frame.h>

#include "frame/memory_status.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

constexpr const char* kMeminfo =
    "MemTotal:       16384000 kB\n"
    "MemFree:         1000000 kB\n"
    "MemAvailable:    4096000 kB\n"
    "SwapTotal:       2048000 kB\n"
    "SwapFree:        1024000 kB\n";

TEST(MemoryStatus, FiguresAndExactFormat) {
  vl::MemoryFigures f = vl::memoryFigures(kMeminfo, "Name:\tx\nVmSize:\t  102400 kB\n", uint64_t{1} << 47);
  // The load is the share of memory that is not available: (16384000 - 4096000) / 16384000 = 75 %.
  // It follows MemAvailable, not MemFree.
  EXPECT_EQ(f.loadPercent, 75u);
  EXPECT_EQ(f.totalPhysKiB, 16384000u);
  EXPECT_EQ(f.availPhysKiB, 4096000u);
  // The page figures add swap to memory: 16384000 + 2048000 in total, 4096000 + 1024000 available.
  EXPECT_EQ(f.totalPageKiB, 18432000u);
  EXPECT_EQ(f.availPageKiB, 5120000u);
  // The address space is given in bytes: 2^47 / 1024 = 2^37 KiB, from which VmSize is taken for
  // the available part.
  EXPECT_EQ(f.totalVirtualKiB, uint64_t{1} << 37);
  EXPECT_EQ(f.availVirtualKiB, (uint64_t{1} << 37) - 102400);
  EXPECT_EQ(vl::formatMemoryFigures(f),
            " MemSts: Ld=75; TotlPhys=16384000; AvlPhys=4096000; TotlPage=18432000\n"
            "  AvlPage=5120000; TotlVirt=137438953472; AvlVirt=137438851072\r\n");

  // Missing or malformed lines read as 0, never as more than there is.
  vl::MemoryFigures empty = vl::memoryFigures("MemTotal: junk\n", "", 4096);
  EXPECT_EQ(empty.loadPercent, 0u);
  EXPECT_EQ(empty.totalPhysKiB, 0u);
  // 4096 bytes are 4 KiB; without a VmSize line nothing is subtracted.
  EXPECT_EQ(empty.totalVirtualKiB, 4u);
  EXPECT_EQ(empty.availVirtualKiB, 4u);
}

TEST(MemoryStatus, LiveRecordAndText) {
  VLMemoryStatus status;
  status.reserved[0] = status.reserved[1] = 0xDEADBEEF;
  const char* text = GetMemUsage(&status);
  EXPECT_EQ(status.reserved[0], 0xDEADBEEFu) << "words 0 and 1 are not written";
  EXPECT_EQ(status.reserved[1], 0xDEADBEEFu);
  EXPECT_GT(status.totalPhysKiB, 0u);
  EXPECT_LE(status.availPhysKiB, status.totalPhysKiB);
  EXPECT_GE(status.totalPageKiB, status.totalPhysKiB);
  EXPECT_GT(status.totalVirtualKiB, 0u);
  EXPECT_TRUE(std::regex_match(text, std::regex(" MemSts: Ld=[0-9]+; TotlPhys=[0-9]+; AvlPhys=[0-9]+; TotlPage=[0-9]+\n"
                                                "  AvlPage=[0-9]+; TotlVirt=[0-9]+; AvlVirt=[0-9]+\r\n")))
      << text;
  EXPECT_EQ(GetMemUsage(nullptr), text) << "one static text";
  static_assert(sizeof(VLMemoryStatus) == 32);
}

}  // namespace
