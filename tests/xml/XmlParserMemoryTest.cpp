/*
 * Exercises an allocator for Xerces that counts the blocks still out and, once given a budget,
 * refuses a request by throwing OutOfMemoryException. The helper turns that exception into null,
 * so the tests can treat a refusal as a value. A budget covers only what is allocated after it is
 * set, and freeing a block gives its bytes back. Blocks that are never returned go when the memory
 * itself is destroyed, which the tests rely on for their own cleanup.
 */
#include "xml/XmlParserMemory.h"

#include <gtest/gtest.h>
#include <xercesc/util/OutOfMemoryException.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Allocates `size` bytes, or returns null when the memory refuses them.
void* tryAllocate(XmlParserMemory& memory, XMLSize_t size) {
  try {
    return memory.allocate(size);
  } catch (const xercesc::OutOfMemoryException&) {
    return nullptr;
  }
}

TEST(XmlParserMemoryTest, BudgetRefusesWhatPassesIt) {
  struct Case {
    const char* name;
    unsigned long long budget;
    unsigned long long largestBlock;
    std::vector<XMLSize_t> sizes;
    size_t firstRefused;  // index into sizes; sizes.size() when none is refused
  };
  // Both limits are inclusive: 400 + 300 + 300 fills 1000 exactly, while 301 as the last block
  // makes 1001 and is refused. The 257-byte block fails on its own size, although 100 + 257 is
  // well within the budget. A budget of zero means nothing may be had, not that there is no limit.
  const Case cases[] = {
      {"within", 1000, 1000, {400, 300, 300}, 3},
      {"one byte over", 1000, 1000, {400, 300, 301}, 2},
      {"block too large", 1000, 256, {100, 257}, 1},
      {"largest block itself", 1000, 256, {256, 256}, 2},
      {"no budget left", 0, 0, {1}, 0},
  };
  for (const Case& testCase : cases) {
    XmlParserMemory memory;
    void* before = memory.allocate(5000);  // out before the budget: not counted
    memory.setBudget(testCase.budget, testCase.largestBlock);
    size_t refused = testCase.sizes.size();
    for (size_t index = 0; index < testCase.sizes.size(); ++index) {
      void* block = tryAllocate(memory, testCase.sizes[index]);
      if (block == nullptr) {
        refused = index;
        break;
      }
    }
    EXPECT_EQ(refused, testCase.firstRefused) << testCase.name;
    EXPECT_EQ(memory.isBudgetExceeded(), refused < testCase.sizes.size()) << testCase.name;
    // The 1 is the block taken before the budget; a refused request adds nothing to the count.
    EXPECT_EQ(memory.getLiveCount(), 1 + refused) << testCase.name;
    memory.deallocate(before);
    // The rest is freed with the memory.
  }
}

TEST(XmlParserMemoryTest, FreedBlocksGiveTheirRoomBack) {
  XmlParserMemory memory;
  memory.setBudget(1000, 1000);
  void* first = memory.allocate(600);
  // 600 + 600 would pass 1000. Once the first block is freed, the same request fits.
  EXPECT_EQ(tryAllocate(memory, 600), nullptr);
  memory.deallocate(first);
  void* second = tryAllocate(memory, 600);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % alignof(std::max_align_t), 0u);
  EXPECT_EQ(memory.getLiveCount(), 1u);
  memory.clearBudget();
  // Larger than both former limits, so it succeeds only if clearing lifts the budget and the block
  // limit alike.
  void* large = tryAllocate(memory, 100000);
  EXPECT_NE(large, nullptr);
  EXPECT_EQ(memory.getLiveCount(), 2u);
  memory.deallocate(large);
  memory.deallocate(second);
  // Null is accepted and leaves the count alone.
  memory.deallocate(nullptr);
  EXPECT_EQ(memory.getLiveCount(), 0u);
}

// Blocks still out when the memory goes are freed (the leak sanitizer checks).
TEST(XmlParserMemoryTest, BlocksLeftOutAreFreedWithTheMemory) {
  XmlParserMemory memory;
  for (int index = 0; index < 100; ++index) memory.allocate(static_cast<XMLSize_t>(index + 1));
  EXPECT_EQ(memory.getLiveCount(), 100u);
}

}  // namespace
