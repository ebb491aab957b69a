#pragma once

// The plug-in's outline view: a tree view that opens or closes the direct children of one item in one step and
// moves the selection to the nearest row above or below on the same outline level. Rows are the visible rows
// from the top; an invalid index stands for the invisible root. None of the operations scrolls.

#include <QTreeView>

#include <optional>

namespace quorvel {

class EnhancedOutlineView : public QTreeView {
    Q_OBJECT

public:
    explicit EnhancedOutlineView(QWidget* parent = nullptr);

    /// Opens the item (animated) when it is closed, then each direct child: at once after opening the item,
    /// animated when the item was open already. Grandchildren keep their state.
    void expandDirectChildren(const QModelIndex& item);
    /// Closes each direct child (animated); the item itself and the grandchildren keep their state.
    void collapseDirectChildren(const QModelIndex& item);

    /// Selects the nearest row above the selected row with the same level, across parents; nothing when there
    /// is no selection or no such row. With extend, the row joins the selection.
    void selectNextRowOnSameLevelAbove(bool extendingSelection);
    void selectNextRowOnSameLevelBelow(bool extendingSelection);

    // The outline's rows: visible rows counted from the top.
    int numberOfRows() const;
    /// The row of the item; none when it is the root or not visible.
    std::optional<int> row(const QModelIndex& item) const;
    QModelIndex item(int row) const;
    /// 0 for top-level items.
    int level(const QModelIndex& item) const;
    int levelForRow(int row) const { return level(item(row)); }
    /// The row selected last (the current row while it is selected); none without selection.
    std::optional<int> selectedRow() const;

    /// The row whose context menu is open, highlighted until the menu closes; an invalid index for none.
    void setContextMenuRow(const QModelIndex& row);
    QModelIndex contextMenuRow() const { return contextMenuRow_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    /// Draws the highlight of the row whose context menu is open: an accent-coloured frame 1 point inside the
    /// row, 2 points wide, square corners.
    virtual void drawContextMenuHighlight(QPainter& painter, const QModelIndex& row) const;

private:
    QPersistentModelIndex contextMenuRow_;
    void selectNextRowOnSameLevel(int step, bool extendingSelection);
    void setExpandedAnimated(const QModelIndex& item, bool expanded);
};

} // namespace quorvel
