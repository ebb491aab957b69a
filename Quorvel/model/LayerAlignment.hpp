#pragma once

// How a compared layer is placed against the current one, and the text forms of those choices.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

enum class LayoutAnchor : std::uint8_t { leading, center, trailing };

std::string_view rawValue(LayoutAnchor anchor);
std::optional<LayoutAnchor> layoutAnchorFromRawValue(std::string_view text);
/// The localized short word of the anchor ("Layout" string table).
std::string description(LayoutAnchor anchor);

/// Bounds lined up at an anchor, or the compared layer at its own coordinates.
class LayoutAlignment {
public:
    static LayoutAlignment anchor(LayoutAnchor anchor) { return LayoutAlignment(anchor); }
    static LayoutAlignment coordinates() { return LayoutAlignment(std::nullopt); }

    /// The anchor, or none for `coordinates`.
    std::optional<LayoutAnchor> anchor() const { return anchor_; }
    bool isCoordinates() const { return !anchor_; }

    std::string rawValue() const;
    static std::optional<LayoutAlignment> fromRawValue(std::string_view text);

    friend bool operator==(const LayoutAlignment&, const LayoutAlignment&) = default;

private:
    explicit LayoutAlignment(std::optional<LayoutAnchor> anchor) : anchor_(anchor) {}
    std::optional<LayoutAnchor> anchor_;
};

class LayerAlignment {
public:
    static LayerAlignment layout(LayoutAlignment alignment) { return LayerAlignment(alignment); }
    /// Lines the outlines up where a measuring line at `offset` crosses them. Throws std::invalid_argument for an
    /// offset that is not finite: no line can be drawn there.
    static LayerAlignment offset(double offset, LayoutAnchor anchor);

    bool isLayout() const { return kind_ == Kind::layout; }
    /// The layout alignment of a `layout` value.
    std::optional<LayoutAlignment> layoutAlignment() const;
    /// The offset and anchor of an `offset` value.
    std::optional<double> offsetValue() const;
    LayoutAnchor offsetAnchor() const { return anchor_; }
    /// The anchor of either kind: the layout's (none for its own coordinates) or the offset's. Callers that need
    /// one choose their default with value_or.
    std::optional<LayoutAnchor> anchor() const;

    std::string rawValue() const;
    static std::optional<LayerAlignment> fromRawValue(std::string_view text);

    /// Values are the same exactly when their text forms are: offsets 0.0 and -0.0 differ.
    friend bool operator==(const LayerAlignment& a, const LayerAlignment& b) { return a.rawValue() == b.rawValue(); }

private:
    enum class Kind : std::uint8_t { layout, offset };
    explicit LayerAlignment(LayoutAlignment alignment) : kind_(Kind::layout), alignment_(alignment) {}
    LayerAlignment(double offset, LayoutAnchor anchor)
        : kind_(Kind::offset), alignment_(LayoutAlignment::coordinates()), offset_(offset), anchor_(anchor) {}

    Kind kind_;
    LayoutAlignment alignment_;
    double offset_ = 0;
    LayoutAnchor anchor_ = LayoutAnchor::leading;
};

enum class LayoutEdge : std::uint8_t { minX = 0, midX = 1, maxX = 2, minY = 3, midY = 4, maxY = 5 };

enum class LayoutDirection : std::uint8_t { leftToRightTopToBottom, rightToLeftTopToBottom, topToBottomLeftToRight };

/// The direction of the host layer's writingDirection value: 2 right-to-left, 4 top-to-bottom, else left-to-right.
LayoutDirection layoutDirectionFromWritingDirection(std::int64_t writingDirection);

LayoutEdge edge(LayoutDirection direction, LayoutAnchor anchor);

} // namespace quorvel

template <> struct std::hash<quorvel::LayerAlignment> {
    std::size_t operator()(const quorvel::LayerAlignment& alignment) const noexcept {
        return std::hash<std::string>{}(alignment.rawValue());
    }
};
