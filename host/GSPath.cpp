/*
 * Keeps a contour's live node objects in step with the "nodes" list in its dictionary, and
 * converts contours to and from painter outlines. Structural edits build a new list and hand it to
 * setNodes, which settles ownership, registers undo and rewrites the stored list, while a change
 * inside one node comes through nodeDidChange and replaces a single entry. Nodes refer to their
 * path weakly and remember their place in it, so adoptAll must run whenever the list is replaced.
 * That needs the path to be held by a shared pointer already, which is why the constructors leave
 * the nodes without a parent. Drawing, line crossings and corner merging all work from the live
 * nodes.
 */
#include "host/GSPath.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "host/FormatConversion.hpp"
#include "host/GSHint.hpp"
#include "host/GSLayer.hpp"
#include "host/ObjectMemory.hpp"
#include "host/UndoManager.hpp"

namespace quorvel::host {

GSPath::GSPath(plist::Value dictionary, int formatVersion) : GSShape(std::move(dictionary), formatVersion) {
    const auto* nodes = dict_.find("nodes");
    const auto values = nodes ? nodes->elements() : std::span<const plist::Value>{};
    if (values.empty()) {
        return;
    }
    // The list is sized first, because readAllKeeping fills one existing pointer per file value. A
    // missing or empty "nodes" entry has already returned with an empty list.
    nodes_ = Nodes(values.size(), ObjectMemory::allocatorFor<std::shared_ptr<GSNode>>(values.size()));
    GSNode::readAllKeeping(values, formatVersion, nodes_);
}

std::shared_ptr<GSPath> GSPath::make(plist::Value dictionary, int formatVersion) {
    auto path = ObjectMemory::make<GSPath>(std::move(dictionary), formatVersion);
    path->adoptAll();
    return path;
}

GSPath::GSPath(int formatVersion) : GSShape(plist::makeDictionary(), formatVersion) {
    plist::setValueForKey(dict_, "closed", plist::makeString("1"));
    plist::setValueForKey(dict_, "nodes", plist::makeList({}));
}

// The copied nodes belong to no path yet; copy() adopts them once the new path has its shared
// pointer.
GSPath::GSPath(const GSPath& other) : GSShape(other) {
    auto copies = GSNode::copyAll(other.nodes_);
    nodes_.assign(std::make_move_iterator(copies.begin()), std::make_move_iterator(copies.end()));
}

std::shared_ptr<GSPath> GSPath::copy() const {
    // The copy constructor is private, so make_shared could not reach it.
    std::shared_ptr<GSPath> path(new GSPath(*this));
    path->adoptAll();
    return path;
}

// Must run on a path owned by a shared pointer, since shared_from_this has nothing to return
// before that. The places set here are what holds() and nodeDidChange rely on.
void GSPath::adoptAll() {
    const auto self = std::static_pointer_cast<GSPath>(shared_from_this());
    for (std::size_t place = 0; place < nodes_.size(); ++place) {
        nodes_[place]->parent_ = self;
        nodes_[place]->place_ = static_cast<std::uint32_t>(place);
    }
}

bool GSPath::holds(const GSNode& node) const {
    // The place alone proves nothing, as it may be left over from an earlier list or count in
    // another path; the pointer comparison decides.
    return node.place_ < nodes_.size() && nodes_[node.place_].get() == &node;
}

void GSPath::adoptFormatVersion(int formatVersion) {
    if (formatVersion == formatVersion_) {
        return;
    }
    dict_ = formats::path(dict_, formatVersion_, formatVersion);
    formatVersion_ = formatVersion;
    // The nodes convert themselves first, and the stored list is then rebuilt from their new
    // values. A path with neither a "nodes" key nor nodes does not gain the key.
    for (const auto& node : nodes_) {
        node->adoptFormatVersion(formatVersion);
    }
    if (dict_.find("nodes") || !nodes_.empty()) {
        std::vector<plist::Value> values;
        for (const auto& node : nodes_) {
            values.push_back(node->propertyList());
        }
        plist::setValueForKey(dict_, "nodes", plist::makeList(values, dict_.find("nodes")));
    }
}

bool GSPath::closed() const {
    // A missing "closed" value counts as open.
    return numberForKey("closed").value_or(0) != 0;
}

void GSPath::setClosed(bool closed) {
    writeText("closed", closed ? "1" : "0");
}

std::shared_ptr<GSNode> GSPath::nodeAtIndex(std::size_t index) const {
    return index < nodes_.size() ? nodes_[index] : nullptr;
}

void GSPath::syncNodes() {
    std::vector<plist::Value> values;
    values.reserve(nodes_.size());
    for (const auto& node : nodes_) {
        values.push_back(node->propertyList());
    }
    const plist::Value* old = dict_.find("nodes");
    syncKey("nodes", plist::makeList(values, old));
}

// Replaces only the changed node's entry when the stored list matches the live nodes in count. If
// the list is missing, is no array or has another length, the place would not fit it, so the whole
// list is written anew. A node that the path does not hold is ignored.
void GSPath::nodeDidChange(const GSNode& node) {
    if (!holds(node)) {
        return;
    }
    if (auto* nodes = dict_.findMutable("nodes"); nodes && nodes->isArray() && nodes->count() == nodes_.size()) {
        nodes->setElement(node.place_, node.propertyList());
        didChange();
    } else {
        syncNodes();
    }
}

// The entries must not be null. The order matters: the new list is put in and adopted before old
// nodes are released, and the stored list is written last from the final nodes.
void GSPath::setNodes(std::vector<std::shared_ptr<GSNode>> nodes) {
    std::vector<std::shared_ptr<GSNode>> old(nodes_.begin(), nodes_.end());
    std::unordered_set<const GSNode*> own;
    for (auto& node : nodes) {
        // Another path's node joins as a copy, and so does a second listing of one node; the path's own stay, as
        // scripts hold them.
        if (const auto parent = node->parentPath();
            parent && (parent.get() != this || !own.insert(node.get()).second)) {
            node = node->copy();
        }
        // Brings each node to the path's version, so that the stored list does not mix formats.
        node->adoptFormatVersion(formatVersion_);
    }
    // On the heap: the list read with the file stays in its chunk, which gives nothing back.
    nodes_ = Nodes(std::make_move_iterator(nodes.begin()), std::make_move_iterator(nodes.end()));
    adoptAll();
    if (auto* undo = undoManagerForEdits(); undo && undo->isUndoRegistrationEnabled()) {
        std::weak_ptr<GSPath> weak = std::static_pointer_cast<GSPath>(shared_from_this());
        // The step holds the old nodes themselves, so undo brings back the same objects, but holds
        // the path only weakly. Undoing goes through setNodes, which registers the opposite step
        // in turn.
        undo->registerUndo([weak, old] {
            if (auto self = weak.lock()) {
                self->setNodes(old);
            }
        });
    }
    // Only nodes that dropped out lose their parent. With A, B, C and B removed, C now has place
    // 1; B still says 1 but is not the node found there, so it is released.
    for (const auto& node : old) {
        if (!holds(*node)) {
            node->parent_.reset();
        }
    }
    syncNodes();
}

void GSPath::insertObject(std::shared_ptr<GSNode> node, std::size_t index) {
    if (!node) {
        return;
    }
    std::vector<std::shared_ptr<GSNode>> nodes(nodes_.begin(), nodes_.end());
    // An index past the end appends.
    nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(std::min(index, nodes.size())), std::move(node));
    setNodes(std::move(nodes));
}

