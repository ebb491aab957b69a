#pragma once

// A reversible byte transformation: the bytes in reverse order, every bit inverted. Applying it twice gives the
// input back. It obscures a value at rest; it is no encryption, and the program carries no secret in this form.

#include <cstdint>
#include <span>
#include <vector>

namespace quorvel {

[[nodiscard]] std::vector<std::uint8_t> reversedComplement(std::span<const std::uint8_t> bytes);

} // namespace quorvel
