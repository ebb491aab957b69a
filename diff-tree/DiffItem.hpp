#pragma once

// The node of a diff item tree: one object per place in a structural difference of two property lists. A tree
// is built once (create), then shown, staged item by item and written back as property-list text on the main
// thread. Items are shared objects compared by identity; a parent owns its children, the links up and across
// (parent, move counterpart) are weak.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "diff-tree/ItemPath.hpp"
#include "diff-tree/WillChangeSignal.hpp"
#include "foundation/Delta.hpp"
#include "foundation/DeltaSide.hpp"
#include "foundation/PathMapping.hpp"
#include "foundation/Precondition.hpp"
#include "glyphs-format/DiffUserInfo.hpp"
#include "plist/PropertyList.hpp"
#include "plist/PropertyListDiff.hpp"
#include "plist/PropertyListProtocol.hpp"

namespace quorvel {

class ArrayDiffItem;
class DataDiffItem;
class DictionaryDiffItem;
class StringDiffItem;

class DiffItem : public std::enable_shared_from_this<DiffItem> {
public:
    using PathComponent = PropertyList::Diff::PathComponent;
    using Path = std::vector<PathComponent>;

    enum class Status : std::uint8_t { equal, added, deleted, modified };

    /// `first` when every further status equals it, else `modified`.
    static Status combining(Status first, std::span<const Status> rest) noexcept;
    /// Nothing for no statuses, else the combination of the first with the rest.
    static std::optional<Status> combining(std::span<const Status> statuses) noexcept;

    enum class StagingState : std::uint8_t { staged, unstaged, mixed };

    /// Which version of the tree is written: every change reverted, every change applied, exactly the staged
    /// changes applied, or exactly the unstaged ones.
    enum class CodingRepresentation : std::uint8_t { source, target, staged, unstaged };

    /// Replaces an item while the tree is built; may be called from any thread.
    using Transformer = std::function<std::shared_ptr<DiffItem>(std::shared_ptr<DiffItem>, const DiffUserInfo&)>;

    /// How a tree is built: item transformers by path, whether only changed items are transformed, and the user
    /// info handed to every transformer. The user info is shared and immutable, so that caches can key by it.
    /// The children of an unchanged container, and of one on one side only, are built when first asked for, with a
    /// copy of the context kept by the tree: their transformers run then, on the asking thread. Children below a
    /// value on one side only take its staging state as they are built, so ask for them on the main thread once
    /// the tree is staged.
    struct Context {
        PathMapping<PathComponent, Transformer> itemTransformers;
        bool transformOnlyChangedItems = true;
        std::shared_ptr<const DiffUserInfo> userInfo;

        Context(PathMapping<PathComponent, Transformer> itemTransformers, bool transformOnlyChangedItems,
                DiffUserInfo userInfo);

        /// No transformers, only changed items transformed, an empty user info; built once.
        static const Context& empty();

        /// The item itself, or what the transformer registered for its path makes of it.
        std::shared_ptr<DiffItem> map(std::shared_ptr<DiffItem> item) const;
    };

    /// A random-access view of child items given by a count and an access function.
    class ItemsView {
    public:
        using Access = std::function<std::shared_ptr<DiffItem>(std::ptrdiff_t)>;

        ItemsView() = default;
        ItemsView(std::ptrdiff_t count, Access access) : count_(count), access_(std::move(access)) {}
        static ItemsView empty() { return {}; }

        std::ptrdiff_t count() const noexcept { return count_; }
        bool isEmpty() const noexcept { return count_ == 0; }
        std::shared_ptr<DiffItem> operator[](std::ptrdiff_t position) const { return access_(position); }

        class iterator {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = std::shared_ptr<DiffItem>;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = std::shared_ptr<DiffItem>;

            iterator() = default;
            iterator(const ItemsView* view, std::ptrdiff_t position) : view_(view), position_(position) {}
            std::shared_ptr<DiffItem> operator*() const { return (*view_)[position_]; }
            iterator& operator++() {
                ++position_;
                return *this;
            }
            iterator operator++(int) {
                auto copy = *this;
                ++position_;
                return copy;
            }
            friend bool operator==(const iterator& a, const iterator& b) { return a.position_ == b.position_; }

        private:
            const ItemsView* view_ = nullptr;
            std::ptrdiff_t position_ = 0;
        };
        iterator begin() const { return {this, 0}; }
        iterator end() const { return {this, count_}; }

        std::vector<std::shared_ptr<DiffItem>> toVector() const;

    private:
        std::ptrdiff_t count_ = 0;
        Access access_;
    };

