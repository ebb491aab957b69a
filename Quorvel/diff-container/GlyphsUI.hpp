#pragma once

// A value snapshot of one host layer, all the layer preview draws: metrics, shapes with their outlines and nodes,
// components, anchors, guides and the outlines of the whole layer. It holds no host object, so it stays valid
// after the layer is edited or released. Shapes and nodes of kinds the model does not know stay in place as
// unknown entries: shape n of the snapshot is shape n of the layer, node n of a path node n of the host's path.
// Lengths are in font units in the layer's coordinates (y up from the baseline); angles in radians.
//
//     const auto snapshot = GlyphsUI::Layer::make(*font, layer->associatedFontMaster().get(), *layer);

#include "Quorvel/model/ExternalValue.hpp"

#include <QPainterPath>
#include <QPointF>
#include <QTransform>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorvel {

namespace host {
class GSComponent;
class GSFont;
class GSFontMaster;
class GSLayer;
} // namespace host

namespace GlyphsUI {

struct Metric {
    double offset = 0;   ///< the height of the line
    double zoneSize = 0; ///< the overshoot
    std::optional<std::string> name;
    friend bool operator==(const Metric&, const Metric&) = default;
};

struct Anchor {
    std::string name;
    QPointF position;
    friend bool operator==(const Anchor&, const Anchor&) = default;
};

struct Guide {
    QPointF position;
    double angle = 0; ///< of the guide's direction, counter-clockwise from the x axis
    friend bool operator==(const Guide&, const Guide&) = default;
};

struct Node {
    enum class NodeType : std::uint8_t { line, cubicCurve, quadraticCurve, offCurve };
    enum class Connection : std::uint8_t { sharp, smooth };

    QPointF position;
    ExternalValue<NodeType> type = ExternalValue<NodeType>::unknown();
    ExternalValue<Connection> connection = ExternalValue<Connection>::unknown();

    /// The host's numbers: 1 line, 35 curve, 36 quadratic curve, 65 off-curve; 0 sharp, 100 smooth.
    static ExternalValue<NodeType> nodeType(int hostType);
    static ExternalValue<Connection> nodeConnection(int hostConnection);

    friend bool operator==(const Node&, const Node&) = default;
};

struct Path {
    QPainterPath outline;
    std::vector<Node> nodes;
    bool isClosed = false;
};

struct Component {
    std::optional<std::string> glyphName;
    QTransform transform;
    /// The outlines as the host gives them for the component (already placed); none when it gives none.
    std::optional<QPainterPath> closedOutline;
    std::optional<QPainterPath> openOutline;

    static Component make(const host::GSComponent& component);
};

using Shape = std::variant<Path, Component>;

enum class PathComponentType : std::uint8_t { corner, cap, segment };

struct PathComponent {
    std::string glyphName;
    QPainterPath outline;
    PathComponentType type;
};

using Hint = std::variant<PathComponent>;

struct Layer {
    std::uint32_t upm = 1000;
    double advance = 0;
    double descender = 0;
    double ascender = 0;
    double xHeight = 0;
    double slantHeight = 0;
    double italicAngle = 0; ///< radians
    std::vector<Metric> metrics;
    std::vector<Anchor> anchors; ///< sorted by name
    std::vector<Guide> guides;
    std::vector<Hint> hints; ///< always empty as built here
    std::vector<ExternalValue<Shape>> shapes;
    QPainterPath closedOutline;
    QPainterPath openOutline;

    /// The snapshot of a layer of `font` with the metrics of `master`; without a master the layer's own ascender
    /// and descender and no x-height, slant height or italic angle. Cannot fail.
    static Layer make(const host::GSFont& font, const host::GSFontMaster* master, const host::GSLayer& layer);
};

/// Degrees as radians.
constexpr double radians(double degrees) {
    return degrees * 3.14159265358979323846 / 180;
}

} // namespace GlyphsUI
} // namespace quorvel
