/*
 * Keeps a tree of nodes that copies what the children provider answers, and serves Qt's model
 * queries from it. The tree is empty until reload or update runs: reload refills it inside a model
 * reset, while update compares each level by path and announces just the rows that go, come or
 * stay. Each valid index carries a raw pointer to its node, so a node has to stay at its heap
 * address as long as its row exists. A tick on a checkbox is stored in the nodes and hides the
 * computed state until update or forgetRequestedStates clears it.
 */
#include "Quorvel/working-copy/StatusTreeModel.hpp"

#include "Quorvel/ui-kit/LocalCheckbox.hpp"

#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

#include <algorithm>
#include <unordered_set>

#include "Quorvel/working-copy/FileActions.hpp"
#include "Quorvel/working-copy/StatusIndicator.hpp"
#include "Quorvel/working-copy/WorkingCopyStrings.hpp"
#include "foundation/UnifiedDifference.hpp"

namespace quorvel {

using git::FileStatus;
using git::StagingStatus;

// One row, owned by its parent's children vector and pointed to by the model's indexes. The root
// is no row itself: it has neither item nor parent, and its children are the top-level rows.
struct StatusTreeModel::Node {
    std::shared_ptr<StatusItem> item;
    /// The box as the designer last ticked it, until the status update after the index write.
    std::optional<Qt::CheckState> requested;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    // Searches the siblings rather than storing a number, which each insertion or removal above
    // would make stale. The cost grows with the number of siblings.
    int row() const {
        if (!parent) {
            return 0;
        }
        const auto& siblings = parent->children;
        const auto found =
            std::find_if(siblings.begin(), siblings.end(), [&](const auto& n) { return n.get() == this; });
        return int(found - siblings.begin());
    }
};

namespace {

// The key that decides whether a row survives an update. An entry whose status changes keeps its
// path and so its node; a changed path makes it a removal and an insertion.
std::string identity(const StatusItem& item) {
    return std::string(item.entry().id().path.bytes());
}

} // namespace

// The pixmap is 37 by 16: x is painted from 0 and y from 21 (16 + 5). A side without a letter
// leaves its place transparent, so the other badge doesn't shift from row to row.
QPixmap StatusTreeModel::badges(const StagingStatus& status, const StatusIndicator::Environment& environment) {
    constexpr int size = 16;
    constexpr int spacing = 5;
    QPixmap pixmap(size * 2 + spacing, size);
    // A new pixmap has undefined contents, and the painting below may leave a whole side
    // untouched.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const auto shown = [](FileStatus letter) {
        // Untracked files are about to be added: they show the badge of an added file.
        return StatusIndicator::Symbol::fileStatus(letter == FileStatus::untracked ? FileStatus::added : letter);
    };
    if (status.x()) {
        StatusIndicator::paint(painter, QRectF(0, 0, size, size), shown(*status.x()), environment);
    }
    if (status.y()) {
        StatusIndicator::paint(painter, QRectF(size + spacing, 0, size, size), shown(*status.y()), environment);
    }
    return pixmap;
}

StatusTreeModel::StatusTreeModel(ChildrenProvider children, QObject* parent)
    : QAbstractItemModel(parent), children_(std::move(children)), root_(std::make_unique<Node>()) {}

StatusTreeModel::~StatusTreeModel() = default;

StagingStatus StatusTreeModel::effectiveStatus(const StatusEntry& entry) {
    if (const auto* virtualFile = entry.view.asVirtual()) {
        return virtualFile->status;
    }
    return entry.status;
}

// A letter only in x gives a checked box, only in y an unchecked one, and letters in both a partly
// checked one.
Qt::CheckState StatusTreeModel::checkState(const StatusEntry& entry) {
    switch (effectiveStatus(entry).kind()) {
    case StagingStatus::Case::x:
        return Qt::Checked;
    case StagingStatus::Case::y:
        return Qt::Unchecked;
    case StagingStatus::Case::xy:
        break;
    }
    return Qt::PartiallyChecked;
}