    /// One step of a path query: a dictionary key or array position, or one half of a moved array element.
    struct QueryComponent {
        PathComponent component;
        std::optional<DeltaSide> move;

        static QueryComponent stable(PathComponent component) { return {std::move(component), std::nullopt}; }
        static QueryComponent moved(PathComponent component, DeltaSide side) { return {std::move(component), side}; }
    };

    /// The answer of a path query: a single value, or the two halves of a replaced dictionary entry.
    template <class T> class QueryResult {
    public:
        static QueryResult single(T value) { return QueryResult(std::move(value), T(), false); }
        static QueryResult replacement(T remove, T insert) {
            return QueryResult(std::move(remove), std::move(insert), true);
        }

        bool isReplacement() const noexcept { return isReplacement_; }
        /// The single value, or the removed half.
        const T& source() const noexcept { return first_; }
        /// The single value, or the inserted half.
        const T& target() const noexcept { return isReplacement_ ? insert_ : first_; }
        const T& value(DeltaSide side) const noexcept { return side == DeltaSide::target ? target() : source(); }

        template <class F> auto map(F&& f) const -> QueryResult<std::invoke_result_t<F&, const T&>> {
            using U = std::invoke_result_t<F&, const T&>;
            if (!isReplacement_) {
                return QueryResult<U>::single(f(first_));
            }
            auto remove = f(first_);
            return QueryResult<U>::replacement(std::move(remove), f(insert_));
        }

        /// `f` answers an optional; absent when any answer is absent.
        template <class F>
        auto compactMap(F&& f) const
            -> std::optional<QueryResult<typename std::invoke_result_t<F&, const T&>::value_type>> {
            using U = typename std::invoke_result_t<F&, const T&>::value_type;
            auto first = f(first_);
            if (!first) {
                return std::nullopt;
            }
            if (!isReplacement_) {
                return QueryResult<U>::single(std::move(*first));
            }
            auto second = f(insert_);
            if (!second) {
                return std::nullopt;
            }
            return QueryResult<U>::replacement(std::move(*first), std::move(*second));
        }

        /// `f` answers an optional result; a replacement takes the source of the removed half's answer and the
        /// target of the inserted half's answer.
        template <class F> auto flatMap(F&& f) const -> std::invoke_result_t<F&, const T&> {
            auto first = f(first_);
            if (!isReplacement_ || !first) {
                return first;
            }
            auto second = f(insert_);
            if (!second) {
                return second;
            }
            using R = typename std::invoke_result_t<F&, const T&>::value_type;
            return R::replacement(first->source(), second->target());
        }

    private:
        QueryResult(T first, T insert, bool isReplacement)
            : first_(std::move(first)), insert_(std::move(insert)), isReplacement_(isReplacement) {}
        T first_;
        T insert_;
        bool isReplacement_;
    };

    using ItemQueryResult = QueryResult<std::shared_ptr<DiffItem>>;

    /// The options and the growing bytes into which every item writes its text.
    struct PropertyListWriteBuffer {
        struct OpenStepWriteOptions {
            std::uint8_t rawValue = 0;
            /// End the text with a line feed.
            static constexpr std::uint8_t includeTerminatingLineFeed = 1;
            /// Encode every value on the calling thread, in place (else values written as read are encoded on the
            /// shared WorkPool as well, when there are several); the text is the same either way.
            static constexpr std::uint8_t encodeOnCallingThread = 2;
            bool contains(std::uint8_t option) const noexcept { return (rawValue & option) == option; }
            friend bool operator==(OpenStepWriteOptions, OpenStepWriteOptions) = default;
        };
        OpenStepWriteOptions options;
        /// UTF-8 bytes, as the property-list writer appends them.
        std::string contents;
        /// The side whose formatting unchanged values keep: the file the written text replaces (the index for
        /// the staged version, the working tree for the unstaged one).
        DeltaSide unchangedSide = DeltaSide::source;
        /// A value written as read, to be encoded at an offset of `contents`.
        struct PendingValue {
            std::size_t offset;
            const PropertyList* value;
        };
        /// When set, values written as read are listed here instead of encoded, for the caller to encode
        /// (concurrently) and insert; the values belong to the tree being written.
        std::vector<PendingValue>* pendingValues = nullptr;
    };
    using OpenStepWriteOptions = PropertyListWriteBuffer::OpenStepWriteOptions;

