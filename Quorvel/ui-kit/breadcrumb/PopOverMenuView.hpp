#pragma once

// The pop-up menu behind a breadcrumb segment. When its segment asks for the menu (isPresentingMenu turns
// true) it builds the menu from the segment's listing, opens it at the segment with the highlighted entry
// under the pointer, fills each submenu with the children of its entry only when it opens (the tree is never
// walked as a whole), and writes a chosen item into the control's selection. While one menu is active no
// second one starts. When the segment has left its window the menu cannot open: it beeps and clears both
// flags, so that the next mouse-down tries again.

#include "Quorvel/ui-kit/Beep.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/ui-kit/breadcrumb/BreadcrumbDelegate.hpp"
#include "Quorvel/ui-kit/breadcrumb/SegmentDrawing.hpp"

#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

/// A menu entry that stands for an item.
template <class Item> class BreadcrumbMenuEntry final : public QAction {
public:
    BreadcrumbMenuEntry(const QString& title, Item item, QObject* parent)
        : QAction(title, parent), item(std::move(item)) {}
    const Item item;
};

template <class Item> class PopOverMenuView final : public QWidget {
public:
    using Delegate = BreadcrumbDelegate<Item>;
    using ID = typename Delegate::ID;
    using Listing = std::function<std::pair<std::vector<Item>, std::optional<ID>>()>;

    struct Bindings {
        std::function<void(const Item&)> selectItem;
        std::function<bool()> isPresentingMenu;
        std::function<void(bool)> setPresentingMenu;
    };

    PopOverMenuView(Listing createListing, Bindings bindings, std::shared_ptr<const Delegate> delegate, QWidget* parent)
        : QWidget(parent), createListing_(std::move(createListing)), bindings_(std::move(bindings)),
          delegate_(std::move(delegate)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    ~PopOverMenuView() override { delete menu_.data(); }

    void setCreateListing(Listing createListing) { createListing_ = std::move(createListing); }

    /// Called on every update of the segment: starts a menu when one is asked for and none is active.
    void updateView() {
        Q_ASSERT(isMainThread());
        if (isActive_ || !bindings_.isPresentingMenu()) {
            return;
        }
        isActive_ = true;
        auto* menu = new QMenu;
        menu->setFont(breadcrumb::menuFont());
        auto [items, highlightedId] = createListing_();
        QAction* highlighted = nullptr;
        bool anyImage = false;
        for (const auto& item : items) {
            auto* entry = makeEntry(item, *menu);
            menu->addAction(entry);
            anyImage = anyImage || !entry->icon().isNull();
            if (!highlighted && highlightedId && Delegate::id(item) == *highlightedId) {
                highlighted = entry;
            }
        }
        menu_ = menu;
        location_ = QPoint(anyImage ? -11 : -5, -1);
        // Not inside the update that asked for it.
        QTimer::singleShot(0, this, [this, menu = QPointer<QMenu>(menu), highlighted] {
            if (!menu) {
                return;
            }
            if (!isVisible() || !window()->isVisible()) {
                systemBeep();
                delete menu.data();
                bindings_.setPresentingMenu(false);
                isActive_ = false;
                return;
            }
            QObject::connect(menu, &QMenu::aboutToHide, this, [this, menu] {
                bindings_.setPresentingMenu(false);
                QTimer::singleShot(0, this, [this, menu] {
                    isActive_ = false;
                    if (menu) {
                        menu->deleteLater();
                    }
                });
            });
            menu->popup(mapToGlobal(location_), highlighted);
        });
    }

    /// The menu while one is active.
    QMenu* menu() const { return menu_.data(); }
    bool isActive() const { return isActive_; }
    /// Where the highlighted entry (or the menu's corner) is placed, in this view's coordinates.
    QPoint menuLocation() const { return location_; }

private:
    QAction* makeEntry(const Item& item, QMenu& menu) {
        auto* entry = new BreadcrumbMenuEntry<Item>(delegate_->title(item), item, &menu);
        if (auto image = delegate_->image(item)) {
            entry->setIcon(*image);
        }
        delegate_->configure(*entry, item);
        // The entry's reaction is the control's, whatever the adjustment connected.
        QObject::disconnect(entry, &QAction::triggered, nullptr, nullptr);
        QObject::connect(entry, &QAction::triggered, this, [this, entry] { didSelect(entry); });
        if (delegate_->itemHasChildren(item)) {
            auto* submenu = new QMenu(&menu);
            submenu->setFont(breadcrumb::menuFont());
            entry->setMenu(submenu);
            QObject::connect(submenu, &QMenu::aboutToShow, this, [this, submenu, item] {
                submenu->clear();
                for (const auto& child : delegate_->children(item)) {
                    submenu->addAction(makeEntry(child, *submenu));
                }
            });
        }
        return entry;
    }

    void didSelect(QAction* action) {
        const auto* entry = dynamic_cast<BreadcrumbMenuEntry<Item>*>(action);
        if (!entry) {
            systemBeep();
            return;
        }
        QTimer::singleShot(0, this, [this, item = entry->item] { bindings_.selectItem(item); });
    }

    Listing createListing_;
    Bindings bindings_;
    std::shared_ptr<const Delegate> delegate_;
    QPointer<QMenu> menu_;
    QPoint location_;
    bool isActive_ = false;
};

} // namespace quorvel