// Reads the whole subtree below a node from the provider, which gets null for the root. It emits
// no signals, so it may run only inside a model reset or on a node that is not yet in the tree.
void StatusTreeModel::fill(Node& node) {
    node.children.clear();
    for (auto& child : children_(node.item.get())) {
        auto made = std::make_unique<Node>();
        made->item = std::move(child);
        made->parent = &node;
        fill(*made);
        node.children.push_back(std::move(made));
    }
}

// A reset makes views drop their persistent indexes, and with them selection and expansion. Use
// update where these should survive.
void StatusTreeModel::reload() {
    beginResetModel();
    fill(*root_);
    endResetModel();
}

void StatusTreeModel::update() {
    applyDifference(*root_, {});
}

void StatusTreeModel::documentEditingStateDidChange() {
    announceEditedState(*root_, {});
}

// Sends one dataChanged for all children of a parent, since a signal can span only rows with the
// same parent, then goes down into each child. A level without rows returns early because it has
// no first and last index to name.
void StatusTreeModel::announceEditedState(const Node& parent, const QModelIndex& parentIndex) {
    if (parent.children.empty()) {
        return;
    }
    const int last = int(parent.children.size()) - 1;
    Q_EMIT dataChanged(index(0, fileColumn, parentIndex), index(last, fileColumn, parentIndex), {documentEditedRole});
    for (int row = 0; row <= last; ++row) {
        announceEditedState(*parent.children[std::size_t(row)], index(row, 0, parentIndex));
    }
}

// Removes, then inserts, then refreshes the rows that stay and descends into them. From a, b, c to
// b, d: rows 2 and 0 are removed, leaving b, then d is inserted at row 1. A moved key is handled
// as a removal and an insertion, so it gets a new node.
void StatusTreeModel::applyDifference(Node& parent, const QModelIndex& parentIndex) {
    const auto wanted = children_(parent.item.get());
    std::vector<std::string> oldKeys;
    oldKeys.reserve(parent.children.size());
    for (const auto& child : parent.children) {
        oldKeys.push_back(identity(*child->item));
    }
    std::vector<std::string> newKeys;
    newKeys.reserve(wanted.size());
    for (const auto& item : wanted) {
        newKeys.push_back(identity(*item));
    }
    std::vector<std::int64_t> removals;
    std::vector<std::int64_t> insertions;
    for (const auto& operation : unifiedDifference(oldKeys, newKeys)) {
        if (const auto* remove = std::get_if<UnifiedDifferenceOperation::Remove>(&operation.step)) {
            removals.push_back(remove->sourceIndex);
        } else if (const auto* insert = std::get_if<UnifiedDifferenceOperation::Insert>(&operation.step)) {
            insertions.push_back(insert->targetIndex);
        }
    }
    // Source indexes count in the old list. Going from the highest down keeps the smaller ones
    // valid while rows disappear.
    std::sort(removals.rbegin(), removals.rend());
    for (const auto row : removals) {
        beginRemoveRows(parentIndex, int(row), int(row));
        parent.children.erase(parent.children.begin() + row);
        endRemoveRows();
    }
    // Target indexes count in the new list. Going upwards means that all rows before an insertion
    // are already in their final place.
    std::sort(insertions.begin(), insertions.end());
    for (const auto row : insertions) {
        auto made = std::make_unique<Node>();
        made->item = wanted[std::size_t(row)];
        made->parent = &parent;
        // The subtree is filled before the row is announced, so a view that asks for children on
        // insertion finds them, and they need no signals of their own.
        fill(*made);
        beginInsertRows(parentIndex, int(row), int(row));
        parent.children.insert(parent.children.begin() + row, std::move(made));
        endInsertRows();
    }
    // Inserted rows have just been read by fill and need neither a refresh nor another descent.
    const std::unordered_set<std::int64_t> inserted(insertions.begin(), insertions.end());
    for (std::size_t row = 0; row < parent.children.size(); ++row) {
        if (inserted.contains(std::int64_t(row))) {
            continue;
        }
        Node& child = *parent.children[row];
        // After both passes, row n of the node matches entry n of the wanted list. The item is
        // replaced because the provider may hand out another object for the same path.
        child.item = wanted[row];
        child.requested.reset();
        const QModelIndex first = createIndex(int(row), statusColumn, &child);
        Q_EMIT dataChanged(first, createIndex(int(row), fileColumn, &child));
        applyDifference(child, first);
    }
}

