#include "Quorvel/diff-container/DiffPreviewViewController.hpp"
#include "Quorvel/diff-container/DiffTextViewController.hpp"
#include "Quorvel/diff-container/DiffViewController.hpp"
#include "Quorvel/diff-container/DiffVisualViewController.hpp"
#include "Quorvel/diff-container/tests/DiffContainerTestSupport.hpp"
#include "Quorvel/diff-view/DiffOutlineViewController.hpp"
#include "diff-tree/DictionaryDiffItem.hpp"
#include "testing/EventLoop.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QSplitter>

#include <set>

using namespace quorvel;
namespace support = quorvel::testing;
using Page = DiffViewController::Page;

namespace {

constexpr std::string_view before = "{a = 1; b = (x, y); c = {d = 1;};}";
constexpr std::string_view after = "{a = 2; b = (x, z); c = {d = 1;};}";

DiffPresentation<DisplayDiff::Content> textPresentation(std::optional<StagingPresentation> staging = std::nullopt) {
    return {support::textDiff("one\n", "two\n"), std::move(staging), std::nullopt};
}

DiffPresentation<DisplayDiff::Content> outlinePresentation(std::optional<StagingPresentation> staging = std::nullopt) {
    return {support::outline(before, after), std::move(staging), std::nullopt};
}

/// An outline that records what the page asks of it.
struct RecordingOutline final : DiffVisualViewController::OutlinePane {
    QWidget widget;
    std::vector<bool> presentations; // the scroll flag of each
    std::vector<git::StagingStatus> stagingUpdates;
    QWidget* view() override { return &widget; }
    void present(const DiffPresentation<OutlineDiff>&, bool scrollToTop) override {
        presentations.push_back(scrollToTop);
    }
    void updateRootStagingState(const git::StagingStatus& status) override { stagingUpdates.push_back(status); }

    static RecordingOutline* install(DiffVisualViewController& page) {
        auto pane = std::make_unique<RecordingOutline>();
        auto* outline = pane.get();
        page.setOutlinePane(std::move(pane));
        return outline;
    }
};

/// Notes each paint of a widget in a shared record.
struct PaintRecord final : QObject {
    std::vector<std::string>& events;
    PaintRecord(QWidget* widget, std::vector<std::string>& record) : events(record) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            events.emplace_back("paint");
        }
        return false;
    }
};

} // namespace

TEST(DiffViewController, SwitchesToThePageThatFitsTheDiff) {
    support::TemporaryDefaults defaults;
    DiffViewController container(nullptr, &defaults.defaults);
    EXPECT_EQ(container.selectedPage(), Page::text);

    QCoro::waitFor(container.present(outlinePresentation()));
    EXPECT_EQ(container.selectedPage(), Page::visual);
    ASSERT_TRUE(container.visualViewController()->rootDiffItem());

    QCoro::waitFor(container.present(textPresentation()));
    EXPECT_EQ(container.selectedPage(), Page::text);
    EXPECT_EQ(container.textViewController()->sections().size(), 1u);

    // A directory or a file shown as parts changes no page.
    QCoro::waitFor(container.present({DisplayDiff::Directory{}, std::nullopt, std::nullopt}));
    QCoro::waitFor(container.present({DisplayDiff::VirtualizedFile{}, std::nullopt, std::nullopt}));
    EXPECT_EQ(container.selectedPage(), Page::text);
}

TEST(DiffViewController, KeepsTheTextPageVisibleUntilTheVisualPageHasBuiltItsTree) {
    support::TemporaryDefaults defaults;
    DiffViewController container(nullptr, &defaults.defaults);
    const auto info = support::infoOf("font.glyphs", " M", "first");
    // The switch happens only once the visual page holds its tree (built on the work pool without a coordinator).
    bool treeWhenSwitching = false;
    QObject::connect(&container, &QStackedWidget::currentChanged,
                     [&] { treeWhenSwitching = container.visualViewController()->rootDiffItem() != nullptr; });
    auto task = container.present(outlinePresentation(StagingPresentation{info, nullptr}));
    EXPECT_EQ(container.presentedDiffDigest(), info.digest);
    QCoro::waitFor(task);
    EXPECT_EQ(container.selectedPage(), Page::visual);
    EXPECT_TRUE(treeWhenSwitching);
}