    /// A string or data value as read on each side, held for the source text it keeps (PropertyList::keptText);
    /// a side without one holds the empty default.
    struct KeptTexts {
        PropertyList source;
        PropertyList target;
        /// Both sides' values, each held only when it keeps a text.
        static KeptTexts of(const PropertyList& source, const PropertyList& target);
        std::string_view text(DeltaSide side) const noexcept {
            return (side == DeltaSide::target ? target : source).keptText();
        }
    };

    struct Move {
        DeltaSide side;
        std::shared_ptr<DiffItem> counterpart;
    };

    struct CoreParent {
        std::shared_ptr<DiffItem> parent;
        std::shared_ptr<DiffItem> child;
    };

    /// A selection of items, compared by identity.
    using ItemSet = std::unordered_set<const DiffItem*>;

    /// Applies one staging action: stage (true) or unstage (false) the item at a path.
    struct StagingAction {
        Path path;
        bool stage;
    };

    DiffItem(const DiffItem&) = delete;
    DiffItem& operator=(const DiffItem&) = delete;
    virtual ~DiffItem();

    // MARK: Building

    /// The tree of a structural difference, built on the calling thread.
    static std::shared_ptr<DiffItem> create(const PropertyList::Diff& diff, const Context& context = Context::empty());
    /// The same, built on the shared WorkPool; the caller uses the tree on the main thread afterwards.
    /// Dropping the future does not wait; a stop requested before the build starts skips it (the future holds
    /// CancellationError).
    static std::future<std::shared_ptr<DiffItem>> createConcurrent(std::shared_ptr<const PropertyList::Diff> diff,
                                                                   Context context, std::stop_token stop = {});

    // MARK: Stored state

    Status status() const noexcept { return status_; }
    /// The difference path from the root to this item; the root's is empty.
    Path path() const { return path_.components(); }
    const ItemPath& itemPath() const noexcept { return path_; }
    /// The path with symbolic components where a key-value pair renamed a position, else `path`.
    Path symbolicPath() const { return symbolicPath_ ? *symbolicPath_ : path(); }
    bool hasSymbolicPath() const noexcept { return symbolicPath_ != nullptr; }
    std::shared_ptr<DiffItem> parent() const { return parent_.lock(); }
    bool isStaged() const noexcept { return isStaged_; }
    /// For one half of a moved element: whether the move is staged (the element stands at its new position in the
    /// staged version). The move and each change inside the element are separate choices; staging the half, or
    /// the last of its unstaged changes, stages them all, and unstaging the last of its staged changes unstages it.
    bool isMoveStaged() const noexcept { return moveStaged_; }
    bool containsStagedDescendants() const noexcept { return containsStagedDescendants_; }
    StagingState stagingState() const noexcept;

    /// Not equal, or one half of a moved element.
    bool isChange() const noexcept { return status_ != Status::equal || moveSide_.has_value(); }
    /// The side of a moved half; present also when the counterpart is gone.
    std::optional<DeltaSide> moveSide() const noexcept { return moveSide_; }
    /// The half and its live counterpart.
    std::optional<Move> move() const;
    bool hasLiveMove() const noexcept { return moveSide_ && !moveCounterpart_.expired(); }
    bool isRoot() const noexcept { return parent_.expired(); }

    /// Sent just before `isStaged` or `containsStagedDescendants` changes.
    WillChangeSignal& willChange() const noexcept { return willChange_; }

    // MARK: Virtual operations

    /// The debug text; subclasses append their children's lines.
    virtual std::string debugDescription(bool fullPath) const;
    /// Whether the item stands for one value without child items of its own.
    virtual bool isAtomic() const = 0;
    /// The children that hold changes, in display order.
    virtual ItemsView changedChildItems() const = 0;
    /// Appends the item's text in a representation.
    virtual void writeOpenStepPropertyList(PropertyListWriteBuffer& buffer,
                                           CodingRepresentation representation) const = 0;
    /// The text of the last path component; "" at the root.
    virtual std::string displayName() const;
    /// Replaces the symbolic component at a level and drops the one after it.
    virtual void symbolicatePath(std::size_t level, const PathComponent& component);
    /// Called on a parent after a child's staging changed.
    virtual void childItemDidChangeStagingStatus(DiffItem& child);
    /// Like `displayName`, but absent at the root.
    virtual std::optional<std::string> rawKeyDescription() const;
    /// The item or items at a query below this one.
    virtual std::optional<ItemQueryResult> item(std::span<const QueryComponent> query);

    /// The base debug line with the full path, without children.
    std::string description() const;
    std::string debugDescription() const { return debugDescription(true); }

