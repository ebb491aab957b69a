// The repository toolbar item: its identifiers, the delegate it stands in front of, and what it shows.

#include "Quorvel/coordinator/GitCoordinator.hpp"

#include <gtest/gtest.h>

#include "Quorvel/repository-window/GitRepositoryToolbarItem.hpp"

#include <filesystem>
#include <fstream>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include "Quorvel/core/Session.hpp"
#include "Quorvel/repository-window/Dashboard.hpp"
#include "Quorvel/ui-kit/Beep.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSWindowController.hpp"
#include "host/shell/PluginRegistry.hpp"
#include "testing/ApplicationEnd.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel {
namespace {

using Counts = GitRepositoryToolbarItem::Counts;

// Tests the repository toolbar item from its delegate to a click in a real document window.
// WindowDelegate plays the window's own delegate, with a different answer for most questions, so
// that a ToolbarDelegate in front of it can be seen to add its item, pass questions on and cope
// when the wrapped object goes away. The label and help texts are checked from plain counts. The
// last test registers the item, clicks it in two windows and then takes down the shared
// application state in a fixed order.
class WindowDelegate final : public host::GSToolbarDelegate {
public:
    std::vector<std::string> toolbarAllowedItemIdentifiers(host::GSToolbar&) override { return {"save", "print"}; }
    std::vector<std::string> toolbarDefaultItemIdentifiers(host::GSToolbar&) override { return {"save"}; }
    std::vector<std::string> toolbarSelectableItemIdentifiers(host::GSToolbar&) override { return {"print"}; }
    std::vector<std::string> toolbarImmovableItemIdentifiers(host::GSToolbar&) override { return {"save"}; }
    // Refuses "print" although the allowed list names it, so a forwarded answer can be told from
    // one worked out from that list.
    bool toolbarCanInsertItem(host::GSToolbar&, const std::string& identifier, int) override {
        return identifier == "save";
    }
    std::unique_ptr<host::GSToolbarItem> toolbarItemForItemIdentifier(host::GSToolbar&, const std::string& identifier,
                                                                      bool) override {
        return identifier == "save" ? std::make_unique<host::GSToolbarItem>("save") : nullptr;
    }
    void toolbarWillAddItem(host::GSToolbar&, host::GSToolbarItem& item) override {
        told.push_back("add " + item.itemIdentifier());
    }
    void toolbarDidRemoveItem(host::GSToolbar&, host::GSToolbarItem& item) override {
        told.push_back("remove " + item.itemIdentifier());
    }
    // Records the add and remove notices in order of arrival, which is how the test sees that they
    // were forwarded.
    std::vector<std::string> told;
};

TEST(RepositoryToolbarItem, TheDelegateAddsTheRepositoryItemToWhatItWraps) {
    const std::string repository = "org.quorvel.Quorvel.gitRepository";
    EXPECT_EQ(ToolbarDelegate::repositoryItemIdentifier(), repository);
    host::GSToolbar toolbar("test", nullptr);

    // With nothing wrapped, the delegate offers and makes its own item alone, and answers null or
    // false for a foreign identifier.
    ToolbarDelegate alone;
    EXPECT_EQ(alone.toolbarAllowedItemIdentifiers(toolbar), std::vector<std::string>{repository});
    EXPECT_EQ(alone.toolbarDefaultItemIdentifiers(toolbar), std::vector<std::string>{repository});
    EXPECT_TRUE(alone.toolbarSelectableItemIdentifiers(toolbar).empty());
    EXPECT_TRUE(alone.toolbarImmovableItemIdentifiers(toolbar).empty());
    EXPECT_TRUE(alone.toolbarCanInsertItem(toolbar, repository, 0));
    EXPECT_FALSE(alone.toolbarCanInsertItem(toolbar, "save", 0));
    EXPECT_EQ(alone.toolbarItemForItemIdentifier(toolbar, "save", true), nullptr);
    const auto item = alone.toolbarItemForItemIdentifier(toolbar, repository, true);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->itemIdentifier(), repository);
    EXPECT_EQ(item->label(), QStringLiteral("Repository"));
    EXPECT_EQ(item->paletteLabel(), QStringLiteral("Repository"));
    EXPECT_EQ(item->toolTip(), QStringLiteral("Repository")) << "no invented numbers, nor an uncounted claim";
    EXPECT_EQ(item->visibilityPriority(), host::GSToolbarItem::highVisibilityPriority);
    EXPECT_NE(dynamic_cast<GitRepositoryToolbarItem*>(item->view()), nullptr);

