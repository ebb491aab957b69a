/*
 * Feeds a Qt view with a lazily built tree of diff rows. A presentation resets the tree to a bare
 * root; when the view asks for a row count, an index or flags, the child rows of the node
 * concerned are worked out from its diff item and cached. Each model index carries a raw pointer
 * to its cached node, so indexes and nodes live exactly as long as one presentation. Cell contents
 * are not cached: they are derived from the diff item and the presentation's environment on each
 * request. Checkbox clicks go out through the toggle handler, and the status cells are refreshed
 * when the staging change is reported back.
 */
#include "Quorvel/diff-view/DiffOutlineModel.hpp"

#include "Quorvel/ui-kit/LocalCheckbox.hpp"

#include <algorithm>

#include <QFontDatabase>

#include "Quorvel/diff-view/DiffItemMappings.hpp"
#include "Quorvel/diff-view/DiffViewStrings.hpp"
#include "Quorvel/diff-view/ItemTransformers.hpp"
#include "Quorvel/diff-view/StatusBadge.hpp"
#include "Quorvel/diff-view/ValueText.hpp"
#include "diff-tree/CompoundDiffItem.hpp"
#include "diff-tree/DataDiffItem.hpp"
#include "diff-tree/KeyValuePairDiffItem.hpp"
#include "diff-tree/MainThread.hpp"
#include "diff-tree/RootReplacementDiffItem.hpp"
#include "diff-tree/StringDiffItem.hpp"
#include "diff-tree/UnchangedDiffItem.hpp"
#include "host/GSGlyphsInfo.hpp"

