/*
 * Reads a hint's type, origin and scale from its dictionary and works out where a corner
 * component's nodes land. The stored origin indexes lead through the parent layer to a node, and
 * placedCornerNodes builds a frame from that node's neighbours to map the corner glyph's open path
 * into the layer. highlightPathForScale draws the result. Nothing is cached, so each call follows
 * the layer's current paths.
 */
#include "host/GSHint.hpp"

#include <algorithm>
#include <cmath>

#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"

#include "host/GSLayer.hpp"
#include "host/GSPath.hpp"

namespace quorvel::host {

namespace {
constexpr int cornerTypeFormat2 = 16;
}

bool GSHint::isCorner() const {
    if (formatVersion_ >= 3) {
        auto type = textForKey("type");
        return type && (*type == "Corner" || *type == "corner");
    }
    // A missing number is an empty optional, which equals no number, so a hint without a type is
    // no corner.
    return numberForKey("type") == cornerTypeFormat2;
}

std::optional<std::pair<std::size_t, std::size_t>> GSHint::originIndexes() const {
    auto origin = valueForKey("origin");
    if (!origin) {
        return std::nullopt;
    }
    auto indexes = plist::numbers(*origin);
    // Bounded before conversion: the numbers come from the file.
    constexpr double limit = 1e9;
    // The tests are written as negated ranges so that NaN, for which each comparison is false, is
    // refused too. Fractions are cut off by the conversion: 2.7 becomes 2.
    if (indexes.size() < 2 || !(indexes[0] >= 0 && indexes[0] < limit) || !(indexes[1] >= 0 && indexes[1] < limit)) {
        return std::nullopt;
    }
    return std::pair{static_cast<std::size_t>(indexes[0]), static_cast<std::size_t>(indexes[1])};
}

void GSHint::setOriginIndexes(std::size_t pathIndex, std::size_t nodeIndex) {
    writeKey("origin",
             plist::makePoint(static_cast<double>(pathIndex), static_cast<double>(nodeIndex), formatVersion_));
}

QPointF GSHint::scale() const {
    auto value = valueForKey("scale");
    auto numbers = value ? plist::numbers(*value) : std::vector<double>{};
    return numbers.size() >= 2 ? QPointF(numbers[0], numbers[1]) : QPointF(1, 1);
}

std::shared_ptr<GSNode> GSHint::originNode() const {
    auto layer = parent();
    auto indexes = originIndexes();
    if (!layer || !indexes) {
        return nullptr;
    }
    // The path index counts paths alone, as components are left out of this list.
    auto paths = layer->paths();
    return indexes->first < paths.size() ? paths[indexes->first]->nodeAtIndex(indexes->second) : nullptr;
}

std::optional<std::vector<std::shared_ptr<GSNode>>> GSHint::placedCornerNodes() const {
    auto node = originNode();
    auto path = node ? node->parentPath() : nullptr;
    auto layer = parent();
    auto font = this->font();
    auto name = this->name();
    if (!path || !layer || !font || !name) {
        return std::nullopt;
    }
    auto glyph = font->glyphForName(*name);
    if (!glyph || glyph->layers().empty()) {
        return std::nullopt;
    }
    auto cornerLayer = glyph->layerForId(layer->associatedMasterId());
    if (!cornerLayer) {
        cornerLayer = glyph->layers().front();
    }
    const auto cornerPaths = cornerLayer->paths();
    // Closed paths of the corner glyph are passed over; only an open one has the two ends that can
    // join the segments.
    auto corner = std::find_if(cornerPaths.begin(), cornerPaths.end(), [](const auto& p) { return !p->closed(); });
    if (corner == cornerPaths.end() || (*corner)->nodes().empty()) {
        return std::nullopt;
    }
    // The frame at the node: the directions to its neighbours (handles included).
    const auto& nodes = path->nodes();
    const auto index = static_cast<std::size_t>(std::find(nodes.begin(), nodes.end(), node) - nodes.begin());
    const bool closed = path->closed();
    // An end node of an open path has a neighbour on one side only, so no frame can be built
    // there.
    if (nodes.size() < 3 || (!closed && (index == 0 || index + 1 == nodes.size()))) {
        return std::nullopt;
    }
    const QPointF at = node->position();
    // Adding the size before subtracting keeps the unsigned index from wrapping below zero: node 0
    // of 4 gives (0 + 4 - 1) % 4 = 3.
    const QPointF previous = nodes[(index + nodes.size() - 1) % nodes.size()]->position() - at;
    const QPointF next = nodes[(index + 1) % nodes.size()]->position() - at;
    const double previousLength = std::hypot(previous.x(), previous.y());
    const double nextLength = std::hypot(next.x(), next.y());
    // A neighbour at the same position gives no direction, and the divisions below would be by
    // zero.
    if (previousLength == 0 || nextLength == 0) {
        return std::nullopt;
    }
    // Both axes have unit length before scaling. With the node at (100, 0), next at (200, 0),
    // previous at (100, 50) and scale (1, 1), the corner point (10, 20) lands at (110, 20).
    const QPointF xAxis = next / nextLength * scale().x();
    const QPointF yAxis = previous / previousLength * scale().y();
    std::vector<std::shared_ptr<GSNode>> placed;
    for (const auto& cornerNode : (*corner)->nodes()) {
        const QPointF p = cornerNode->position();
        placed.push_back(std::make_shared<GSNode>(at + xAxis * p.x() + yAxis * p.y(), cornerNode->type(), GSNode::sharp,
                                                  formatVersion_));
    }
    // The first placed node ends the incoming segment, so it takes the corner node's segment type.
    placed.front()->setType(node->type());
    return placed;
}

QPainterPath GSHint::highlightPathForScale(double scale) const {
    QPainterPath highlight;
    auto node = originNode();
    if (!node) {
        return highlight;
    }
    // Dividing by the view scale cancels the zoom: at scale 2 the radius is 3 units, still 6 on
    // screen. A scale of zero or less counts as 1.
    const double radius = 6 / (scale > 0 ? scale : 1);
    highlight.addEllipse(node->position(), radius, radius);
    if (auto placed = placedCornerNodes()) {
        auto outline = std::make_shared<GSPath>(formatVersion_);
        outline->setClosed(false);
        outline->setNodes(*placed);
        highlight.addPath(outline->openBezierPath());
    }
    return highlight;
}

} // namespace quorvel::host
