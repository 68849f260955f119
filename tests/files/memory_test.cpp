// Running out of memory: allocations by new end the program the way xmalloc
// does, with "Out of virtual memory" and status 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "files/files.h"

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN 1
#endif
#endif

namespace {

TEST(OutOfMemory, NewEndsWithTheMessageAndStatus1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::new_handler handler = std::get_new_handler();
  ASSERT_NE(handler, nullptr);
  EXPECT_EXIT(handler(), ::testing::ExitedWithCode(1), "Out of virtual memory");
#if defined(UNDER_ASAN)
  // The address sanitizer's allocator reports an impossible size itself.
#else
  // A size no machine can give: new fails and the handler ends the program.
  volatile size_t huge = SIZE_MAX / 4;
  EXPECT_EXIT(
      {
        char* p = new char[huge];
        p[0] = 1;
      },
      ::testing::ExitedWithCode(1), "Out of virtual memory");
  EXPECT_EXIT(xmalloc(huge), ::testing::ExitedWithCode(1), "Out of virtual memory");
#endif
}

}  // namespace