namespace quorvel {

using Status = DiffItem::Status;
using Mode = ArrayDiffItem::ItemsDisplayMode;

// One cached row. A node is owned by its parent's child vector through a unique_ptr, so its
// address stays fixed while that vector grows and can serve as the internal pointer of a model
// index.
struct DiffOutlineModel::Node {
    // Null only for the invisible root, which is how the child lookup knows to produce the
    // top-level rows. Real rows share ownership, so the raw pointer handed out by itemRole stays
    // usable while the node exists.
    std::shared_ptr<DiffItem> item;
    Node* parent = nullptr;
    // Position among the siblings, stored so that parent() can build an index without searching
    // the grandparent's rows.
    int row = 0;
    // Starts at -1 for the invisible root, because children get their parent's level plus one: top
    // rows become 0, their children 1.
    int level = -1;
    // No value means the rows were not computed yet; an empty vector means they were computed and
    // there are none. Keeping the two apart stops leaf rows from being worked out again on each
    // query.
    std::optional<std::vector<std::unique_ptr<Node>>> children;
};

DiffOutlineModel::DiffOutlineModel(QObject* parent) : QAbstractItemModel(parent), invisibleRoot_(new Node) {}

// Defined here because destroying the unique_ptr to Node needs the complete type, which the header
// only forward-declares.
DiffOutlineModel::~DiffOutlineModel() = default;

void DiffOutlineModel::present(std::shared_ptr<const OutlinePresentation> presentation, std::shared_ptr<DiffItem> root,
                               TopDiffItems topItems) {
    // All the replacement happens inside the reset bracket: existing indexes point into the old
    // nodes, and the reset tells views and persistent indexes to drop them before those nodes are
    // destroyed.
    beginResetModel();
    presentation_ = std::move(presentation);
    root_ = std::move(root);
    topItems_ = std::move(topItems);
    // The fresh root has no computed children, so the first query after the reset reads the new
    // top items and environment.
    invisibleRoot_ = std::make_unique<Node>();
    endResetModel();
}

std::optional<Status> DiffOutlineModel::rootStatus() const {
    std::vector<Status> statuses;
    for (const auto& item : topItems_.itemSet()) {
        if (item) {
            statuses.push_back(item->status());
        }
    }
    return DiffItem::combining(statuses);
}

// An item with equal status still counts when it has a move side, since an element can change
// place without changing content. Checkboxes, badges and status tooltips depend on the same test.
bool DiffOutlineModel::isSelectable(const DiffItem& item) {
    return item.status() != Status::equal || item.moveSide().has_value();
}

// MARK: Rows

ArrayDiffItem::ItemsDisplayMode DiffOutlineModel::childItemsDisplayMode(DiffItem& item) const {
    // A display mode mapped to the item's path wins. Otherwise an array with moves uses the
    // context mode with a context of 0, and any other item the plain changed mode.
    const auto* environment = this->environment();
    if (environment && environment->mappings) {
        if (auto mode = environment->mappings->childItemsDisplayModes.match(item.symbolicPath())) {
            return *mode;
        }
    }
    const auto* array = item.asItemPointer<ArrayDiffItem>();
    return array && array->containsMoves() ? Mode::changedWithContext(0) : Mode::changed();
}

// Returns positions into the dictionary's elements, filtered to changes and sorted. A replaced
// value's position appears twice in a row, once for each half. For example, sorted changes 4 and
// 1, with 1 a replacement, give 4, 1, 1.
std::vector<std::uint32_t> DiffOutlineModel::dictionaryDisplayElementIndices(DictionaryDiffItem& dictionary) const {
    const auto& elements = dictionary.elements();
    std::vector<std::uint32_t> changed;
    for (std::uint32_t position = 0; position < elements.size(); ++position) {
        const auto& value = elements[position].second;
        // Replacements are tested first, so they are kept whatever the status of their source
        // item. Equal values survive only if they were moved.
        if (value.isReplacement() || value.source()->status() != Status::equal || value.source()->moveSide()) {
            changed.push_back(position);
        }
    }
    const auto* environment = this->environment();
    std::optional<DiffItemMappings::SortDescriptor> descriptor;
    if (environment && environment->mappings) {
        descriptor = environment->mappings->sortDescriptors.match(dictionary.path());
    }
    // The match may yield nothing or an empty function, so both are checked before calling. A
    // descriptor can only come from the mappings, so environment is not null inside this branch.
    if (descriptor && *descriptor) {
        const DiffUserInfo* userInfo = environment->itemContext.userInfo.get();
        std::stable_sort(changed.begin(), changed.end(), [&](std::uint32_t a, std::uint32_t b) {
            return (*descriptor)(elements[a], elements[b], userInfo);
        });
    } else {
        // Sized for all elements so that it can be indexed by element position, though only the
        // changed positions are filled. Computing the texts up front avoids building key
        // descriptions again in each comparison.
        std::vector<QString> texts(elements.size());
        for (auto position : changed) {
            // Normalizing to the composed form makes canonically equivalent keys compare equal,
            // such as an accented letter stored as one character or as a letter plus a combining
            // mark. The stable sort then leaves such ties in element order.
            texts[position] =
                keyCellDescription(*elements[position].second.target()).text().normalized(QString::NormalizationForm_C);
        }
        std::stable_sort(changed.begin(), changed.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
    }
    std::vector<std::uint32_t> display;
    for (auto position : changed) {
        display.push_back(position);
        if (elements[position].second.isReplacement()) {
            display.push_back(position);
        }
    }
    return display;
}

// Turns display positions into items. It relies on both entries of a replacement being adjacent:
// 4, 1, 1 yields the source of 4, the source of 1, then the target of 1.
std::vector<std::shared_ptr<DiffItem>>
DiffOutlineModel::dictionaryRows(DictionaryDiffItem& dictionary, const std::vector<std::uint32_t>& indices) const {
    std::vector<std::shared_ptr<DiffItem>> rows;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const auto& value = dictionary.elements()[indices[i]].second;
        // The first entry of a pair has no equal neighbour before it and so takes the source; the
        // second takes the target. Reordering the indices between the two steps would break this.
        const bool second = i > 0 && indices[i - 1] == indices[i];
        rows.push_back(value.isReplacement() && second ? value.target() : value.source());
    }
    return rows;
}

// Finds the rows below one item by its kind. Kinds without rows are answered early, and wrappers
// are resolved before the containers they may hold.
std::vector<std::shared_ptr<DiffItem>> DiffOutlineModel::rowsOf(DiffItem& item) const {
    // The source half of a move stays a leaf even when it is a container; the target half carries
    // on below and can be expanded.
    if (const auto move = item.move(); move && move->side == DeltaSide::source) {
        return {};
    }
    if (dynamic_cast<const StringDiffItem*>(&item) || dynamic_cast<const DataDiffItem*>(&item) ||
        dynamic_cast<const UnchangedDiffItem*>(&item) || dynamic_cast<const CompoundDiffItem*>(&item)) {
        return {};
    }
    // A pair adds no level of its own: expanding it shows the rows of its value directly, and a
    // pair holding a string has none.
    if (auto* pair = dynamic_cast<KeyValuePairDiffItem*>(&item)) {
        return rowsOf(*pair->valueItem());
    }
    if (auto* replacement = dynamic_cast<RootReplacementDiffItem*>(&item)) {
        return {replacement->source(), replacement->target()};
    }
    // The identity check accepts the result only when the item itself is the array, not when the
    // lookup leads to a different object. The dictionary case below does the same.
    if (auto array = item.asItem<ArrayDiffItem>(); array && array.get() == &item) {
        const auto mode = childItemsDisplayMode(item);
        const auto* environment = this->environment();
        std::shared_ptr<const DiffUserInfo> userInfo =
            environment ? environment->itemContext.userInfo : std::make_shared<const DiffUserInfo>();
        // An environment may exist without user info, so an empty one is substituted here too and
        // items() receives a non-null pointer in both cases.
        if (!userInfo) {
            userInfo = std::make_shared<const DiffUserInfo>();
        }
        return array->items(mode, userInfo).toVector();
    }
    if (auto dictionary = item.asItem<DictionaryDiffItem>(); dictionary && dictionary.get() == &item) {
        return dictionaryRows(*dictionary, dictionaryDisplayElementIndices(*dictionary));
    }
    return {};
}

// For a null item the rows come from the top items. A transparent top item is not shown itself,
// its children being the top rows; a subset shows selected rows of its parent dictionary.
std::vector<std::shared_ptr<DiffItem>> DiffOutlineModel::childItems(const std::shared_ptr<DiffItem>& item) const {
    if (item) {
        return rowsOf(*item);
    }
    if (const auto* transparent = topItems_.asTransparent()) {
        const auto& top = transparent->item;
        if (!top) {
            return {};
        }
        // A string or data item has no rows below it, so it becomes the single top row; otherwise
        // the outline would be empty.
        if (dynamic_cast<const StringDiffItem*>(top.get()) || dynamic_cast<const DataDiffItem*>(top.get())) {
            return {top};
        }
        return rowsOf(*top);
    }
    if (const auto* subset = topItems_.asSubset()) {
        if (!subset->parent) {
            return {};
        }
        auto rows = dictionaryRows(*subset->parent, dictionaryDisplayElementIndices(*subset->parent));
        // The subset goes through the full dictionary order first and is filtered afterwards, so
        // its rows keep the order they have in the whole dictionary. The halves of a replacement
        // are tested separately.
        std::erase_if(rows, [&](const auto& row) { return !subset->items.contains(row); });
        return rows;
    }
    return {};
}

// Builds one level on first use and returns the cached one afterwards. The const method can fill
// the cache because the node is passed as a mutable reference. Only the direct children are
// created, so deep trees cost nothing until they are queried.
const std::vector<std::unique_ptr<DiffOutlineModel::Node>>& DiffOutlineModel::children(Node& node) const {
    if (!node.children) {
        node.children.emplace();
        int row = 0;
        for (auto& child : childItems(node.item)) {
            auto created = std::make_unique<Node>();
            created->item = std::move(child);
            created->parent = &node;
            created->row = row++;
            created->level = node.level + 1;
            node.children->push_back(std::move(created));
        }
    }
    return *node.children;
}

// Maps an invalid index to the invisible root, following the Qt convention that an invalid parent
// stands for the top level.
DiffOutlineModel::Node* DiffOutlineModel::node(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : invisibleRoot_.get();
}

std::shared_ptr<DiffItem> DiffOutlineModel::item(const QModelIndex& index) const {
    return index.isValid() ? node(index)->item : nullptr;
}

// Matches by object identity, not by content, so an equal but separate item is not found.
QModelIndex DiffOutlineModel::indexOf(const DiffItem& item, int column) const {
    // Breadth-first through the loaded rows only: an item whose parents were never shown has no index yet.
    std::vector<Node*> pending{invisibleRoot_.get()};
    while (!pending.empty()) {
        Node* current = pending.back();
        pending.pop_back();
        if (!current->children) {
            continue;
        }
        for (const auto& child : *current->children) {
            if (child->item.get() == &item) {
                return createIndex(child->row, column, child.get());
            }
            pending.push_back(child.get());
        }
    }
    return {};
}

// MARK: Values

DiffOutlineValue DiffOutlineModel::displayValue(DiffItem& item, DeltaSide side) const {
    // An added item has no source side and a deleted one no target side, so these are settled
    // before any value is read.
    if ((side == DeltaSide::source && item.status() == Status::added) ||
        (side == DeltaSide::target && item.status() == Status::deleted)) {
        return DiffOutlineValue::empty();
    }
    const auto* environment = this->environment();
    const DiffItemMappings* mappings = environment ? environment->mappings.get() : nullptr;
    if (auto* pair = dynamic_cast<KeyValuePairDiffItem*>(&item)) {
        return displayValue(*pair->valueItem(), side);
    }
    // Tried before the container counts below, so an item with a compound value shows that value
    // and not its number of children.
    if (const auto* value = ItemTransformers::compoundValue(item, side)) {
        return *value;
    }
    if (dynamic_cast<const RootReplacementDiffItem*>(&item)) {
        return DiffOutlineValue::empty();
    }
    if (const auto* run = dynamic_cast<const UnchangedDiffItem*>(&item)) {
        return DiffOutlineValue::unchangedRange(run->count());
    }
    // The status of children that do not exist on the requested side. A list of three equal and
    // two added items counts 3 for the source, where added is absent, and 5 for the target.
    const auto absent = side == DeltaSide::source ? Status::added : Status::deleted;
    if (const auto* string = item.asItemPointer<StringDiffItem>()) {
        // Options can be missing on a side; default ones then go with the text, so a transformer
        // still receives a complete value.
        const auto& options = side == DeltaSide::source ? string->options().source() : string->options().target();
        PropertyListString value{string->value(side).str(), options.value_or(PropertyList::StringOptions())};
        if (mappings) {
            if (auto transformer = mappings->stringValueTransformers.match(item.symbolicPath());
                transformer && *transformer) {
                return (*transformer)(value);
            }
        }
        return DiffOutlineValue::string(std::move(value), DiffOutlineValue::FontStyle::standard);
    }
    if (const auto* array = item.asItemPointer<ArrayDiffItem>()) {
        std::int64_t count = 0;
        for (const auto& child : array->items()) {
            count += child->status() != absent ? 1 : 0;
        }
        return DiffOutlineValue::listCount(count);
    }
    if (const auto* dictionary = item.asItemPointer<DictionaryDiffItem>()) {
        if (mappings) {
            if (auto transformer = mappings->dictionaryValueTransformers.match(item.symbolicPath());
                transformer && *transformer) {
                const DiffUserInfo empty;
                const auto& userInfo = environment->itemContext.userInfo ? *environment->itemContext.userInfo : empty;
                // A transformer may decline by returning no value, in which case the entry count
                // below is shown.
                if (auto value = (*transformer)(*dictionary, side, userInfo)) {
                    return *value;
                }
            }
        }
        std::int64_t count = 0;
        for (const auto& [key, value] : dictionary->elements()) {
            // A replaced value exists under its key on both sides, so it counts once for either.
            // Two equal entries, one added and one replaced give 3 for the source and 4 for the
            // target.
            if (value.isReplacement()) {
                ++count;
            } else {
                count += value.source()->status() != absent ? 1 : 0;
            }
        }
        return DiffOutlineValue::keyValueCount(count);
    }
    if (const auto* data = item.asItemPointer<DataDiffItem>()) {
        return DiffOutlineValue::data(data->value(side));
    }
    return DiffOutlineValue::empty();
}

KeyCellDescription DiffOutlineModel::keyCellDescription(DiffItem& item) const {
    return KeyCellDescription::make(item, environment());
}

// MARK: Key cells

QFont DiffOutlineModel::keyFont(const PropertyListDiffPathComponentDisplayName& name) {
    using Style = PropertyListDiffPathComponentDisplayName::FontStyle;
    QFont font;
    if (name.asGlyph()) {
        font.setBold(true);
        return font;
    }
    const auto* string = name.asString();
    if (!string) {
        return font;
    }
    switch (string->fontStyle) {
    case Style::standard:
    case Style::highLegibility:
        break;
    case Style::emphasized:
    case Style::emphasizedHighLegibility:
        font.setBold(true);
        break;
    case Style::highLegibilityName:
        font.setWeight(QFont::DemiBold);
        break;
    case Style::monospaced:
        // This assigns a whole new font, so in the case below the weight has to be set after the
        // assignment or it would be lost.
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        break;
    case Style::monospacedName:
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setWeight(QFont::DemiBold);
        break;
    }
    return font;
}

// MARK: Item model

QModelIndex DiffOutlineModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= columnCount_ || row < 0) {
        return {};
    }
    Node* parentNode = node(parent);
    const auto& rows = children(*parentNode);
    if (row >= static_cast<int>(rows.size())) {
        return {};
    }
    return createIndex(row, column, rows[static_cast<std::size_t>(row)].get());
}