// An invalid index means the root, as Qt uses it for the top level. The root has no item, so
// callers that read one must check the index first.
StatusTreeModel::Node* StatusTreeModel::nodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root_.get();
}

std::shared_ptr<StatusItem> StatusTreeModel::item(const QModelIndex& index) const {
    return index.isValid() ? nodeOf(index)->item : nullptr;
}

// Walks the tree depth first and compares addresses, not paths. An item that an update has
// replaced by another object is therefore no longer found.
QModelIndex StatusTreeModel::indexOf(const StatusItem* item, int column) const {
    const std::function<QModelIndex(const Node&)> search = [&](const Node& node) -> QModelIndex {
        for (std::size_t row = 0; row < node.children.size(); ++row) {
            const Node& child = *node.children[row];
            if (child.item.get() == item) {
                return createIndex(int(row), column, const_cast<Node*>(&child));
            }
            if (auto found = search(child); found.isValid()) {
                return found;
            }
        }
        return {};
    };
    return item ? search(*root_) : QModelIndex();
}

// Only column 0 has children, as is usual in Qt. An index outside the rows or columns is answered
// with an invalid one.
QModelIndex StatusTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const Node* node = nodeOf(parent);
    if (row < 0 || column < 0 || column >= columns || std::size_t(row) >= node->children.size() ||
        (parent.isValid() && parent.column() != 0)) {
        return {};
    }
    return createIndex(row, column, node->children[std::size_t(row)].get());
}

// Top-level rows answer with an invalid index, because the root node must not show up as a row.
// Parents are named by their column 0 index, the one that index and rowCount accept.
QModelIndex StatusTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) {
        return {};
    }
    Node* parent = nodeOf(child)->parent;
    if (!parent || parent == root_.get()) {
        return {};
    }
    return createIndex(parent->row(), 0, parent);
}

int StatusTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) {
        return 0;
    }
    return int(nodeOf(parent)->children.size());
}

int StatusTreeModel::columnCount(const QModelIndex&) const {
    return columns;
}

bool StatusTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return !root_->children.empty();
    }
    if (parent.column() != 0) {
        return false;
    }
    // Expandable for a listing, whatever the filter keeps below it.
    return nodeOf(parent)->item->content().asListing() != nullptr;
}

QVariant StatusTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const StatusEntry& entry = nodeOf(index)->item->entry();
    if (index.column() == statusColumn) {
        switch (role) {
        case Qt::CheckStateRole:
            // A pending request wins over the state computed from the entry.
            return nodeOf(index)->requested.value_or(checkState(entry));
        case Qt::DecorationRole:
            return badges(effectiveStatus(entry), {});
        case Qt::ToolTipRole: {
            const auto status = effectiveStatus(entry);
            QStringList parts;
            // The tooltip describes the letters as they are, without the change from untracked to
            // added that badges makes.
            for (const auto letter : {status.x(), status.y()}) {
                if (letter) {
                    parts << StatusIndicator::Symbol::fileStatus(*letter).description();
                }
            }
            return parts.join(QStringLiteral(", "));
        }
        default:
            return {};
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        // A renamed file shows both names.
        return FileActions::renameLabel(entry).value_or(QString::fromStdString(entry.displayName));
    case Qt::DecorationRole:
        return iconProvider_ ? QVariant(iconProvider_(entry)) : QVariant();
    case Qt::ToolTipRole:
        return QString::fromStdString(entry.handleFilePath().string());
    case documentEditedRole:
        return editedProvider_ && editedProvider_(entry);
    default:
        return {};
    }
}

