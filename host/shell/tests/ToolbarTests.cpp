// The document window's tool bar: items by identifier from the window's delegate and from the delegates plug-ins
// register in front of it, their labels, images and help texts, and their actions.

#include <string>
#include <vector>

#include <QAction>
#include <QPixmap>
#include <QToolButton>

#include <gtest/gtest.h>

#include "host/GSFont.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSToolbar.hpp"
#include "host/shell/GSWindowController.hpp"
#include "host/shell/PluginRegistry.hpp"
#include "testing/ShellTestSupport.hpp"

namespace quorvel::host {
namespace {

// Checks how a window's tool bar is filled through a chain of delegates. The test registers a
// factory, which makes one FrontDelegate per window around the window's own delegate; the tool bar
// asks the front one for identifiers and for their items, and the front one passes on those it
// does not make itself. Clicks, additions and removals come back to FrontDelegate, whose records
// the test reads. The registry and the application are shared by the process, so TearDown undoes
// the registration and closes the documents.
std::vector<std::string> identifiersOf(const GSToolbar& toolbar) {
    std::vector<std::string> identifiers;
    for (const auto& item : toolbar.items()) {
        identifiers.push_back(item->itemIdentifier());
    }
    return identifiers;
}

/// Stands in front of another delegate, adds "test.button" (a plain item) and "test.view" (a button view), and
/// records what it is told.
class FrontDelegate final : public GSToolbarDelegate {
public:
    // Holds the wrapped delegate weakly, so it does not keep it alive; the three methods that pass
    // on a call check whether it is gone.
    explicit FrontDelegate(std::weak_ptr<GSToolbarDelegate> wrapped) : wrapped_(std::move(wrapped)) {}

    std::vector<std::string> toolbarAllowedItemIdentifiers(GSToolbar& toolbar) override {
        auto identifiers =
            wrapped_.expired() ? std::vector<std::string>{} : wrapped_.lock()->toolbarAllowedItemIdentifiers(toolbar);
        identifiers.insert(identifiers.end(), {"test.button", "test.view"});
        return identifiers;
    }
    std::vector<std::string> toolbarDefaultItemIdentifiers(GSToolbar& toolbar) override {
        auto identifiers =
            wrapped_.expired() ? std::vector<std::string>{} : wrapped_.lock()->toolbarDefaultItemIdentifiers(toolbar);
        // The last identifier has no item in either delegate. With the window's own flexible space
        // that makes four identifiers but three items on the bar.
        identifiers.insert(identifiers.end(), {"test.button", "test.view", "test.unknown"});
        return identifiers;
    }
    std::unique_ptr<GSToolbarItem> toolbarItemForItemIdentifier(GSToolbar& toolbar, const std::string& identifier,
                                                                bool willBeInserted) override {
        // The action keeps a pointer to this delegate, so the delegate must outlive the clicks on
        // its items; the test holds it in its vector.
        auto record = [this](GSToolbarItem& sender) { clicked.push_back(&sender); };
        if (identifier == "test.button") {
            auto item = std::make_unique<GSToolbarItem>(identifier);
            item->setLabel(QStringLiteral("Button"));
            item->setPaletteLabel(QStringLiteral("Button in Palette"));
            QPixmap image(16, 16);
            image.fill(Qt::red);
            item->setImage(QIcon(image));
            item->setToolTip(QStringLiteral("Does the test thing"));
            item->setAction(record);
            return item;
        }
        if (identifier == "test.view") {
            auto item = std::make_unique<GSToolbarItem>(identifier);
            item->setLabel(QStringLiteral("View"));
            item->setVisibilityPriority(GSToolbarItem::highVisibilityPriority);
            item->setView(new QToolButton());
            item->setAction(record);
            return item;
        }
        const auto wrapped = wrapped_.lock();
        // The lock into a local keeps the wrapped delegate alive for the length of the call. Null
        // means that there is no item for this identifier, or that the wrapped delegate is gone.
        return wrapped ? wrapped->toolbarItemForItemIdentifier(toolbar, identifier, willBeInserted) : nullptr;
    }
    // Keeps a copy of the identifier, not the item, so the record stays readable after the item is
    // gone.
    void toolbarWillAddItem(GSToolbar&, GSToolbarItem& item) override { added.push_back(item.itemIdentifier()); }
    void toolbarDidRemoveItem(GSToolbar&, GSToolbarItem& item) override { removed.push_back(item.itemIdentifier()); }

