/*
 * The top-level menus are created here and kept in one list, so several menu bars can show the
 * same objects. What belongs to an item is stored beside it: tag and action name as dynamic
 * properties on the QAction, the validator in a process-wide map keyed by the item's address. An
 * event filter on the watched menus picks a shortcut context for an item when it is added.
 * Validation later picks it again together with the enabled state, because the right context
 * depends on which window is active.
 */
#include "host/shell/MainMenu.hpp"

#include <algorithm>
#include <map>

#include <QActionEvent>
#include <QApplication>
#include <QMenuBar>
#include <QShortcut>

namespace quorvel::host {
namespace {

constexpr const char* tagProperty = "gsTag";
constexpr const char* actionProperty = "gsAction";

// Validators by item; an entry ends with its item.
std::map<const QAction*, std::function<bool()>>& validators() {
    // The map is allocated once and never destroyed, so items that die during static destruction
    // can still erase their entry.
    static auto* map = new std::map<const QAction*, std::function<bool()>>();
    return *map;
}

/// Whether the window answers one of the keys with a shortcut of its own (the settings' Ctrl+W, the structural
/// diff's navigation keys): the menu's item must not clash with it there, or neither would answer.
bool windowOwnsAnyKey(const QWidget* window, const QList<QKeySequence>& keys) {
    if (!window || keys.isEmpty()) {
        return false;
    }
    const auto clashes = [&](const QList<QKeySequence>& own) {
        return std::any_of(own.begin(), own.end(), [&](const QKeySequence& key) { return keys.contains(key); });
    };
    for (const QAction* action : window->findChildren<QAction*>()) {
        // A disabled action would not answer the key, and an application-wide one is not the
        // window's own, so neither counts as a clash.
        if (action->isEnabled() && action->shortcutContext() != Qt::ApplicationShortcut &&
            clashes(action->shortcuts())) {
            return true;
        }
    }
    for (const QShortcut* shortcut : window->findChildren<QShortcut*>()) {
        if (shortcut->isEnabled() && shortcut->context() != Qt::ApplicationShortcut && clashes(shortcut->keys())) {
            return true;
        }
    }
    return false;
}

} // namespace

MainMenu::MainMenu(QObject* parent) : QObject(parent) {}

MainMenu::~MainMenu() {
    // The menus have no parent and QMenuBar::addMenu() leaves ownership with the caller, so they
    // are deleted here.
    for (QMenu* menu : menus_) {
        delete menu;
    }
}

QMenu* MainMenu::addSubmenu(const QString& title, int tag) {
    auto* menu = new QMenu(title);
    setTag(menu->menuAction(), tag);
    // Submenus need no connection of their own, because validate() descends into them.
    connect(menu, &QMenu::aboutToShow, menu, [menu] { validate(menu); });
    watchItems(menu);
    menus_.push_back(menu);
    return menu;
}

// Covers what a menu already holds when watching starts; items added later reach eventFilter().
// Installing the same filter twice is harmless, as Qt keeps one entry and moves it to the front.
void MainMenu::watchItems(QMenu* menu) {
    menu->installEventFilter(this);
    for (QAction* item : menu->actions()) {
        item->setShortcutContext(Qt::ApplicationShortcut);
        if (QMenu* submenu = item->menu()) {
            watchItems(submenu);
        }
    }
}

bool MainMenu::eventFilter(QObject* watched, QEvent* event) {
    // A window shortcut works only in the windows whose menu bar holds the item; the application's commands must
    // answer from every window.
    if (event->type() == QEvent::ActionAdded) {
        QAction* item = static_cast<QActionEvent*>(event)->action();
        item->setShortcutContext(windowOwnsAnyKey(QApplication::activeWindow(), item->shortcuts())
                                     ? Qt::WindowShortcut
                                     : Qt::ApplicationShortcut);
        // A submenu may arrive already filled, and its items sent their ActionAdded events before
        // the filter was there. The comparison with the watched menu prevents endless recursion.
        if (QMenu* submenu = item->menu(); submenu && submenu != watched) {
            watchItems(submenu);
        }
    }
    return QObject::eventFilter(watched, event);
}

QMenu* MainMenu::submenuWithTag(int tag) const {
    for (QMenu* menu : menus_) {
        if (MainMenu::tag(menu->menuAction()) == tag) {
            return menu;
        }
    }
    return nullptr;
}

void MainMenu::attach(QMenuBar* bar) const {
    for (QMenu* menu : menus_) {
        bar->addMenu(menu);
    }
}

void MainMenu::setTag(QAction* item, int tag) {
    item->setProperty(tagProperty, tag);
}

int MainMenu::tag(const QAction* item) {
    // An item without a tag reads as 0, which none of the declared tags uses.
    return item->property(tagProperty).toInt();
}

void MainMenu::setActionName(QAction* item, std::string_view action) {
    item->setProperty(actionProperty, QString::fromUtf8(action.data(), static_cast<qsizetype>(action.size())));
}

std::string MainMenu::actionName(const QAction* item) {
    return item->property(actionProperty).toString().toStdString();
}

QAction* MainMenu::itemWithAction(const QMenu* menu, std::string_view action) {
    for (QAction* item : menu->actions()) {
        // An item without an action name reads as an empty string, so searching for an empty name
        // finds the first unnamed item.
        if (actionName(item) == action) {
            return item;
        }
    }
    return nullptr;
}

int MainMenu::indexOfItem(const QMenu* menu, const QAction* item) {
    const auto items = menu->actions();
    return static_cast<int>(items.indexOf(const_cast<QAction*>(item)));
}

void MainMenu::insertItem(QMenu* menu, QAction* item, int index) {
    const auto items = menu->actions();
    // With three items, index 1 inserts before the second, while 3 and -1 both append. Passing
    // indexOfItem() + 1 for an absent item gives 0, which inserts at the front.
    if (index < 0 || index >= items.size()) {
        menu->addAction(item);
    } else {
        menu->insertAction(items[index], item);
    }
}

void MainMenu::setValidator(QAction* item, std::function<bool()> validator) {
    validators()[item] = std::move(validator);
    // The entry must go with the item: a later QAction could get the same address and would
    // inherit the old validator.
    QObject::connect(item, &QObject::destroyed, [item] { validators().erase(item); });
}

void MainMenu::validate(QMenu* menu) {
    const QWidget* window = QApplication::activeWindow();
    for (QAction* item : menu->actions()) {
        if (auto it = validators().find(item); it != validators().end()) {
            // Items without a validator keep the enabled state they were given elsewhere.
            item->setEnabled(it->second());
        }
        if (!item->shortcuts().isEmpty()) {
            // Where the key window answers the key itself, the item keeps to the windows whose menu bar holds it.
            item->setShortcutContext(windowOwnsAnyKey(window, item->shortcuts()) ? Qt::WindowShortcut
                                                                                 : Qt::ApplicationShortcut);
        }
        if (QMenu* submenu = item->menu()) {
            validate(submenu);
        }
    }
}

void MainMenu::validateAll() const {
    for (QMenu* menu : menus_) {
        validate(menu);
    }
}

} // namespace quorvel::host
