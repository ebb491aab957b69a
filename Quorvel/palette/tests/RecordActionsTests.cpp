// The actions on a version and their menu, over small repositories the tests write: the menu's items and their
// enabling, copying the hash, saving a version to a file, opening it in a new window, tabs with what it changed;
// and the reference picker's menu.

#include "Quorvel/coordinator/GitCoordinator.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>

#include <filesystem>
#include <fstream>

#include <QCoro/QCoroTask>

#include "Quorvel/changesets/ChangesetStore.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/palette/ReferencePicker.hpp"
#include "Quorvel/palette/SessionRecordActions.hpp"
#include "Quorvel/platform/UserNotificationCenter.hpp"
#include "Quorvel/restoration/RestorationInfo.hpp"
#include "Quorvel/restoration/RestoreMenuActions.hpp"
#include "Quorvel/ui-kit/Beep.hpp"
#include "foundation/AbsoluteFilePath.hpp"
#include "git/Repository.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/UndoManager.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSWindowController.hpp"
#include "testing/EventLoop.hpp"
#include "testing/SmallFont.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::palette {
namespace {

using git::testing::TemporaryRepository;

using quorvel::testing::waitUntil;

// Lets a test wait for a coroutine without blocking it: the callback stores the result when the
// task ends, and waitUntil meanwhile keeps the event loop running, which the task may need to go
// on. The optional lets T be a type without a default constructor.
template <class T> T await(QCoro::Task<T> task) {
    std::optional<T> result;
    QCoro::connect(std::move(task), qApp, [&](T value) { result = std::move(value); });
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return *result;
}

// A separate overload, since there is no optional of void; a flag takes the place of the result.
// Being no template, it is preferred over the one above for a task without a value.
void await(QCoro::Task<void> task) {
    bool done = false;
    QCoro::connect(std::move(task), qApp, [&] { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }));
}

class RecordingCenter final : public UserNotificationCenter {
public:
    void add(const UserNotificationRequest& request) override { added.push_back(request); }
    std::vector<UserNotificationRequest> added;
};

class RecordActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto text = host::fixtures::smallFontText;
        repository.write("Small.glyphs", text);
        repository.commitAll("first");
        // Two commits give the tests a known difference. The 12 characters of the first "width =
        // 500;" are replaced by 12 others with 510, so the versions differ in that one width, and
        // the later tests rely on it belonging to a layer of A.
        text.replace(text.find("width = 500;"), 12, "width = 510;");
        repository.write("Small.glyphs", text);
        repository.commitAll("widen /A");
        // Opened from the working file after the second commit, so the open font equals the newest
        // version. records[0] is that version and records[1] the narrower first one.
        document = host::GSApplication::shared().openDocument(repository.root() / "Small.glyphs", false);
        session->link(document);
        // The coordinator appears some time after linking, while the event loop runs, and the next
        // statement uses it. A fatal failure here makes the framework skip the test's body, though
        // TearDown still runs.
        ASSERT_TRUE(waitUntil([&] { return session->coordinator() != nullptr; }));
        records =
            session->coordinator()->loadRecords(*RelativeFilePath::raw("Small.glyphs"), std::nullopt, 10).result();
        ASSERT_EQ(records.size(), 2u);
        beepHandler = installSystemBeepHandler([this] { ++beeps; });
    }
    void TearDown() override {
        session->link(nullptr);
        if (document) {
            host::GSApplication::shared().closeDocument(*document, false);
        }
        // No event loop runs between tests, so objects marked with deleteLater would stay alive
        // into the next one. Sending their deferred deletions here ends them with the test they
        // belong to.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TemporaryRepository repository;
    std::shared_ptr<host::GSDocument> document;
    std::shared_ptr<core::Session> session = core::Session::make();
    std::vector<Record> records;
    int beeps = 0;
    // Members are destroyed in reverse order: this installation goes before the counter that its
    // handler writes to, and the repository's folder outlasts the session and the document.
    HookInstallation beepHandler;
};