    /// This item when it is a T, else (for a wrapper) the wrapped item when that is a T.
    template <class T> std::shared_ptr<T> asItem() {
        if (auto* self = dynamic_cast<T*>(this)) {
            return std::shared_ptr<T>(shared_from_this(), self);
        }
        if (auto wrapped = wrappedItem()) {
            return std::dynamic_pointer_cast<T>(wrapped);
        }
        return nullptr;
    }
    template <class T> const T* asItemPointer() const {
        if (auto* self = dynamic_cast<const T*>(this)) {
            return self;
        }
        if (auto wrapped = wrappedItem()) {
            return dynamic_cast<const T*>(wrapped.get());
        }
        return nullptr;
    }
    std::shared_ptr<StringDiffItem> asString();
    std::shared_ptr<DataDiffItem> asData();
    std::shared_ptr<ArrayDiffItem> asArray();
    std::shared_ptr<DictionaryDiffItem> asDictionary();

    // MARK: Tree queries

    std::shared_ptr<DiffItem> root();
    /// The parent, its parent and so on up to the root.
    std::vector<std::shared_ptr<DiffItem>> parents() const;
    bool isDescendant(const DiffItem& ancestor) const;
    std::size_t level() const;
    /// The nearest ancestor that is not a wrapper, with the item directly below it.
    std::optional<CoreParent> coreParent() const;

    std::optional<ItemQueryResult> item(std::span<const PathComponent> path);
    std::shared_ptr<DiffItem> nonReplacementItem(std::span<const QueryComponent> query);
    std::shared_ptr<DiffItem> nonReplacementItem(std::span<const PathComponent> path);

    static std::shared_ptr<DiffItem> lowestCommonAncestor(const ItemSet& items,
                                                          std::optional<DeltaSide> exclusiveMoveSide);
    /// The topmost changed items at or below this one that belong to the selection.
    std::vector<std::shared_ptr<DiffItem>> containedHandleItems(const ItemSet& items,
                                                                std::optional<DeltaSide> exclusiveMoveSide);
    /// The deepest changed items, in post-order.
    std::vector<std::shared_ptr<DiffItem>> changedTerminalItems(std::optional<DeltaSide> exclusiveMoveSide);
    bool containsMultipleDistinctChanges() const;

    // MARK: Staging (main thread)

    /// Stages or unstages the item with everything below it and updates the rest of the tree; a staging that leaves
    /// every change of a moved element staged stages its move too, and one that leaves none staged unstages it.
    void updateStagingState(bool to, bool ignoringAncestors = false);
    /// Stages or unstages only the move of a moved element (both halves), not the changes inside it; does nothing
    /// for an item without a live move.
    void updateMoveStagingState(bool to);
    /// Applies each action at the topmost item whose path matches; a later action for the same path wins.
    void updateStagingState(std::span<const StagingAction> actions);
    /// Restores a staging state as `stagedPaths` lists it: exactly these items staged, every other one unstaged
    /// (a reused tree keeps no staging left from an index that has changed since).
    void stage(std::span<const Path> paths, bool signaling);
    void stage(std::span<const Path> paths) { stage(paths, isSignaling()); }
    /// One path per topmost staged item, depth first. A moved element whose move is staged without all of its
    /// changes stands as its path with the last position replaced by the target-only position of its new place
    /// (a position no other element of the difference has), followed by its staged changes.
    std::vector<Path> stagedPaths() const;
    bool isSignaling() const;

    /// Runs `body` with the tree silenced and restores the staging state afterwards, also when it throws.
    template <class Body> auto withoutSignaling(Body&& body) -> std::invoke_result_t<Body&> {
        SilencedScope scope(*this);
        if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
            body();
        } else {
            return body();
        }
    }

    // MARK: Writing (main thread)

    std::string openStepPropertyList(CodingRepresentation representation, OpenStepWriteOptions options) const;
    std::string openStepPropertyList(CodingRepresentation representation) const;
    /// The representation the item's children are written in.
    CodingRepresentation resolveRepresentation(CodingRepresentation representation) const noexcept;
    /// The side from which the item takes its own value and formatting.
    DeltaSide codingSide(CodingRepresentation representation) const noexcept;
    /// The side written: the coding side for a change, the buffer's side for an unchanged value.
    DeltaSide writingSide(const PropertyListWriteBuffer& buffer, CodingRepresentation representation) const noexcept {
        return isChange() ? codingSide(representation) : buffer.unchangedSide;
    }
    /// Whether the item is present in that version of its parent.
    bool isCoding(CodingRepresentation representation) const noexcept;

    // MARK: Reading either side