    auto wrapped = std::make_shared<WindowDelegate>();
    ToolbarDelegate front;
    front.setWrappedDelegate(wrapped);
    // The repository item comes after the wrapped delegate's entries in the allowed and default
    // lists; the selectable and immovable lists pass through unchanged.
    EXPECT_EQ(front.toolbarAllowedItemIdentifiers(toolbar), (std::vector<std::string>{"save", "print", repository}));
    EXPECT_EQ(front.toolbarDefaultItemIdentifiers(toolbar), (std::vector<std::string>{"save", repository}));
    EXPECT_EQ(front.toolbarSelectableItemIdentifiers(toolbar), std::vector<std::string>{"print"});
    EXPECT_EQ(front.toolbarImmovableItemIdentifiers(toolbar), std::vector<std::string>{"save"});
    EXPECT_TRUE(front.toolbarCanInsertItem(toolbar, "save", 1));
    EXPECT_FALSE(front.toolbarCanInsertItem(toolbar, "print", 1));
    const auto save = front.toolbarItemForItemIdentifier(toolbar, "save", true);
    // An assertion rather than an expectation, because the item is dereferenced from here on.
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->itemIdentifier(), "save");
    front.toolbarWillAddItem(toolbar, *save);
    front.toolbarDidRemoveItem(toolbar, *save);
    EXPECT_EQ(wrapped->told, (std::vector<std::string>{"add save", "remove save"})) << "passed on";
    // Drops the test's own reference. The front delegate must not keep the wrapped one alive, and
    // falls back to its answers for standing alone.
    wrapped.reset();
    EXPECT_EQ(front.toolbarAllowedItemIdentifiers(toolbar), std::vector<std::string>{repository})
        << "the wrapped one is gone";
    front.toolbarWillAddItem(toolbar, *save); // nothing to pass on to
}

TEST(RepositoryToolbarItem, ShowsOnlyTheCountsItWasGiven) {
    struct Case {
        Counts counts;
        const char* help;
        const char* label;
    };
    // A count that is absent leaves out its part, while a zero is shown: {0, none, none} gives "⎇
    // 0" and {none, none, 1} gives "⎇ ↓1". The order is local changes, commits to push, commits to
    // pull.
    for (const auto& c : std::vector<Case>{
             {{}, "", "⎇"}, // nothing counted: nothing said about changes
             {{0, std::nullopt, std::nullopt}, "0 local changes", "⎇ 0"},
             {{52, 3, 4}, "52 local changes\n3 commits ready to push\n4 commits ready to pull", "⎇ 52 ↑3 ↓4"},
             {{std::nullopt, std::nullopt, 1}, "1 commits ready to pull", "⎇ ↓1"},
         }) {
        EXPECT_EQ(GitRepositoryToolbarItem::helpText(c.counts), QString::fromUtf8(c.help));
        EXPECT_EQ(GitRepositoryToolbarItem::labelText(c.counts), QString::fromUtf8(c.label));
    }
    GitRepositoryToolbarItem item;
    // helpText gives an empty string for empty counts, yet the widget's tool tip still reads
    // "Repository".
    EXPECT_EQ(item.toolTip(), QStringLiteral("Repository")) << "a new item invents no numbers and claims nothing";
    EXPECT_EQ(item.text(), QStringLiteral("⎇"));
}