TEST_F(RecordActionsTest, TheMenuOffersTheActionsAndItsTabEntriesFollowTheChangeset) {
    QMenu menu;
    const auto record = records[0];
    // The changesets in memory are shared by the whole program, not held by the session, so one
    // left by another test would put counts into the menu. Removing it sets up the first state:
    // nothing known about this version.
    ChangesetStore::memoryCache().removeValue(ChangesetStore::key(record));
    const auto titles = [&] {
        std::vector<std::string> result;
        for (auto* item : makeRecordActionsMenu(session, record, &menu)) {
            result.push_back(item->isSeparator() ? "---" : item->text().toStdString());
        }
        return result;
    };
    const std::string hash = "Copy Commit Hash \u201c" + record.commit.id.displayCode() + "\u2026\u201d";
    EXPECT_EQ(titles(),
              (std::vector<std::string>{"Small.glyphs from Version:", "Open in New Window", "Save to\u2026", "---",
                                        "New Tab with Changed Glyphs", "New Tab with Changed Layers", "---", hash}));

    // The menu is built anew on each call, so a call sees the changeset stored at that moment. In
    // the list of eight items the glyph tab is at index 4 and the layer tab at 5. The first pair,
    // with an empty title, stands for the tab item itself; the others are its submenu entries
    // without the separator.
    const auto entries = [&](bool layers) {
        const auto items = makeRecordActionsMenu(session, record, &menu);
        auto* tab = items[layers ? 5 : 4];
        std::vector<std::pair<std::string, bool>> result{{"", tab->isEnabled()}};
        for (auto* entry : tab->menu()->actions()) {
            if (!entry->isSeparator()) {
                result.emplace_back(entry->text().toStdString(), entry->isEnabled());
            }
        }
        return result;
    };
    // Not in memory: every entry enabled, no counts.
    EXPECT_EQ(entries(false),
              (std::vector<std::pair<std::string, bool>>{
                  {"", true}, {"Added and Modified Glyphs", true}, {"Added Glyphs", true}, {"Modified Glyphs", true}}));
    // The version modified A (its m01 layer) and a glyph the open font no longer has.
    FontChangeset changeset;
    changeset.glyphs["A"] = {{FontChangeset::Status::modified, {}},
                             {{LayerID("m01"), {FontChangeset::Status::modified, {}}}}};
    // Recorded as added but missing from the open font, so it counts for nothing: Added Glyphs is
    // disabled, and the sum stays at 1 for A instead of 2. A tab of the open font would have
    // nothing to show for it.
    changeset.glyphs["gone"] = {{FontChangeset::Status::added, {}}, {}};
    ChangesetStore::insert(ChangesetStore::key(record), changeset);
    EXPECT_EQ(entries(false), (std::vector<std::pair<std::string, bool>>{{"", true},
                                                                         {"Added and Modified Glyphs\t1", true},
                                                                         {"Added Glyphs", false},
                                                                         {"Modified Glyphs\t1", true}}));
    EXPECT_EQ(entries(true), (std::vector<std::pair<std::string, bool>>{{"", true},
                                                                        {"Added and Modified Layers\t1", true},
                                                                        {"Added Layers", false},
                                                                        {"Modified Layers\t1", true}}));
    FontChangeset elsewhere;
    elsewhere.glyphs["gone"] = {{FontChangeset::Status::added, {}}, {}};
    ChangesetStore::insert(ChangesetStore::key(record), elsewhere);
    EXPECT_FALSE(entries(false)[0].second) << "nothing of the open font changed: the tab item is disabled";

    // Copying the hash puts exactly the full hash on the clipboard; a wrong value beeps.
    auto items = makeRecordActionsMenu(session, record, &menu);
    items.back()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), record.commit.id.description());
    RecordActions::copyCommitHash(QVariant::fromValue(record));
    RecordActions::openFileAtVersionInNewWindow(session, QVariant(QStringLiteral("not a record")));
    RecordActions::openTab(session, QVariant(), RecordActions::TabKind::changedGlyphs);
    // One beep for each of the three calls above: a whole record given to the copying of a hash, a
    // text where a record belongs, and an empty value. The item triggered before them must not
    // have beeped.
    EXPECT_EQ(beeps, 3);
}