QModelIndex DiffOutlineModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) {
        return {};
    }
    // Top rows have the invisible root as their parent node, which must never surface as an index;
    // an invalid one is returned instead.
    Node* parentNode = node(child)->parent;
    if (!parentNode || parentNode == invisibleRoot_.get()) {
        return {};
    }
    // Uses column 0 because rowCount() reports children only there; an index in another column
    // would look childless.
    return createIndex(parentNode->row, 0, parentNode);
}

int DiffOutlineModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) {
        return 0;
    }
    return static_cast<int>(children(*node(parent)).size());
}

int DiffOutlineModel::columnCount(const QModelIndex&) const {
    return columnCount_;
}

// Gives an exact answer by building the child level, so asking about a visible row also loads the
// rows one level below it.
bool DiffOutlineModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant DiffOutlineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    Node* current = node(index);
    DiffItem& item = *current->item;
    // The custom roles are answered before the column is looked at, so they work from a cell in
    // any column.
    switch (role) {
    case itemRole:
        return QVariant::fromValue(static_cast<void*>(&item));
    case statusRole:
        return static_cast<int>(item.status());
    case levelRole:
        return current->level;
    default:
        break;
    }
    switch (index.column()) {
    case statusColumn:
        if (role == Qt::CheckStateRole && isStaging() && isSelectable(item)) {
            // Staged wins over partial: an item that is staged itself shows a full check whatever
            // its descendants say.
            return item.isStaged()                    ? Qt::Checked
                   : item.containsStagedDescendants() ? Qt::PartiallyChecked
                                                      : Qt::Unchecked;
        }
        if (role == Qt::DecorationRole && isSelectable(item)) {
            return QVariant::fromValue(StatusBadge::image(StatusBadge::symbol(item)));
        }
        if (role == Qt::ToolTipRole && isSelectable(item)) {
            return StatusBadge::text(StatusBadge::symbol(item));
        }
        return {};
    case keyColumn:
        if (role == Qt::DisplayRole) {
            return keyCellDescription(item).title();
        }
        if (role == Qt::ToolTipRole) {
            // Without a tip of its own, the whole key: the cell may show it cut.
            const auto description = keyCellDescription(item);
            return description.toolTip ? QString::fromStdString(*description.toolTip) : description.title();
        }
        if (role == Qt::FontRole) {
            return keyFont(keyCellDescription(item).value);
        }
        if (role == Qt::DecorationRole) {
            return keyIcons_.decoration(keyCellDescription(item).value);
        }
        return {};
    case valueColumn:
        if (role == Qt::DisplayRole) {
            // The source half of a move shows no value, just as it has no child rows.
            if (const auto move = item.move(); move && move->side == DeltaSide::source) {
                return QString();
            }
            const auto& colors = host::GSGlyphsInfo::labelColors();
            // The status of the whole presentation, not of this row, picks the layout, so all rows
            // agree. Without top items it falls back to modified, the two-sided layout.
            const auto status = rootStatus().value_or(Status::modified);
            const QString source = ValueText::plainText(displayValue(item, DeltaSide::source), colors);
            const QString target = ValueText::plainText(displayValue(item, DeltaSide::target), colors);
            if (status == Status::added) {
                return target;
            }
            if (status == Status::deleted) {
                return source;
            }
            // Both sides are joined by a tab: a change from 1 to 2 reads as 1, tab, 2. In a wholly
            // added presentation the same cell would hold the target text alone.
            return source + QStringLiteral("\t") + target;
        }
        return {};
    default:
        return {};
    }
}

