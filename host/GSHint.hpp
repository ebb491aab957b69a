#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QPainterPath>
#include <QPointF>
#include <string>

#include "host/FormatConversion.hpp"
#include "host/LayerElement.hpp"

namespace quorvel::host {

class GSNode;

/// A hint of a layer; corner components are hints of the corner type that name a glyph and the node they sit on
/// ("origin": the path's and the node's index).
class GSHint final : public LayerElement {
public:
    GSHint(plist::Value dictionary, int formatVersion) : LayerElement(std::move(dictionary), formatVersion) {}
    std::shared_ptr<GSHint> copy() const { return std::shared_ptr<GSHint>(new GSHint(*this)); }

    bool isCorner() const;
    std::optional<std::string> name() const { return textForKey("name"); }
    void setName(std::string_view name) { writeText("name", name); }
    /// The node the hint is attached to, looked up in its layer's paths.
    std::shared_ptr<GSNode> originNode() const;
    /// The path's index among the layer's paths and the node's index in the path; none when not stored.
    std::optional<std::pair<std::size_t, std::size_t>> originIndexes() const;
    void setOriginIndexes(std::size_t pathIndex, std::size_t nodeIndex);
    /// The corner component's scale ("scale"): (1, 1) when not stored.
    QPointF scale() const;

    /// The corner component's nodes placed at its node: the first open path of the corner glyph (its layer of the
    /// hint's master, else its first layer), with x along the outgoing segment and y back along the incoming one.
    /// None when the glyph, its path or the node's segments are missing.
    std::optional<std::vector<std::shared_ptr<GSNode>>> placedCornerNodes() const;
    /// What the editor highlights for the corner component at `scale` (view scale): the placed corner outline and
    /// a ring around its node that keeps its size on screen. Empty when the hint has no node.
    QPainterPath highlightPathForScale(double scale) const;
    /// Indexes are what the file stores; nothing to bring up to date.
    void updateIndexes() {}

    void adoptFormatVersion(int formatVersion) override {
        dict_ = formats::hint(dict_, formatVersion_, formatVersion);
        formatVersion_ = formatVersion;
    }

private:
    GSHint(const GSHint& other) : LayerElement(other) {}
};

} // namespace quorvel::host
