/*
 * Paints a file row's icon and name, faded while its document is edited, and gives status rows an
 * icon chosen for their surroundings. The file cell reads the edited flag through a model role and
 * paints by itself. The status cell only replaces the icon in initStyleOption, which
 * QStyledItemDelegate calls before it paints.
 */
#include "Quorvel/working-copy/WorkingCopyFileCell.hpp"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include "Quorvel/ui-kit/InterfaceAppearance.hpp"
#include "Quorvel/ui-kit/NameElision.hpp"
#include "Quorvel/working-copy/StatusTreeModel.hpp"

namespace quorvel {

// A row without this role yields an invalid QVariant, which toBool reads as false, so it stays
// opaque.
double WorkingCopyFileCell::opacity(const QModelIndex& index) {
    return index.data(StatusTreeModel::documentEditedRole).toBool() ? editedOpacity : 1.0;
}

void WorkingCopyFileCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // Names of one family differ at their ends ("Mono-Italic.glyphs", "Mono.glyphs"): cut, the middle goes.
    elideNameInCell(item);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const double shown = opacity(index);
    if (shown >= 1.0) {
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        return;
    }
    // The selection stays at full strength; only the icon and the name fade.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);
    painter->save();
    // Multiplied, so that an opacity already set on the painter still counts: 0.8 becomes 0.4. The
    // save and restore keep the fade from reaching the cells painted next.
    painter->setOpacity(painter->opacity() * shown);
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    painter->restore();
}

void WorkingCopyStatusCell::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const auto* model = qobject_cast<const StatusTreeModel*>(index.model());
    // Null for an invalid index or one from another model, such as a proxy; the base class's
    // option then stands.
    const auto item = model ? model->item(index) : nullptr;
    if (!item) {
        return;
    }
    // Set after the base call, which fills in the icon from the model and would overwrite this
    // one.
    option->icon =
        QIcon(StatusTreeModel::badges(StatusTreeModel::effectiveStatus(item->entry()), environment(*option)));
}

StatusIndicator::Environment WorkingCopyStatusCell::environment(const QStyleOptionViewItem& option) {
    const bool active = option.state.testFlag(QStyle::State_Active);
    // Without a widget to ask, the list counts as focused.
    const bool focused = !option.widget || option.widget->hasFocus();
    const auto shown = appearance(option.palette);
    StatusIndicator::Environment environment;
    environment.increasedBackgroundProminence = option.state.testFlag(QStyle::State_Selected) && active && focused;
    environment.active = active;
    environment.dark = isDark(shown);
    environment.increasedContrast = isHighContrast(shown);
    return environment;
}

} // namespace quorvel
