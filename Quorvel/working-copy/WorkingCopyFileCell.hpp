#pragma once

// The list's cells. The file column's look: the icon and name of a row, the whole cell at half opacity while the row's
// font document has unsaved edits (StatusTreeModel::documentEditedRole), so the designer sees that the list does not
// show those edits yet.
//
//     tree->setItemDelegateForColumn(StatusTreeModel::fileColumn, new WorkingCopyFileCell(tree));

#include <QStyledItemDelegate>

#include "Quorvel/working-copy/StatusIndicator.hpp"

namespace quorvel {

class WorkingCopyFileCell final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr double editedOpacity = 0.5;

    using QStyledItemDelegate::QStyledItemDelegate;

    /// The opacity of a row's icon and name.
    static double opacity(const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

/// The status column's look: the badges drawn for where they sit, on the emphasised background of a selected row
/// in a focused list, in an inactive window, in the dark.
class WorkingCopyStatusCell final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    /// Where a badge sits: emphasised on a selected row of a focused list in an active window.
    static StatusIndicator::Environment environment(const QStyleOptionViewItem& option);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace quorvel
