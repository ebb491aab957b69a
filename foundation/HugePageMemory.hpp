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

/// `bytes` (a multiple of hugePageBytes) of fresh zeroed memory; throws std::bad_alloc when none is mapped.
void* mapHugePages(std::size_t bytes);
/// Gives back a block of mapHugePages with its size.
void unmapHugePages(void* block, std::size_t bytes) noexcept;

} // namespace quorvel