// Declared here because the next test uses it ahead of its definition, which comes later in the
// file. The default depth stands here and must not be repeated there.
std::vector<std::string> describeMenu(const std::vector<QAction*>& items, int depth = 0);

QAction* itemTitled(const std::vector<QAction*>& items, const QString& title) {
    for (auto* item : items) {
        if (item->text() == title) {
            return item;
        }
    }
    return nullptr;
}

TEST_F(RecordActionsTest, TheRestoreItemsOfTheComparedVersionRestoreItsGlyphIntoTheOpenFontWithUndo) {
    // The older version ("first") is compared with the open font, whose A layer it drew 10 units narrower.
    const auto older = records[1];
    ChangesetStore::memoryCache().removeValue(ChangesetStore::key(older));
    ASSERT_TRUE(await(session->loadAndRepresentRecord(older)));
    const auto font = document->font();
    ASSERT_TRUE(font && font->undoManager());
    const auto current = font->glyphForName("A");
    ASSERT_TRUE(current);
    std::shared_ptr<host::GSLayer> layer;
    // The layer is recognised by its width: the first commit drew it 500 wide, the open font has
    // 510. Layers without restoration info or with an equal width are passed over.
    for (const auto& candidate : current->layers()) {
        if (auto info = RestorationInfo::forLayer(candidate);
            info && info->restorationLayer_ && info->restorationLayer_->width() != candidate->width()) {
            layer = candidate;
        }
    }
    ASSERT_TRUE(layer) << "a layer of A that the older version drew otherwise";
    const auto info = RestorationInfo::forLayer(layer);
    // The id and the width are kept as values, so the checks after an action do not depend on the
    // layer object found here. They look the layer up again by glyph name and id, which also works
    // if restoring put another object in its place.
    const auto layerId = layer->layerId();
    const double restoredWidth = info->restorationLayer_->width();
    RestoreMenuActions handler(nullptr);
    QMenu menu;

    // Only the same version (commit and file) with a handler offers the restore items, after Save to….
    const auto hasRestoration = [&](const Record& record, RestoreMenuActions* target) {
        return itemTitled(makeRecordActionsMenu(session, record, &menu, info, target), "Restoration") != nullptr;
    };
    EXPECT_FALSE(hasRestoration(records[0], &handler)) << "another version";
    EXPECT_FALSE(hasRestoration(older, nullptr)) << "no handler";
    const auto items = makeRecordActionsMenu(session, older, &menu, info, &handler);
    const auto titles = describeMenu(items);
    // Asked before anything is restored, while the font is unchanged. The same name must appear in
    // the menu, in the tool tip and later on the glyph that steps aside.
    const std::string alternative = font->saveNameForName("A");
    const std::string hash = "Copy Commit Hash \u201c" + older.commit.id.displayCode() + "\u2026\u201d";
    EXPECT_EQ(titles, (std::vector<std::string>{"Small.glyphs from Version:",
                                                "Open in New Window",
                                                "Save to\u2026",
                                                "---",
                                                "Restoration",
                                                "  Glyph \u201cA\u201d:",
                                                "  Restore Glyph",
                                                "  Restore Glyph as \u201c" + alternative + "\u201d",
                                                "  ---",
                                                "  Layer \u201c" + layer->nameUI() + "\u201d:",
                                                "  Restore Layer",
                                                "  Restore Layer as Backup Layer",
                                                "  Restore Layer as Background",
                                                "---",
                                                "New Tab with Changed Glyphs",
                                                "  Added and Modified Glyphs",
                                                "  ---",
                                                "  Added Glyphs",
                                                "  Modified Glyphs",
                                                "New Tab with Changed Layers",
                                                "  Added and Modified Layers",
                                                "  ---",
                                                "  Added Layers",
                                                "  Modified Layers",
                                                "---",
                                                hash}));
    const auto restores = itemTitled(items, "Restoration")->menu()->actions();
    const std::vector<QAction*> entries(restores.begin(), restores.end());
    EXPECT_TRUE(itemTitled(entries, "Restore Glyph")
                    ->toolTip()
                    .contains(QString::fromStdString("\u201c" + alternative + "\u201d")))
        << "the current glyph steps aside under the name the font proposes";

    // Choosing "Restore Layer" writes the older layer into the open font as one undo step.
    const auto before = font->fileText();
    itemTitled(entries, "Restore Layer")->trigger();
    ASSERT_TRUE(waitUntil([&] {
        const auto restored = font->glyphForName("A")->layerForId(layerId);
        return restored && restored->width() == restoredWidth;
    }));
    ASSERT_TRUE(font->undoManager()->canUndo());
    // A single undo has to bring back the same file text, which shows that the restore was grouped
    // as one step. It also resets the font for the next action, whose undo is compared with the
    // same text.
    font->undoManager()->undo();
    EXPECT_EQ(font->fileText(), before) << "undo gives the open font back";

    // Choosing "Restore Glyph" renames the current glyph and brings the older one back under its name.
    itemTitled(entries, "Restore Glyph")->trigger();
    ASSERT_TRUE(waitUntil([&] { return font->glyphForName(alternative) != nullptr; }));
    // The glyphs have changed places: the current one lives on under the proposed name, and A now
    // has the older width of 500. One undo must take back both the renaming and the restored
    // glyph.
    EXPECT_EQ(font->glyphForName("A")->layerForId(layerId)->width(), restoredWidth);
    font->undoManager()->undo();
    EXPECT_EQ(font->fileText(), before);
    EXPECT_EQ(beeps, 0);
}

