/*
 * Adds sections to menus, builds their heading rows and widens a combo box's pop-up list to fit
 * its items. The heading that takes a weight only picks a font and leaves the rest to the one that
 * takes a font, so a change there reaches both. Nothing here keeps state between calls.
 */
#include "Quorvel/ui-kit/MenuHelpers.hpp"

#include "Quorvel/ui-kit/Assets.hpp"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>
#include <QWidgetAction>

namespace quorvel {

void addSection(QMenu& menu, const std::function<QList<QAction*>()>& makeItems) {
    const auto items = makeItems();
    if (items.isEmpty()) {
        return;
    }
    const auto existing = menu.actions();
    if (!existing.isEmpty() && !existing.last()->isSeparator()) {
        menu.addSeparator();
    }
    // The menu does not take ownership of these actions; their parent, or the caller, must keep
    // them alive and delete them.
    menu.addActions(items);
}

QString menuItemTitle(const QString& text) {
    QString title = text;
    // replace works in place, hence the copy: "R&D" becomes "R&&D".
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QAction* headingMenuItem(const QString& title, const QFont& font, QObject* parent) {
    auto* action = new QWidgetAction(parent);
    action->setText(title);
    action->setEnabled(false);
    auto* label = new QLabel(title);
    label->setFont(font);
    label->setContentsMargins(8, 2, 8, 2);
    QPalette palette = label->palette();
    // Without a colour group, setColor sets the role for all groups, so the heading keeps its
    // colour although the disabled action disables its label too.
    palette.setColor(QPalette::WindowText, Assets::color(Assets::ColorName::headingMenuItemForeground, palette));
    label->setPalette(palette);
    // The label was made without a parent; from here on the action owns and deletes it.
    action->setDefaultWidget(label);
    return action;
}

QAction* headingMenuItem(const QString& title, bool regularWeight, QObject* parent) {
    QFont font = QApplication::font("QMenu");
    font.setWeight(regularWeight ? QFont::Normal : QFont::DemiBold);
    return headingMenuItem(title, font, parent);
}

void widenListToItems(QComboBox& popUpButton) {
    QAbstractItemView* list = popUpButton.view();
    // Each item's text in its own font (or the list's), its icon, and room for the check column, the margins, the
    // frame and a scroll bar: a menu-like list draws more around an item than its delegate reports.
    int widest = std::max(0, list->sizeHintForColumn(0));
    for (int i = 0; i < popUpButton.count(); ++i) {
        const QVariant font = popUpButton.itemData(i, Qt::FontRole);
        const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : list->font());
        const int icon = popUpButton.itemIcon(i).isNull() ? 0 : popUpButton.iconSize().width();
        // A text 100 wide with a 16 wide icon and a font 20 high asks for 100 + 16 + 3 * 20 = 176.
        widest = std::max(widest, metrics.horizontalAdvance(popUpButton.itemText(i)) + icon + 3 * metrics.height());
    }
    const int chrome = 2 * list->frameWidth() + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Measured from the items present now, so items added later need another call.
    list->setMinimumWidth(widest + chrome);
}

} // namespace quorvel
