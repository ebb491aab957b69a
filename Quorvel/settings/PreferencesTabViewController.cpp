/*
 * Turns a list of tabs into a stacked view driven by a toolbar on the surrounding main window.
 * Tabs are collected first; setUpToolbar() then makes one spec per tab, whose index points back
 * into the tab list and whose identifier names its action. Triggering an action leads through that
 * identifier to the spec, the pane and finally a new window geometry. Tabs therefore have to be
 * added before setUpToolbar(), and the controller must already be inside its window.
 */
#include "Quorvel/settings/PreferencesTabViewController.hpp"

#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/WindowPlacement.hpp"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvel {

PreferencesTabViewController::PreferencesTabViewController(QWidget* parent)
    : QWidget(parent), tabView_(new QStackedWidget(this)) {
    Q_ASSERT(isMainThread());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabView_);
    // The window takes the size of the selected pane, not of the largest one.
    tabView_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void PreferencesTabViewController::addTabViewItem(TabViewItem item) {
    // A tab without a view still takes a place in items_ but gets no page, so positions in items_
    // and in the stack can differ. Code that relates the two compares view pointers.
    if (item.view) {
        item.view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        tabView_->addWidget(item.view);
    }
    items_.push_back(std::move(item));
}

int PreferencesTabViewController::selectedTabViewItemIndex() const {
    const auto it = std::find_if(items_.begin(), items_.end(), [&](const TabViewItem& item) {
        // The null check matters because an empty stack has a null current widget, which would
        // otherwise match a tab whose view is missing or destroyed.
        return item.view && item.view == tabView_->currentWidget();
    });
    return it == items_.end() ? -1 : int(it - items_.begin());
}