    std::vector<GSToolbarItem*> clicked;
    std::vector<std::string> added;
    std::vector<std::string> removed;

private:
    std::weak_ptr<GSToolbarDelegate> wrapped_;
};

class ToolbarTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Goes first, while the windows are open: they drop back to their own delegate before they
        // close.
        PluginRegistry::shared().reset();
        for (const auto& document : documents_) {
            GSApplication::shared().closeDocument(*document, false);
        }
        testing::deleteClosedWindows();
    }

    GSWindowController& openWindow() {
        auto document = GSDocument::untitled(std::make_shared<GSFont>(), "Toolbar");
        GSApplication::shared().addDocument(document, false);
        documents_.push_back(document);
        auto* window = document->windowController();
        window->show();
        return *window;
    }

    /// Registers a FrontDelegate; `made` collects each window's.
    void registerFront(std::vector<std::shared_ptr<FrontDelegate>>& made) {
        // The factory refers to the caller's vector, so no window may ask for a delegate once that
        // vector is gone. A failed assertion here only leaves this helper, not the test.
        ASSERT_TRUE(PluginRegistry::shared().registerToolbarDelegate(
            "test.front", [&made](std::weak_ptr<GSToolbarDelegate> wrapped) {
                auto delegate = std::make_shared<FrontDelegate>(std::move(wrapped));
                made.push_back(delegate);
                return delegate;
            }));
    }

    std::vector<std::shared_ptr<GSDocument>> documents_;
};

