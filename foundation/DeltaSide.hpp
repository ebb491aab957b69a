#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string_view>

namespace quorvel {

/// One side of a `Delta`: the old version (`source`) or the new one (`target`). `source` orders first.
enum class DeltaSide : std::uint8_t { source = 0, target = 1 };

/// The other side.
constexpr DeltaSide opposite(DeltaSide side) noexcept {
    return side == DeltaSide::source ? DeltaSide::target : DeltaSide::source;
}

/// "source" or "target".
constexpr std::string_view toString(DeltaSide side) noexcept {
    return side == DeltaSide::source ? "source" : "target";
}

/// The side named exactly "source" or "target"; nothing for any other text (letter case counts).
constexpr std::optional<DeltaSide> deltaSideFromString(std::string_view text) noexcept {
    if (text == "source") {
        return DeltaSide::source;
    }
    if (text == "target") {
        return DeltaSide::target;
    }
    return std::nullopt;
}

inline std::ostream& operator<<(std::ostream& out, DeltaSide side) {
    return out << toString(side);
}

} // namespace quorvel