// Forwards a checkbox click to the toggle handler and changes nothing in the model itself. The
// incoming value is ignored: the request is derived from the state currently shown. No dataChanged
// is emitted here; the check marks are refreshed through stagingDidChange(). True means the
// handler was called, not that staging succeeded.
bool DiffOutlineModel::setData(const QModelIndex& index, const QVariant&, int role) {
    if (!index.isValid() || index.column() != statusColumn || role != Qt::CheckStateRole || !isStaging()) {
        return false;
    }
    // Copies the shared pointer, which keeps the item alive through the handler even if that
    // presents a new tree and destroys the node.
    auto item = node(index)->item;
    if (!isSelectable(*item) || !toggle_) {
        return false;
    }
    toggle_(*item, LocalCheckbox::requestsOn(data(index, Qt::CheckStateRole).value<Qt::CheckState>()));
    return true;
}

Qt::ItemFlags DiffOutlineModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    const DiffItem& item = *node(index)->item;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (isSelectable(item)) {
        flags |= Qt::ItemIsSelectable;
        if (index.column() == statusColumn && isStaging()) {
            flags |= Qt::ItemIsUserCheckable;
        }
    }
    // Asks through column 0, since any other column reports no children and would wrongly mark
    // expandable rows as leaves.
    if (!hasChildren(index.siblingAtColumn(0))) {
        flags |= Qt::ItemNeverHasChildren;
    }
    return flags;
}

