/*
 * Copies a layer of the host's font model into plain drawing values: metrics, anchors, guides,
 * shapes and outlines. Layer::make drives the work, handing paths to pathOf and components to
 * Component::make, while the two Node functions translate the host's integer codes. Host values
 * with no counterpart become unknown entries instead of failing the snapshot.
 */
#include "Quorvel/diff-container/GlyphsUI.hpp"

#include "host/GSAnchor.hpp"
#include "host/GSComponent.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGuide.hpp"
#include "host/GSLayer.hpp"
#include "host/GSNode.hpp"
#include "host/GSPath.hpp"

#include <algorithm>

namespace quorvel::GlyphsUI {

using host::GSNode;

// A code outside the four cases yields unknown, so a point of an unfamiliar type still keeps its
// position in the snapshot.
ExternalValue<Node::NodeType> Node::nodeType(int hostType) {
    switch (hostType) {
    case GSNode::line:
        return ExternalValue<NodeType>::known(NodeType::line);
    case GSNode::curve:
        return ExternalValue<NodeType>::known(NodeType::cubicCurve);
    case GSNode::qcurve:
        return ExternalValue<NodeType>::known(NodeType::quadraticCurve);
    case GSNode::offcurve:
        return ExternalValue<NodeType>::known(NodeType::offCurve);
    default:
        return ExternalValue<NodeType>::unknown();
    }
}

ExternalValue<Node::Connection> Node::nodeConnection(int hostConnection) {
    switch (hostConnection) {
    case GSNode::sharp:
        return ExternalValue<Connection>::known(Connection::sharp);
    case GSNode::smooth:
        return ExternalValue<Connection>::known(Connection::smooth);
    default:
        return ExternalValue<Connection>::unknown();
    }
}

namespace {

// Turns an empty path into none. Qt also counts a path holding just a move-to as empty, so a lone
// starting point is dropped too.
std::optional<QPainterPath> given(QPainterPath path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

Path pathOf(const host::GSPath& path) {
    Path result{path.bezierPath(), {}, path.closed()};
    result.nodes.reserve(path.nodes().size());
    for (const auto& node : path.nodes()) {
        if (!node) {
            // A null node leaves a default one in its place, so that node indexes still match the
            // host's path.
            result.nodes.push_back(Node{});
            continue;
        }
        result.nodes.push_back(
            Node{node->position(), Node::nodeType(node->type()), Node::nodeConnection(node->connection())});
    }
    return result;
}

} // namespace

Component Component::make(const host::GSComponent& component) {
    return Component{component.componentName(), component.transform(), given(component.bezierPath()),
                     given(component.openBezierPath())};
}

// Without a master, only descender and ascender are read, from the layer itself; x-height, slant
// height and italic angle keep the snapshot's defaults.
Layer Layer::make(const host::GSFont& font, const host::GSFontMaster* master, const host::GSLayer& layer) {
    Layer snapshot;
    snapshot.upm = font.unitsPerEm();
    snapshot.advance = layer.width();
    if (master) {
        snapshot.descender = master->descenderForLayer(&layer);
        snapshot.ascender = master->ascenderForLayer(&layer);
        snapshot.xHeight = master->xHeightForLayer(&layer);
        snapshot.slantHeight = master->slantHeightForLayer(&layer);
        snapshot.italicAngle = radians(master->italicAngleForLayer(&layer));
    } else {
        snapshot.descender = layer.descender();
        snapshot.ascender = layer.ascender();
    }
    for (const auto& metric : layer.metrics()) {
        snapshot.metrics.push_back(
            Metric{metric.position, metric.overshoot,
                   metric.title.empty() ? std::nullopt : std::optional<std::string>(metric.title)});
    }
    for (const auto& anchor : layer.anchors()) {
        // Null anchors are skipped, unlike null nodes and shapes, since the sort below gives up
        // the host's order anyway. An anchor without a name gets an empty one.
        if (anchor) {
            snapshot.anchors.push_back(Anchor{anchor->name().value_or(""), anchor->position()});
        }
    }
    // Order by name makes the result independent of the order in the layer: "top", "bottom"
    // becomes "bottom", "top". Anchors sharing a name keep their relative order because the sort
    // is stable.
    std::stable_sort(snapshot.anchors.begin(), snapshot.anchors.end(),
                     [](const Anchor& a, const Anchor& b) { return a.name < b.name; });
    for (const auto& guide : layer.guides()) {
        if (guide) {
            snapshot.guides.push_back(Guide{guide->position(), radians(guide->angle())});
        }
    }
    for (const auto& shape : layer.shapes()) {
        if (const auto* path = dynamic_cast<const host::GSPath*>(shape.get())) {
            snapshot.shapes.push_back(ExternalValue<Shape>::known(pathOf(*path)));
        } else if (const auto* component = dynamic_cast<const host::GSComponent*>(shape.get())) {
            snapshot.shapes.push_back(ExternalValue<Shape>::known(Component::make(*component)));
        } else {
            // Reached by other shape kinds and by null, for which both casts give null. The entry
            // keeps the shape count and indexes equal to the layer's.
            snapshot.shapes.push_back(ExternalValue<Shape>::unknown());
        }
    }
    // Outlines of the whole layer, stored as they come: an empty one stays an empty path here,
    // whereas a component's becomes none.
    snapshot.closedOutline = layer.drawBezierPath();
    snapshot.openOutline = layer.drawOpenBezierPath();
    return snapshot;
}

} // namespace quorvel::GlyphsUI
