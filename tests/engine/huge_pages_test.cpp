// The allocator of the arrays that grow with the list: small and large arrays each given back
// the way they were taken (the sanitizer build tells a mismatch), their elements kept across
// growth past a huge page and back.
#include "engine/huge_pages.h"

#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include <gtest/gtest.h>

namespace vandrel::engine {
namespace {

TEST(HugePageAllocator, keeps_the_elements_across_growth_past_a_huge_page_and_back) {
  std::vector<std::uint64_t, HugePageAllocator<std::uint64_t>> values;
  const std::size_t count = 3 * kHugePage / sizeof(std::uint64_t);
  for (std::uint64_t i = 0; i < count; ++i) values.push_back(i * 7);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % kHugePage, 0u);
  values.resize(10);
  values.shrink_to_fit();
  ASSERT_EQ(values.size(), 10u);
  for (std::uint64_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], i * 7);
}

// A size whose rounding up to whole huge pages would wrap past zero is refused, not taken as
// an empty block.
TEST(AllocateHugePages, refuses_sizes_that_no_object_can_have) {
  for (std::size_t size : {std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::size_t>::max() - kHugePage + 2,
                           static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max())}) {
    EXPECT_THROW(AllocateHugePages(size), std::bad_alloc) << size;
  }
}

}  // namespace
}  // namespace vandrel::engine