// The first paint of a page whose rows were just made waits for a later turn of the event loop (on a large font
// each is a frame): it comes, and the page answers paints from then on.
TEST(DiffViewController, PaintsThePageOnceItsRowsAreMade) {
    support::TemporaryDefaults defaults;
    DiffViewController container(nullptr, &defaults.defaults);
    container.resize(600, 400);
    container.show();
    QCoreApplication::processEvents();
    auto* outline = container.visualViewController()->outlineViewController();
    std::vector<std::string> events;
    PaintRecord record(outline->outlineView()->viewport(), events);
    QCoro::waitFor(container.present(outlinePresentation()));
    EXPECT_TRUE(support::waitUntil([&] { return !events.empty(); }, 300000)) << "the page is painted";
    events.clear();
    outline->outlineView()->viewport()->update();
    EXPECT_TRUE(support::waitUntil([&] { return !events.empty(); }, 300000)) << "and paints again";
}

TEST(DiffViewController, TakesTheDigestOnlyFromStagingContextsAndInfos) {
    support::TemporaryDefaults defaults;
    DiffViewController container(nullptr, &defaults.defaults);
    auto* outline = RecordingOutline::install(*container.visualViewController());

    // The glyph inspector's popover presents without a staging context: the digest stays empty.
    QCoro::waitFor(container.present(outlinePresentation()));
    EXPECT_FALSE(container.presentedDiffDigest());

    const auto first = support::infoOf("font.glyphs", " M", "first");
    const auto second = support::infoOf("font.glyphs", "M ", "second");
    QCoro::waitFor(container.present({DisplayDiff::Directory{}, StagingPresentation{first, nullptr}, std::nullopt}));
    EXPECT_EQ(container.presentedDiffDigest(), first.digest);
    // With the visual page showing, the info also reaches it (the outline re-applies the staging state).
    EXPECT_EQ(outline->stagingUpdates.size(), 1u);

    container.updateInfo(second);
    EXPECT_EQ(container.presentedDiffDigest(), second.digest);
    EXPECT_EQ(outline->stagingUpdates.back(), second.statusEntry.status);

    // On the text page an info changes only the digest.
    QCoro::waitFor(container.present(textPresentation()));
    const auto updates = outline->stagingUpdates.size();
    container.updateInfo(first);
    EXPECT_EQ(container.presentedDiffDigest(), first.digest);
    EXPECT_EQ(outline->stagingUpdates.size(), updates);
}

TEST(DiffVisualViewController, KeepsTheTreeOfAnUnchangedDiff) {
    support::TemporaryDefaults defaults;
    DiffVisualViewController page(nullptr, &defaults.defaults);
    auto* outline = RecordingOutline::install(page);

    QCoro::waitFor(page.present({support::outline(before, after), std::nullopt, std::nullopt}));
    const auto root = page.rootDiffItem();
    ASSERT_TRUE(root);
    EXPECT_EQ(outline->presentations, std::vector<bool>{false}); // never scrolled without a staging context

    // The same diff again without a staging context: nothing happens.
    QCoro::waitFor(page.present({support::outline(before, after), std::nullopt, std::nullopt}));
    EXPECT_EQ(page.rootDiffItem(), root);
    EXPECT_EQ(outline->presentations.size(), 1u);

    // The same diff of the same entry with a staging context: only the staging state is applied again.
    const auto entry = support::infoOf("font.glyphs", "M ");
    QCoro::waitFor(page.present({support::outline(before, after), StagingPresentation{entry, nullptr}, std::nullopt}));
    EXPECT_EQ(outline->presentations, (std::vector<bool>{false, true})); // a new entry scrolls to the top
    QCoro::waitFor(page.present({support::outline(before, after), StagingPresentation{entry, nullptr}, std::nullopt}));
    EXPECT_EQ(outline->presentations.size(), 2u);
    EXPECT_EQ(outline->stagingUpdates, std::vector{entry.statusEntry.status});

    // A changed diff of the same entry is presented without scrolling.
    QCoro::waitFor(
        page.present({support::outline(before, "{a = 3;}"), StagingPresentation{entry, nullptr}, std::nullopt}));
    EXPECT_NE(page.rootDiffItem(), root);
    EXPECT_EQ(outline->presentations, (std::vector<bool>{false, true, false}));
}