void PreferencesTabViewController::setUpToolbar() {
    Q_ASSERT(isMainThread());
    auto* window = qobject_cast<QMainWindow*>(this->window());
    if (!window) {
        return;
    }
    std::vector<ToolbarItemSpecs> specs;
    for (int n = 0; n < int(items_.size()); ++n) {
        const auto& item = items_[std::size_t(n)];
        // A pane's own window title wins over the tab's label, and the result serves as both item
        // text and window title. The third tab gets the identifier "preference:2".
        const QString title = item.view && !item.view->windowTitle().isEmpty() ? item.view->windowTitle() : item.label;
        specs.push_back({QStringLiteral("preference:%1").arg(n), n, title, title, item.image});
    }
    // Stored before the toolbar is built, since the identifier list and itemForItemIdentifier()
    // both read specs_.
    specs_ = std::move(specs);

    if (toolbar_) {
        window->removeToolBar(toolbar_);
        toolbar_->deleteLater();
    }
    auto* toolbar = new QToolBar(window);
    toolbar->setObjectName(QStringLiteral("preferences-toolbar"));
    // The preference style: icons over labels, fixed in place.
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    // With the toggle action hidden and the context menu prevented, the user has no menu for
    // hiding the toolbar, which is the only way to switch tabs here.
    toolbar->toggleViewAction()->setVisible(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    auto* group = new QActionGroup(toolbar);
    group->setExclusive(true);
    for (const auto& identifier : defaultItemIdentifiers()) {
        if (auto* action = itemForItemIdentifier(identifier, toolbar)) {
            action->setCheckable(true);
            group->addAction(action);
            toolbar->addAction(action);
            if (auto* button = toolbar->widgetForAction(action)) {
                button->setFocusPolicy(Qt::NoFocus);
            }
        }
    }
    window->addToolBar(Qt::TopToolBarArea, toolbar);
    window->setUnifiedTitleAndToolBarOnMac(true);
    toolbar_ = toolbar;

    // Shows the first pane without resizing the window; fitting happens in selectToolbarItem().
    // Checking the action in code does not send triggered, so it does not start a selection.
    if (!specs_.empty()) {
        const auto& first = specs_.front();
        if (const auto& view = items_[std::size_t(first.index)].view) {
            tabView_->setCurrentWidget(view);
        }
        window->setWindowTitle(first.title);
        if (!toolbar->actions().isEmpty()) {
            toolbar->actions().front()->setChecked(true);
        }
    }
}

std::vector<QString> PreferencesTabViewController::allowedItemIdentifiers() const {
    std::vector<QString> identifiers;
    for (const auto& spec : specs_) {
        identifiers.push_back(spec.identifier);
    }
    return identifiers;
}

std::set<QString> PreferencesTabViewController::immovableItemIdentifiers() const {
    const auto identifiers = allowedItemIdentifiers();
    return {identifiers.begin(), identifiers.end()};
}

QAction* PreferencesTabViewController::itemForItemIdentifier(const QString& identifier, QObject* parent) {
    const auto it = std::find_if(specs_.begin(), specs_.end(),
                                 [&](const ToolbarItemSpecs& spec) { return spec.identifier == identifier; });
    if (it == specs_.end()) {
        return nullptr;
    }
    auto* action = new QAction(it->image, it->label, parent);
    action->setObjectName(identifier);
    // Captures the identifier rather than the spec, because a later setUpToolbar() replaces the
    // whole vector.
    connect(action, &QAction::triggered, this, [this, identifier] { selectToolbarItem(identifier); });
    return action;
}

void PreferencesTabViewController::selectToolbarItem(const QString& identifier) {
    Q_ASSERT(isMainThread());
    const auto spec = std::find_if(specs_.begin(), specs_.end(), [&](const ToolbarItemSpecs& candidate) {
        return candidate.identifier == identifier;
    });
    if (spec == specs_.end()) {
        return;
    }
    QWidget* window = this->window();
    // A controller that is itself the top-level widget has no surrounding window to fit.
    if (!window || window == this) {
        return;
    }
    if (spec->index < 0 || spec->index >= int(items_.size())) {
        return;
    }
    QWidget* view = items_[std::size_t(spec->index)].view;
    if (!view) {
        return;
    }
    tabView_->setCurrentWidget(view);
    const QRect tabViewFrame = tabView_->geometry();
    const QRect windowFrame = window->geometry();
    const QSize fitting = fittingSize(*view, windowFrame.width());
    const auto [available, frame] = screenPlace(*window);
    window->setGeometry(fittedWindowFrame(windowFrame, tabViewFrame.height(), fitting, available, frame));
    window->setWindowTitle(spec->title);
    if (toolbar_) {
        // Needed when the selection comes from code rather than a click; the exclusive group
        // unchecks the previous item.
        for (auto* action : toolbar_->actions()) {
            if (action->objectName() == identifier) {
                action->setChecked(true);
            }
        }
    }
}

QRect PreferencesTabViewController::fittedWindowFrame(const QRect& window, int tabViewHeight, const QSize& fitting,
                                                      const QRect& available, const QMargins& frame) {
    // What surrounds the tab view keeps its height. With a 560 by 400 window at x 100, a tab view
    // 340 high and a pane asking for 700 by 500, the height becomes 400 - 340 + 500 = 560, the
    // width 700 and x 100 - 140 / 2 = 30.
    const int height = window.height() - tabViewHeight + fitting.height();
    const int width = std::max(window.width(), fitting.width());
    const int x = window.x() - (width - window.width()) / 2;
    return keptOnScreen({x, window.y(), width, height}, available, frame);
}

QSize PreferencesTabViewController::fittingSize(const QWidget& pane, int windowWidth) {
    QSize fitting = pane.sizeHint().expandedTo(pane.minimumSize());
    // Wrapped texts need the height they take at the width the pane will have.
    if (pane.hasHeightForWidth()) {
        // Measures at the width fittedWindowFrame() will choose, the larger of the two: a pane
        // asking for 700 in a 560 window is measured at 700.
        fitting.setHeight(std::max(fitting.height(), pane.heightForWidth(std::max(windowWidth, fitting.width()))));
    }
    return fitting;
}

} // namespace quorvel
