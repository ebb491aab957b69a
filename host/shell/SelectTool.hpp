#pragma once

// The host's own tool: drags a node of the active layer (an on-curve node takes its handles along). One drag is
// one undo step, "Move Node".

#include <memory>
#include <vector>

#include "host/shell/GlyphsPathPlugin.hpp"

namespace quorvel::host {

class GSNode;

class SelectTool final : public GlyphsPathPlugin {
    Q_OBJECT

public:
    std::string title() const override { return "Select"; }
    std::string trigger() const override { return "v"; }

    void mouseDown(GSGraphicView& view, QPointF point, Qt::KeyboardModifiers modifiers) override;
    void mouseDragged(GSGraphicView& view, QPointF point, Qt::KeyboardModifiers modifiers) override;
    void mouseUp(GSGraphicView& view, QPointF point, Qt::KeyboardModifiers modifiers) override;

    /// The node under `point` (font units) within `tolerance`, nearest first; none when there is none.
    static std::shared_ptr<GSNode> nodeAt(const GSLayer& layer, QPointF point, double tolerance);

private:
    std::vector<std::shared_ptr<GSNode>> dragged_;
    std::vector<QPointF> startPositions_;
    QPointF start_;
    bool grouping_ = false;
    std::shared_ptr<GSLayer> layer_;
};

} // namespace quorvel::host