// Trees are built off the GUI thread: a large file's tree that ends after a later presentation's must not replace it.
TEST(DiffVisualViewController, PresentsTheNewestTreeWhicheverBuildEndsLast) {
    support::TemporaryDefaults defaults;
    DiffVisualViewController page(nullptr, &defaults.defaults);
    RecordingOutline::install(page);
    std::string large = "{";
    std::string changed = "{";
    for (int key = 0; key < 20000; ++key) {
        large += "k" + std::to_string(key) + " = 1;";
        changed += "k" + std::to_string(key) + " = 2;";
    }
    auto slow = page.present({support::outline(large + "}", changed + "}"), std::nullopt, std::nullopt});
    auto fast = page.present({support::outline(before, "{a = 3;}"), std::nullopt, std::nullopt});
    QCoro::waitFor(fast);
    QCoro::waitFor(slow);
    ASSERT_TRUE(page.rootDiffItem());
    EXPECT_LT(page.rootDiffItem()->changedChildItems().count(), 10u) << "the later presentation's tree stands";
}

TEST(DiffVisualViewController, TopItemsFollowTheVirtualFile) {
    const auto root = DiffItem::create(support::outlineDiffOf(before, after));
    const auto keysOf = [&](const TopDiffItems& items) {
        std::set<std::string> keys;
        for (const auto& item : items.itemSet()) {
            keys.insert(item->path().back().description());
        }
        return keys;
    };
    const auto withKeys = [](std::initializer_list<const char*> keys) {
        auto environment = support::environment();
        environment.virtualFile = VirtualFile{git::StatusPath::common(*RelativeFilePath::checked("font.glyphs")),
                                              *git::StagingStatus::fromRawValue(" M"),
                                              {"part"},
                                              {}};
        for (const char* key : keys) {
            environment.virtualFile->keySet.insert(ByteString(key));
        }
        return environment;
    };

    // No virtual file: the root's children.
    const auto whole = TopDiffItems::of(root, support::environment());
    ASSERT_TRUE(whole.asTransparent());
    EXPECT_EQ(whole.asTransparent()->item, root);

    // Several keys: the changed elements only; keys the root lacks add nothing.
    const auto several = TopDiffItems::of(root, withKeys({"a", "c", "missing"}));
    ASSERT_TRUE(several.asSubset());
    EXPECT_EQ(keysOf(several), std::set<std::string>{"a"});
    EXPECT_TRUE(TopDiffItems::of(root, withKeys({})).asSubset()->items.empty());

    // One key: that element's children, even when it is unchanged.
    const auto one = TopDiffItems::of(root, withKeys({"c"}));
    ASSERT_TRUE(one.asTransparent());
    EXPECT_EQ(one.asTransparent()->item->status(), DiffItem::Status::equal);

    // A replaced key shows both halves.
    const auto replaced = DiffItem::create(support::outlineDiffOf("{a = 1;}", "{a = (1);}"));
    const auto halves = TopDiffItems::of(replaced, withKeys({"a"}));
    ASSERT_TRUE(halves.asSubset());
    EXPECT_EQ(halves.asSubset()->items.size(), 2u);
}

