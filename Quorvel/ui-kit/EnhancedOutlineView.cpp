/*
 * Extends a Qt tree view with row numbers, levels, opening and closing of direct children, and a
 * frame around one marked row. Row numbers are not stored: each call counts them by walking the
 * visible rows from the top, so they hold only until an item opens, closes or moves. Selection
 * moves turn the selected row into its index and level, then walk outward to the first match.
 */
#include "Quorvel/ui-kit/EnhancedOutlineView.hpp"

#include "Quorvel/ui-kit/MainActor.hpp"

#include <QItemSelectionModel>
#include <QPainter>

namespace quorvel {

EnhancedOutlineView::EnhancedOutlineView(QWidget* parent) : QTreeView(parent) {
    Q_ASSERT(isMainThread());
}

void EnhancedOutlineView::setExpandedAnimated(const QModelIndex& item, bool expanded) {
    // The view's own animation setting is put back afterwards, so the flag is forced on for this
    // change alone.
    const bool wasAnimated = isAnimated();
    setAnimated(true);
    setExpanded(item, expanded);
    setAnimated(wasAnimated);
}

void EnhancedOutlineView::expandDirectChildren(const QModelIndex& item) {
    auto* data = model();
    if (!data) {
        return;
    }
    // Read before the item is opened, since the answer decides whether the children animate; the
    // invalid root index counts as open.
    const bool open = !item.isValid() || isExpanded(item);
    if (!open) {
        setExpandedAnimated(item, true);
    }
    const int count = data->rowCount(item);
    for (int i = 0; i < count; ++i) {
        const auto child = data->index(i, 0, item);
        if (open) {
            setExpandedAnimated(child, true);
        } else {
            const bool wasAnimated = isAnimated();
            setAnimated(false);
            expand(child);
            setAnimated(wasAnimated);
        }
    }
}

void EnhancedOutlineView::collapseDirectChildren(const QModelIndex& item) {
    auto* data = model();
    if (!data) {
        return;
    }
    const int count = data->rowCount(item);
    for (int i = 0; i < count; ++i) {
        setExpandedAnimated(data->index(i, 0, item), false);
    }
}

int EnhancedOutlineView::numberOfRows() const {
    int rows = 0;
    for (auto index = item(0); index.isValid(); index = indexBelow(index)) {
        ++rows;
    }
    return rows;
}

QModelIndex EnhancedOutlineView::item(int row) const {
    if (row < 0 || !model()) {
        return {};
    }
    auto index = model()->index(0, 0, rootIndex());
    for (int i = 0; i < row && index.isValid(); ++i) {
        index = indexBelow(index);
    }
    return index;
}

std::optional<int> EnhancedOutlineView::row(const QModelIndex& item) const {
    if (!item.isValid()) {
        return std::nullopt;
    }
    // The walk runs in column 0, so an index from another column has to be moved there to match.
    const auto first = item.siblingAtColumn(0);
    int row = 0;
    for (auto index = this->item(0); index.isValid(); index = indexBelow(index), ++row) {
        if (index == first) {
            return row;
        }
    }
    return std::nullopt;
}

int EnhancedOutlineView::level(const QModelIndex& item) const {
    // Starts at -1 so that the step for the item itself gives 0; a child of a top-level item takes
    // two steps and gets 1.
    int level = -1;
    for (auto index = item; index.isValid() && index != rootIndex(); index = index.parent()) {
        ++level;
    }
    return level;
}

std::optional<int> EnhancedOutlineView::selectedRow() const {
    const auto* selection = selectionModel();
    if (!selection) {
        return std::nullopt;
    }
    const auto current = currentIndex();
    if (current.isValid() && selection->isRowSelected(current.row(), current.parent())) {
        return row(current);
    }
    std::optional<int> last;
    // Without a selected current row, the one furthest down wins: selected rows 2, 7 and 5 give 7.
    for (const auto& index : selection->selectedRows()) {
        const auto found = row(index);
        if (found && (!last || *found > *last)) {
            last = found;
        }
    }
    return last;
}

void EnhancedOutlineView::selectNextRowOnSameLevelAbove(bool extendingSelection) {
    selectNextRowOnSameLevel(-1, extendingSelection);
}

void EnhancedOutlineView::selectNextRowOnSameLevelBelow(bool extendingSelection) {
    selectNextRowOnSameLevel(+1, extendingSelection);
}

void EnhancedOutlineView::selectNextRowOnSameLevel(int step, bool extendingSelection) {
    const auto selected = selectedRow();
    if (!selected) {
        return;
    }
    const auto start = item(*selected);
    const int wanted = level(start);
    for (auto index = step < 0 ? indexAbove(start) : indexBelow(start); index.isValid();
         index = step < 0 ? indexAbove(index) : indexBelow(index)) {
        // Deeper and shallower rows are passed over, so from level 1 the search can cross a level
        // 0 row into the next parent's children.
        if (level(index) != wanted) {
            continue;
        }
        const auto flags = (extendingSelection ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                           QItemSelectionModel::Rows;
        selectionModel()->select(index, flags);
        // NoUpdate keeps the selection just made; moving the current index lets selectedRow start
        // the next move from here.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        return;
    }
}

void EnhancedOutlineView::setContextMenuRow(const QModelIndex& row) {
    // The persistent index follows the row when others are inserted or removed, and turns invalid
    // when the row itself goes.
    contextMenuRow_ = row.isValid() ? row.siblingAtColumn(0) : QModelIndex();
    viewport()->update();
}

void EnhancedOutlineView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (contextMenuRow_.isValid() && visualRect(contextMenuRow_).isValid()) {
        QPainter painter(viewport());
        drawContextMenuHighlight(painter, contextMenuRow_);
    }
}

void EnhancedOutlineView::drawContextMenuHighlight(QPainter& painter, const QModelIndex& row) const {
    const QRect cell = visualRect(row);
    const QRectF rect(0, cell.top(), viewport()->width(), cell.height());
    painter.save();
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the path, so the inset of 1 keeps it in the row: for a row from 40 to
    // 60 the lines cover 40 to 42 and 58 to 60.
    painter.drawRect(rect.adjusted(1, 1, -1, -1));
    painter.restore();
}

} // namespace quorvel