QVariant DiffOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case keyColumn:
        return diff_view_strings::text(diff_view_strings::outlineDiff(), "table.column.key.title", "Key");
    case valueColumn:
        return valueColumnTitle_;
    default:
        return QString();
    }
}

void DiffOutlineModel::setValueColumnTitle(QString title) {
    valueColumnTitle_ = std::move(title);
    // Views read the title through headerData(), so they need this signal to fetch it again.
    Q_EMIT headerDataChanged(Qt::Horizontal, valueColumn, valueColumn);
}

// Sends one signal for each group of siblings, because both corners of a dataChanged range must
// share a parent. Nodes whose rows were never computed are skipped without loading them: no index
// to them has been handed out, and they will read the current flags when first shown.
void DiffOutlineModel::emitStatusChanged(Node& node) {
    if (!node.children || node.children->empty()) {
        return;
    }
    const auto& rows = *node.children;
    Q_EMIT dataChanged(createIndex(0, statusColumn, rows.front().get()),
                       createIndex(static_cast<int>(rows.size()) - 1, statusColumn, rows.back().get()),
                       {Qt::CheckStateRole});
    for (const auto& child : rows) {
        emitStatusChanged(*child);
    }
}

void DiffOutlineModel::stagingDidChange() {
    emitStatusChanged(*invisibleRoot_);
}

} // namespace quorvel
