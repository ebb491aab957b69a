// Staging single changes of a fixture font from the outline, checked against what Git itself reports.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <random>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/diff-view/DiffOutlineViewController.hpp"
#include "Quorvel/diff-view/tests/DiffViewTestSupport.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/ui-kit/WindowMessage.hpp"
#include "diff-tree/StringDiffItem.hpp"
#include "foundation/LineBreaks.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSPresentErrorsWindowController.hpp"
#include "testing/EventLoop.hpp"
#include "testing/EventsSettled.hpp"
#include "testing/Fixtures.hpp"
#include "testing/TemporaryRepository.hpp"

#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvel {
namespace {

using git::testing::TemporaryRepository;

/// The text with the first "width = …;" after `anchor` set to `width`.
std::string withWidth(std::string text, std::string_view anchor, std::string_view width) {
    const auto at = text.find(anchor);
    const auto key = text.find("width = ", at);
    const auto end = text.find(';', key);
    text.replace(key + 8, end - key - 8, width);
    return text;
}

StatusEntry rowOf(GitCoordinator& coordinator, const RelativeFilePath& path) {
    const auto files = coordinator.read([](git::Repository& repository) { return repository.status().files; }).result();
    for (const auto& file : files) {
        if (file.path.handle(git::StatusArea::workingTree) == path) {
            return StatusEntry{
                StatusEntry::View::system(file.path), path.string(), 0, file.status, StatusEntry::Role::leaf, file.oid};
        }
    }
    throw std::runtime_error("no status row for " + path.string());
}

/// The presentation of the file's diff (Font.glyphs) and in `root` its tree, the coordinator's unless `freshTree`.
std::shared_ptr<const OutlinePresentation> fontPresentation(const std::shared_ptr<GitCoordinator>& coordinator,
                                                            std::shared_ptr<DiffItem>& root, bool freshTree,
                                                            std::optional<DiscardingPresentation> discarding,
                                                            std::string_view file = "Font.glyphs") {
    const auto path = *RelativeFilePath::checked(file);
    const auto entry = rowOf(*coordinator, path);
    auto result = coordinator->displayDiff(entry, git::StagingStatus::Side::y, std::nullopt).result();
    if (!result || !result->uncachedContent()) {
        ADD_FAILURE() << "no diff of " << file;
        return nullptr;
    }
    const DisplayDiff& diff = *result->uncachedContent();
    const auto& outline = std::get<OutlineDiff>(diff.content);
    root = freshTree
               ? DiffItem::create(outline.diff, outline.environment.itemContext)
               : coordinator->rootDiffItem(entry, outline.diff, outline.environment.itemContext, diff.info.digest);
    auto presentation = std::make_shared<OutlinePresentation>(
        OutlinePresentation{outline.environment, StagingPresentation{diff.info, coordinator}, std::move(discarding)});
    if (file.ends_with(".glyphs")) {
        EXPECT_EQ(presentation->environment.mappings, DiffItemMappings::font()) << "the coordinator names the mappings";
    }
    return presentation;
}

/// Shows the diff of the file in the controller, once the staging of a part-staged file is read.
void presentFont(DiffOutlineViewController& controller, const std::shared_ptr<GitCoordinator>& coordinator,
                 std::shared_ptr<DiffItem>& root, bool freshTree, std::optional<DiscardingPresentation> discarding,
                 std::string_view file = "Font.glyphs") {
    const auto presentation = fontPresentation(coordinator, root, freshTree, std::move(discarding), file);
    ASSERT_TRUE(presentation);
    controller.present(presentation, root, TopDiffItems::transparent(root));
    ASSERT_TRUE(testing::waitUntil([&] { return controller.rootDiffItem() == root; }));
}

/// The row of the string at `key` whose source text is `text`.
QModelIndex valueRow(DiffOutlineViewController& controller, std::string_view key, std::string_view text,
                     const QModelIndex& parent = {}) {
    auto* model = controller.model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const auto index = model->index(row, 0, parent);
        const auto item = model->item(index);
        const auto path = item->path();
        if (!path.empty() && path.back().keyValue() && path.back().keyValue()->value() == key) {
            if (auto string = item->asItem<StringDiffItem>(); string && string->source().value() == text) {
                return index;
            }
        }
        if (auto found = valueRow(controller, key, text, index); found.isValid()) {
            return found;
        }
    }
    return {};
}

/// A fixture font committed, then two glyphs' widths changed in the working tree, shown in the outline.
class OutlineStaging : public ::testing::Test {
protected:
    void SetUp() override {
        const auto fonts = testing::fontFixturesDirectory();
        if (!fonts) {
            if (testing::runningUnderCI()) {
                FAIL() << "font fixtures are missing and CI=true";
            }
            GTEST_SKIP() << "font fixtures not found; skipping";
        }
        original = testing::readFile(*fonts / "GlyphsUnitTestSans3.glyphs");
        repository.write("Font.glyphs", original);
        repository.commitAll();
        repository.write("Font.glyphs",
                         withWidth(withWidth(original, "glyphname = A;", "700"), "glyphname = h;", "611"));
        coordinator = GitCoordinator::make(git::Repository::open(repository.path()));
        present();
    }

    /// Shows the file's diff; a fresh tree is built the way a new presentation builds it.
    void present(bool freshTree = false, std::optional<DiscardingPresentation> discarding = std::nullopt) {
        presentFont(controller, coordinator, root, freshTree, std::move(discarding));
    }

    QModelIndex widthRow(std::string_view width) { return valueRow(controller, "width", width); }

    /// Waits for the write's announcement, which never comes inside the call that started the write.
    void waitForIndexWrite(QSignalSpy& spy) {
        ASSERT_EQ(spy.count(), 0) << "announced before the caller could wait for it";
        ASSERT_TRUE(testing::waitUntil([&] { return spy.count() > 0; }));
    }

    TemporaryRepository repository;
    std::string original;
    std::shared_ptr<GitCoordinator> coordinator;
    std::shared_ptr<DiffItem> root;
    DiffOutlineViewController controller;
};

