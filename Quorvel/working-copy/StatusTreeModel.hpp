#pragma once

// The file list's model: a stable mirror of the working copy's tree of StatusItems (the filter applied). The live
// items change in place before an update reaches the model, so the model keeps its own nodes and brings them to
// the new tree level by level, as row removals and insertions, with dataChanged for the rows that stay.
//
//     StatusTreeModel model([&](const StatusItem* parent) { return visibleChildren(parent); });
//     model.update(); // after every change of the tree or of the filter

#include "Quorvel/working-copy/StatusIndicator.hpp"
#include "Quorvel/working-copy/WorkingCopy.hpp"

#include <QAbstractItemModel>
#include <QIcon>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel {

class StatusTreeModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Column { statusColumn = 0, fileColumn = 1 };
    static constexpr int columns = 2;
    /// The file column's role that tells whether the row's font document has unsaved edits (a bool).
    static constexpr int documentEditedRole = Qt::UserRole + 1;
    /// The children to show below an item (none: the root).
    using ChildrenProvider = std::function<WorkingCopy::Items(const StatusItem* parent)>;
    /// Called for a click on a row's checkbox with the state it asks for (true: stage).
    using StagingHandler = std::function<void(const std::shared_ptr<StatusItem>& item, bool stage)>;
    /// The working tree's root, for file icons.
    using IconProvider = std::function<QIcon(const StatusEntry& entry)>;
    /// Whether the open font document of an entry's file has unsaved edits.
    using EditedProvider = std::function<bool(const StatusEntry& entry)>;

    explicit StatusTreeModel(ChildrenProvider children, QObject* parent = nullptr);
    ~StatusTreeModel() override;

    void setStagingHandler(StagingHandler handler) { stagingHandler_ = std::move(handler); }
    void setIconProvider(IconProvider provider) { iconProvider_ = std::move(provider); }
    void setEditedProvider(EditedProvider provider) { editedProvider_ = std::move(provider); }

    /// Brings the rows to what the provider answers now.
    void update();
    /// Forgets every row and reads the tree again.
    void reload();
    /// Every row reads its document's edited state again (an open document was edited or saved).
    void documentEditingStateDidChange();

    /// The item of a row; none for an invalid index.
    std::shared_ptr<StatusItem> item(const QModelIndex& index) const;
    /// The index of an item that is shown; invalid when it is not.
    QModelIndex indexOf(const StatusItem* item, int column = 0) const;

    /// The staging state a row's checkbox shows: staged, unstaged or partly staged.
    static Qt::CheckState checkState(const StatusEntry& entry);
    /// The status that decides the row's staging state: a virtual file's own, else the entry's.
    static git::StagingStatus effectiveStatus(const StatusEntry& entry);
    /// The index and working-tree badges of a status side by side, each 16 points wide, 5 points apart.
    static QPixmap badges(const git::StagingStatus& status, const StatusIndicator::Environment& environment);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    /// Ticking a row's box (the status column's check state) shows the requested state at once, on the row and
    /// its descendants, and hands the request to the staging handler; the next status update replaces it.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    /// Shows the rows' own states again (an index write failed and no status update follows).
    void forgetRequestedStates();
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

    /// Absolute working-tree path of a draggable row (none for deleted and virtual rows).
    using DragPathProvider = std::function<std::optional<QString>(const StatusEntry& entry)>;
    void setDragPathProvider(DragPathProvider provider) { dragPathProvider_ = std::move(provider); }

private:
    struct Node;
    Node* nodeOf(const QModelIndex& index) const;
    void applyDifference(Node& parent, const QModelIndex& parentIndex);
    void fill(Node& node);
    void announceEditedState(const Node& parent, const QModelIndex& parentIndex);

    ChildrenProvider children_;
    StagingHandler stagingHandler_;
    IconProvider iconProvider_;
    EditedProvider editedProvider_;
    DragPathProvider dragPathProvider_;
    std::unique_ptr<Node> root_;
};

} // namespace quorvel
