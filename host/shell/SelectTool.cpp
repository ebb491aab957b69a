/*
 * A press finds the nearest node, gathers the nodes that move with it and notes their starting
 * positions. Drag events place those nodes relative to the press point, and the release closes the
 * undo group opened by the press. The layer is held from press to release, so the group ends on
 * the layer where it began even if the view's active layer changes meanwhile.
 */
#include "host/shell/SelectTool.hpp"

#include <cmath>
#include <limits>

#include "host/GSLayer.hpp"
#include "host/GSNode.hpp"
#include "host/GSPath.hpp"
#include "host/UndoManager.hpp"
#include "host/shell/GSGraphicView.hpp"

namespace quorvel::host {

std::shared_ptr<GSNode> SelectTool::nodeAt(const GSLayer& layer, QPointF point, double tolerance) {
    std::shared_ptr<GSNode> best;
    double bestDistance = std::numeric_limits<double>::max();
    for (const auto& path : layer.paths()) {
        for (const auto& node : path->nodes()) {
            const QPointF d = node->position() - point;
            const double distance = std::hypot(d.x(), d.y());
            // The tolerance is inclusive, and the strict comparison lets the earlier node win when
            // two are equally near.
            if (distance <= tolerance && distance < bestDistance) {
                best = node;
                bestDistance = distance;
            }
        }
    }
    return best;
}

void SelectTool::mouseDown(GSGraphicView& view, QPointF point, Qt::KeyboardModifiers) {
    dragged_.clear();
    startPositions_.clear();
    layer_ = view.activeLayer();
    if (!layer_) {
        return;
    }
    // Dividing by the scale shrinks the reach as the view is enlarged: at scale 2 it is 3 font
    // units.
    auto node = nodeAt(*layer_, point, 6 / view.scale());
    if (!node) {
        layer_.reset();
        return;
    }
    dragged_.push_back(node);
    if (node->type() != GSNode::offcurve) {
        if (auto path = node->parentPath()) {
            const auto& nodes = path->nodes();
            const std::size_t count = nodes.size();
            for (std::size_t i = 0; i < count; ++i) {
                if (nodes[i] != node) {
                    continue;
                }
                // Adding count before subtracting keeps the unsigned index from underflowing: with
                // 4 nodes, i = 0 gives 3 and 1. On an open path the step from 0 to 3 wraps around
                // the ends, so that handle is left alone.
                for (std::size_t neighbour : {(i + count - 1) % count, (i + 1) % count}) {
                    const bool wraps = (i == 0 && neighbour == count - 1) || (i == count - 1 && neighbour == 0);
                    if (nodes[neighbour]->type() == GSNode::offcurve && (path->closed() || !wraps) &&
                        nodes[neighbour] != node) {
                        dragged_.push_back(nodes[neighbour]);
                    }
                }
                break;
            }
        }
    }
    for (const auto& n : dragged_) {
        // Kept index for index with dragged_, which mouseDragged() relies on.
        startPositions_.push_back(n->position());
    }
    start_ = point;
    if (auto* undo = layer_->undoManager()) {
        undo->beginUndoGrouping();
        grouping_ = true;
    }
}

void SelectTool::mouseDragged(GSGraphicView&, QPointF point, Qt::KeyboardModifiers) {
    if (dragged_.empty()) {
        return;
    }
    // The offset is measured from the press, so rounding errors do not add up over many events. It
    // is the offset that is rounded, not the position: a pointer move of 3.7 shifts a node at 10.5
    // to 14.5.
    const QPointF delta(std::round(point.x() - start_.x()), std::round(point.y() - start_.y()));
    for (std::size_t i = 0; i < dragged_.size(); ++i) {
        const QPointF target = startPositions_[i] + delta;
        if (dragged_[i]->position() != target) {
            dragged_[i]->setPosition(target);
        }
    }
}

void SelectTool::mouseUp(GSGraphicView&, QPointF, Qt::KeyboardModifiers) {
    if (grouping_ && layer_) {
        if (auto* undo = layer_->undoManager()) {
            // The name is set while the group is still open.
            undo->setActionName("Move Node");
            undo->endUndoGrouping();
        }
    }
    grouping_ = false;
    dragged_.clear();
    startPositions_.clear();
    layer_.reset();
}

} // namespace quorvel::host
