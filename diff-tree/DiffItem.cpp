/*
 * Supplies the behaviour that diff tree items share: status merging, one-line debug texts, path
 * queries, walks towards the root and searches through the changed parts. Queries consume one path
 * component per call and recurse through dictionaries and arrays until the path is used up. The
 * upward methods follow parent links, while the searches go down through changedChildItems and
 * skip subtrees that are equal and not moved. A search limited to one side of moves enters just
 * the half on that side, so a moved item is not visited twice. The lowest common ancestor joins
 * both directions, first searching down from the root and then climbing by parents.
 */
#include "diff-tree/DiffItem.hpp"

#include <algorithm>
#include <string_view>

#include "diff-tree/ArrayDiffItem.hpp"
#include "diff-tree/DataDiffItem.hpp"
#include "diff-tree/DictionaryDiffItem.hpp"
#include "diff-tree/MainThread.hpp"
#include "diff-tree/StringDiffItem.hpp"
#include "diff-tree/TransformedDiffItem.hpp"

namespace quorvel {

// MARK: Status

DiffItem::Status DiffItem::combining(Status first, std::span<const Status> rest) noexcept {
    // The first status survives only when all others match it: added with added stays added, but
    // added with equal gives modified. An empty rest returns the first status unchanged.
    return std::all_of(rest.begin(), rest.end(), [first](Status status) { return status == first; }) ? first
                                                                                                     : Status::modified;
}

std::optional<DiffItem::Status> DiffItem::combining(std::span<const Status> statuses) noexcept {
    // With no statuses there is no first one to compare against, and front() on an empty span
    // would be undefined.
    if (statuses.empty()) {
        return std::nullopt;
    }
    return combining(statuses.front(), statuses.subspan(1));
}

std::string_view toString(DiffItem::Status status) noexcept {
    switch (status) {
    case DiffItem::Status::equal:
        return "equal";
    case DiffItem::Status::added:
        return "added";
    case DiffItem::Status::deleted:
        return "deleted";
    case DiffItem::Status::modified:
        return "modified";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new status is not handled.
    return "";
}

std::string_view toString(DiffItem::CodingRepresentation representation) noexcept {
    switch (representation) {
    case DiffItem::CodingRepresentation::source:
        return "source";
    case DiffItem::CodingRepresentation::target:
        return "target";
    case DiffItem::CodingRepresentation::staged:
        return "staged";
    case DiffItem::CodingRepresentation::unstaged:
        return "unstaged";
    }
    return "";
}

// MARK: Context

DiffItem::Context::Context(PathMapping<PathComponent, Transformer> itemTransformers, bool transformOnlyChangedItems,
                           DiffUserInfo userInfo)
    : itemTransformers(std::move(itemTransformers)), transformOnlyChangedItems(transformOnlyChangedItems),
      userInfo(std::make_shared<const DiffUserInfo>(std::move(userInfo))) {}

const DiffItem::Context& DiffItem::Context::empty() {
    // Built once on first use and then shared by all callers, so the returned reference stays
    // valid after the call.
    static const Context context({}, true, DiffUserInfo());
    return context;
}

std::shared_ptr<DiffItem> DiffItem::Context::map(std::shared_ptr<DiffItem> item) const {
    // A move counts as a change even when the content is equal, so a moved item still goes on to
    // the transformer lookup.
    if (transformOnlyChangedItems && item->status() == Status::equal && !item->moveSide()) {
        return item;
    }
    const auto transformer = itemTransformers.match(item->itemPath().components());
    // Both the match and the transformer it holds can be empty, and either case leaves the item as
    // it is.
    if (!transformer || !*transformer) {
        return item;
    }
    return (*transformer)(std::move(item), *userInfo);
}

std::vector<std::shared_ptr<DiffItem>> DiffItem::ItemsView::toVector() const {
    std::vector<std::shared_ptr<DiffItem>> result;
    result.reserve(static_cast<std::size_t>(count_));
    for (std::ptrdiff_t position = 0; position < count_; ++position) {
        result.push_back(access_(position));
    }
    return result;
}

DiffItem::~DiffItem() = default;

// MARK: Stored state

DiffItem::StagingState DiffItem::stagingState() const noexcept {
    // The item's own flag is tested first, so a staged item reports staged whatever its
    // descendants say; mixed needs an unstaged item above staged ones.
    if (isStaged_) {
        return StagingState::staged;
    }
    return containsStagedDescendants_ ? StagingState::mixed : StagingState::unstaged;
}

std::optional<DiffItem::Move> DiffItem::move() const {
    // The counterpart is held weakly, so the link does not keep the other half alive. Once that
    // half is destroyed, this reports no move even if a side is still recorded. The returned Move
    // owns the counterpart while the caller keeps it.
    auto counterpart = moveCounterpart_.lock();
    if (!counterpart || !moveSide_) {
        return std::nullopt;
    }
    return Move{*moveSide_, std::move(counterpart)};
}

// MARK: Base behaviour of the virtual operations

namespace {

std::string joinedDebugTexts(std::span<const DiffItem::PathComponent> components) {
    std::string text;
    for (const auto& component : components) {
        // The test is on the text so far, which avoids a leading space before the first component.
        if (!text.empty()) {
            text += ' ';
        }
        text += component.debugDescription();
    }
    return text;
}

} // namespace

std::string DiffItem::baseDebugLine(bool fullPath) const {
    // The numeric value of the status picks the character, so this string must follow the order of
    // the enum. A new status needs its own character here, or the index runs past the end.
    static constexpr std::string_view statusCharacters = "=+-*";
    std::string line(1, statusCharacters[static_cast<std::size_t>(status_)]);
    line += '[';
    // Off the main thread a question mark stands in for the staging state, so those flags are not
    // read there.
    if (!MainThread::isCurrent()) {
        line += '?';
    } else {
        switch (stagingState()) {
        case StagingState::staged:
            line += 'X';
            break;
        case StagingState::unstaged:
            line += ' ';
            break;
        case StagingState::mixed:
            line += '/';
            break;
        }
    }
    line += ']';
    if (hasLiveMove()) {
        line += *moveSide_ == DeltaSide::source ? " MOVE(source)" : " MOVE(target)";
    }
    line += ' ';
    if (path_.empty()) {
        // The root has an empty path, and calling back() on it below would be undefined.
        line += "<root>";
    } else if (fullPath && path_.size() >= 2) {
        // A path of one component gives the same text in both branches, so the joined form is used
        // from two components on.
        line += joinedDebugTexts(path_.components());
    } else {
        line += path_.back().debugDescription();
    }
    // Both paths are written in full here, whatever fullPath says, so that the replaced components
    // can be compared.
    if (symbolicPath_) {
        line += " (";
        line += joinedDebugTexts(path_.components());
        line += " -- ";
        line += joinedDebugTexts(*symbolicPath_);
        line += ')';
    }
    return line;
}

// Puts two spaces before each non-empty line of the child's text. Deeper levels are already
// indented inside that text, so the indents add up: a child text of "a", newline, "  b" puts "a"
// at two spaces and "b" at four.
void DiffItem::appendIndented(std::string& text, const DiffItem& child) {
    const auto childText = child.debugDescription(false);
    std::string_view rest = childText;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = rest.substr(0, end);
        if (!line.empty()) {
            text += "\n  ";
            text += line;
        }
        // The last line has no newline after it. Without this exit, npos + 1 would wrap to 0,
        // nothing would be removed and the loop would not end.
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
}

std::string DiffItem::debugDescription(bool fullPath) const {
    return baseDebugLine(fullPath);
}

std::string DiffItem::description() const {
    // Uses the base line directly rather than the virtual debugDescription, so even a container is
    // described in one line without its children.
    return baseDebugLine(true);
}

std::string DiffItem::displayName() const {
    return path_.empty() ? std::string() : path_.back().description();
}

std::optional<std::string> DiffItem::rawKeyDescription() const {
    // The root gives nothing here, while displayName gives an empty string, so this method tells
    // the root apart from a component with empty text.
    if (path_.empty()) {
        return std::nullopt;
    }
    return path_.back().description();
}

void DiffItem::symbolicateOwnPath(std::size_t level, const PathComponent& component) {
    // Later calls continue from the symbolic path of earlier ones, and path_ itself stays
    // unchanged. The level therefore counts in the already shortened path.
    auto path = symbolicPath_ ? std::move(*symbolicPath_) : path_.components();
    QUORVEL_PRECONDITION(level < path.size(), "symbolic level outside the path");
    path[level] = component;
    // The new component stands for two old ones, the one at the level and the one after it: a, b,
    // c, d with X at level 1 becomes a, X, d. At the last level there is nothing to drop.
    if (level + 1 < path.size()) {
        path.erase(path.begin() + static_cast<std::ptrdiff_t>(level) + 1);
    }
    symbolicPath_ = std::make_unique<Path>(std::move(path));
}

void DiffItem::symbolicatePath(std::size_t level, const PathComponent& component) {
    symbolicateOwnPath(level, component);
}

// The base item ignores the notice; a container overrides this to react to its children.
void DiffItem::childItemDidChangeStagingStatus(DiffItem&) {}

std::optional<DiffItem::ItemQueryResult> DiffItem::item(std::span<const QueryComponent> query) {
    // The end of the recursion: a used-up query names the item it has reached, so an empty query
    // returns the item itself.
    if (query.empty()) {
        return ItemQueryResult::single(shared_from_this());
    }
    const auto& step = query.front();
    const auto rest = query.subspan(1);
    if (const auto* key = step.component.keyValue()) {
        auto dictionary = asItem<DictionaryDiffItem>();
        if (!dictionary) {
            return std::nullopt;
        }
        auto entry = dictionary->itemForKey(*key);
        if (!entry) {
            return std::nullopt;
        }
        if (!entry->isReplacement()) {
            return entry->source()->item(rest);
        }
        // Below a replaced entry the remaining steps must succeed in both halves. If just one half
        // has the path, the whole query finds nothing.
        auto remove = entry->source()->item(rest);
        auto insert = entry->target()->item(rest);
        if (!remove || !insert) {
            return std::nullopt;
        }
        // The old value is taken from the source half's answer and the new one from the target
        // half's, so a replacement nested in either half is reduced to its outer side.
        return ItemQueryResult::replacement(remove->source(), insert->target());
    }
    auto array = asItem<ArrayDiffItem>();
    if (!array) {
        return std::nullopt;
    }
    // A component that is not a key must be an index, since indexValue() is dereferenced without a
    // check.
    auto child = array->itemAt(*step.component.indexValue(), step.move);
    if (!child) {
        return std::nullopt;
    }
    return child->item(rest);
}

std::shared_ptr<StringDiffItem> DiffItem::asString() {
    return asItem<StringDiffItem>();
}
std::shared_ptr<DataDiffItem> DiffItem::asData() {
    return asItem<DataDiffItem>();
}
std::shared_ptr<ArrayDiffItem> DiffItem::asArray() {
    return asItem<ArrayDiffItem>();
}
std::shared_ptr<DictionaryDiffItem> DiffItem::asDictionary() {
    return asItem<DictionaryDiffItem>();
}

// MARK: Tree queries

std::shared_ptr<DiffItem> DiffItem::root() {
    auto item = shared_from_this();
    while (auto parent = item->parent()) {
        item = std::move(parent);
    }
    return item;
}

std::vector<std::shared_ptr<DiffItem>> DiffItem::parents() const {
    std::vector<std::shared_ptr<DiffItem>> result;
    // The nearest parent comes first and the root last; the item itself is not included.
    for (auto parent = this->parent(); parent; parent = parent->parent()) {
        result.push_back(parent);
    }
    return result;
}

bool DiffItem::isDescendant(const DiffItem& ancestor) const {
    // The walk starts at the parent, so an item is not its own descendant.
    for (auto parent = this->parent(); parent; parent = parent->parent()) {
        if (parent.get() == &ancestor) {
            return true;
        }
    }
    return false;
}

std::size_t DiffItem::level() const {
    // Counts the steps to the root: the root is at level 0 and its direct children at level 1.
    std::size_t count = 0;
    for (auto parent = this->parent(); parent; parent = parent->parent()) {
        ++count;
    }
    return count;
}

std::optional<DiffItem::CoreParent> DiffItem::coreParent() const {
    auto child = std::const_pointer_cast<DiffItem>(shared_from_this());
    auto candidate = parent();
    // Climbs past transformed items and keeps the last one passed as the child. For an item inside
    // a transformed item inside an array, the result is the array with the transformed item, so
    // the child is always a direct child of the returned parent.
    while (candidate && dynamic_cast<const TransformedDiffItem*>(candidate.get())) {
        child = candidate;
        candidate = candidate->parent();
    }
    if (!candidate) {
        return std::nullopt;
    }
    return CoreParent{std::move(candidate), std::move(child)};
}

std::optional<DiffItem::ItemQueryResult> DiffItem::item(std::span<const PathComponent> path) {
    std::vector<QueryComponent> query;
    query.reserve(path.size());
    for (const auto& component : path) {
        query.push_back(QueryComponent::stable(component));
    }
    return item(std::span<const QueryComponent>(query));
}

std::shared_ptr<DiffItem> DiffItem::nonReplacementItem(std::span<const QueryComponent> query) {
    auto result = item(query);
    // A missing item and a replaced one both give null, so the caller cannot tell them apart here.
    return result && !result->isReplacement() ? result->source() : nullptr;
}

std::shared_ptr<DiffItem> DiffItem::nonReplacementItem(std::span<const PathComponent> path) {
    auto result = item(path);
    return result && !result->isReplacement() ? result->source() : nullptr;
}

namespace {

/// Where a walk restricted to one side starts: at the counterpart when this item is the other half of a move.
std::shared_ptr<DiffItem> walkStart(DiffItem& item, std::optional<DeltaSide> side) {
    if (side) {
        // When the counterpart no longer exists, move() is empty and the walk starts at this item.
        if (auto move = item.move(); move && move->side != *side) {
            return move->counterpart;
        }
    }
    return item.shared_from_this();
}

} // namespace

std::shared_ptr<DiffItem> DiffItem::lowestCommonAncestor(const ItemSet& items,
                                                         std::optional<DeltaSide> exclusiveMoveSide) {
    if (items.empty()) {
        return nullptr;
    }
    auto any = std::const_pointer_cast<DiffItem>((*items.begin())->shared_from_this());
    // A single item is its own answer and is returned without checking its status or the move
    // side.
    if (items.size() == 1) {
        return any;
    }
    // Only the tree of this one item is searched, so items from another tree have no influence on
    // the result.
    auto root = any->root();
    auto handles = root->containedHandleItems(items, exclusiveMoveSide);
    // Possible with a non-empty set, for example when the items given are all equal and not moved.
    if (handles.empty()) {
        return nullptr;
    }
    std::vector<std::size_t> depths;
    depths.reserve(handles.size());
    for (const auto& handle : handles) {
        depths.push_back(handle->level());
    }
    const auto minimum = *std::min_element(depths.begin(), depths.end());
    // Level 0 is the root itself, which no other ancestor can be above.
    if (minimum == 0) {
        return root;
    }
    std::vector<std::shared_ptr<DiffItem>> level;
    for (std::size_t index = 0; index < handles.size(); ++index) {
        auto item = handles[index];
        // Raises each handle to the shallowest depth: depths 4, 2 and 3 take 2, 0 and 1 steps.
        // Comparing parents in step below works only because all items start at one depth.
        for (auto steps = depths[index] - minimum; steps > 0; --steps) {
            item = item->parent();
        }
        if (std::find(level.begin(), level.end(), item) == level.end()) {
            level.push_back(std::move(item));
        }
    }
    // Each round replaces the items by their distinct parents, so siblings merge into one entry.
    // The loop ends when a single item is left, at the latest at the root.
    while (level.size() >= 2) {
        std::vector<std::shared_ptr<DiffItem>> parents;
        for (const auto& item : level) {
            auto parent = item->parent();
            if (parent && std::find(parents.begin(), parents.end(), parent) == parents.end()) {
                parents.push_back(std::move(parent));
            }
        }
        if (parents.empty()) {
            return nullptr;
        }
        level = std::move(parents);
    }
    return level.front();
}

std::vector<std::shared_ptr<DiffItem>> DiffItem::containedHandleItems(const ItemSet& items,
                                                                      std::optional<DeltaSide> exclusiveMoveSide) {
    std::vector<std::shared_ptr<DiffItem>> result;
    auto visit = [&](auto& self, const std::shared_ptr<DiffItem>& item) -> void {
        // Prunes the whole subtree, so an item of the set that lies below an equal, unmoved item
        // is not reported.
        if (item->status() == Status::equal && !item->moveSide()) {
            return;
        }
        bool belongs;
        auto move = item->move();
        if (exclusiveMoveSide && move) {
            if (move->side != *exclusiveMoveSide) {
                return;
            }
            // Naming either half is enough, but the half on the requested side is the one
            // reported. With the source side, a set holding the target half yields the source
            // half.
            belongs = items.contains(item.get()) || items.contains(move->counterpart.get());
        } else {
            belongs = items.contains(item.get());
        }
        if (belongs) {
            result.push_back(item);
            // The search stops at the first hit on each branch, so an item of the set below
            // another one is left out.
            return;
        }
        for (const auto& child : item->changedChildItems()) {
            self(self, child);
        }
    };
    visit(visit, walkStart(*this, exclusiveMoveSide));
    return result;
}

std::vector<std::shared_ptr<DiffItem>> DiffItem::changedTerminalItems(std::optional<DeltaSide> exclusiveMoveSide) {
    std::vector<std::shared_ptr<DiffItem>> result;
    auto visit = [&](auto& self, const std::shared_ptr<DiffItem>& item) -> void {
        if (item->status() == Status::equal && !item->moveSide()) {
            return;
        }
        if (exclusiveMoveSide) {
            if (auto move = item->move(); move && move->side != *exclusiveMoveSide) {
                return;
            }
        }
        const auto before = result.size();
        for (const auto& child : item->changedChildItems()) {
            self(self, child);
        }
        // Nothing was added below, so this item is the end of its branch. That covers items
        // without changed children and those whose changed children were all skipped as the other
        // side of a move.
        if (result.size() == before) {
            result.push_back(item);
        }
    };
    visit(visit, walkStart(*this, exclusiveMoveSide));
    return result;
}

bool DiffItem::containsMultipleDistinctChanges() const {
    // An item added or deleted as a whole counts as one change, however much it contains.
    if (status_ != Status::modified || isAtomic()) {
        return false;
    }
    const auto children = changedChildItems();
    if (children.count() >= 2) {
        return true;
    }
    if (children.isEmpty()) {
        return false;
    }
    // A lone changed child decides the answer: a chain of modified containers gives true only if
    // some level has two or more changed children.
    return children[0]->containsMultipleDistinctChanges();
}

// MARK: Reading either side

std::optional<ByteString> DiffItem::stringValue(DeltaSide favoring) const {
    const auto* string = asItemPointer<StringDiffItem>();
    if (!string) {
        return std::nullopt;
    }
    return string->value(favoring);
}

std::optional<std::vector<std::uint8_t>> DiffItem::dataValue(DeltaSide favoring) const {
    const auto* data = asItemPointer<DataDiffItem>();
    if (!data) {
        return std::nullopt;
    }
    return data->value(favoring);
}

std::optional<std::vector<std::shared_ptr<DiffItem>>> DiffItem::arrayElements(DeltaSide favoring) {
    auto array = asItem<ArrayDiffItem>();
    if (!array) {
        return std::nullopt;
    }
    return array->items(favoring);
}

std::shared_ptr<DictionaryDiffItem> DiffItem::dictionaryValue(DeltaSide) {
    // The side is not used, because one dictionary item holds the entries of both sides; the
    // caller chooses a side when reading an entry.
    return asItem<DictionaryDiffItem>();
}

} // namespace quorvel
