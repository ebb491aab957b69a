#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/LargeAllocator.hpp"

namespace quorvel {
namespace {

// A block moves between operator new and a mapping of its own as it grows and shrinks past the threshold; its
// elements must come along, and a mapped block must be writable to its last byte.
TEST(LargeAllocatorTests, BlocksKeepTheirElementsAcrossTheThreshold) {
    std::vector<std::uint32_t, LargeAllocator<std::uint32_t>> values;
    const std::size_t past = detail::largeBlockSize / sizeof(std::uint32_t) * 3 + 7; // mapped, not a whole page
    for (std::uint32_t i = 0; i < past; ++i) {
        values.push_back(i * 2654435761u);
    }
    for (std::uint32_t i = 0; i < past; i += 4099) {
        ASSERT_EQ(values[i], i * 2654435761u);
    }
    EXPECT_EQ(values.back(), static_cast<std::uint32_t>(past - 1) * 2654435761u);
    values.resize(10);
    values.shrink_to_fit(); // back to operator new
    EXPECT_EQ(values[9], 9u * 2654435761u);

    std::basic_string<char, std::char_traits<char>, LargeAllocator<char>> text(detail::largeBlockSize * 2 + 1, 'x');
    text.append("end");
    EXPECT_EQ(text.substr(text.size() - 4), "xend");
}

TEST(LargeAllocatorTests, MappedBlocksAreAlignedForHugePages) {
    LargeAllocator<char> allocator;
    for (const std::size_t size : {detail::largeBlockSize, detail::largeBlockSize * 5 + 3}) {
        char* block = allocator.allocate(size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (std::size_t{2} << 20), 0u) << size;
        block[0] = 'a';
        block[size - 1] = 'z';
        allocator.deallocate(block, size);
    }
    EXPECT_THROW((void)allocator.allocate(static_cast<std::size_t>(-1) / 2), std::bad_alloc);
}

} // namespace
} // namespace quorvel
