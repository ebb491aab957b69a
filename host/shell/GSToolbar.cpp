/*
 * Builds a tool bar from items named by identifiers and ties each item to the QAction that shows
 * it. Setting a delegate empties the bar and inserts the new delegate's default items; an
 * insertion gets the item, places its view or a fresh action, then links the two. An item's
 * setters may run before or after that: they store the value, and apply() carries it to the action
 * once there is one. The bar owns the items, while placed actions and views belong to Qt's parent
 * tree.
 */
#include "host/shell/GSToolbar.hpp"

#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QWidget>
#include <QWidgetAction>

namespace quorvel::host {

GSToolbarItem::GSToolbarItem(std::string identifier) : identifier_(std::move(identifier)) {}

GSToolbarItem::~GSToolbarItem() {
    // A view with a parent is deleted by that parent. When the bar itself is destroyed, placed_ is
    // already null here, and the parent test alone prevents a second delete.
    if (view_ && !placed_ && !view_->parent()) {
        delete view_.data();
    }
}

void GSToolbarItem::setLabel(QString label) {
    label_ = std::move(label);
    apply();
}

void GSToolbarItem::setImage(QIcon image) {
    image_ = std::move(image);
    apply();
}

void GSToolbarItem::setToolTip(QString toolTip) {
    toolTip_ = std::move(toolTip);
    apply();
}

void GSToolbarItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    apply();
}

void GSToolbarItem::setView(QWidget* view) {
    if (view_ && view_ != view && !placed_ && !view_->parent()) {
        delete view_.data();
    }
    view_ = view;
    if (auto* button = qobject_cast<QAbstractButton*>(view)) {
        QObject::connect(button, &QAbstractButton::clicked, button, [this] { performAction(); });
    }
}

void GSToolbarItem::performAction() {
    if (action_ && enabled_) {
        action_(*this);
    }
}

void GSToolbarItem::apply() {
    if (!placed_) {
        return;
    }
    placed_->setEnabled(enabled_);
    // An item with a view passes on its enabled state alone; label, image and help text stay
    // stored in the item.
    if (view_) {
        view_->setEnabled(enabled_);
        return;
    }
    placed_->setText(label_);
    placed_->setIcon(image_);
    placed_->setToolTip(toolTip_.isEmpty() ? label_ : toolTip_);
}

GSToolbar::GSToolbar(std::string identifier, GSWindowController* windowController, QWidget* parent)
    : QToolBar(parent), identifier_(std::move(identifier)), windowController_(windowController) {
    setObjectName(QString::fromStdString(identifier_));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

GSToolbar::~GSToolbar() {
    // The items' actions and views are children of the bar and go with it.
    for (auto& item : items_) {
        item->placed_ = nullptr;
        item->toolbar_ = nullptr;
    }
}

void GSToolbar::setDelegate(std::shared_ptr<GSToolbarDelegate> delegate) {
    while (!items_.empty()) {
        // The old delegate is still set, so it hears of these removals; the new one hears of the
        // additions below.
        removeItemAtIndex(static_cast<int>(items_.size()) - 1);
    }
    delegate_ = std::move(delegate);
    if (!delegate_) {
        return;
    }
    for (const auto& identifier : delegate_->toolbarDefaultItemIdentifiers(*this)) {
        insertItemWithItemIdentifier(identifier, static_cast<int>(items_.size()));
    }
}

GSToolbarItem* GSToolbar::itemWithIdentifier(const std::string& identifier) const {
    const auto found = std::find_if(items_.begin(), items_.end(),
                                    [&](const auto& item) { return item->itemIdentifier() == identifier; });
    return found == items_.end() ? nullptr : found->get();
}

std::unique_ptr<GSToolbarItem> GSToolbar::makeItem(const std::string& identifier) {
    if (identifier == spaceItemIdentifier || identifier == flexibleSpaceItemIdentifier) {
        auto item = std::make_unique<GSToolbarItem>(identifier);
        auto* space = new QWidget();
        if (identifier == spaceItemIdentifier) {
            space->setFixedWidth(16);
        } else {
            space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        }
        item->setView(space);
        return item;
    }
    return delegate_ ? delegate_->toolbarItemForItemIdentifier(*this, identifier, true) : nullptr;
}

bool GSToolbar::insertItemWithItemIdentifier(const std::string& identifier, int index) {
    auto item = makeItem(identifier);
    if (!item) {
        return false;
    }
    // With three items, index 9 becomes 3, `before` is null and the item goes to the end; index -1
    // becomes 0.
    index = std::clamp(index, 0, static_cast<int>(items_.size()));
    if (delegate_) {
        // The item has no action yet: what the delegate sets on it here is stored, and apply()
        // shows it below.
        delegate_->toolbarWillAddItem(*this, *item);
    }
    QAction* before =
        index < static_cast<int>(items_.size()) ? items_[static_cast<std::size_t>(index)]->placed_ : nullptr;
    // Moving the unique_ptr into items_ does not move the item, so the lambda's pointer stays
    // good. removeItemAtIndex deletes the action before the item goes.
    GSToolbarItem* raw = item.get();
    if (QWidget* view = raw->view()) {
        raw->placed_ = insertWidget(before, view);
    } else {
        auto* action = new QAction(this);
        QObject::connect(action, &QAction::triggered, this, [raw] { raw->performAction(); });
        insertAction(before, action);
        raw->placed_ = action;
    }
    raw->placed_->setObjectName(QString::fromStdString(identifier));
    raw->toolbar_ = this;
    raw->apply();
    items_.insert(items_.begin() + index, std::move(item));
    return true;
}

void GSToolbar::removeItemAtIndex(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) {
        return;
    }
    // Held in a local past the erase, so that the delegate can still be handed the item; it is
    // destroyed on return. Its view, if it had one, is gone by the time the delegate is told.
    auto item = std::move(items_[static_cast<std::size_t>(index)]);
    items_.erase(items_.begin() + index);
    QAction* placed = item->placed_;
    item->placed_ = nullptr;
    item->toolbar_ = nullptr;
    removeAction(placed);
    // Deleting the placed action deletes the item's view with it.
    delete placed;
    if (delegate_) {
        delegate_->toolbarDidRemoveItem(*this, *item);
    }
}

} // namespace quorvel::host
