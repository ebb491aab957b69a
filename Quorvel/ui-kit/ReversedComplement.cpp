/*
 * Walks the bytes from last to first and appends each one inverted, so 01 02 becomes FD FE.
 */
#include "Quorvel/ui-kit/ReversedComplement.hpp"

namespace quorvel {

std::vector<std::uint8_t> reversedComplement(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> result;
    result.reserve(bytes.size());
    for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte) {
        // The operator ~ widens the byte to int; the cast cuts the result back to its low eight
        // bits.
        result.push_back(static_cast<std::uint8_t>(~*byte));
    }
    return result;
}

} // namespace quorvel