TEST_F(OutlineStaging, TickingOneChangeStagesExactlyThatChangeAndUntickingResetsTheFile) {
    QAbstractItemModelTester tester(controller.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto aWidth = widthRow("753");
    ASSERT_TRUE(aWidth.isValid()) << "the changed width of A is listed";
    EXPECT_EQ(controller.model()->data(aWidth, Qt::CheckStateRole).toInt(), Qt::Unchecked);

    QSignalSpy written(&controller, &DiffOutlineViewController::indexWriteDidFinish);
    ASSERT_TRUE(controller.model()->setData(aWidth, Qt::Checked, Qt::CheckStateRole));
    waitForIndexWrite(written);

    const std::string staged = repository.git("diff --cached -U0");
    EXPECT_NE(staged.find("-width = 753;"), std::string::npos) << staged;
    EXPECT_NE(staged.find("+width = 700;"), std::string::npos) << staged;
    EXPECT_EQ(staged.find("611"), std::string::npos) << "the other change stays unstaged:\n" << staged;
    const std::string unstaged = repository.git("diff -U0");
    EXPECT_NE(unstaged.find("+width = 611;"), std::string::npos) << unstaged;
    EXPECT_EQ(unstaged.find("700"), std::string::npos) << unstaged;
    EXPECT_EQ(controller.model()->data(aWidth, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(root->containsStagedDescendants());

    written.clear();
    ASSERT_TRUE(controller.model()->setData(aWidth, Qt::Unchecked, Qt::CheckStateRole));
    waitForIndexWrite(written);
    EXPECT_EQ(repository.git("diff --cached"), "") << "nothing staged resets the file's index entry";
}

// The outline's row was read before git staged the file in a terminal: the tick would have written HEAD with that
// one change over what git staged. It is refused, the list is refreshed and the tick taken back.
TEST_F(OutlineStaging, ATickAfterGitStagedTheFileInATerminalIsRefusedAndTakenBack) {
    repository.git("add Font.glyphs");
    const std::string staged = repository.git("diff --cached");
    QSignalSpy written(&controller, &DiffOutlineViewController::indexWriteDidFinish);
    QSignalSpy refreshed(coordinator.get(), &GitCoordinator::stateDidChange);
    ASSERT_TRUE(controller.model()->setData(widthRow("753"), Qt::Checked, Qt::CheckStateRole));
    waitForIndexWrite(written);
    EXPECT_EQ(repository.git("diff --cached"), staged) << "what git staged stays";
    EXPECT_EQ(controller.model()->data(widthRow("753"), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(root->containsStagedDescendants());
    EXPECT_TRUE(testing::waitUntil([&] { return refreshed.count() > 0; })) << "the list is refreshed";
}

TEST_F(OutlineStaging, StagingEveryChangeAddsTheWholeFile) {
    controller.outlineView()->selectAll();
    QSignalSpy written(&controller, &DiffOutlineViewController::indexWriteDidFinish);
    QTest::keyClick(controller.outlineView(), Qt::Key_Space);
    waitForIndexWrite(written);
    EXPECT_TRUE(root->isStaged());
    EXPECT_EQ(repository.git("diff"), "") << "the working-tree file is staged as it is";
    EXPECT_NE(repository.git("diff --cached").find("+width = 611;"), std::string::npos);
}

TEST_F(OutlineStaging, APartlyStagedFileShowsItsStagedItemsAgainFromTheCacheOrFromTheIndex) {
    QSignalSpy written(&controller, &DiffOutlineViewController::indexWriteDidFinish);
    controller.model()->setData(widthRow("753"), Qt::Checked, Qt::CheckStateRole);
    waitForIndexWrite(written);
    const std::string staged = repository.git("diff --cached");

    const auto expectStaged = [&](std::string_view checked, std::string_view unchecked) {
        const auto checkedRow = widthRow(checked);
        const auto uncheckedRow = widthRow(unchecked);
        ASSERT_TRUE(checkedRow.isValid() && uncheckedRow.isValid());
        EXPECT_EQ(controller.model()->data(checkedRow, Qt::CheckStateRole).toInt(), Qt::Checked) << checked;
        EXPECT_EQ(controller.model()->data(uncheckedRow, Qt::CheckStateRole).toInt(), Qt::Unchecked) << unchecked;
        QApplication::processEvents();
        EXPECT_EQ(written.count(), 0) << "a restored staging state writes nothing";
    };
    written.clear();
    present(true);
    expectStaged("753", "511");
    EXPECT_EQ(repository.git("diff --cached"), staged);

    // A coordinator of a later run has no stored paths: the index blob tells.
    coordinator = GitCoordinator::make(git::Repository::open(repository.path()));
    present(true);
    expectStaged("753", "511");
    EXPECT_EQ(repository.git("diff --cached"), staged);

    // Another tool staged the other change.
    const std::string working = repository.read("Font.glyphs");
    repository.write("Font.glyphs", withWidth(original, "glyphname = h;", "611"));
    repository.git("add Font.glyphs");
    repository.write("Font.glyphs", working);
    const std::string stagedElsewhere = repository.git("diff --cached");
    present(true);
    expectStaged("511", "753");
    EXPECT_EQ(repository.git("diff --cached"), stagedElsewhere);
}

// The staging of a file `git add` staged in part is read from its index blob on the coordinator's queue: the view
// keeps its rows until it has come, and drops it when another file came first or the view is gone.
TEST_F(OutlineStaging, AStagingReadFromTheIndexIsShownOnceItHasComeUnlessTheViewMovedOn) {
    const std::string working = repository.read("Font.glyphs");
    repository.write("Font.glyphs", withWidth(original, "glyphname = A;", "700"));
    repository.git("add Font.glyphs");
    repository.write("Font.glyphs", working);
    const auto shownBefore = controller.rootDiffItem();
    const auto presentationBefore = controller.presentation();
    // A coordinator with nothing stored, so the blob is read.
    const auto partlyStaged = [&] {
        coordinator = GitCoordinator::make(git::Repository::open(repository.path()));
        auto presentation = fontPresentation(coordinator, root, true, std::nullopt);
        const auto& entry = presentation->staging->info.statusEntry;
        const auto sha1 =
            presentation->staging->info.digest.workingTreeSHA1(repository.path().appending("Font.glyphs"_rel));
        return std::pair(presentation, StagingDigest{entry.oid->handle(git::StatusArea::head),
                                                     entry.oid->handle(git::StatusArea::index), *sha1});
    };
    const auto waitForTheRead = [&](const StagingDigest& digest) {
        ASSERT_TRUE(testing::waitUntil([&] { return coordinator->diffItemStagingCache().value(digest).has_value(); }));
        ASSERT_TRUE(testing::waitForEventsSettled());
    };

    {
        SCOPED_TRACE("shown once read");
        const auto [presentation, digest] = partlyStaged();
        controller.present(presentation, root, TopDiffItems::transparent(root));
        EXPECT_EQ(controller.rootDiffItem().get(), shownBefore.get())
            << "the rows shown before stay while the blob is read";
        ASSERT_TRUE(testing::waitUntil([&] { return controller.rootDiffItem() == root; }));
        EXPECT_EQ(controller.model()->data(widthRow("753"), Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_EQ(controller.model()->data(widthRow("511"), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    }
    {
        SCOPED_TRACE("another file shown meanwhile");
        controller.present(presentationBefore, shownBefore, TopDiffItems::transparent(shownBefore));
        const auto [presentation, digest] = partlyStaged();
        const auto late = root;
        controller.present(presentation, late, TopDiffItems::transparent(late));
        controller.present(presentationBefore, shownBefore, TopDiffItems::transparent(shownBefore));
        waitForTheRead(digest);
        EXPECT_EQ(controller.rootDiffItem().get(), shownBefore.get()) << "the later presentation stands";
    }
    {
        SCOPED_TRACE("the view closed meanwhile");
        auto* closing = new DiffOutlineViewController;
        const auto [presentation, digest] = partlyStaged();
        closing->present(presentation, root, TopDiffItems::transparent(root));
        delete closing;
        waitForTheRead(digest);
    }
    EXPECT_EQ(repository.git("show :Font.glyphs"), withWidth(original, "glyphname = A;", "700"))
        << "showing the staging writes nothing";
}

TEST_F(OutlineStaging, AnIndexHoldingWhatTheWorkingTreeDoesNotIsLeftAsItIs) {
    // Staged, then changed again in the working tree: no choice of its changes writes the index.
    repository.write("Font.glyphs", withWidth(original, "glyphname = A;", "650"));
    repository.git("add Font.glyphs");
    repository.write("Font.glyphs", withWidth(withWidth(original, "glyphname = A;", "700"), "glyphname = h;", "611"));
    const std::string staged = repository.git("diff --cached");
    ASSERT_NE(staged.find("+width = 650;"), std::string::npos) << staged;

    QSignalSpy written(&controller, &DiffOutlineViewController::indexWriteDidFinish);
    present(true);
    ASSERT_TRUE(widthRow("753").isValid());
    EXPECT_EQ(controller.model()->data(widthRow("753"), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(root->containsStagedDescendants());
    QApplication::processEvents();
    EXPECT_EQ(written.count(), 0);
    EXPECT_EQ(repository.git("diff --cached"), staged) << "showing the file changes nothing that was staged";

    // Ticking one change would write a staging without the unseen one: refused, and nothing is ticked.
    controller.model()->setData(widthRow("511"), Qt::Checked, Qt::CheckStateRole);
    QApplication::processEvents();
    EXPECT_EQ(written.count(), 0);
    EXPECT_EQ(repository.git("diff --cached"), staged);
    EXPECT_EQ(controller.model()->data(widthRow("511"), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(root->containsStagedDescendants());

    // Staging the whole file is what the designer asks for.
    controller.outlineView()->selectAll();
    QTest::keyClick(controller.outlineView(), Qt::Key_Space);
    waitForIndexWrite(written);
    EXPECT_EQ(repository.git("diff"), "");
}

/// The menu's action with the text; null when there is none.
QAction* actionTitled(const QMenu& menu, const QString& title) {
    for (auto* action : menu.actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

/// Whether the menu offers some discard item.
bool offersDiscard(const QMenu& menu) {
    // One list: each call of actions() returns a list of its own.
    const auto actions = menu.actions();
    return std::any_of(actions.begin(), actions.end(),
                       [](const QAction* action) { return action->text().startsWith(QStringLiteral("Discard")); });
}

/// Discards the change of `row` through its menu, the confirmation switched off; whether the discard was performed.
bool discardUnasked(DiffOutlineViewController& controller, const QModelIndex& row) {
    const QString suppression = QString::fromUtf8(keys::gitDiscardChangeAlertSuppression);
    UserDefaults::standard().setValue(suppression, true);
    controller.outlineView()->selectionModel()->select(row,
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QMenu menu;
    controller.fillMenu(menu, controller.selectedItems());
    auto* discard = actionTitled(menu, QStringLiteral("Discard Change"));
    discard = discard ? discard : actionTitled(menu, QStringLiteral("Discard Changes"));
    bool performed = false;
    if (discard && discard->isEnabled()) {
        QSignalSpy finished(&controller, &DiffOutlineViewController::discardDidFinish);
        discard->trigger();
        performed = (testing::waitUntil([&] { return finished.count() > 0; })) && finished.front().front().toBool();
    } else {
        ADD_FAILURE() << "no enabled Discard Change item";
    }
    UserDefaults::standard().setValue(suppression, false);
    return performed;
}

// A change chosen in the outline of a file that is not open: the file is read into a document of its own, the
// base value written and the file saved; every other change stays. Discarding cannot be undone there, so the item
// asks for confirmation unless that is switched off.
TEST_F(OutlineStaging, DiscardingAChangeWritesItsBaseValueIntoTheClosedFile) {
    const auto width = widthRow("753");
    ASSERT_TRUE(width.isValid());
    controller.outlineView()->selectionModel()->select(width,
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    {
        QMenu menu;
        controller.fillMenu(menu, controller.selectedItems());
        EXPECT_FALSE(offersDiscard(menu)) << "nothing is offered without a discarding context";
    }
    const auto file = *AbsoluteFilePath::raw((repository.root() / "Font.glyphs").string());
    int discarded = 0;
    present(false, DiscardingPresentation{file, DiscardDelegate{[&] { ++discarded; }}});
    controller.outlineView()->selectionModel()->select(widthRow("753"),
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    {
        QMenu menu;
        controller.fillMenu(menu, controller.selectedItems());
        EXPECT_TRUE(actionTitled(menu, QStringLiteral("Discard Change…")));
    }

    const QString suppression = QString::fromUtf8(keys::gitDiscardChangeAlertSuppression);
    UserDefaults::standard().setValue(suppression, true);
    QMenu menu;
    controller.fillMenu(menu, controller.selectedItems());
    auto* discard = actionTitled(menu, QStringLiteral("Discard Change"));
    ASSERT_TRUE(discard);
    ASSERT_TRUE(discard->isEnabled());
    QSignalSpy finished(&controller, &DiffOutlineViewController::discardDidFinish);
    discard->trigger();
    ASSERT_TRUE(testing::waitUntil([&] { return finished.count() > 0; }));
    EXPECT_TRUE(finished.front().front().toBool());
    EXPECT_EQ(discarded, 1);
    const std::string expected = withWidth(original, "glyphname = h;", "611");
    EXPECT_TRUE(QTest::qWaitFor([&] { return repository.read("Font.glyphs") == expected; }, 300000))
        << "only A's width is back";
    EXPECT_TRUE(host::GSApplication::shared().fontDocuments().empty()) << "no document is left open";
    UserDefaults::standard().setValue(suppression, false);
}

// In an open document the base value is written with undo, without confirmation; the document is saved.
TEST_F(OutlineStaging, DiscardingAChangeInAnOpenDocumentCanBeUndone) {
    auto document = host::GSApplication::shared().openDocument(repository.root() / "Font.glyphs", false);
    ASSERT_TRUE(document);
    const auto layerA = document->font()->glyphForName("A")->layers().front();
    ASSERT_EQ(layerA->width(), 700);
    present(false, DiscardingPresentation{std::weak_ptr(document), DiscardDelegate{}});
    controller.outlineView()->selectionModel()->select(widthRow("753"),
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QMenu menu;
    controller.fillMenu(menu, controller.selectedItems());
    auto* discard = actionTitled(menu, QStringLiteral("Discard Change"));
    ASSERT_TRUE(discard && discard->isEnabled()) << "an undoable discard needs no confirmation";
    QSignalSpy finished(&controller, &DiffOutlineViewController::discardDidFinish);
    discard->trigger();
    ASSERT_TRUE(testing::waitUntil([&] { return finished.count() > 0; }));
    EXPECT_TRUE(finished.front().front().toBool());
    EXPECT_EQ(layerA->width(), 753);
    EXPECT_EQ(document->font()->glyphForName("h")->layers().front()->width(), 611) << "other changes stay";
    const std::string expected = withWidth(original, "glyphname = h;", "611");
    EXPECT_TRUE(QTest::qWaitFor([&] { return repository.read("Font.glyphs") == expected; }, 300000))
        << "the document is saved";

    document->undoStack()->undo();
    EXPECT_EQ(layerA->width(), 700);
    host::GSApplication::shared().closeDocument(*document, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the document lives until its window goes
}

// A discard marks the tree staged but for the discarded change while it writes the base values. When the save
// then fails, the next tick wrote those marks: every change but the discarded one ended up staged.
TEST_F(OutlineStaging, ADiscardWhoseSaveFailsLeavesTheTreesStagingAsItWas) {
    const auto file = repository.root() / "Font.glyphs";
    repository.write("Font.glyphs", withWidth(repository.read("Font.glyphs"), "glyphname = a;", "520"));
    ::chmod(file.c_str(), 0444);
    auto document = host::GSApplication::shared().openDocument(file, false);
    ASSERT_TRUE(document);
    present(false, DiscardingPresentation{std::weak_ptr(document), DiscardDelegate{}});
    ASSERT_FALSE(root->containsStagedDescendants());
    auto& errors = host::GSPresentErrorsWindowController::shared();
    errors.clear();

    EXPECT_TRUE(discardUnasked(controller, valueRow(controller, "width", "511")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !errors.errors().empty(); }, 300000)) << "the save fails";
    EXPECT_EQ(document->font()->glyphForName("h")->layers().front()->width(), 511) << "discarded in the document";
    EXPECT_FALSE(root->containsStagedDescendants()) << "the tree keeps the staging the index has";
    EXPECT_FALSE(root->isStaged());

    QSignalSpy written(&controller, &DiffOutlineViewController::indexWriteDidFinish);
    ASSERT_TRUE(controller.model()->setData(widthRow("753"), Qt::Checked, Qt::CheckStateRole));
    waitForIndexWrite(written);
    const std::string staged = repository.git("diff --cached -U0");
    EXPECT_NE(staged.find("+width = 700;"), std::string::npos) << staged;
    EXPECT_EQ(staged.find("+width = 520;"), std::string::npos) << "only the ticked change is staged:\n" << staged;

    errors.clear();
    ::chmod(file.c_str(), 0644);
    host::GSApplication::shared().closeDocument(*document, false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A change of a glyph in a package that is not open: the package is read and saved, not the glyph file alone,
// which is no font. The discard failed with a beep after the designer had confirmed it, and the change stayed.
/// The key of a row that outlives a new presentation: its path and, for one half of a moved element, the half.
using RowKey = std::pair<DiffItem::Path, std::optional<DeltaSide>>;

/// Every row of the outline that has a checkbox, by key, loading every level.
void collectCheckableRows(DiffOutlineModel& model, const QModelIndex& parent, std::vector<RowKey>& keys) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const auto index = model.index(row, DiffOutlineModel::statusColumn, parent);
        if (model.flags(index).testFlag(Qt::ItemIsUserCheckable)) {
            const auto item = model.item(index);
            keys.emplace_back(item->path(), item->moveSide());
        }
        collectCheckableRows(model, index, keys);
    }
}

QModelIndex checkboxOfRow(DiffOutlineModel& model, const RowKey& key, const QModelIndex& parent = {}) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const auto index = model.index(row, DiffOutlineModel::statusColumn, parent);
        const auto item = model.item(index);
        if (item->path() == key.first && item->moveSide() == key.second) {
            return index;
        }
        if (auto found = checkboxOfRow(model, key, index); found.isValid()) {
            return found;
        }
    }
    return {};
}

// A master's custom parameters where two entries move up with new values and two are added: ticking every row that
// has a checkbox, in any order, stages the working file as it is, and unticking every row stages nothing.
TEST(OutlineTicking, EveryRowTickedStagesTheWorkingFileAndEveryRowUntickedNothing) {
    const std::string head = "{\nfontMaster = (\n{\ncustomParameters = (\n{\nname = A;\nvalue = 1;\n},\n{\nname = "
                             "B;\nvalue = 2;\n},\n{\nname = G;\nvalue = 7;\n},\n{\nname = C;\nvalue = 3;\n},\n{\nname "
                             "= D;\nvalue = 4;\n}\n);\nid = m;\n}\n);\n}\n";
    const std::string working =
        "{\nfontMaster = (\n{\ncustomParameters = (\n{\nname = C;\nvalue = 30;\n},\n{\nname = D;\nvalue = 40;\n},\n{\n"
        "name = A;\nvalue = 1;\n},\n{\nname = B;\nvalue = 2;\n},\n{\nname = G;\nvalue = 7;\n},\n{\nname = E;\nvalue = "
        "5;\n},\n{\nname = F;\nvalue = 6;\n}\n);\nid = m;\n}\n);\n}\n";
    TemporaryRepository repository;
    repository.write("Font.glyphs", head);
    repository.commitAll();
    repository.write("Font.glyphs", working);
    auto coordinator = GitCoordinator::make(git::Repository::open(repository.path()));
    DiffOutlineViewController controller;
    std::shared_ptr<DiffItem> root;
    QSignalSpy written(&controller, &DiffOutlineViewController::indexWriteDidFinish);
    auto* model = controller.model();
    // A click flips a row: an unticked or partly ticked one is staged, a ticked one unstaged.
    const auto clickUntil = [&](const RowKey& key, Qt::CheckState wanted) {
        for (int clicks = 0; clicks < 2; ++clicks) {
            const auto box = checkboxOfRow(*model, key);
            ASSERT_TRUE(box.isValid());
            if (model->data(box, Qt::CheckStateRole).toInt() == wanted) {
                return;
            }
            written.clear();
            ASSERT_TRUE(model->setData(box, wanted, Qt::CheckStateRole));
            ASSERT_TRUE(testing::waitUntil([&] { return written.count() > 0; }));
        }
        EXPECT_EQ(model->data(checkboxOfRow(*model, key), Qt::CheckStateRole).toInt(), wanted);
    };
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("order " + std::to_string(seed));
        presentFont(controller, coordinator, root, false, std::nullopt);
        std::vector<RowKey> keys;
        collectCheckableRows(*model, {}, keys);
        ASSERT_GE(keys.size(), 6u) << "C and D, each at both places, E and F";
        std::mt19937 rng(seed);
        std::shuffle(keys.begin(), keys.end(), rng);
        for (const auto& key : keys) {
            ASSERT_NO_FATAL_FAILURE(clickUntil(key, Qt::Checked));
        }
        EXPECT_EQ(repository.git("diff"), "") << "the working file is staged as it is";
        std::shuffle(keys.begin(), keys.end(), rng);
        for (const auto& key : keys) {
            ASSERT_NO_FATAL_FAILURE(clickUntil(key, Qt::Unchecked));
        }
        EXPECT_EQ(repository.git("diff --cached"), "") << "HEAD is staged again";
    }
}

TEST(PackageDiscarding, AChangeOfAGlyphInAClosedPackageIsWrittenThroughThePackage) {
    const auto glyph = [](int regular, int bold) {
        return "{\nglyphname = n;\nlayers = (\n{\nlayerId = m01;\nwidth = " + std::to_string(regular) +
               ";\n},\n{\nlayerId = m02;\nwidth = " + std::to_string(bold) + ";\n}\n);\nunicode = 110;\n}\n";
    };
    TemporaryRepository repository;
    repository.write("Fonts/P.glyphspackage/fontinfo.plist",
                     "{\n.formatVersion = 3;\nfontMaster = (\n{\nid = m01;\nname = Regular;\n},\n{\nid = m02;\n"
                     "name = Bold;\n}\n);\nunitsPerEm = 1000;\n}\n");
    repository.write("Fonts/P.glyphspackage/order.plist", "(\nn\n)\n");
    repository.write("Fonts/P.glyphspackage/glyphs/n.glyph", glyph(500, 600));
    repository.commitAll();
    repository.write("Fonts/P.glyphspackage/glyphs/n.glyph", glyph(510, 620));
    const auto coordinator = GitCoordinator::make(git::Repository::open(repository.path()));
    const auto file = *AbsoluteFilePath::raw((repository.root() / "Fonts/P.glyphspackage/glyphs/n.glyph").string());
    DiffOutlineViewController controller;
    std::shared_ptr<DiffItem> root;
    presentFont(controller, coordinator, root, false, DiscardingPresentation{file, {}},
                "Fonts/P.glyphspackage/glyphs/n.glyph");

    const auto width = valueRow(controller, "width", "500");
    ASSERT_TRUE(width.isValid());
    EXPECT_TRUE(discardUnasked(controller, width));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return repository.read("Fonts/P.glyphspackage/glyphs/n.glyph") == glyph(500, 620); }, 300000))
        << "only the regular width is back";
    EXPECT_EQ(repository.git("status --porcelain"), " M Fonts/P.glyphspackage/glyphs/n.glyph\n")
        << "the package's other files stay as they were";
    EXPECT_TRUE(host::GSApplication::shared().fontDocuments().empty()) << "no document is left open";
}

/// A small font of the format (2 or 3) whose glyph A has one path of these nodes.
std::string outlineFont(int formatVersion, std::string_view nodes, int width) {
    const bool three = formatVersion >= 3;
    return std::string(three ? "{\n.formatVersion = 3;\n" : "{\n") +
           "fontMaster = (\n{\nid = m01;\nname = Regular;\n}\n);\nglyphs = (\n{\nglyphname = A;\nlayers = (\n{\n"
           "layerId = m01;\n" +
           (three ? "shapes" : "paths") + " = (\n{\nclosed = 1;\nnodes = (\n" + std::string(nodes) +
           "\n);\n}\n);\nwidth = " + std::to_string(width) + ";\n}\n);\n}\n);\nunitsPerEm = 1000;\n}\n";
}

/// The outline row of the node at `position` in the working tree.
QModelIndex nodeRow(DiffOutlineViewController& controller, std::int64_t position, const QModelIndex& parent = {}) {
    auto* model = controller.model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const auto index = model->index(row, 0, parent);
        const auto path = model->item(index)->path();
        const auto* key = path.size() >= 2 ? path[path.size() - 2].keyValue() : nullptr;
        const auto* at = path.empty() ? nullptr : path.back().indexValue();
        if (key && key->value() == "nodes" && at && at->targetPosition() == position) {
            return index;
        }
        if (auto found = nodeRow(controller, position, index); found.isValid()) {
            return found;
        }
    }
    return {};
}

struct DiscardBesideStagedCase {
    const char* name;
    int formatVersion;
    const char* headNodes;
    const char* changedNodes; ///< the working tree's, its width changed as well
    const char* stagedNodes;  ///< HEAD's with the staged node's change
    std::int64_t staged;      ///< the working-tree position of the node that is staged
    std::int64_t discarded;   ///< and of the node whose change is discarded
    std::int64_t stagedAfter; ///< the staged node's position once the discard is saved
    bool crlf = false;        ///< the file is stored on CRLF lines
};

class OutlineDiscarding : public ::testing::TestWithParam<DiscardBesideStagedCase> {};

// A designer stages one node of a glyph, discards the change of another node of it, and looks at the file again:
// the index keeps exactly what was staged, and the staged node is still shown as staged.
TEST_P(OutlineDiscarding, aDiscardInAPartStagedFileLeavesItsIndexEntryAsStaged) {
    const auto& param = GetParam();
    const auto font = [&](const char* nodes, int width) {
        const auto text = outlineFont(param.formatVersion, nodes, width);
        return param.crlf ? lineBreaks::toCRLF(text) : text;
    };
    TemporaryRepository repository;
    repository.git("config core.autocrlf false");
    repository.write("Font.glyphs", font(param.headNodes, 500));
    repository.commitAll();
    repository.write("Font.glyphs", font(param.changedNodes, 520));
    const auto coordinator = GitCoordinator::make(git::Repository::open(repository.path()));
    const auto file = *AbsoluteFilePath::raw((repository.root() / "Font.glyphs").string());
    DiffOutlineViewController controller;
    std::shared_ptr<DiffItem> root;
    const auto present = [&] { presentFont(controller, coordinator, root, false, DiscardingPresentation{file, {}}); };
    present();
    QSignalSpy written(&controller, &DiffOutlineViewController::indexWriteDidFinish);
    ASSERT_TRUE(controller.model()->setData(nodeRow(controller, param.staged), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(testing::waitUntil([&] { return written.count() > 0; }));
    const std::string staged = repository.git("show :Font.glyphs");
    ASSERT_EQ(staged, font(param.stagedNodes, 500));

    ASSERT_TRUE(discardUnasked(controller, nodeRow(controller, param.discarded)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return repository.read("Font.glyphs") == font(param.stagedNodes, 520); }, 300000))
        << "only that node's change is gone";

    written.clear();
    present();
    const auto stagedNode = nodeRow(controller, param.stagedAfter);
    ASSERT_TRUE(stagedNode.isValid());
    EXPECT_EQ(controller.model()->data(stagedNode, Qt::CheckStateRole).toInt(), Qt::Checked);
    ASSERT_TRUE(testing::waitForEventsSettled()); // a write it started would have ended by now
    EXPECT_EQ(written.count(), 0) << "showing the file again writes nothing";
    EXPECT_EQ(repository.git("show :Font.glyphs"), staged);
    EXPECT_EQ(repository.git("diff --cached --stat"),
              " Font.glyphs | 2 +-\n 1 file changed, 1 insertion(+), 1 deletion(-)\n");
    EXPECT_EQ(repository.git("diff --stat"), " Font.glyphs | 2 +-\n 1 file changed, 1 insertion(+), 1 deletion(-)\n");
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, OutlineDiscarding,
    ::testing::Values(DiscardBesideStagedCase{"anotherNodeMoved", 3, "(0,0,l),\n(500,0,l),\n(250,700,l)",
                                              "(0,0,l),\n(510,0,l),\n(260,710,l)", "(0,0,l),\n(510,0,l),\n(250,700,l)",
                                              1, 2, 1},
                      // The staged node's place in the working tree moves with the discard.
                      DiscardBesideStagedCase{"aNodeAddedBeforeIt", 3, "(0,0,l),\n(500,0,l),\n(250,700,l)",
                                              "(0,0,l),\n(0,300,l),\n(510,0,l),\n(250,700,l)",
                                              "(0,0,l),\n(510,0,l),\n(250,700,l)", 2, 1, 1},
                      // Format 2 writes a node as one text.
                      DiscardBesideStagedCase{"format2", 2, "\"0 0 LINE\",\n\"500 0 LINE\",\n\"250 700 LINE\"",
                                              "\"0 0 LINE\",\n\"510 0 LINE\",\n\"260 710 LINE SMOOTH\"",
                                              "\"0 0 LINE\",\n\"510 0 LINE\",\n\"250 700 LINE\"", 1, 2, 1},
                      // Stored on CRLF lines: the staged text and the saved discard keep them.
                      DiscardBesideStagedCase{"crlfLines", 3, "(0,0,l),\n(500,0,l),\n(250,700,l)",
                                              "(0,0,l),\n(510,0,l),\n(260,710,l)", "(0,0,l),\n(510,0,l),\n(250,700,l)",
                                              1, 2, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// In a file that is not open, a change that no discard can write (a font-wide value such as the units per em) is
// offered disabled, as in an open document. It was offered, confirmed, and then failed with nothing but a beep.
TEST(ClosedFileDiscarding, OnlyChangesADiscardCanWriteAreOffered) {
    TemporaryRepository repository;
    const std::string head = outlineFont(3, "(0,0,l),\n(500,0,l),\n(250,700,l)", 500);
    repository.write("Font.glyphs", head);
    repository.commitAll();
    std::string changed = outlineFont(3, "(0,0,l),\n(500,0,l),\n(250,700,l)", 520);
    changed.replace(changed.find("unitsPerEm = 1000;"), 18, "unitsPerEm = 1024;");
    repository.write("Font.glyphs", changed);
    const auto coordinator = GitCoordinator::make(git::Repository::open(repository.path()));
    const auto file = *AbsoluteFilePath::raw((repository.root() / "Font.glyphs").string());
    DiffOutlineViewController controller;
    std::shared_ptr<DiffItem> root;
    presentFont(controller, coordinator, root, false, DiscardingPresentation{file, {}});
    for (const auto& [key, base, offered] :
         {std::tuple{"unitsPerEm", "1000", false}, std::tuple{"width", "500", true}}) {
        SCOPED_TRACE(key);
        const auto row = valueRow(controller, key, base);
        ASSERT_TRUE(row.isValid());
        controller.outlineView()->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect |
                                                                    QItemSelectionModel::Rows);
        QMenu menu;
        controller.fillMenu(menu, controller.selectedItems());
        auto* discard = actionTitled(menu, QStringLiteral("Discard Change…"));
        ASSERT_TRUE(discard);
        EXPECT_EQ(discard->isEnabled(), offered);
    }
    EXPECT_EQ(repository.read("Font.glyphs"), changed);
}

/// A font whose glyph A has a width in each of two masters and the change stamp of the editor's last save of it.
std::string stampedFont(int regular, int bold, std::string_view stamp) {
    return "{\n.formatVersion = 3;\nfontMaster = (\n{\nid = m01;\nname = Regular;\n},\n{\nid = m02;\nname = "
           "Bold;\n}\n);\nglyphs = (\n{\nglyphname = A;\nlastChange = \"" +
           std::string(stamp) + "\";\nlayers = (\n{\nlayerId = m01;\nwidth = " + std::to_string(regular) +
           ";\n},\n{\nlayerId = m02;\nwidth = " + std::to_string(bold) +
           ";\n}\n);\nunicode = 65;\n},\n{\nglyphname = B;\nlayers = (\n{\nlayerId = m01;\nwidth = 300;\n}\n);\n}\n);"
           "\nunitsPerEm = 1000;\n}\n";
}

constexpr std::string_view committedStamp = "2021-04-29 22:51:12 +0000";
constexpr std::string_view savedStamp = "2026-12-15 13:30:10 +0000";

/// The outline row of glyph A itself.
QModelIndex glyphRow(DiffOutlineViewController& controller, const QModelIndex& parent = {}) {
    auto* model = controller.model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const auto index = model->index(row, 0, parent);
        const auto item = model->item(index);
        const auto path = item->path();
        if (path.size() == 2 && path.back().isIndex()) {
            return index;
        }
        if (auto found = glyphRow(controller, index); found.isValid()) {
            return found;
        }
    }
    return {};
}

// A greyed discard says why, on a line below it and as its tip: beside unsaved edits of the open document, which this
// list of the file does not show, and for a change that no discard can write (here the glyph's code point). It was
// greyed without a word, while the glyph's pop-over, which shows the document, offered the same discard.
TEST(DiscardReason, AGreyedDiscardSaysWhy) {
    std::string unicodeChanged = stampedFont(510, 600, savedStamp);
    unicodeChanged.replace(unicodeChanged.find("unicode = 65;"), 13, "unicode = 66;");
    const std::string outlined = outlineFont(3, "(0,0,l),\n(500,0,l),\n(250,700,l)", 500);
    // As a restore of a version without the layer's outline leaves it: no shapes, no width.
    std::string emptied = outlined;
    const auto shapes = emptied.find("shapes = (");
    emptied.replace(shapes, emptied.find("width = ") - shapes, "");
    // Which change, and what to do instead: the bare "Some of these changes cannot be discarded one by one." said
    // neither.
    const QString noWriter = QStringLiteral("\u201cunicode\u201d cannot be discarded one by one: restore the glyph or "
                                            "layer from a version (Restoration in the palette), or edit it back.");
    const QString emptiedWriter = QStringLiteral("\u201cshapes\u201d cannot be discarded one by one: restore the glyph "
                                                 "or layer from a version (Restoration in the palette), or edit it "
                                                 "back.");
    struct Case {
        const char* name;
        std::string head;
        std::string working;
        bool openAndEdited;
        QString reason;
    };
    const Case cases[] = {
        {"unsavedEdits", stampedFont(500, 600, committedStamp), stampedFont(510, 600, savedStamp), true,
         QStringLiteral("\u201cFont.glyphs\u201d has unsaved edits: save it, or discard in the glyph\u2019s status "
                        "pop-over.")},
        {"noWriter", stampedFont(500, 600, committedStamp), unicodeChanged, false, noWriter},
        {"emptiedLayer", outlined, emptied, false, emptiedWriter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repository;
        repository.write("Font.glyphs", c.head);
        repository.commitAll();
        repository.write("Font.glyphs", c.working);
        std::shared_ptr<host::GSDocument> document;
        if (c.openAndEdited) {
            document = host::GSApplication::shared().openDocument(repository.root() / "Font.glyphs", false);
            ASSERT_TRUE(document);
            document->updateChangeCount();
        }
        const auto coordinator = GitCoordinator::make(git::Repository::open(repository.path()));
        const auto file = *AbsoluteFilePath::raw((repository.root() / "Font.glyphs").string());
        DiffOutlineViewController controller;
        std::shared_ptr<DiffItem> root;
        presentFont(controller, coordinator, root, false, DiscardingPresentation{file, {}});
        const auto row = glyphRow(controller);
        ASSERT_TRUE(row.isValid());
        controller.outlineView()->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect |
                                                                    QItemSelectionModel::Rows);
        QMenu menu;
        controller.fillMenu(menu, controller.selectedItems());
        const auto actions = menu.actions();
        const auto discard = std::find_if(actions.begin(), actions.end(), [](const QAction* action) {
            return action->text().startsWith(QStringLiteral("Discard"));
        });
        ASSERT_NE(discard, actions.end());
        EXPECT_FALSE((*discard)->isEnabled());
        EXPECT_EQ((*discard)->toolTip(), c.reason);
        ASSERT_NE(discard + 1, actions.end()) << "a line says why";
        EXPECT_EQ((*(discard + 1))->text(), c.reason);
        EXPECT_FALSE((*(discard + 1))->isEnabled());
        if (document) {
            host::GSApplication::shared().closeDocument(*document, false);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

struct StampDiscardCase {
    const char* name;
    int bold; ///< the working tree's bold width; HEAD's is 600
    /// The rows discarded one after the other: the string at a key with its base text, or the glyph's own row.
    std::vector<std::pair<std::string, std::string>> rows;
    std::string expected;
};

// Every save of an edited glyph renews its stamp, "lastChange". Its row is discarded as any value's, and a discard
// that takes back the glyph's last change takes the stamp back with it: a glyph put back is clean. The stamp was a
// change of its own that no discard could write, so the glyph stayed changed for good.
TEST(StampDiscarding, TheStampGoesBackWithTheLastChangeOfItsGlyph) {
    const std::string head = stampedFont(500, 600, committedStamp);
    const std::vector<StampDiscardCase> cases{
        {"theStampAlone", 600, {{"lastChange", std::string(committedStamp)}}, stampedFont(510, 600, committedStamp)},
        {"theOnlyChange", 600, {{"width", "500"}}, head},
        {"oneOfTwoChanges", 620, {{"width", "500"}}, stampedFont(500, 620, savedStamp)},
        {"bothChangesOneAfterTheOther", 620, {{"width", "500"}, {"width", "600"}}, head},
        {"theGlyphsRow", 620, {{"", ""}}, head},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repository;
        repository.write("Font.glyphs", head);
        repository.commitAll();
        repository.write("Font.glyphs", stampedFont(510, c.bold, savedStamp));
        const auto coordinator = GitCoordinator::make(git::Repository::open(repository.path()));
        const auto file = *AbsoluteFilePath::raw((repository.root() / "Font.glyphs").string());
        DiffOutlineViewController controller;
        std::shared_ptr<DiffItem> root;
        for (const auto& [key, base] : c.rows) {
            presentFont(controller, coordinator, root, false, DiscardingPresentation{file, {}});
            const auto row = key.empty() ? glyphRow(controller) : valueRow(controller, key, base);
            ASSERT_TRUE(row.isValid()) << key;
            const std::string before = repository.read("Font.glyphs");
            ASSERT_TRUE(discardUnasked(controller, row)) << key;
            ASSERT_TRUE(QTest::qWaitFor([&] { return repository.read("Font.glyphs") != before; }, 300000)) << key;
        }
        EXPECT_EQ(repository.read("Font.glyphs"), c.expected);
    }
}

// The message that tells what a discard did sits over the outline it came from: along the window's bottom it
// covered "Create Version" and the details field below the outline for its whole time.
TEST(DiscardOutcome, TheMessageCoversNoControlBesideTheOutline) {
    const std::string head = stampedFont(500, 600, committedStamp);
    TemporaryRepository repository;
    repository.write("Font.glyphs", head);
    repository.commitAll();
    repository.write("Font.glyphs", stampedFont(510, 600, savedStamp));
    const auto coordinator = GitCoordinator::make(git::Repository::open(repository.path()));
    const auto file = *AbsoluteFilePath::raw((repository.root() / "Font.glyphs").string());
    QMainWindow window;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* controller = new DiffOutlineViewController;
    layout->addWidget(controller, 1);
    auto* details = new QLineEdit;
    auto* createVersion = new QPushButton(QStringLiteral("Create Version"));
    layout->addWidget(details);
    layout->addWidget(createVersion);
    window.setCentralWidget(content);
    window.resize(700, 500);
    window.show();
    std::shared_ptr<DiffItem> root;
    presentFont(*controller, coordinator, root, false, DiscardingPresentation{file, {}});
    const auto row = valueRow(*controller, "width", "500");
    ASSERT_TRUE(row.isValid());
    ASSERT_TRUE(discardUnasked(*controller, row));
    ASSERT_TRUE(QTest::qWaitFor([&] { return WindowMessage::shown(window) != nullptr; }, 300000));
    QCoreApplication::processEvents();
    const auto* message = WindowMessage::shown(window);
    ASSERT_TRUE(message);
    const auto inWindow = [&](const QWidget* widget) {
        return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    };
    for (const QWidget* control : {static_cast<const QWidget*>(details), static_cast<const QWidget*>(createVersion)}) {
        EXPECT_FALSE(message->geometry().intersects(inWindow(control)))
            << "covers " << control->metaObject()->className();
    }
    EXPECT_TRUE(inWindow(controller).contains(message->geometry())) << "over the outline";
    window.resize(640, 460);
    QCoreApplication::processEvents();
    EXPECT_TRUE(inWindow(controller).contains(message->geometry())) << "and follows it";
}

// Ticking a glyph's last unstaged change stages its stamp too, so that the commit leaves the glyph clean; unticking
// its last staged change takes the stamp out again. A tick on the stamp's own row is the designer's choice.
TEST(StampStaging, TheStampFollowsTheStagingOfItsGlyphsOtherChanges) {
    TemporaryRepository repository;
    repository.write("Font.glyphs", stampedFont(500, 600, committedStamp));
    repository.commitAll();
    const std::string working = stampedFont(510, 620, savedStamp);
    repository.write("Font.glyphs", working);
    const auto coordinator = GitCoordinator::make(git::Repository::open(repository.path()));
    DiffOutlineViewController controller;
    std::shared_ptr<DiffItem> root;
    presentFont(controller, coordinator, root, false, std::nullopt);
    QSignalSpy written(&controller, &DiffOutlineViewController::indexWriteDidFinish);
    const auto tick = [&](std::string_view key, std::string_view base, bool on) {
        const auto row = valueRow(controller, key, base).siblingAtColumn(DiffOutlineModel::statusColumn);
        ASSERT_TRUE(row.isValid()) << key << " " << base;
        written.clear();
        ASSERT_TRUE(controller.model()->setData(row, on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
        ASSERT_TRUE(testing::waitUntil([&] { return written.count() > 0; }));
    };
    const auto stampStaged = [&] { return repository.git("show :Font.glyphs").find(savedStamp) != std::string::npos; };

    ASSERT_NO_FATAL_FAILURE(tick("width", "500", true));
    EXPECT_FALSE(stampStaged()) << "another change of the glyph is unstaged";
    ASSERT_NO_FATAL_FAILURE(tick("width", "600", true));
    EXPECT_TRUE(stampStaged()) << "the last change took the stamp along";
    EXPECT_EQ(repository.git("diff"), "") << "the working file is staged whole";
    ASSERT_NO_FATAL_FAILURE(tick("width", "500", false));
    EXPECT_TRUE(stampStaged()) << "another change of the glyph is staged";
    ASSERT_NO_FATAL_FAILURE(tick("width", "600", false));
    EXPECT_EQ(repository.git("diff --cached"), "") << "the stamp went out with the last staged change";

    ASSERT_NO_FATAL_FAILURE(tick("lastChange", committedStamp, true));
    EXPECT_TRUE(stampStaged()) << "the stamp's own row";
    EXPECT_EQ(repository.git("show :Font.glyphs"), stampedFont(500, 600, savedStamp));
}

} // namespace
} // namespace quorvel
