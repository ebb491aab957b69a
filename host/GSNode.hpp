#pragma once

// One point of a path. Format 3 writes a node as "(x,y,l)" (type letters l, c, o, q, "s" added when smooth,
// optional user data as a fourth element); format 2 as the text "x y LINE SMOOTH" with optional user data after it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <QPointF>

#include "host/Plist.hpp"

namespace quorvel::host {

class GSPath;

class GSNode {
public:
    // Node types and connections as the host numbers them.
    /// A node whose file value could not be read.
    static constexpr int unknown = 0;
    static constexpr int line = 1;
    static constexpr int curve = 35;
    static constexpr int qcurve = 36;
    static constexpr int offcurve = 65;
    static constexpr int sharp = 0;
    static constexpr int smooth = 100;

    GSNode(QPointF position, int type, int connection = sharp, int formatVersion = 3);

private:
    struct Unrendered {
        explicit Unrendered() = default;
    };
    struct Keeping {
        explicit Keeping() = default;
    };

public:
    /// A line node at the origin whose file value its maker sets (reading, copying): only the node can name the tag.
    GSNode(Unrendered, int formatVersion) : formatVersion_(formatVersion) {}
    /// A node read from its file value as fromPropertyListKeeping reads it, made where it is to live (NodeMemory
    /// makes a file's nodes side by side).
    GSNode(const plist::Value& value, int formatVersion, Keeping);
    /// A node read from its file value; nothing when the value is not a node.
    static std::shared_ptr<GSNode> fromPropertyList(const plist::Value& value, int formatVersion);
    /// As fromPropertyList, but a value that is not a node becomes a node of type `unknown` that writes the value
    /// back unchanged (paths keep every element of their file).
    static std::shared_ptr<GSNode> fromPropertyListKeeping(const plist::Value& value, int formatVersion);

    QPointF position() const { return position_; }
    int type() const { return type_; }
    int connection() const { return connection_; }
    /// The node's user data dictionary, when it has one.
    std::optional<plist::Value> userData() const { return rare_ ? rare_->userData : std::nullopt; }

    void setPosition(QPointF position);
    void setType(int type);
    void setConnection(int connection);
    void setUserData(std::optional<plist::Value> userData);

    // Editing state that the file format does not store: kept with the node while it lives, copied with it.
    int orientation() const { return rare_ ? rare_->orientation : 0; }
    void setOrientation(int orientation);
    bool isLocked() const { return rare_ && rare_->locked; }
    void setLocked(bool locked);
    std::optional<plist::Value> attributes() const { return rare_ ? rare_->attributes : std::nullopt; }
    void setAttributes(std::optional<plist::Value> attributes);

    std::shared_ptr<GSPath> parentPath() const { return parent_.lock(); }
    std::shared_ptr<GSPath> parent() const { return parentPath(); }

    /// The node as its path's file stores it.
    const plist::Value& propertyList() const { return value_; }
    int formatVersion() const { return formatVersion_; }

    std::shared_ptr<GSNode> copy() const;
    /// Rewrites the node in another file format version, for a path of that version that it joins.
    void adoptFormatVersion(int formatVersion);

private:
    friend class GSPath;
    friend class NodeMemory;

    struct State {
        QPointF position;
        int type;
        int connection;
        std::optional<plist::Value> userData;
    };
    /// The node that `value` writes; none when the value is not a node.
    static std::optional<State> parse(const plist::Value& value);
    /// Reads `value` into `node`; false, with `node` untouched, when the value is not a node.
    static bool read(GSNode& node, const plist::Value& value);
    /// The nodes of a path's file value into `into` (as many pointers as values), in one allocation that each pointer
    /// shares: a node-heavy font has hundreds of thousands of nodes, and one allocation each was a third of opening it.
    static void readAllKeeping(std::span<const plist::Value> values, int formatVersion,
                               std::span<std::shared_ptr<GSNode>> into);
    /// Copies of `nodes`, in one allocation as readAllKeeping's, belonging to no path.
    static std::vector<std::shared_ptr<GSNode>> copyAll(std::span<const std::shared_ptr<GSNode>> nodes);
    State state() const { return {position_, type_, connection_, userData()}; }
    void apply(State state);
    /// Sets what a state holds, without rendering the file value.
    void take(State state);
    void render();

    /// What few nodes have, kept apart: a node-heavy font has hundreds of thousands of nodes, and each of their
    /// bytes is one that the system clears on a first open.
    struct Rare {
        std::optional<plist::Value> userData;
        std::optional<plist::Value> attributes;
        int orientation = 0;
        bool locked = false;
    };
    /// Owns a copy of the rare part, none while no node field of it was set.
    class RarePart {
    public:
        RarePart() noexcept = default;
        RarePart(const RarePart& other) : rare_(other.rare_ ? std::make_unique<Rare>(*other.rare_) : nullptr) {}
        RarePart(RarePart&&) noexcept = default;
        RarePart& operator=(const RarePart& other) {
            if (this != &other) {
                rare_ = other.rare_ ? std::make_unique<Rare>(*other.rare_) : nullptr;
            }
            return *this;
        }
        RarePart& operator=(RarePart&&) noexcept = default;
        ~RarePart() = default;

        explicit operator bool() const noexcept { return rare_ != nullptr; }
        const Rare* operator->() const noexcept { return rare_.get(); }
        /// The part, made when the node has none yet.
        Rare& made() {
            if (!rare_) {
                rare_ = std::make_unique<Rare>();
            }
            return *rare_;
        }

    private:
        std::unique_ptr<Rare> rare_;
    };

    QPointF position_;
    plist::Value value_;
    std::weak_ptr<GSPath> parent_;
    RarePart rare_;
    int type_ = line;
    int connection_ = sharp;
    int formatVersion_ = 3;
    // The node's index among its path's nodes as the path last set them: an edit finds its entry without a search.
    std::uint32_t place_ = 0;
};

} // namespace quorvel::host