void GSPath::removeObjectFromNodesAtIndex(std::size_t index) {
    if (index >= nodes_.size()) {
        return;
    }
    std::vector<std::shared_ptr<GSNode>> nodes(nodes_.begin(), nodes_.end());
    nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(index));
    setNodes(std::move(nodes));
}

// Unknown nodes are left out of the drawing though they stay in the path. Off-curve points are
// gathered until an on-curve node ends the segment and uses them up.
void GSPath::appendTo(QPainterPath& path) const {
    std::vector<const GSNode*> drawn;
    for (const auto& node : nodes_) {
        if (node->type() != GSNode::unknown) {
            drawn.push_back(node.get());
        }
    }
    if (drawn.empty()) {
        return;
    }
    const bool isClosed = closed();
    std::vector<const GSNode*> order;
    order.reserve(drawn.size() + 1);
    if (isClosed) {
        // The last node is where the outline starts; the segments run through every node back to it.
        order.push_back(drawn.back());
    }
    // For closed nodes A, B, C the order becomes C, A, B, C: the move goes to C and the segments
    // end at A, B and C.
    order.insert(order.end(), drawn.begin(), drawn.end());
    path.moveTo(order.front()->position());
    std::vector<QPointF> offcurves;
    for (std::size_t i = 1; i < order.size(); ++i) {
        const GSNode& node = *order[i];
        if (node.type() == GSNode::offcurve) {
            offcurves.push_back(node.position());
            continue;
        }
        const QPointF end = node.position();
        if (node.type() == GSNode::qcurve && !offcurves.empty()) {
            // A quadratic spline: on-curve points lie halfway between consecutive off-curve points.
            for (std::size_t k = 0; k + 1 < offcurves.size(); ++k) {
                // With off-curves (0,10) and (10,10) and the end (10,0), the first piece ends at
                // the midpoint (5,10) and the last one at (10,0).
                path.quadTo(offcurves[k], (offcurves[k] + offcurves[k + 1]) / 2);
            }
            path.quadTo(offcurves.back(), end);
        } else if (offcurves.size() >= 2) {
            // From here the number of gathered off-curves picks the segment, not the node's type:
            // the last two make a cubic, one a quadratic, none a line.
            path.cubicTo(offcurves[offcurves.size() - 2], offcurves.back(), end);
        } else if (offcurves.size() == 1) {
            path.quadTo(offcurves.front(), end);
        } else {
            path.lineTo(end);
        }
        offcurves.clear();
    }
    if (isClosed) {
        path.closeSubpath();
    }
}

