#pragma once

#include <cstdint>

namespace quorvel {

/// The look of the host's edit view.
enum class Appearance : std::uint8_t { light, dark };

} // namespace quorvel
