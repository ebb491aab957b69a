#pragma once

// Memory mapped on its own, aligned to 2 MB and on huge pages where the system offers them. On a fresh heap each
// 4 KB page costs a fault when first written, and in a virtual machine a fault costs some 20 us: a large block
// filled at once (a parse's values, a font's nodes, a file read whole) fills faster on huge pages.
//
//     void* block = mapHugePages(roundedToHugePages(bytes));
//     …
//     unmapHugePages(block, roundedToHugePages(bytes));

#include <cstddef>

namespace quorvel {

inline constexpr std::size_t hugePageBytes = std::size_t{2} << 20;

constexpr std::size_t roundedToHugePages(std::size_t bytes) noexcept {
    return (bytes + hugePageBytes - 1) & ~(hugePageBytes - 1);
}

/// What a block of `bytes` maps: whole huge pages, except that past the first, a last part under half a huge page
/// stays on 4 KB pages, so that a block a little over a multiple of 2 MB does not keep most of a page it never uses
/// (an index read whole stays resident as long as it is cached); the part costs at most 256 faults.
constexpr std::size_t hugePageBlockBytes(std::size_t bytes) noexcept {
    constexpr std::size_t smallPageBytes = 4096;
    const std::size_t whole = bytes & ~(hugePageBytes - 1);
    const std::size_t rest = bytes - whole;
    if (whole == 0 || rest >= hugePageBytes / 2) {
        return roundedToHugePages(bytes);
    }
    return whole + ((rest + smallPageBytes - 1) & ~(smallPageBytes - 1));
}

/// `bytes` (a multiple of 4 KB) of fresh zeroed memory starting on a huge page; throws std::bad_alloc when none is
/// mapped.
void* mapHugePages(std::size_t bytes);
/// Gives back a block of mapHugePages with its size.
void unmapHugePages(void* block, std::size_t bytes) noexcept;

} // namespace quorvel
