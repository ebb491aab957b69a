#pragma once

// The tool bar of a document window whose items are named by identifiers and made by a delegate: the window's own
// delegate, or a plug-in's delegate standing in front of it (PluginRegistry::registerToolbarDelegate).
//
//     class MyDelegate : public GSToolbarDelegate {
//         std::vector<std::string> toolbarDefaultItemIdentifiers(GSToolbar&) override { return {"my.item"}; }
//         std::unique_ptr<GSToolbarItem> toolbarItemForItemIdentifier(GSToolbar&, const std::string& id,
//                                                                     bool) override { ... }
//     };
//     window.toolbar()->setDelegate(delegate); // the items become the delegate's default ones
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QToolBar>

class QAction;

namespace quorvel::host {

class GSToolbar;
class GSWindowController;

/// One item of a tool bar: a button made of label, image and help text, or a view of its own.
class GSToolbarItem {
public:
    /// Visibility priorities: the standard one and the high one of items that should stay visible.
    static constexpr int standardVisibilityPriority = 0;
    static constexpr int highVisibilityPriority = 1000;

    explicit GSToolbarItem(std::string identifier);
    /// Deletes a view that was never placed in a tool bar.
    ~GSToolbarItem();
    GSToolbarItem(const GSToolbarItem&) = delete;
    GSToolbarItem& operator=(const GSToolbarItem&) = delete;

    const std::string& itemIdentifier() const { return identifier_; }
    QString label() const { return label_; }
    void setLabel(QString label);
    /// The label in the customisation palette; the label when unset.
    QString paletteLabel() const { return paletteLabel_.isEmpty() ? label_ : paletteLabel_; }
    void setPaletteLabel(QString label) { paletteLabel_ = std::move(label); }
    QIcon image() const { return image_; }
    void setImage(QIcon image);
    QString toolTip() const { return toolTip_; }
    void setToolTip(QString toolTip);
    int visibilityPriority() const { return visibilityPriority_; }
    void setVisibilityPriority(int priority) { visibilityPriority_ = priority; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    /// A view shown in place of the button; the item owns it until the tool bar takes it. A view that is a
    /// button runs the item's action when clicked.
    QWidget* view() const { return view_; }
    void setView(QWidget* view);

    /// What a click runs; the item is the sender.
    using Action = std::function<void(GSToolbarItem&)>;
    void setAction(Action action) { action_ = std::move(action); }
    bool hasAction() const { return static_cast<bool>(action_); }
    /// Runs the action (nothing without one, or while disabled).
    void performAction();

    /// The tool bar showing the item; null before it is placed.
    GSToolbar* toolbar() const { return toolbar_; }

private:
    friend class GSToolbar;
    void apply();

    const std::string identifier_;
    QString label_;
    QString paletteLabel_;
    QIcon image_;
    QString toolTip_;
    int visibilityPriority_ = standardVisibilityPriority;
    bool enabled_ = true;
    QPointer<QWidget> view_;
    Action action_;
    GSToolbar* toolbar_ = nullptr;
    QAction* placed_ = nullptr;
};

/// What a tool bar asks of its delegate. Every answer has a default: no identifiers, no item, nothing to do.
class GSToolbarDelegate {
public:
    virtual ~GSToolbarDelegate() = default;
    virtual std::vector<std::string> toolbarAllowedItemIdentifiers(GSToolbar&) { return {}; }
    /// The items of a new tool bar, in order.
    virtual std::vector<std::string> toolbarDefaultItemIdentifiers(GSToolbar&) { return {}; }
    virtual std::vector<std::string> toolbarSelectableItemIdentifiers(GSToolbar&) { return {}; }
    virtual std::vector<std::string> toolbarImmovableItemIdentifiers(GSToolbar&) { return {}; }
    virtual bool toolbarCanInsertItem(GSToolbar&, const std::string& /*identifier*/, int /*index*/) { return false; }
    /// A new item for the identifier; null when the delegate makes none.
    virtual std::unique_ptr<GSToolbarItem> toolbarItemForItemIdentifier(GSToolbar&, const std::string& /*identifier*/,
                                                                        bool /*willBeInserted*/) {
        return nullptr;
    }
    virtual void toolbarWillAddItem(GSToolbar&, GSToolbarItem&) {}
    virtual void toolbarDidRemoveItem(GSToolbar&, GSToolbarItem&) {}
};

class GSToolbar : public QToolBar {
    Q_OBJECT

public:
    /// Items the tool bar makes itself, whatever the delegate: a fixed and a flexible space.
    static constexpr const char* spaceItemIdentifier = "NSToolbarSpaceItem";
    static constexpr const char* flexibleSpaceItemIdentifier = "NSToolbarFlexibleSpaceItem";

    GSToolbar(std::string identifier, GSWindowController* windowController, QWidget* parent = nullptr);
    ~GSToolbar() override;

    const std::string& identifier() const { return identifier_; }
    GSWindowController* windowController() const { return windowController_; }

    const std::shared_ptr<GSToolbarDelegate>& delegate() const { return delegate_; }
    /// Sets the delegate and replaces the items by its default ones (each removal and addition is told to it).
    void setDelegate(std::shared_ptr<GSToolbarDelegate> delegate);

    const std::vector<std::unique_ptr<GSToolbarItem>>& items() const { return items_; }
    /// The first item with the identifier; null when there is none.
    GSToolbarItem* itemWithIdentifier(const std::string& identifier) const;
    /// Asks the delegate for the item and places it at `index` (clamped to the items); false when none is made.
    bool insertItemWithItemIdentifier(const std::string& identifier, int index);
    /// Removes the item at `index`; out of range does nothing.
    void removeItemAtIndex(int index);

private:
    std::unique_ptr<GSToolbarItem> makeItem(const std::string& identifier);

    const std::string identifier_;
    GSWindowController* const windowController_;
    std::shared_ptr<GSToolbarDelegate> delegate_;
    std::vector<std::unique_ptr<GSToolbarItem>> items_;
};

} // namespace quorvel::host
