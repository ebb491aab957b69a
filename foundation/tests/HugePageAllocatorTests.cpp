#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/HugePageAllocator.hpp"

namespace quorvel {
namespace {

// A block a little over a whole number of huge pages keeps its last part on small pages instead of a whole huge
// page it would barely use; one closer to the next huge page takes it. Every block is writable to its last byte.
TEST(HugePageAllocatorTests, ABlockMapsWholeHugePagesAndASmallRestOnSmallPages) {
    constexpr std::size_t kb = 1024;
    const struct {
        std::size_t bytes;
        std::size_t mappedKilobytes;
    } rows[] = {
        {hugePageAllocatorThreshold, 2048},
        {hugePageBytes, 2048},
        {hugePageBytes * 2 + 400 * kb + 1, 4096 + 404},
        {hugePageBytes * 2 + 1100 * kb, 6144},
        {hugePageBytes - 1, 2048},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(hugePageBlockBytes(row.bytes), row.mappedKilobytes * kb);
        std::vector<char, HugePageAllocator<char>> block(row.bytes);
        block.front() = 'a';
        block.back() = 'z';
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % hugePageBytes, 0u);
        EXPECT_EQ(block.back(), 'z');
    }
}

} // namespace
} // namespace quorvel
