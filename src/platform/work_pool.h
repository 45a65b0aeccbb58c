// A process-wide pool of worker threads for splitting one large computation over the cores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vl {

/// Runs task(0) .. task(count - 1) on at most `threads` threads at once, the calling thread among them,
/// and returns when every one has returned. Tasks must not throw. The workers live as long as the process,
/// so what a task keeps per thread (a PROJ context and its transformations) serves later calls; several
/// callers may share the pool at the same time. A child made by fork starts a pool of its own.
void runInParallel(size_t count, int32_t threads, const std::function<void(size_t)>& task);

}  // namespace vl
