/*
 * Checks that guardApi passes on its callable's value and turns whatever it throws, even a plain
 * int, into the fallback given first.
 */
#include "platform/api_guard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

TEST(ApiGuard, ExceptionsBecomeTheFailureResult) {
  EXPECT_EQ(vl::guardApi(0, [] { return 7; }), 7);
  EXPECT_EQ(vl::guardApi(-1, []() -> int { throw std::runtime_error("x"); }), -1);
  EXPECT_EQ(vl::guardApi<const char*>(nullptr, []() -> const char* { throw std::bad_alloc(); }), nullptr);
  EXPECT_EQ(vl::guardApi(0, []() -> int { throw 42; }), 0);
  bool ran = false;
  // Without a fallback argument the exception is simply dropped.
  vl::guardApi([&] {
    ran = true;
    throw std::logic_error("dropped");
  });
  EXPECT_TRUE(ran);
  static_assert(noexcept(vl::guardApi(0, [] { return 1; })));
}

}  // namespace
