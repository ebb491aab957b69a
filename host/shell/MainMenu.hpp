#pragma once

// The application's main menu: top-level menus with tags, shared by the menu bar of every window (an action can
// sit in several menu bars at once, so an item inserted once shows everywhere).
//
// Menu items are QActions; the host keeps an item's tag, its action name (the selector text, such as
// "revertDocumentToSaved:") and its validation with the item:
//
//     QMenu* file = mainMenu.submenuWithTag(MainMenu::fileTag);
//     QAction* revert = MainMenu::itemWithAction(file, "revertDocumentToSaved:");
//     auto* item = new QAction("Quorvel", file);
//     MainMenu::setValidator(item, [] { return hasFrontSession(); });
//     MainMenu::insertItem(file, item, MainMenu::indexOfItem(file, revert) + 1);
//
// Validation runs for every item of a menu (submenus included) just before it opens, and for all menus when the
// key window or a document changes, so shortcuts follow the same rule. Every item's shortcut works from every
// window of the application, also from one without a menu bar (the repository window, About, settings), except in
// a window that answers the same key itself (the settings' Ctrl+W), which keeps it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QObject>

class QMenuBar;

namespace quorvel::host {

class MainMenu : public QObject {
    Q_OBJECT

public:
    // Tags of the top-level menus.
    static constexpr int fileTag = 3;
    static constexpr int editTag = 4;
    static constexpr int fontTag = 6;
    static constexpr int viewTag = 13;
    static constexpr int windowTag = 14;

    explicit MainMenu(QObject* parent = nullptr);
    ~MainMenu() override;

    /// Adds a top-level menu with `tag`.
    QMenu* addSubmenu(const QString& title, int tag);
    /// The submenu of the top-level item with `tag`; nullptr when none.
    QMenu* submenuWithTag(int tag) const;
    const std::vector<QMenu*>& menus() const { return menus_; }
    /// Puts every top-level menu into `bar` (each window's menu bar).
    void attach(QMenuBar* bar) const;

    static void setTag(QAction* item, int tag);
    static int tag(const QAction* item);
    static void setActionName(QAction* item, std::string_view action);
    static std::string actionName(const QAction* item);
    /// The first item of `menu` whose action name is `action`; nullptr when none.
    static QAction* itemWithAction(const QMenu* menu, std::string_view action);
    /// The index of `item` in `menu`; -1 when absent.
    static int indexOfItem(const QMenu* menu, const QAction* item);
    /// Inserts at `index` (clamped; -1 or past the end appends).
    static void insertItem(QMenu* menu, QAction* item, int index);
    /// An item whose validator answers false is disabled when validated.
    static void setValidator(QAction* item, std::function<bool()> validator);

    /// Validates `menu`'s items and their submenus.
    static void validate(QMenu* menu);
    void validateAll() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchItems(QMenu* menu);

    std::vector<QMenu*> menus_;
};

} // namespace quorvel::host
