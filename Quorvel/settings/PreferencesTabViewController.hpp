#pragma once

// The content of the settings window: one pane per tab, chosen from a toolbar of the window's own with one item
// per tab (no tab bar of its own). Choosing an item shows its pane and fits the window's height to the pane,
// widening it for a wider pane but never narrowing it, with the top edge and the horizontal centre in place.
//
//     auto* tabs = new PreferencesTabViewController;
//     tabs->addTabViewItem({pane, "Git", icon});
//     window->setCentralWidget(tabs);
//     tabs->setUpToolbar();                   // once the controller is inside its window

#include <QIcon>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QToolBar>
#include <QWidget>

#include <set>
#include <utility>
#include <vector>

class QAction;
class QStackedWidget;

namespace quorvel {

class PreferencesTabViewController : public QWidget {
    Q_OBJECT

public:
    struct TabViewItem {
        QPointer<QWidget> view;
        QString label;
        QIcon image;
    };

    struct ToolbarItemSpecs {
        QString identifier; ///< "preference:" and the tab's index
        int index = 0;
        QString label;
        QString title; ///< the window title while the tab is selected
        QIcon image;
    };

    explicit PreferencesTabViewController(QWidget* parent = nullptr);

    /// Adds a tab; the view becomes a page of the tab view.
    void addTabViewItem(TabViewItem item);
    const std::vector<TabViewItem>& tabViewItems() const { return items_; }
    QStackedWidget* tabView() const { return tabView_; }
    int selectedTabViewItemIndex() const;

    /// Builds the specs and the window's toolbar and selects the first tab; without a main window nothing happens.
    void setUpToolbar();
    const std::vector<ToolbarItemSpecs>& toolbarItemsSpecs() const { return specs_; }
    QToolBar* toolbar() const { return toolbar_; }

    // The toolbar's items, as the toolbar asks for them.
    [[nodiscard]] std::vector<QString> allowedItemIdentifiers() const;
    [[nodiscard]] std::vector<QString> defaultItemIdentifiers() const { return allowedItemIdentifiers(); }
    [[nodiscard]] std::vector<QString> selectableItemIdentifiers() const { return allowedItemIdentifiers(); }
    [[nodiscard]] std::set<QString> immovableItemIdentifiers() const;
    /// A new item for the identifier, owned by `parent`; null for an unknown identifier.
    [[nodiscard]] QAction* itemForItemIdentifier(const QString& identifier, QObject* parent);

    /// Shows the tab of the item's identifier and fits the window to it; an unknown identifier, no window, an
    /// index out of range or a tab without a view change nothing.
    void selectToolbarItem(const QString& identifier);

    /// The window's new geometry for a pane: height changes by the pane's fitting height less the tab view's,
    /// width grows to the fitting width but never shrinks, centred horizontally, top edge kept (y grows
    /// downwards here); then kept whole on the screen.
    [[nodiscard]] static QRect fittedWindowFrame(const QRect& window, int tabViewHeight, const QSize& fitting,
                                                 const QRect& available, const QMargins& frame);
    /// The size a pane asks for in a window of the width.
    [[nodiscard]] static QSize fittingSize(const QWidget& pane, int windowWidth);

private:
    std::vector<TabViewItem> items_;
    std::vector<ToolbarItemSpecs> specs_;
    QStackedWidget* tabView_;
    QPointer<QToolBar> toolbar_;
};

} // namespace quorvel