TEST_F(RecordActionsTest, SavingAVersionWritesItsCommittedFileAndReplacesAnExistingOne) {
    // The older version differs from the working file, so a save that merely copied the file from
    // disk would fail the comparison with git show below.
    const auto& record = records[1];
    EXPECT_EQ(RecordActions::proposedFileName(record).toStdString(),
              "Small-" + record.commit.id.displayCode() + ".glyphs");
    auto noExtension = record;
    noExtension.filePath = *RelativeFilePath::raw("README");
    EXPECT_EQ(RecordActions::proposedFileName(noExtension).toStdString(),
              "README-" + record.commit.id.displayCode() + ".txt");
    EXPECT_NE(RecordActions::savePanelTitle(record).indexOf(QString::fromStdString(record.commit.id.displayCode())),
              -1);

    QTemporaryDir target;
    const auto destination = std::filesystem::path(target.path().toStdString()) / "Saved.glyphs";
    std::ofstream(destination) << "an older file";
    const auto center = std::make_shared<RecordingCenter>();
    // The installations are held by the objects returned, so they are kept in variables. The panel
    // installed below answers at once without a dialog, and its answer names a file that already
    // exists, which makes the save go through the replacing of a file.
    const auto announced = RecordActions::installNotificationCenter(center);
    QString proposed;
    auto panel = RecordActions::installSavePanel([&](const QString&, const QString& prompt, const QString& name) {
        EXPECT_EQ(prompt, QStringLiteral("Save Version"));
        proposed = name;
        return std::optional(destination);
    });
    await(RecordActions::saveToFile(session, record));
    std::ifstream in(destination, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(saved, repository.git("show " + record.commit.id.description() + ":Small.glyphs"));
    EXPECT_TRUE(session->status()->state().isIdle());
    ASSERT_TRUE(waitUntil([&] { return !center->added.empty(); }));
    EXPECT_EQ(center->added[0].content.title, QStringLiteral("Saved Version"));
    EXPECT_EQ(center->added[0].content.subtitle, QStringLiteral("Saved.glyphs"));
    EXPECT_TRUE(center->added[0].content.userInfo.value("file").toString().endsWith("Saved.glyphs"));
    // Nothing but the saved file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(destination.parent_path()), {}), 1);

    // A cancelled panel writes nothing.
    panel = RecordActions::installSavePanel(
        [](const QString&, const QString&, const QString&) { return std::optional<std::filesystem::path>(); });
    // The file saved before is removed first; otherwise it would still be there after the
    // cancelled save, and the check could not tell whether anything was written.
    std::filesystem::remove(destination);
    await(RecordActions::saveToFile(session, record));
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST_F(RecordActionsTest, AVersionOpensInAnIndependentWindowAndTabsShowWhatItChanged) {
    const auto& record = records[0];
    const auto opened = await(RecordActions::openInNewWindow(session, record));
    ASSERT_TRUE(opened);
    EXPECT_FALSE(opened->fileURL()) << "untitled";
    ASSERT_TRUE(opened->font());
    EXPECT_EQ(opened->font()->glyphs().size(), document->font()->glyphs().size());
    EXPECT_FALSE(core::sessionOfFont(*opened->font())) << "nothing of the plug-in is copied";
    const auto again = await(RecordActions::openInNewWindow(session, record));
    ASSERT_TRUE(again);
    EXPECT_NE(again->font(), opened->font()) << "each open makes its own copy";
    host::GSApplication::shared().closeDocument(*opened, false);
    host::GSApplication::shared().closeDocument(*again, false);

    // The newest version changed A only: the tab of changed glyphs holds A, the tab of added ones nothing.
    ChangesetStore::memoryCache().removeValue(ChangesetStore::key(record));
    auto* controller = document->windowController();
    const auto tabsBefore = controller->editViewControllers().size();
    // The result tells whether a tab was opened. On the way the missing changeset is worked out
    // and left in memory, and the version becomes the session's active one, which the checks below
    // look for.
    EXPECT_TRUE(await(RecordActions::openTabWith(session, record, RecordActions::TabKind::changedGlyphs)));
    ASSERT_EQ(controller->editViewControllers().size(), tabsBefore + 1);
    EXPECT_TRUE(ChangesetStore::memoryCache().value(ChangesetStore::key(record))) << "kept for later";
    const auto active = session->activeVersion().value();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->record, record);
    // A version that added nothing gives false and a beep and opens no tab. The final count of
    // tabsBefore + 2 confirms it: one for the changed glyphs, one for the modified layers.
    EXPECT_FALSE(await(RecordActions::openTabWith(session, record, RecordActions::TabKind::addedGlyphs)));
    EXPECT_EQ(beeps, 1) << "nothing matched";
    EXPECT_TRUE(await(RecordActions::openTabWith(session, record, RecordActions::TabKind::modifiedLayers)));
    EXPECT_EQ(controller->editViewControllers().size(), tabsBefore + 2);
}

// Writes a menu as lines of text: two spaces per level, --- for a separator and a star after a
// checked item. A submenu's lines follow directly after its own item. The recursion goes as deep
// as the menu does, so it counts on menus of bounded depth.
std::vector<std::string> describeMenu(const std::vector<QAction*>& items, int depth) {
    std::vector<std::string> lines;
    for (auto* item : items) {
        if (item->isSeparator()) {
            lines.push_back(std::string(std::size_t(depth) * 2, ' ') + "---");
            continue;
        }
        // As the menu shows it: mnemonic marks taken out, "&&" shown as "&".
        lines.push_back(std::string(std::size_t(depth) * 2, ' ') + item->iconText().toStdString() +
                        (item->isChecked() ? " *" : ""));
        if (item->menu()) {
            const auto entries = item->menu()->actions();
            for (auto& line : describeMenu(std::vector<QAction*>(entries.begin(), entries.end()), depth + 1)) {
                lines.push_back(std::move(line));
            }
        }
    }
    return lines;
}

TEST(ReferencePicker, ReferencesAreGroupedSortedAndFolded) {
    const auto references = [](std::initializer_list<const char*> names) {
        std::vector<DisplayReference> result;
        for (const auto* name : names) {
            result.push_back(parseReferenceName(name));
        }
        return result;
    };
    QObject owner;
    // Packed references may name anything; folders nested that deep took a call each and overflowed the stack.
    std::string deepTag = "refs/tags/";
    // Adds d/ 100,000 times: with refs/tags/ and the final t the name has 200,011 characters, and
    // a menu for it would need one nested level per folder.
    for (int level = 0; level < 100'000; ++level) {
        deepTag += "d/";
    }
    deepTag += "t";
    struct Case {
        const char* name;
        std::vector<DisplayReference> references;
        // The full name of the current branch, or HEAD when there is none to name, as with a
        // detached head or before the first commit. HEAD then gets a checked entry of its own
        // above the branches.
        std::string head;
        // Folders and names are sorted together, and a folder takes the place of the shared part:
        // feature/login becomes feature with login under it. refs/stash belongs to no group and
        // does not appear. The Branches heading stays when there are no branches, but goes with a
        // set left out for a conflict, where a would be both a branch and the folder of a/b; the
        // tags still show.
        std::vector<std::string> expected;
    };
    for (const auto& c : std::vector<Case>{
             {"branches",
              references({"refs/heads/main", "refs/heads/feature/login", "refs/stash"}),
              "refs/heads/main",
              {"Branches:", "feature", "  login", "main *"}},
             {"detached",
              references({"refs/heads/main", "refs/tags/beta", "refs/tags/alpha"}),
              "HEAD",
              {"HEAD *", "---", "Branches:", "main", "---", "Tags", "  alpha", "  beta"}},
             {"unborn", {}, "HEAD", {"HEAD *", "---", "Branches:"}},
             {"remotes",
              references({"refs/remotes/origin/main", "refs/remotes/origin/HEAD", "refs/remotes/backup/main"}),
              "refs/heads/main",
              {"Branches:", "---", "Remotes:", "backup", "  main", "origin", "  HEAD", "  main"}},
             {"an ampersand is part of the name, not a mnemonic",
              references({"refs/heads/fix&polish", "refs/heads/r&d/sketch"}),
              "refs/heads/fix&polish",
              {"Branches:", "fix&polish *", "r&d", "  sketch"}},
             {"a conflicting set is left out",
              references({"refs/heads/a", "refs/heads/a/b", "refs/tags/t"}),
              "refs/heads/a",
              {"---", "Tags", "  t"}},
             {"a set nested deeper than a menu shows is left out",
              references({"refs/heads/main", deepTag.c_str()}),
              "refs/heads/main",
              {"Branches:", "main *"}},
         }) {
        EXPECT_EQ(describeMenu(makeReferenceMenuItems(c.references, c.head, &owner)), c.expected) << c.name;
    }
}

TEST(ReferencePicker, TheListingReadsHeadAndEveryReference) {
    TemporaryRepository repository;
    // Before the first commit the current branch has no reference yet, so the listing gives HEAD,
    // the same as for the detached head at the end of this test.
    EXPECT_EQ(listReferences(*git::Repository::open(*AbsoluteFilePath::precomposing(repository.root().string()))).head,
              "HEAD")
        << "unborn";
    repository.write("a.txt", "a");
    repository.commitAll("first");
    repository.git("branch feature/x");
    repository.git("tag v1");
    const auto listing =
        listReferences(*git::Repository::open(*AbsoluteFilePath::precomposing(repository.root().string())));
    // The name of the first branch depends on the git configuration of the machine, so both usual
    // names are accepted. The three references are that branch, feature/x and the tag v1.
    EXPECT_TRUE(listing.head == "refs/heads/main" || listing.head == "refs/heads/master") << listing.head;
    EXPECT_EQ(listing.references.size(), 3u);
    repository.git("checkout -q --detach");
    EXPECT_EQ(listReferences(*git::Repository::open(*AbsoluteFilePath::precomposing(repository.root().string()))).head,
              "HEAD");
}

} // namespace
} // namespace quorvel::palette
