#include "Quorvel/working-copy/WorkingCopyFileCell.hpp"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "Quorvel/working-copy/StatusTreeModel.hpp"

namespace quorvel {

double WorkingCopyFileCell::opacity(const QModelIndex& index) {
    return index.data(StatusTreeModel::documentEditedRole).toBool() ? editedOpacity : 1.0;
}

void WorkingCopyFileCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const double shown = opacity(index);
    if (shown >= 1.0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The selection stays at full strength; only the icon and the name fade.
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);
    painter->save();
    painter->setOpacity(painter->opacity() * shown);
    QStyledItemDelegate::paint(painter, option, index);
    painter->restore();
}

} // namespace quorvel
