#pragma once

#include <cstddef>

namespace quorvel::detail {

/// Mixes `value` into `seed` (in-memory hashing only; never stored).
inline void hashCombine(std::size_t& seed, std::size_t value) noexcept {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace quorvel::detail
