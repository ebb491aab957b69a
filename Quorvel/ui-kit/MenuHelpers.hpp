#pragma once

// Menus grouped into sections, with headings in the plug-in's heading colour.

#include <QAction>
#include <QFont>
#include <QList>
#include <QMenu>

#include <functional>

class QComboBox;

namespace quorvel {

/// Appends the section's items; a separator goes first when the menu has items and does not end with one.
/// An empty section changes nothing.
void addSection(QMenu& menu, const std::function<QList<QAction*>()>& makeItems);

/// The text for a menu item's title: every '&' doubled, so that a name holding one shows it instead of taking it as a
/// keyboard mnemonic. Headings, which are labels, take their text as it is.
QString menuItemTitle(const QString& text);

/// A heading: the title in the system font, semibold or regular, in the heading colour; not selectable.
QAction* headingMenuItem(const QString& title, bool regularWeight, QObject* parent = nullptr);
/// A heading in the given font, in the heading colour.
QAction* headingMenuItem(const QString& title, const QFont& font, QObject* parent = nullptr);

/// Makes the list of a pop-up button at least as wide as its widest item, each measured in its own font and with its
/// icon: the list is otherwise only as wide as the button, and a longer item shows elided ("R…r").
void widenListToItems(QComboBox& popUpButton);

} // namespace quorvel
