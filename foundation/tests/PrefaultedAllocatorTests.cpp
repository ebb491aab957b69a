#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/PrefaultedAllocator.hpp"

namespace quorvel {
namespace {

// Blocks on either side of the size from which pages are faulted in, unaligned ones among them: each keeps its
// elements as it grows, and is writable to its last byte.
TEST(PrefaultedAllocatorTests, BlocksKeepTheirElementsAcrossTheThreshold) {
    std::vector<std::uint32_t, PrefaultedAllocator<std::uint32_t>> values;
    const std::size_t past = detail::prefaultedBlockSize / sizeof(std::uint32_t) * 3 + 7;
    for (std::uint32_t i = 0; i < past; ++i) {
        values.push_back(i * 2654435761u);
    }
    for (std::uint32_t i = 0; i < past; i += 4099) {
        ASSERT_EQ(values[i], i * 2654435761u);
    }
    EXPECT_EQ(values.back(), static_cast<std::uint32_t>(past - 1) * 2654435761u);

    std::basic_string<char, std::char_traits<char>, PrefaultedAllocator<char>> text(detail::prefaultedBlockSize * 2 + 1,
                                                                                    'x');
    text.append("end");
    EXPECT_EQ(text.substr(text.size() - 4), "xend");
}

// A buffer read into is not zeroed first; what the elements hold is theirs to write.
TEST(PrefaultedAllocatorTests, NewElementsAreDefaultInitialised) {
    struct Counted {
        int value = 7;
    };
    const std::vector<Counted, PrefaultedAllocator<Counted>> counted(3);
    EXPECT_EQ(counted[2].value, 7);
    std::vector<char, PrefaultedAllocator<char>> bytes(detail::prefaultedBlockSize + 1);
    bytes.back() = 'z';
    EXPECT_EQ(bytes.back(), 'z');
}

} // namespace
} // namespace quorvel
