#pragma once

// The structural diff view: a file's diff items as an outline with a staging checkbox, key and value columns, a
// breadcrumb above it and an action button, a context menu and keyboard commands. It shows what its owner hands
// to present() and stages, unstages or partly stages single items into the Git index through the coordinator.
//
//     auto* outline = new DiffOutlineViewController(parent);
//     outline->present(presentation, root, TopDiffItems::transparent(root));
//     connect(outline, &DiffOutlineViewController::selectedHandlePathsDidChange, preview, &Preview::select);

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "Quorvel/diff-view/DiffOutlineModel.hpp"
#include "Quorvel/diff-view/DiffOutlineView.hpp"
#include "Quorvel/diff-view/OutlinePresentation.hpp"
#include "git/StagingStatus.hpp"

class QToolButton;

namespace quorvel {

class DiscardTransaction;
class Preferences;
template <class Item> class BreadcrumbControl;

class DiffOutlineViewController final : public QWidget {
    Q_OBJECT

public:
    using Item = std::shared_ptr<DiffItem>;

    /// Uses the shared preferences for the indentation and row height.
    explicit DiffOutlineViewController(QWidget* parent = nullptr);
    DiffOutlineViewController(Preferences& preferences, QWidget* parent);
    ~DiffOutlineViewController() override;

    // MARK: Presenting

    /// Shows the rows of the top items and brings the tree's staging state in line with the file's Git status
    /// (partly staged items restored from the coordinator's cache). Without top items nothing changes. A partly
    /// staged file whose staging must be read from its index blob is shown once the coordinator has read it, the
    /// rows shown before staying meanwhile, unless another presentation came first or the view is gone.
    void present(std::shared_ptr<const OutlinePresentation> presentation, std::shared_ptr<DiffItem> root,
                 TopDiffItems topItems, bool scrollToTop = false);
    /// Sets the tree's staging from the file's status when new display-diff info arrives: only the index side
    /// stages everything, only the working-tree side unstages everything, both leave the tree as it is.
    void updateRootStagingState(const git::StagingStatus& status);

    const std::shared_ptr<const OutlinePresentation>& presentation() const { return model_->presentation(); }
    const std::shared_ptr<DiffItem>& rootDiffItem() const { return model_->rootItem(); }
    const OutlineDiff::Environment* environment() const { return model_->environment(); }
    std::optional<DiffItem::Status> rootStatus() const { return model_->rootStatus(); }

    DiffOutlineView* outlineView() const { return outlineView_; }
    DiffOutlineModel* model() const { return model_; }
    QToolButton* actionButton() const { return actionButton_; }
    BreadcrumbControl<Item>* breadcrumbControl() const { return breadcrumb_; }

    /// The value a side of an item shows; the name of an item in the key column.
    DiffOutlineValue displayValue(DiffItem& item, DeltaSide side) const { return model_->displayValue(item, side); }
    KeyCellDescription keyCellDescription(DiffItem& item) const { return model_->keyCellDescription(item); }

    // MARK: Selection

    /// The items of the selected rows, in row order.
    std::vector<Item> selectedItems() const;
    /// Redraws the rows, enables the action button, updates the breadcrumb and announces the selected paths.
    void refreshSelection();
    /// Selects exactly the item's row, opening its parents first; false when it still has no row.
    bool showItem(const Item& item);

    // MARK: Staging

    /// Writes the root item's staging state into the index: the whole file added, removed or reset when the
    /// tree is staged wholly or not at all, otherwise the staged version of the file as a blob. A write refused
    /// because another program changed the index gives the tree back the staging `before` (its staged paths).
    void writeStagingStateToIndex(std::vector<DiffItem::Path> before = {});
    /// The space bar: stages the selection when it holds an unstaged change, else unstages it.
    void toggleStagingOfSelectedItems();
    /// Stages or unstages the outermost of the items and writes the index.
    void setStaging(const std::vector<Item>& items, bool staged);

    // MARK: Commands

    /// The items a menu acts on: the clicked row alone, or the selection when the clicked row is in it.
    std::vector<Item> menuSubject(const QModelIndex& clicked) const;
    /// Fills a menu with the commands on the items (staging, expanding and collapsing entries, discarding).
    void fillMenu(QMenu& menu, const std::vector<Item>& items);
    void expandDirectChildren(const std::vector<Item>& items);

    // MARK: Discarding

    /// The discard the menus offer for the items' changes.
    struct DiscardOffer {
        std::vector<Item> handleItems;
        bool containsMultipleDistinctChanges = false;
        /// The discard into the open document; null when none can be made (or the file is not open).
        std::shared_ptr<DiscardTransaction> transaction;
        /// The file is not open: the discard reads it into a document of its own, writes and saves it.
        std::optional<AbsoluteFilePath> closedFile;
        /// Why the discard cannot be made; empty when it can.
        QString reason;

