/*
 * Helpers for building menus: sections set apart by separators, literal titles, and headings that
 * cannot be chosen.
 */
#include "ui-kit/MenuHelpers.hpp"

#include "ui-kit/Assets.hpp"

#include <QApplication>
#include <QLabel>
#include <QWidgetAction>

namespace quorvel {

void addSection(QMenu& menu, const std::function<QList<QAction*>()>& makeItems) {
    const auto items = makeItems();
    if (items.isEmpty()) {
        return;
    }
    // The separator goes in only between items: none at the top of an empty menu, and no second
    // one after a separator already there.
    const auto existing = menu.actions();
    if (!existing.isEmpty() && !existing.last()->isSeparator()) {
        menu.addSeparator();
    }
    menu.addActions(items);
}

QString menuItemTitle(const QString& text) {
    QString title = text;
    // Qt takes a single & as a mnemonic mark, so "A & B" becomes "A && B" to show as written.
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
    palette.setColor(QPalette::WindowText, Assets::color(Assets::ColorName::headingMenuItemForeground, palette));
    label->setPalette(palette);
    // The action takes ownership of the label, which was made without a parent.
    action->setDefaultWidget(label);
    return action;
}

QAction* headingMenuItem(const QString& title, bool regularWeight, QObject* parent) {
    QFont font = QApplication::font("QMenu");
    font.setWeight(regularWeight ? QFont::Normal : QFont::DemiBold);
    return headingMenuItem(title, font, parent);
}

} // namespace quorvel