TEST(DiffVisualViewController, UpdateInfoOfAnotherPartKeepsTheTreeAndSwapsTheTopItems) {
    support::TemporaryDefaults defaults;
    DiffVisualViewController page(nullptr, &defaults.defaults);
    auto* outline = RecordingOutline::install(page);

    // Before any presentation only the staging state goes to the outline.
    page.updateInfo(support::infoOf("font.glyphs"));
    EXPECT_EQ(outline->stagingUpdates.size(), 1u);
    EXPECT_TRUE(outline->presentations.empty());

    const auto base = git::StatusPath::common(*RelativeFilePath::checked("font.glyphs"));
    const auto partInfo = [&](const char* key) {
        VirtualFile part{base, *git::StagingStatus::fromRawValue(" M"), {key}, {ByteString(key)}};
        auto info = support::infoOf("font.glyphs");
        info.statusEntry.view = StatusEntry::View::virtualFile(part);
        info.id = DisplayDiff::rowIdentifier(info.statusEntry);
        return info;
    };
    auto diff = support::outline(before, after);
    diff.environment.virtualFile = *partInfo("a").statusEntry.view.asVirtual();
    QCoro::waitFor(page.present({diff, StagingPresentation{partInfo("a"), nullptr}, std::nullopt}));
    const auto root = page.rootDiffItem();
    ASSERT_TRUE(page.topDiffItems().asTransparent());
    EXPECT_EQ(page.topDiffItems().asTransparent()->item->path().back().description(), "a");

    page.updateInfo(partInfo("b"));
    EXPECT_EQ(page.rootDiffItem(), root);
    ASSERT_TRUE(page.topDiffItems().asTransparent());
    EXPECT_EQ(page.topDiffItems().asTransparent()->item->path().back().description(), "b");
    EXPECT_EQ(outline->presentations.back(), true);
    EXPECT_EQ(page.presentation()->staging->info.id, partInfo("b").id);
}

TEST(DiffVisualViewController, KeepsItsDividerPositionInTheSettings) {
    support::TemporaryDefaults defaults;
    EXPECT_EQ(DiffVisualViewController::splitViewAutosaveName().toStdString(),
              "org.quorvel.Quorvel.DiffVisualSplitView");
    int kept = 0; // the outline's minimum height may move the divider a little
    {
        DiffVisualViewController page(nullptr, &defaults.defaults);
        page.resize(400, 600);
        page.show();
        page.splitView()->setSizes({150, 450});
        Q_EMIT page.splitView()->splitterMoved(150, 1);
        kept = page.splitView()->sizes().value(0);
        EXPECT_NEAR(kept, 150, 8);
    }
    EXPECT_TRUE(defaults.defaults.holdsStoredValue(DiffVisualViewController::splitViewAutosaveName()));
    DiffVisualViewController restored(nullptr, &defaults.defaults);
    restored.resize(400, 600);
    restored.show();
    EXPECT_NEAR(restored.splitView()->sizes().value(0), kept, 2);
}

// The page starts with the structural diff view below the preview: it lists the presented tree, and the rows
// selected in it become the preview's selected paths.
TEST(DiffVisualViewController, ShowsTheStructuralOutlineWhoseSelectionReachesThePreview) {
    support::TemporaryDefaults defaults;
    DiffVisualViewController page(nullptr, &defaults.defaults);
    auto* outline = page.outlineViewController();
    ASSERT_TRUE(outline);
    EXPECT_EQ(page.outlinePane()->view(), outline);

    QCoro::waitFor(page.present({support::outline(before, after), std::nullopt, std::nullopt}));
    ASSERT_EQ(outline->rootDiffItem(), page.rootDiffItem());
    std::set<std::string> keys;
    for (const auto& item : outline->model()->childItems(nullptr)) {
        keys.insert(item->path().back().description());
    }
    EXPECT_EQ(keys, (std::set<std::string>{"a", "b"})); // the unchanged "c" is no row of its own

    auto& state = page.previewViewController()->state();
    const auto root = page.rootDiffItem()->asItem<DictionaryDiffItem>();
    const auto a = root->value("a")->source();
    ASSERT_TRUE(outline->showItem(a));
    EXPECT_EQ(state.selectedHandlePaths(), std::vector<DiffItem::Path>{a->path()});
    outline->outlineView()->clearSelection();
    EXPECT_TRUE(state.selectedHandlePaths().empty());

    // Another pane can take the slot (the page then has no structural outline of its own).
    RecordingOutline::install(page);
    EXPECT_EQ(page.outlineViewController(), nullptr);
}