TEST(RepositoryToolbarItem, EveryDocumentWindowShowsItAndAClickOpensThatDocumentsRepositoryWindow) {
    git::testing::TemporaryRepository repository;
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // commit reads it.
    std::ofstream(repository.root() / "Sans.glyphs") << "{\n.formatVersion = 3;\n}\n";
    repository.commitAll("first");
    QTemporaryDir outside;
    const auto loose = std::filesystem::path(outside.path().toStdString()) / "Loose.glyphs";
    std::ofstream(loose) << "{\n.formatVersion = 3;\n}\n";

    auto& application = host::GSApplication::shared();
    // Opened before the registration, while the other document is opened after it, so both
    // existing and later windows are covered.
    const auto tracked = application.openDocument(repository.root() / "Sans.glyphs", false);
    ASSERT_TRUE(registerRepositoryToolbarItem());
    EXPECT_FALSE(registerRepositoryToolbarItem()) << "once";
    const auto untracked = application.openDocument(loose, false);
    const auto session = core::Session::make();
    session->link(tracked);
    // The coordinator arrives some time after the link, so the test runs the event loop until it
    // is there, for at most 300000 ms (five minutes).
    ASSERT_TRUE(QTest::qWaitFor([&] { return session->coordinator() != nullptr; }, 300000));
    int beeps = 0;
    // The handler holds a reference to beeps. Being declared later, beepHandler is destroyed
    // first, so the reference cannot outlive the counter.
    const auto beepHandler = installSystemBeepHandler([&] { ++beeps; });
    // A plain page: the window alone is the subject here, not the status of its working copy.
    struct PlainPages final : Dashboard::WorkingCopyPages {
        QWidget* makePage(Dashboard&) const override { return new QWidget(); }
    };
    auto plainPages = Dashboard::installWorkingCopyPages(std::make_shared<PlainPages>());

    // Clicks the last toolbar item of the document's window and returns its view, or null if there
    // is none. It uses expectations with explicit returns because the fatal assertions work only
    // in functions returning void.
    const auto clickItemOf = [](const host::GSDocument& document) -> GitRepositoryToolbarItem* {
        auto* toolbar = document.windowController()->toolbar();
        const auto& items = toolbar->items();
        EXPECT_FALSE(items.empty());
        // Calling back() on an empty list would be undefined, so the lambda leaves here after the
        // failed expectation.
        if (items.empty()) {
            return nullptr;
        }
        EXPECT_EQ(items.back()->itemIdentifier(), ToolbarDelegate::repositoryItemIdentifier())
            << "at the end, after the window's own items";
        auto* view = dynamic_cast<GitRepositoryToolbarItem*>(items.back()->view());
        EXPECT_NE(view, nullptr);
        if (view) {
            QTest::mouseClick(view, Qt::LeftButton);
        }
        return view;
    };
    ASSERT_NE(clickItemOf(*tracked), nullptr) << "a window made before the registration";
    // Looks the window up by the session's coordinator, which ties it to the tracked document; its
    // visibility shows that the click opened it.
    auto* window = Dashboard::dashboard(session->coordinator());
    EXPECT_TRUE(window->isVisible()) << "the repository window of the clicked window's document";
    EXPECT_EQ(beeps, 0);

    ASSERT_NE(clickItemOf(*untracked), nullptr) << "a window made after it";
    // The counter was still 0 after the tracked document's click, so this one beep belongs to the
    // untracked document.
    EXPECT_EQ(beeps, 1) << "a document without a repository beeps";

    // The window closes before its page provider is withdrawn, and the session is unlinked before
    // its document closes. The application and the registry are shared, so what stays behind would
    // reach later tests.
    window->close();
    plainPages.end();
    host::PluginRegistry::shared().reset();
    session->link(nullptr);
    application.closeDocument(*tracked, false);
    application.closeDocument(*untracked, false);
    // Objects given to deleteLater wait for an event loop, and none runs between here and the
    // test's end, so their deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    testing::finishBackgroundWork();
}

} // namespace
} // namespace quorvel
