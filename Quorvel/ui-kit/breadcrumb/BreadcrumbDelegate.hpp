#pragma once

// What the breadcrumb control knows of its items: seven closures supplied by its user. The control, every
// segment view and every menu share one delegate.

#include <QAction>
#include <QIcon>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel {

/// The identity of a breadcrumb item: its id() by default, the object itself for shared pointers.
template <class Item> struct BreadcrumbItemIdentity {
    static auto id(const Item& item) { return item.id(); }
};
template <class T> struct BreadcrumbItemIdentity<std::shared_ptr<T>> {
    static const T* id(const std::shared_ptr<T>& item) { return item.get(); }
};

template <class Item> class BreadcrumbDelegate {
public:
    using ID = decltype(BreadcrumbItemIdentity<Item>::id(std::declval<const Item&>()));
    using Items = std::vector<Item>;

    BreadcrumbDelegate(std::function<Items(const std::optional<Item>&)> childrenOfItem,
                       std::function<Items(const BreadcrumbDelegate&, const Item&)> listingForItem,
                       std::function<Items(const Item&)> pathOfItem, std::function<bool(const Item&)> itemHasChildren,
                       std::function<QString(const Item&)> titleOfItem,
                       std::function<std::optional<QIcon>(const Item&)> imageOfItem = {},
                       std::function<void(QAction&, const Item&)> configureMenuItemForItem = {})
        : childrenOfItem_(std::move(childrenOfItem)), listingForItem_(std::move(listingForItem)),
          pathOfItem_(std::move(pathOfItem)), itemHasChildren_(std::move(itemHasChildren)),
          titleOfItem_(std::move(titleOfItem)), imageOfItem_(std::move(imageOfItem)),
          configureMenuItemForItem_(std::move(configureMenuItemForItem)) {}

    static ID id(const Item& item) { return BreadcrumbItemIdentity<Item>::id(item); }

    /// The children of an item; none stands for the top level.
    Items children(const std::optional<Item>& item) const { return childrenOfItem_(item); }
    /// The alternatives offered in the menu of the item's segment.
    Items listing(const Item& item) const { return listingForItem_(*this, item); }
    /// From the top down to the item.
    Items path(const Item& item) const { return pathOfItem_(item); }
    /// The closure's answer, else whether the item has at least one child.
    bool itemHasChildren(const Item& item) const {
        return itemHasChildren_ ? itemHasChildren_(item) : !childrenOfItem_(item).empty();
    }
    QString title(const Item& item) const { return titleOfItem_(item); }
    std::optional<QIcon> image(const Item& item) const { return imageOfItem_ ? imageOfItem_(item) : std::nullopt; }
    void configure(QAction& menuItem, const Item& item) const {
        if (configureMenuItemForItem_) {
            configureMenuItemForItem_(menuItem, item);
        }
    }

private:
    std::function<Items(const std::optional<Item>&)> childrenOfItem_;
    std::function<Items(const BreadcrumbDelegate&, const Item&)> listingForItem_;
    std::function<Items(const Item&)> pathOfItem_;
    std::function<bool(const Item&)> itemHasChildren_;
    std::function<QString(const Item&)> titleOfItem_;
    std::function<std::optional<QIcon>(const Item&)> imageOfItem_;
    std::function<void(QAction&, const Item&)> configureMenuItemForItem_;
};

} // namespace quorvel
