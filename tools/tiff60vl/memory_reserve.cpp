// A reserve of memory for stopping cleanly when an allocation fails.
#include "memory_reserve.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace vlcli {
namespace {

// Enough for the messages, the catalogue's last block and the clean-up of the threads under way.
constexpr std::size_t kReserveBytes = 8u << 20;

std::atomic<bool> g_ranOut{false};
std::mutex g_reserveMutex;
void* g_reserve = nullptr;

// Called by operator new when an allocation fails: the first time the reserve goes back and the
// allocation is tried again; after that it fails as it would.
void onAllocationFailure() {
  std::lock_guard lock(g_reserveMutex);
  g_ranOut = true;
  if (g_reserve == nullptr) throw std::bad_alloc();
  std::free(g_reserve);
  g_reserve = nullptr;
}

}  // namespace

void installMemoryReserve() {
  std::lock_guard lock(g_reserveMutex);
  if (g_reserve != nullptr) return;
  g_reserve = std::malloc(kReserveBytes);
  // The pages are touched so that the reserve is memory the process has, not only address space.
  if (g_reserve != nullptr)
    for (std::size_t i = 0; i < kReserveBytes; i += 4096) static_cast<volatile char*>(g_reserve)[i] = 0;
  std::set_new_handler(onAllocationFailure);
}

bool memoryRanOut() { return g_ranOut.load(std::memory_order_relaxed); }

}  // namespace vlcli
