#pragma once

#include <memory>
#include <vector>

#include "host/GSNode.hpp"
#include "host/GSShape.hpp"
#include "host/ObjectMemory.hpp"

namespace quorvel::host {

class GSHint;

/// A contour of nodes. A closed path starts at its last node, as the files store it.
class GSPath final : public GSShape {
public:
    /// A path read from its file value (its nodes belong to it once it is held by a shared pointer).
    static std::shared_ptr<GSPath> make(plist::Value dictionary, int formatVersion);
    GSPath(plist::Value dictionary, int formatVersion);
    /// A new empty closed path.
    explicit GSPath(int formatVersion = 3);

    Type shapeType() const override { return Type::path; }
    std::shared_ptr<GSShape> copyShape() const override { return copy(); }
    std::shared_ptr<GSPath> copy() const;

    bool closed() const;
    void setClosed(bool closed);

    /// Read from a file, the list shares the chunk memory of the objects read with it; an edit moves it to the heap.
    using Nodes = std::vector<std::shared_ptr<GSNode>, ObjectMemory::Allocator<std::shared_ptr<GSNode>>>;

    const Nodes& nodes() const { return nodes_; }
    std::size_t countOfNodes() const { return nodes_.size(); }
    std::shared_ptr<GSNode> nodeAtIndex(std::size_t index) const;
    void insertObject(std::shared_ptr<GSNode> node, std::size_t index);
    void addNode(std::shared_ptr<GSNode> node) { insertObject(std::move(node), nodes_.size()); }
    void removeObjectFromNodesAtIndex(std::size_t index);
    /// Replaces every node at once (one undo step).
    void setNodes(std::vector<std::shared_ptr<GSNode>> nodes);

    void adoptFormatVersion(int formatVersion) override;

    QPainterPath bezierPath() const override;
    QPainterPath openBezierPath() const override;
    /// The outline whether closed or open.
    void appendTo(QPainterPath& path) const;

    /// Nodes as read from `painterPath` (move, line and cubic elements), one path per subpath.
    static std::vector<std::shared_ptr<GSPath>> pathsFromPainterPath(const QPainterPath& painterPath,
                                                                     int formatVersion);

    /// Merges the corner component `hint` (a hint of this path's layer on one of its nodes) into the path: the node
    /// is replaced by the placed corner nodes (`GSHint::placedCornerNodes`), one undo step, and the layer's other
    /// hints on later nodes of the path move along. The hint stays in the layer. Answers whether it was merged.
    bool decomposeCorner(const std::shared_ptr<GSHint>& hint);

    /// The crossing of the outline with the segment from `start` to `end` nearest to `start`, if any.
    std::optional<QPointF> intersectionWithLine(QPointF start, QPointF end) const;

private:
    friend class GSNode;
    GSPath(const GSPath& other);
    void nodeDidChange(const GSNode& node);
    void syncNodes();
    /// Makes the path every node's parent and tells each its place.
    void adoptAll();
    /// Whether the node is one of the path's, found by the place it was told.
    bool holds(const GSNode& node) const;

    Nodes nodes_;
};

} // namespace quorvel::host
