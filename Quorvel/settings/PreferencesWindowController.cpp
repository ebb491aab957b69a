/*
 * Assembles the settings window: the tab controller becomes the central widget, receives the panes
 * in toolbar order, and then builds its toolbar on this window. The constructor goes on to set the
 * window's flags and closing keys and fits the window to the first pane, all before anything is
 * shown. showWindow() can be called repeatedly, to open the window or to bring it forward.
 */
#include "Quorvel/settings/PreferencesWindowController.hpp"

#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/settings/ComparisonPreferencesViewController.hpp"
#include "Quorvel/settings/DiffPreferencesViewController.hpp"
#include "Quorvel/settings/GitPreferencesViewController.hpp"
#include "Quorvel/settings/PalettePreferencesViewController.hpp"
#include "Quorvel/settings/PreferencesTabViewController.hpp"
#include "Quorvel/settings/ProfilePreferencesViewController.hpp"
#include "Quorvel/settings/StatusPreferencesViewController.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/WindowPlacement.hpp"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLayout>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

namespace quorvel {

// Created on the first call. The object is not deleted during static destruction, when a widget
// could outlive the QApplication it needs.
PreferencesWindowController& PreferencesWindowController::shared() {
    Q_ASSERT(isMainThread());
    // Lives as long as the process, as the window it shows.
    static auto* controller = new PreferencesWindowController(UserDefaults::standard(), Preferences::shared());
    return *controller;
}

PreferencesWindowController::PreferencesWindowController(UserDefaults& defaults, Preferences& preferences,
                                                         QWidget* parent)
    : QMainWindow(parent), tabs_(new PreferencesTabViewController(this)) {
    Q_ASSERT(isMainThread());
    setObjectName(QStringLiteral("PreferencesWindowController"));
    setCentralWidget(tabs_);
    const auto icon = [this](QStyle::StandardPixmap pixmap) { return style()->standardIcon(pixmap); };
    // The panes are made without a parent; adding them to the stacked view gives them one, which
    // then owns them. The palette pane keeps a reference to the defaults, so these must outlive
    // the window.
    tabs_->addTabViewItem({new ComparisonPreferencesViewController(defaults, preferences), QStringLiteral("Comparison"),
                           icon(QStyle::SP_FileDialogContentsView)});
    tabs_->addTabViewItem({new DiffPreferencesViewController(defaults, preferences), QStringLiteral("Diff"),
                           icon(QStyle::SP_FileDialogDetailedView)});
    tabs_->addTabViewItem({new GitPreferencesViewController(), QStringLiteral("Git"), icon(QStyle::SP_DriveNetIcon)});
    tabs_->addTabViewItem({new PalettePreferencesViewController(defaults, preferences), QStringLiteral("Palette"),
                           icon(QStyle::SP_FileDialogListView)});
    tabs_->addTabViewItem({new ProfilePreferencesViewController(defaults), QStringLiteral("Profile Pictures"),
                           icon(QStyle::SP_DirHomeIcon)});
    tabs_->addTabViewItem({new StatusPreferencesViewController(defaults), QStringLiteral("Status"),
                           icon(QStyle::SP_MessageBoxInformation)});
    // Comes after the last tab, since the toolbar items are made from the tabs present at this
    // moment.
    tabs_->setUpToolbar();
    // A window of its own with a close button, which Escape and Ctrl+W close as well.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    auto* closeAction = new QAction(this);
    // Ctrl+W by name: the platform's Close binding may be Ctrl+F4 alone.
    QList<QKeySequence> closeKeys{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const auto& keys : QKeySequence::keyBindings(QKeySequence::Close)) {
        // Where the platform's Close binding already is one of the two keys above, this keeps it
        // from being listed twice.
        if (!closeKeys.contains(keys)) {
            closeKeys.append(keys);
        }
    }
    closeAction->setShortcuts(closeKeys);
    closeAction->setShortcutContext(Qt::WindowShortcut);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    // A shortcut works only once its action belongs to a widget; with the window as that widget,
    // it applies whichever control inside has the focus.
    addAction(closeAction);
    // The first pane's size, as choosing its item gives.
    resize(560, 400);
    // Lays out the window while it is still hidden, because selectToolbarItem() computes the new
    // height from the tab view's current one.
    if (layout()) {
        layout()->activate();
    }
    // The first pane is already the current one after setUpToolbar(), but only this call fits the
    // window to it.
    if (!tabs_->toolbarItemsSpecs().empty()) {
        tabs_->selectToolbarItem(tabs_->toolbarItemsSpecs().front().identifier);
    }
}

void PreferencesWindowController::showWindow() {
    Q_ASSERT(isMainThread());
    // Runs before showing, so that the window does not first appear at a place it then has to
    // leave.
    quorvel::keepOnScreen(*this);
    show();
    // The window manager's frame is known once shown.
    QTimer::singleShot(0, this, [this] { quorvel::keepOnScreen(*this); });
    // For a window that is already open show() changes nothing, so these two calls bring it to the
    // front and ask for the focus.
    raise();
    activateWindow();
}

} // namespace quorvel
