// The one place where exceptions of internal code turn into the plain API's documented results.
#pragma once

#include <utility>

namespace vl {

/// Runs f and returns its result; any exception it throws becomes onFailure. For the plain
/// entry points, which must never let an exception reach their callers.
template <class R, class F>
R guardApi(R onFailure, F&& f) noexcept {
  try {
    return std::forward<F>(f)();
  } catch (...) {
    return onFailure;
  }
}

/// The same for entry points without a result: an exception is dropped.
template <class F>
void guardApi(F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (...) {
  }
}

}  // namespace vl