// The passed value is ignored: the new state follows from the one the box shows now. Without a
// staging handler the tick is refused and nothing changes.
bool StatusTreeModel::setData(const QModelIndex& index, const QVariant&, int role) {
    if (!index.isValid() || index.column() != statusColumn || role != Qt::CheckStateRole || !stagingHandler_) {
        return false;
    }
    // The box shows the requested state at once, the row and everything below it; the next status update shows
    // what the index write made of it.
    Node& node = *nodeOf(index);
    // This copy keeps the item alive for the handler even if an update removes the node meanwhile.
    const auto item = node.item;
    // Has to be read before the marking below, which changes what data answers.
    const bool stage = LocalCheckbox::requestsOn(data(index, Qt::CheckStateRole).value<Qt::CheckState>());
    const std::function<void(Node&, const QModelIndex&)> request = [&](Node& at, const QModelIndex& atIndex) {
        at.requested = stage ? Qt::Checked : Qt::Unchecked;
        Q_EMIT dataChanged(atIndex, atIndex, {Qt::CheckStateRole});
        for (std::size_t row = 0; row < at.children.size(); ++row) {
            request(*at.children[row], createIndex(int(row), statusColumn, at.children[row].get()));
        }
    };
    // The rows are marked before the handler is called. If the handler led straight to an update,
    // marks set afterwards would outlast it.
    request(node, index.siblingAtColumn(statusColumn));
    stagingHandler_(item, stage);
    return true;
}

void StatusTreeModel::forgetRequestedStates() {
    const std::function<void(Node&)> forget = [&](Node& parent) {
        for (std::size_t row = 0; row < parent.children.size(); ++row) {
            Node& child = *parent.children[row];
            // The exchange clears the request and tells whether there was one, so only rows whose
            // box was overridden are repainted.
            if (std::exchange(child.requested, std::nullopt)) {
                const QModelIndex at = createIndex(int(row), statusColumn, &child);
                Q_EMIT dataChanged(at, at, {Qt::CheckStateRole});
            }
            forget(child);
        }
    };
    forget(*root_);
}

Qt::ItemFlags StatusTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The path provider is asked on each call, so a row becomes draggable or stops being so as
    // soon as its answer changes.
    if (dragPathProvider_ && dragPathProvider_(nodeOf(index)->item->entry())) {
        flags |= Qt::ItemIsDragEnabled;
    }
    if (index.column() == statusColumn) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant StatusTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return strings::text(strings::workingCopy(),
                         section == statusColumn ? "file-list.columns.status.title" : "file-list.columns.file.title");
}

QStringList StatusTreeModel::mimeTypes() const {
    return {QStringLiteral("text/uri-list"), QStringLiteral("text/plain")};
}

// A selected row arrives with one index per column, so nodes already seen are skipped and each
// path is listed once. Without any path the result is null, and Qt's views then start no drag.
// Otherwise the caller owns the returned object.
QMimeData* StatusTreeModel::mimeData(const QModelIndexList& indexes) const {
    if (!dragPathProvider_) {
        return nullptr;
    }
    QList<QUrl> urls;
    QStringList paths;
    std::vector<const Node*> seen;
    for (const auto& index : indexes) {
        const Node* node = nodeOf(index);
        if (!index.isValid() || std::find(seen.begin(), seen.end(), node) != seen.end()) {
            continue;
        }
        seen.push_back(node);
        if (const auto path = dragPathProvider_(node->item->entry())) {
            urls << QUrl::fromLocalFile(*path);
            paths << *path;
        }
    }
    if (urls.isEmpty()) {
        return nullptr;
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    data->setText(paths.join(QLatin1Char('\n')));
    return data;
}

Qt::DropActions StatusTreeModel::supportedDragActions() const {
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions StatusTreeModel::supportedDropActions() const {
    return Qt::IgnoreAction; // the list accepts no drops
}

} // namespace quorvel