    // The item read as a plain property list of one side. Presence is decided one level up: an array leaves out
    // the elements that do not exist on the side; a value reads its field of the side whatever its status.

    /// The text of a string item (also through a wrapper); nothing for other items.
    std::optional<ByteString> stringValue(DeltaSide favoring) const;
    /// The bytes of a data item; nothing for other items.
    std::optional<std::vector<std::uint8_t>> dataValue(DeltaSide favoring) const;
    /// The elements of an array item that exist on the side, in order; nothing for other items.
    std::optional<std::vector<std::shared_ptr<DiffItem>>> arrayElements(DeltaSide favoring);
    /// The dictionary item, read by key with `find(key, side)`; nothing for other items.
    std::shared_ptr<DictionaryDiffItem> dictionaryValue(DeltaSide favoring);

protected:
    DiffItem(Status status, ItemPath path) : path_(std::move(path)), status_(status) {}

    /// Makes this item the parent of a child; called by containers right after they are made.
    void adopt(DiffItem& child) { child.parent_ = weak_from_this(); }
    /// The wrapped item of a wrapper, else nothing.
    virtual std::shared_ptr<DiffItem> wrappedItem() const { return nullptr; }
    /// Whether the children are still to be built on first use (below an unchanged value or a value on one side
    /// only); staging leaves them to take the item's state then.
    virtual bool defersChildren() const noexcept { return false; }

    /// An unchanged or one-sided container built with its sides as read appends the text of the buffer's unchanged
    /// side exactly as that side has it (formatting, kept source texts and repeated keys included); false otherwise.
    bool writeAsRead(PropertyListWriteBuffer& buffer) const;

    /// The base debug line.
    std::string baseDebugLine(bool fullPath) const;
    /// Appends another item's debug text below a line, each line indented by two blanks.
    static void appendIndented(std::string& text, const DiffItem& child);

    void symbolicateOwnPath(std::size_t level, const PathComponent& component);

private:
    friend class DiffTreeBuilder;

    class SilencedScope {
    public:
        explicit SilencedScope(DiffItem& item);
        SilencedScope(const SilencedScope&) = delete;
        SilencedScope& operator=(const SilencedScope&) = delete;
        ~SilencedScope();

    private:
        std::shared_ptr<DiffItem> root_;
        std::vector<Path> stagedPaths_;
        bool wasSilenced_;
    };

    void coreUpdate(bool to, bool signalling, bool ignoringAncestors);
    /// Sets this item and everything below it (and the other half of a move) to one state.
    void setSubtree(bool to, bool signalling);
    /// Recomputes the ancestors of `item` after its state changed to `to`.
    static void updateAncestors(DiffItem& item, bool to, bool signalling);
    /// The same item in the other halves of every moved element above this one.
    std::vector<std::shared_ptr<DiffItem>> imagesInMoveCounterparts();
    void setMoveStaged(bool to, bool signalling);
    /// Stages or unstages the move of this moved half and its counterpart, in every half of the moved elements
    /// around it, then updates their ancestors.
    void setMoveOfBothHalves(bool to, bool signalling);
    /// Stages (unstages) the move of every moved element above this item whose changes are now all staged (none).
    void followMovesAround(bool to, bool signalling);
    void setStagingFields(bool staged, bool contains, bool signalling);
    void applyActionList(std::span<const StagingAction> actions, bool signalling);
    void applyActions(std::span<const StagingAction* const> candidates, bool signalling);
    void collectStagedPaths(std::vector<Path>& paths) const;

    ItemPath path_;
    /// Both sides of an unchanged or one-sided container as read; set by the builder.
    std::unique_ptr<const std::pair<PropertyList, PropertyList>> readValues_;
    std::weak_ptr<DiffItem> parent_;
    std::weak_ptr<DiffItem> moveCounterpart_;
    std::unique_ptr<Path> symbolicPath_;
    mutable WillChangeSignal willChange_;
    Status status_;
    std::optional<DeltaSide> moveSide_;
    bool isStaged_ = false;
    bool containsStagedDescendants_ = false;
    bool moveStaged_ = false;
};

/// The item read as a difference at either side (a view that holds the item), so that `resolve()` and the
/// display-name transformers read a tree as they read a PropertyList::Diff; nothing for no item.
std::shared_ptr<const PropertyListDifference> asDifference(std::shared_ptr<DiffItem> item);

std::string_view toString(DiffItem::Status status) noexcept;
std::string_view toString(DiffItem::CodingRepresentation representation) noexcept;

} // namespace quorvel