QPainterPath GSPath::bezierPath() const {
    QPainterPath path;
    if (closed()) {
        // An open path gives an empty outline here, and openBezierPath does the reverse, so a
        // contour shows up in just one of the two.
        appendTo(path);
    }
    return path;
}

QPainterPath GSPath::openBezierPath() const {
    QPainterPath path;
    if (!closed()) {
        appendTo(path);
    }
    return path;
}

std::vector<std::shared_ptr<GSPath>> GSPath::pathsFromPainterPath(const QPainterPath& painterPath, int formatVersion) {
    std::vector<std::shared_ptr<GSPath>> paths;
    std::vector<std::shared_ptr<GSNode>> nodes;
    auto finish = [&] {
        // A subpath of a single point makes no path.
        if (nodes.size() > 1) {
            // A closed subpath repeats its start point at the end: the path then starts at that last node.
            if (nodes.front()->position() == nodes.back()->position()) {
                // For (0,0), (10,0), (10,10), (0,0) the first node goes, and the last one keeps
                // the start point.
                nodes.erase(nodes.begin());
            }
            auto path = std::make_shared<GSPath>(formatVersion);
            path->setNodes(std::move(nodes));
            paths.push_back(std::move(path));
        }
        nodes.clear();
    };
    for (int i = 0; i < painterPath.elementCount(); ++i) {
        const auto element = painterPath.elementAt(i);
        const QPointF point(element.x, element.y);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            finish();
            nodes.push_back(std::make_shared<GSNode>(point, GSNode::line, GSNode::sharp, formatVersion));
            break;
        case QPainterPath::LineToElement:
            nodes.push_back(std::make_shared<GSNode>(point, GSNode::line, GSNode::sharp, formatVersion));
            break;
        case QPainterPath::CurveToElement: {
            // The element itself is the first control point; the second one and the end point
            // follow as two data elements, which the loop then skips.
            const auto c2 = painterPath.elementAt(i + 1);
            const auto end = painterPath.elementAt(i + 2);
            nodes.push_back(std::make_shared<GSNode>(point, GSNode::offcurve, GSNode::sharp, formatVersion));
            nodes.push_back(
                std::make_shared<GSNode>(QPointF(c2.x, c2.y), GSNode::offcurve, GSNode::sharp, formatVersion));
            nodes.push_back(
                std::make_shared<GSNode>(QPointF(end.x, end.y), GSNode::curve, GSNode::sharp, formatVersion));
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    // No further move element follows the last subpath to finish it.
    finish();
    return paths;
}

// Works on the flattened outline, so a crossing with a curve is approximate. Open paths count too,
// because appendTo is called directly.
std::optional<QPointF> GSPath::intersectionWithLine(QPointF start, QPointF end) const {
    QPainterPath outline;
    appendTo(outline);
    const auto polygons = outline.toSubpathPolygons();
    std::optional<QPointF> best;
    double bestDistance = INFINITY;
    const QLineF segment(start, end);
    for (const auto& polygon : polygons) {
        for (int i = 0; i + 1 < polygon.size(); ++i) {
            QPointF crossing;
            // Bounded means that the crossing lies within both segments, not on their extensions;
            // of equally near crossings the first found stays.
            if (segment.intersects(QLineF(polygon[i], polygon[i + 1]), &crossing) == QLineF::BoundedIntersection) {
                const double distance = QLineF(start, crossing).length();
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = crossing;
                }
            }
        }
    }
    return best;
}

bool GSPath::decomposeCorner(const std::shared_ptr<GSHint>& hint) {
    if (!hint || !hint->isCorner()) {
        return false;
    }
    auto node = hint->originNode();
    auto origin = hint->originIndexes();
    if (!node || node->parentPath().get() != this || !origin) {
        return false;
    }
    // The origin and the placed nodes are both taken before setNodes changes the list that they
    // refer to.
    auto placed = hint->placedCornerNodes();
    if (!placed) {
        return false;
    }
    const std::size_t index = origin->second;
    const std::size_t added = placed->size() - 1;
    std::vector<std::shared_ptr<GSNode>> nodes(nodes_.begin(), nodes_.end());
    nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(index));
    nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(index), placed->begin(), placed->end());
    setNodes(std::move(nodes));
    if (auto layer = parent(); layer && added > 0) {
        for (const auto& other : layer->hints()) {
            auto indexes = other == hint ? std::nullopt : other->originIndexes();
            // If three nodes replace the one at index 4, two are added: a hint on node 6 moves to
            // 8, while one on node 3 or on node 4 keeps its index.
            if (indexes && indexes->first == origin->first && indexes->second > index) {
                other->setOriginIndexes(indexes->first, indexes->second + added);
            }
        }
    }
    return true;
}

} // namespace quorvel::host
