#pragma once

// How far the structural diff view indents values relative to their keys, per outline level.

#include <cstdint>
#include <optional>

namespace quorvel {

enum class OutlineDiffItemIndentation : int { none = 0, reduced = 1, equal = 2, increased = 3 };

inline std::optional<OutlineDiffItemIndentation> outlineDiffItemIndentationFromRawValue(std::int64_t raw) {
    if (raw >= 0 && raw <= 3) {
        return static_cast<OutlineDiffItemIndentation>(raw);
    }
    return std::nullopt;
}

/// The indentation per level for the outline's indentation size `s` (12 by default: 0, 8, 12, 16).
inline double indentationWidth(OutlineDiffItemIndentation indentation, double s) {
    switch (indentation) {
    case OutlineDiffItemIndentation::none:
        return 0;
    case OutlineDiffItemIndentation::reduced:
        return 4 + (s - 4) * 0.5;
    case OutlineDiffItemIndentation::equal:
        return s;
    case OutlineDiffItemIndentation::increased:
        return 4 + (s - 4) * 1.5;
    }
    return s;
}

} // namespace quorvel