        /// "Discard Change" or "Discard Changes", with an ellipsis when a confirmation will follow.
        QString title() const;
        bool isEnabled() const { return transaction || closedFile; }
    };
    /// None when nothing is offered: no discarding context, a file shown as added or deleted, or no change among
    /// the items.
    std::optional<DiscardOffer> discardOffer(const std::vector<Item>& items) const;
    /// Performs the offer; the discarding context's delegate is told when it was performed.
    void discard(const DiscardOffer& offer);
    void collapseDirectChildren(const std::vector<Item>& items);
    /// Whether some item has a collapsed (expanded) row among its direct children that can open.
    bool canExpandDirectChildren(const std::vector<Item>& items) const;
    bool canCollapseDirectChildren(const std::vector<Item>& items) const;
    void expandDirectChildrenOfSelectedRows();
    void collapseDirectChildrenOfSelectedRows();
    void selectNextRowOnSameLevelAboveSelectedRow();
    void selectNextRowOnSameLevelBelowSelectedRow();
    bool canSelectNextRowOnSameLevel(int step) const;

Q_SIGNALS:
    /// The paths of the outermost selected items, for the layer preview.
    void selectedHandlePathsDidChange(const std::vector<quorvel::DiffItem::Path>& paths);
    /// An index write the view started has ended, with or without success; always from the event loop, after the
    /// call that started it has returned.
    void indexWriteDidFinish();
    /// A discard the view started has ended: performed, or refused, declined or impossible.
    void discardDidFinish(bool performed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Fits the columns to the rows in sight, or to as many rows as `sight` (a height) holds when the view is lower;
    /// when only widening, a column keeps a width wider than they need.
    void fitColumns(bool onlyWidening, int sight = 0);
    void measureKeyColumn(bool onlyWidening);
    void measureValueColumn(bool onlyWidening);
    /// Shares the view's width out: the values whole first, the keys what is left (elided when short).
    void shareColumnWidths();
    void setUp(Preferences& preferences);
    void setHeaderLabel(DiffItem::Status status);
    /// Shows the tree with the staging its file's status and `staged` (a part-staged file's) give it.
    void finishPresenting(std::shared_ptr<const OutlinePresentation> presentation, std::shared_ptr<DiffItem> root,
                          TopDiffItems topItems, bool scrollToTop, DiffItem::Status status,
                          const std::optional<std::vector<DiffItem::Path>>& staged);
    void expandChangedItems(const Item& item);
    bool handleKeyPress(QKeyEvent* event);
    void showContextMenu(const QPoint& position);
    void updateBreadcrumb(const std::vector<Item>& selection);
    void addDiscardItem(QMenu& menu, const std::vector<Item>& items);
    void discardInClosedFile(const DiscardOffer& offer);
    QString unavailableReason(const DiscardOffer& offer) const;
    void performDiscard(std::shared_ptr<DiscardTransaction> transaction);
    std::shared_ptr<DiffItem> placeholderItem() const;

    // Index writes.
    enum class WholeFileOperation { add, remove, reset };
    void runWholeFileOperation(WholeFileOperation operation, std::vector<DiffItem::Path> before);
    void addIndex(const std::shared_ptr<DiffItem>& root, std::vector<DiffItem::Path> before);
    /// A glyph's change stamp goes with its other changes: staged once they all are, unstaged once none is.
    void stampsFollowStaging(const std::vector<Item>& handles);
    /// After a refused write: the tree shows the staging it had before the tick again.
    void takeBackRefusedStaging(const std::shared_ptr<DiffItem>& root, const std::vector<DiffItem::Path>& before);

    DiffOutlineModel* model_;
    DiffOutlineView* outlineView_;
    QToolButton* actionButton_;
    QMenu* actionMenu_;
    BreadcrumbControl<Item>* breadcrumb_ = nullptr;
    bool isUpdatingBreadcrumb_ = false;
    /// The file is part-staged but its staging could not be read back: only whole-file staging is written.
    bool isStagingUnknown_ = false;
    /// Counts the presentations: one waiting for its staging is shown only while none came after it.
    std::uint64_t presentGeneration_ = 0;
    QTimer columnFit_;
    /// The pending column fit comes from scrolling alone.
    bool onlyWidening_ = false;
    /// The height of the rows the last fit measured: a view that grows past it measures again.
    int measuredHeight_ = 0;
    int valueContentWidth_ = 0;
    int keyContentWidth_ = 0;
};

} // namespace quorvel
