/*
 * Converts anchors and alignments to and from their text forms, and maps an anchor to a concrete
 * edge for a layout direction. The text forms nest: a layer alignment is first tried as a layout
 * word, then as an anchor and a number joined by an at sign. The readers return none for text they
 * don't know, while building an offset from a non-finite number throws.
 */
#include "Quorvel/model/LayerAlignment.hpp"

#include "Quorvel/model/NumberText.hpp"

#include <cmath>
#include <stdexcept>

namespace quorvel {

std::string_view rawValue(LayoutAnchor anchor) {
    switch (anchor) {
    case LayoutAnchor::leading:
        return "leading";
    case LayoutAnchor::center:
        return "center";
    case LayoutAnchor::trailing:
        return "trailing";
    }
    return "leading";
}

// Compares against the words rawValue writes, so the two directions can't drift apart; a new
// anchor must also join this list.
std::optional<LayoutAnchor> layoutAnchorFromRawValue(std::string_view text) {
    for (LayoutAnchor anchor : {LayoutAnchor::leading, LayoutAnchor::center, LayoutAnchor::trailing}) {
        if (rawValue(anchor) == text) {
            return anchor;
        }
    }
    return std::nullopt;
}

std::string description(LayoutAnchor anchor) {
    // The "Layout" string table; English is the only language compiled in, keyed by the raw words.
    return std::string(rawValue(anchor));
}

std::string LayoutAlignment::rawValue() const {
    return anchor_ ? std::string(quorvel::rawValue(*anchor_)) : std::string("coordinates");
}

std::optional<LayoutAlignment> LayoutAlignment::fromRawValue(std::string_view text) {
    if (text == "coordinates") {
        return coordinates();
    }
    if (const auto anchor = layoutAnchorFromRawValue(text)) {
        return LayoutAlignment::anchor(*anchor);
    }
    return std::nullopt;
}

LayerAlignment LayerAlignment::offset(double offset, LayoutAnchor anchor) {
    if (!std::isfinite(offset)) {
        throw std::invalid_argument("layer alignment offset must be finite");
    }
    return LayerAlignment(offset, anchor);
}

std::optional<LayoutAlignment> LayerAlignment::layoutAlignment() const {
    if (kind_ == Kind::layout) {
        return alignment_;
    }
    return std::nullopt;
}

std::optional<LayoutAnchor> LayerAlignment::anchor() const {
    return kind_ == Kind::layout ? alignment_.anchor() : std::optional(anchor_);
}

std::optional<double> LayerAlignment::offsetValue() const {
    if (kind_ == Kind::offset) {
        return offset_;
    }
    return std::nullopt;
}

std::string LayerAlignment::rawValue() const {
    if (kind_ == Kind::layout) {
        return alignment_.rawValue();
    }
    return std::string(quorvel::rawValue(anchor_)) + "@" + shortestDecimalText(offset_);
}

std::optional<LayerAlignment> LayerAlignment::fromRawValue(std::string_view text) {
    if (const auto alignment = LayoutAlignment::fromRawValue(text)) {
        return layout(*alignment);
    }
    const auto separator = text.find('@');
    if (separator == std::string_view::npos) {
        return std::nullopt;
    }
    const auto anchor = layoutAnchorFromRawValue(text.substr(0, separator));
    const auto number = parseFiniteDouble(text.substr(separator + 1));
    if (!anchor || !number) {
        return std::nullopt;
    }
    // The parser has already ruled out non-finite numbers, so the private constructor is used
    // without the check in offset().
    return LayerAlignment(*number, *anchor);
}

LayoutDirection layoutDirectionFromWritingDirection(std::int64_t writingDirection) {
    switch (writingDirection) {
    case 2:
        return LayoutDirection::rightToLeftTopToBottom;
    case 4:
        return LayoutDirection::topToBottomLeftToRight;
    default:
        return LayoutDirection::leftToRightTopToBottom;
    }
}

// Rests on the numeric values of both enums: horizontal edges are 0 to 2, vertical ones 3 to 5.
// Leading is 0, so right to left gives 2 - 0, maxX, and top to bottom gives 5 - 0, maxY, with
// trailing at 5 - 2, minY.
LayoutEdge edge(LayoutDirection direction, LayoutAnchor anchor) {
    const int number = static_cast<int>(anchor);
    switch (direction) {
    case LayoutDirection::leftToRightTopToBottom:
        return static_cast<LayoutEdge>(number);
    case LayoutDirection::rightToLeftTopToBottom:
        return static_cast<LayoutEdge>(2 - number);
    case LayoutDirection::topToBottomLeftToRight:
        return static_cast<LayoutEdge>(5 - number);
    }
    return LayoutEdge::minX;
}

} // namespace quorvel