TEST_F(ToolbarTest, RegisteredDelegatesStandInFrontOfTheWindowsOwnInOpenAndNewWindows) {
    // Opened before the registration, so that the registration has to reach a window that already
    // stands. Its delegate is made first, as made[0], and the next window's is made[1].
    auto& before = openWindow();
    ASSERT_NE(before.toolbar(), nullptr);
    EXPECT_EQ(before.toolbar()->identifier(), "GSDocumentWindowToolbar");
    EXPECT_EQ(identifiersOf(*before.toolbar()), std::vector<std::string>{GSToolbar::flexibleSpaceItemIdentifier})
        << "the window's own delegate: a flexible space, so plug-in items stand at the end";

    std::vector<std::shared_ptr<FrontDelegate>> made;
    registerFront(made);
    EXPECT_FALSE(PluginRegistry::shared().registerToolbarDelegate("test.front", [](std::weak_ptr<GSToolbarDelegate>) {
        return std::make_shared<GSToolbarDelegate>();
    })) << "a second registration under the same name";
    auto& after = openWindow();
    ASSERT_EQ(made.size(), 2U) << "one delegate per window, the open one included";

    const std::vector<std::string> expected{GSToolbar::flexibleSpaceItemIdentifier, "test.button", "test.view"};
    for (auto* window : {&before, &after}) {
        EXPECT_EQ(identifiersOf(*window->toolbar()), expected) << "an identifier without an item is left out";
        EXPECT_EQ(window->toolbar()->delegate(), made[window == &before ? 0 : 1]);
    }
    EXPECT_EQ(made[1]->added, expected) << "each addition is told to the delegate";
    // The spaces at the front come from the window's own delegate, which allows two kinds but
    // shows one by default.
    EXPECT_EQ(made[1]->toolbarAllowedItemIdentifiers(*after.toolbar()),
              (std::vector<std::string>{GSToolbar::spaceItemIdentifier, GSToolbar::flexibleSpaceItemIdentifier,
                                        "test.button", "test.view"}))
        << "the wrapped delegate is the window's own";

    // A plain item is a tool-bar button with the item's label, image and help text.
    auto* button = after.toolbar()->itemWithIdentifier("test.button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolbar(), after.toolbar());
    EXPECT_EQ(button->toolbar()->windowController(), &after);
    EXPECT_EQ(button->paletteLabel(), QStringLiteral("Button in Palette"));
    // The action carries the item's identifier as its object name, which is how it is found here.
    auto* action = after.toolbar()->findChild<QAction*>(QStringLiteral("test.button"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Button"));
    EXPECT_EQ(action->toolTip(), QStringLiteral("Does the test thing"));
    EXPECT_FALSE(action->icon().isNull());
    // QToolBar makes this button for the action, so the click takes the way of a user's click.
    auto* shown = qobject_cast<QToolButton*>(after.toolbar()->widgetForAction(action));
    ASSERT_NE(shown, nullptr);
    shown->click();
    ASSERT_EQ(made[1]->clicked.size(), 1U);
    EXPECT_EQ(made[1]->clicked[0], button) << "the item is the sender";

    // A button view runs the item's action; a disabled item runs nothing.
    auto* viewItem = after.toolbar()->itemWithIdentifier("test.view");
    ASSERT_NE(viewItem, nullptr);
    EXPECT_EQ(viewItem->visibilityPriority(), GSToolbarItem::highVisibilityPriority);
    auto* view = qobject_cast<QToolButton*>(viewItem->view());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), after.toolbar());
    view->click();
    ASSERT_EQ(made[1]->clicked.size(), 2U);
    EXPECT_EQ(made[1]->clicked[1], viewItem);
    button->setEnabled(false);
    EXPECT_FALSE(action->isEnabled());
    // Called straight on the item, past the disabled button, so the count staying at 2 shows that
    // the item itself checks.
    button->performAction();
    EXPECT_EQ(made[1]->clicked.size(), 2U);
    EXPECT_TRUE(made[0]->clicked.empty()) << "the other window's items were not clicked";

    // Inserting and removing by identifier.
    EXPECT_FALSE(after.toolbar()->insertItemWithItemIdentifier("test.unknown", 0));
    // Index 99 lies past the three items, so the space goes to the end, at index 3.
    EXPECT_TRUE(after.toolbar()->insertItemWithItemIdentifier(GSToolbar::spaceItemIdentifier, 99));
    EXPECT_EQ(after.toolbar()->items().back()->itemIdentifier(), GSToolbar::spaceItemIdentifier) << "clamped";
    QPointer<QWidget> removedView = view;
    // The bar now holds flexible space, button, view, space: index 2 is the view. Index 42 matches
    // nothing and is ignored, so a single removal is recorded.
    after.toolbar()->removeItemAtIndex(2);
    after.toolbar()->removeItemAtIndex(42);
    EXPECT_EQ(identifiersOf(*after.toolbar()),
              (std::vector<std::string>{GSToolbar::flexibleSpaceItemIdentifier, "test.button",
                                        GSToolbar::spaceItemIdentifier}));
    EXPECT_EQ(made[1]->removed, std::vector<std::string>{"test.view"});
    EXPECT_TRUE(removedView.isNull()) << "a removed item's view goes with it";

    // The registration goes away: the windows fall back to their own delegate.
    PluginRegistry::shared().reset();
    // Only the default list is left: the space inserted by hand is gone too.
    EXPECT_EQ(identifiersOf(*after.toolbar()), std::vector<std::string>{GSToolbar::flexibleSpaceItemIdentifier});
    EXPECT_NE(after.toolbar()->delegate(), made[1]);
}

TEST(ToolbarItem, AViewThatWasNeverPlacedGoesWithItsItem) {
    // The view has no parent here, so only the item can delete it; the QPointer shows whether it
    // did.
    QPointer<QWidget> view = new QToolButton();
    {
        GSToolbarItem item("lonely");
        item.setView(view);
        item.performAction(); // no action: nothing happens
    }
    EXPECT_TRUE(view.isNull());
}

} // namespace
} // namespace quorvel::host
