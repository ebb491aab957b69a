// The page beside the host's open documents, under the offscreen platform: single-file fonts edited through the
// host model, the reveal of a path, document, glyph or layer, the Save and Font Info commands with their
// validation, and the glyph items of the context menu.

#include "Quorvel/working-copy/tests/WorkingCopyTestSupport.hpp"

#include "Quorvel/core/BuildVersions.hpp"
#include "Quorvel/core/GlyphIcons.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/diff-container/DiffViewController.hpp"
#include "Quorvel/diff-container/DiffVisualViewController.hpp"
#include "Quorvel/ui-kit/Beep.hpp"
#include "Quorvel/working-copy/StatusTreeModel.hpp"
#include "Quorvel/working-copy/WorkingCopyDetails.hpp"
#include "Quorvel/working-copy/WorkingCopyEditor.hpp"
#include "Quorvel/working-copy/WorkingCopyFileCell.hpp"
#include "Quorvel/working-copy/WorkingCopyViewController.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSWindowController.hpp"
#include "testing/EventLoop.hpp"
#include "testing/Fixtures.hpp"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <gmock/gmock.h>

#include <sstream>

namespace quorvel {
namespace {

using namespace quorvel::testing;
namespace fs = std::filesystem;

/// Copies a read-only fixture file into the working tree as the designer's own, writable file.
void copyFixture(const fs::path& fixture, const TemporaryRepository& repository, const std::string& name) {
    fs::copy_file(fixture, repository.root() / name);
    fs::permissions(repository.root() / name, fs::perms::owner_write, fs::perm_options::add);
}

/// Widens glyphs through the host model and saves the font.
void widen(const fs::path& font, const std::vector<std::string>& glyphs) {
    const auto opened = host::GSFont::open(font);
    for (const auto& name : glyphs) {
        const auto glyph = opened->glyphForName(name);
        ASSERT_TRUE(glyph) << name;
        for (const auto& layer : glyph->layers()) {
            layer->setWidth(layer->width() + 17);
        }
    }
    opened->save(font);
}

QString rowName(const QModelIndex& index) {
    return index.sibling(index.row(), StatusTreeModel::fileColumn).data().toString();
}

/// The names of the selected rows.
std::vector<std::string> selectedNames(const WorkingCopyEditor& editor) {
    std::vector<std::string> names;
    for (const auto& item : editor.selectedItems()) {
        names.push_back(item->entry().displayName);
    }
    return names;
}

class GlyphsFileTest : public ::testing::TestWithParam<const char*> {
protected:
    TemporaryRepository repository;
    std::unique_ptr<WorkingCopyViewController> page;

    /// The fixture font committed, then its glyphs A and Adieresis widened, on a shown page.
    void showWidenedFont(const fs::path& fixtures) {
        const std::string name = GetParam();
        copyFixture(fixtures / name, repository, name);
        repository.commitAll();
        widen(repository.root() / name, {"A", "Adieresis"});
        page = std::make_unique<WorkingCopyViewController>(coordinatorFor(repository));
        page->resize(1000, 700);
        page->show();
    }
};

// A single-file font is one row (its glyphs are not split into rows of their own); its details show the glyphs
// that changed in the structural diff view, and its checkbox stages the whole file as the host saved it.
TEST_P(GlyphsFileTest, AFontFileEditedThroughTheHostIsOneRowWithItsChangedGlyphsInItsDetails) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    const std::string name = GetParam();
    showWidenedFont(fixtures);
    auto* editor = page->editor();
    auto* model = editor->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 1; }, 300000));
    EXPECT_EQ(rowName(model->index(0, 0)).toStdString(), name);
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);

    editor->outlineView()->setCurrentIndex(model->index(0, StatusTreeModel::fileColumn));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->details()->fileName().toStdString() == name; }, 300000));
    auto* outline = page->details()->outlineViewController();
    ASSERT_TRUE(outline);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outline->model()->rowCount() > 0; }, 300000));
    // Each changed glyph with its layers, named by their masters, down to the changed widths.
    // Layers follow the masters' order, whatever their order in the file.
    const std::string layers = "        Layers\n"
                               "            Light\n"
                               "                Width: 593\t610\n"
                               "            Regular\n"
                               "                Width: 657\t674\n"
                               "            Bold\n"
                               "                Width: 753\t770\n";
    EXPECT_EQ(outlineRows(*outline), "Glyphs\n    A\n" + layers + "    Adieresis\n" + layers);

    ASSERT_TRUE(model->setData(model->index(0, StatusTreeModel::statusColumn), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return listedState(*model, model->index(0, StatusTreeModel::statusColumn)) == Qt::Checked; }, 300000));
    EXPECT_EQ(repository.git("show :" + name), repository.read(name));
}

// One change ticked in the details' outline goes into the index alone: the file is then partly staged, and
// unticking it resets the file's index entry.
TEST_P(GlyphsFileTest, TickingOneChangeInTheDetailsStagesOnlyThatChange) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    const std::string name = GetParam();
    showWidenedFont(fixtures);
    auto* editor = page->editor();
    auto* model = editor->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 1; }, 300000));
    editor->outlineView()->setCurrentIndex(model->index(0, StatusTreeModel::fileColumn));
    auto* outline = page->details()->outlineViewController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return outline->model()->rowCount() > 0; }, 300000));

    const QModelIndex width = outlineRow(*outline, {"Glyphs", "A", "Layers", "Regular", "Width"});
    ASSERT_TRUE(width.isValid());
    const QModelIndex checkbox = width.siblingAtColumn(DiffOutlineModel::statusColumn);
    EXPECT_EQ(checkbox.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    QSignalSpy written(outline, &DiffOutlineViewController::indexWriteDidFinish);
    ASSERT_TRUE(outline->model()->setData(checkbox, Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(testing::waitUntil([&] { return written.count() > 0; }));

    EXPECT_EQ(checkbox.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    const auto glyphA = outlineRow(*outline, {"Glyphs", "A"}).siblingAtColumn(DiffOutlineModel::statusColumn);
    EXPECT_EQ(glyphA.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::PartiallyChecked);
    const std::string staged = repository.git("diff --cached --unified=0 -- " + name);
    std::vector<std::string> changedLines;
    std::istringstream lines(staged);
    for (std::string line; std::getline(lines, line);) {
        if ((line.starts_with("+") || line.starts_with("-")) && !line.starts_with("+++") && !line.starts_with("---")) {
            changedLines.push_back(line);
        }
    }
    EXPECT_THAT(changedLines, ::testing::ElementsAre("-width = 657;", "+width = 674;")) << staged;
    EXPECT_EQ(repository.git("status --porcelain"), "MM " + name + "\n");

    written.clear();
    ASSERT_TRUE(outline->model()->setData(checkbox, Qt::Unchecked, Qt::CheckStateRole));
    ASSERT_TRUE(testing::waitUntil([&] { return written.count() > 0; }));
    EXPECT_EQ(repository.git("diff --cached -- " + name), "");
    EXPECT_EQ(repository.git("status --porcelain"), " M " + name + "\n");
}

INSTANTIATE_TEST_SUITE_P(FormatVersions, GlyphsFileTest,
                         ::testing::Values("GlyphsUnitTestSans.glyphs", "GlyphsUnitTestSans3.glyphs"));

struct OpenDocumentsTest : ::testing::Test {
    TemporaryRepository repository;
    std::vector<std::shared_ptr<host::GSDocument>> documents;
    std::vector<std::shared_ptr<core::Session>> sessions;
    std::unique_ptr<WorkingCopyViewController> page;

    ~OpenDocumentsTest() override {
        page.reset();
        for (const auto& document : documents) {
            host::GSApplication::shared().closeDocument(*document, false);
        }
        sessions.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// A package whose glyph "a" changed, a single-file font whose "A" the host widened, and a text file.
    void writeThreeChanges(const fs::path& fixtures) {
        writePackage(repository, "Font.glyphspackage", {"a", "b"});
        copyFixture(fixtures / "GlyphsUnitTestSans3.glyphs", repository, "Sans.glyphs");
        repository.write("notes.txt", "1");
        repository.commitAll();
        repository.write("Font.glyphspackage/glyphs/a.glyph",
                         "{\nglyphname = \"a\";\nlayers = (\n{\nlayerId = m01;\nwidth = 600;\n}\n);\n}\n");
        repository.write("notes.txt", "2");
        widen(repository.root() / "Sans.glyphs", {"A"});
    }

    /// The page of the repository, once it lists the three changes.
    WorkingCopyViewController& showPage() {
        page = std::make_unique<WorkingCopyViewController>(coordinatorFor(repository));
        page->resize(1000, 700);
        page->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->editor()->model()->rowCount() == 3; }, 300000));
        return *page;
    }

    /// Opens the font in a window, with a session as the versions palette would make (unless `withSession` is
    /// false).
    std::shared_ptr<host::GSDocument> open(const std::string& name, bool withSession = true) {
        auto document = host::GSApplication::shared().openDocument(repository.root() / name, false);
        documents.push_back(document);
        if (withSession) {
            auto session = core::Session::make();
            session->link(document);
            sessions.push_back(session);
            EXPECT_TRUE(QTest::qWaitFor([&] { return core::sessionOfFont(*document->font()) != nullptr; }, 300000));
        }
        return document;
    }
};

TEST_F(OpenDocumentsTest, RevealCommandsAndGlyphItemsReachTheOpenDocuments) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    writeThreeChanges(fixtures);
    auto& shown = showPage();
    auto* editor = shown.editor();
    auto* model = editor->model();
    ASSERT_EQ(model->rowCount(), 3);

    const auto package = open("Font.glyphspackage");
    const auto sans = open("Sans.glyphs");
    const auto glyphA = package->font()->glyphForName("a");
    const auto glyphB = package->font()->glyphForName("b");
    ASSERT_TRUE(glyphA && glyphB);

    // Reveal: what is asked, whether the fallback is allowed, the row selected (none: nothing selected).
    using Scope = WorkingCopyEditor::Scope;
    struct Case {
        const char* what;
        Scope scope;
        bool fallback;
        std::vector<std::string> selected;
    };
    const std::vector<Case> cases = {
        {"a listed path", Scope::filePath(*RelativeFilePath::checked("notes.txt")), false, {"notes.txt"}},
        {"a path without a row", Scope::filePath(*RelativeFilePath::checked("other.txt")), true, {}},
        {"a package's glyph", Scope::glyph(glyphA), false, {"a"}},
        {"a layer of that glyph", Scope::layer(glyphA->layers().front()), false, {"a"}},
        {"an unchanged glyph", Scope::glyph(glyphB), false, {}},
        {"an unchanged glyph, falling back to its document", Scope::glyph(glyphB), true, {"Font"}},
        {"a glyph of a single-file font", Scope::glyph(sans->font()->glyphForName("A")), false, {"Sans.glyphs"}},
        {"a single-file document", Scope::document(sans), false, {"Sans.glyphs"}},
        {"a layer without a glyph", Scope::layer(std::make_shared<host::GSLayer>()), true, {}},
    };
    for (const auto& c : cases) {
        editor->outlineView()->clearSelection();
        EXPECT_EQ(editor->select(c.scope, c.fallback), !c.selected.empty()) << c.what;
        EXPECT_EQ(selectedNames(*editor), c.selected) << c.what;
    }
    // The package's document selects its own folder when its font-info file has no row.
    editor->outlineView()->clearSelection();
    EXPECT_TRUE(editor->select(Scope::document(package), false));
    EXPECT_THAT(selectedNames(*editor), ::testing::ElementsAre("Font"));

    // A glyph file's row shows the glyph as the open font draws it.
    ASSERT_TRUE(editor->select(Scope::glyph(glyphA), false));
    const QModelIndex shownA =
        editor->outlineView()->selectionModel()->selectedRows(StatusTreeModel::fileColumn).front();
    const auto expected =
        core::glyphFileIcon(repository.path().appending("Font.glyphspackage/glyphs/a.glyph"), {0.1, 22});
    ASSERT_TRUE(expected);
    EXPECT_FALSE(expected->isCharacterIcon);
    EXPECT_EQ(shownA.data(Qt::DecorationRole).value<QIcon>().pixmap(22).toImage(),
              expected->image.pixmap(22).toImage());

    // The page's reveal refreshes before its fallback.
    repository.write("Font.glyphspackage/glyphs/b.glyph",
                     "{\nglyphname = \"b\";\nlayers = (\n{\nlayerId = m01;\nwidth = 700;\n}\n);\n}\n");
    std::optional<bool> revealed;
    shown.reveal(Scope::glyph(glyphB), [&](bool selected) { revealed = selected; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return revealed.has_value(); }, 300000));
    EXPECT_TRUE(*revealed);
    EXPECT_THAT(selectedNames(*editor), ::testing::ElementsAre("b"));

    // Save and Font Info follow the one selected row's open document.
    const auto validate = [&] {
        return std::pair(editor->validateMenuItem("saveDocument:"), editor->validateMenuItem("showFontInfo:"));
    };
    EXPECT_EQ(validate(), std::pair(true, true));
    EXPECT_TRUE(editor->validateMenuItem("copy:"));
    EXPECT_FALSE(editor->validateMenuItem(""));
    ASSERT_TRUE(editor->select(Scope::filePath(*RelativeFilePath::checked("notes.txt")), false));
    EXPECT_EQ(validate(), std::pair(false, false));
    editor->outlineView()->selectAll();
    EXPECT_EQ(validate(), std::pair(false, false));
    ASSERT_TRUE(editor->select(Scope::document(sans), false));
    EXPECT_EQ(validate(), std::pair(true, true));

    // Save writes the selected document's font; the page's own shortcut does the same.
    sans->font()->glyphForName("A")->layers().front()->setWidth(1234);
    sans->updateChangeCount();
    QAction* save = nullptr;
    for (auto* action : editor->actions()) {
        if (action->property("action").toString() == "saveDocument:") {
            save = action;
        }
    }
    ASSERT_TRUE(save && save->isEnabled());
    save->trigger();
    EXPECT_FALSE(sans->isDocumentEdited());
    EXPECT_NE(repository.read("Sans.glyphs").find("width = 1234;"), std::string::npos);

    // The glyph items of the context menu open the glyph in the package's window.
    ASSERT_TRUE(editor->select(Scope::glyph(glyphA), false));
    const QModelIndex rowA = editor->outlineView()->selectionModel()->selectedRows(StatusTreeModel::fileColumn).front();
    const auto actions = editor->contextMenu(rowA)->actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Open Glyph in New Tab");
    EXPECT_EQ(actions[1]->text(), "Show Glyph in Font View");
    auto* window = package->windowController();
    const auto tabs = window->editViewControllers().size();
    actions[0]->trigger();
    EXPECT_EQ(window->editViewControllers().size(), tabs + 1);
    int beeps = 0;
    const auto beepHandler = installSystemBeepHandler([&] { ++beeps; });
    actions[1]->trigger();
    EXPECT_EQ(beeps, 0);

    // A document whose session ended: Font Info is off, Save still on; the font-view item beeps. The shown diff
    // holds its session too, so the session is unlinked as the plug-in does when its document closes.
    for (const auto& session : sessions) {
        session->link(nullptr);
    }
    sessions.clear();
    EXPECT_EQ(validate(), std::pair(true, false));
    actions[1]->trigger();
    EXPECT_EQ(beeps, 1);

    // A closed document has no glyph items and no commands.
    host::GSApplication::shared().closeDocument(*package, false);
    std::erase(documents, package);
    EXPECT_EQ(validate(), std::pair(false, false));
    EXPECT_NE(editor->contextMenu(rowA)->actions().front()->text(), "Open Glyph in New Tab");
}

// Rows of a font document with unsaved edits are dimmed, following the document live: a document with a session
// (announced through the session's notification) and one without (its own edited state), edited and saved.
TEST_F(OpenDocumentsTest, RowsOfAnEditedDocumentAreDimmedUntilItIsSaved) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    writeThreeChanges(fixtures);
    const auto previousVersions = core::BuildVersions::current();
    auto versions = previousVersions;
    versions.hostVersion = WorkingCopyEditor::firstEditedStateHostBuild;
    core::BuildVersions::setCurrent(versions);

    auto* editor = showPage().editor();
    auto* model = editor->model();
    ASSERT_EQ(model->rowCount(), 3);
    editor->outlineView()->expandAll();

    const auto package = open("Font.glyphspackage", false);
    const auto sans = open("Sans.glyphs");
    // Which rows are dimmed, by name, with the package's glyph row below its folders.
    const auto dimmed = [&] {
        std::vector<std::string> names;
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const auto index = model->index(row, StatusTreeModel::fileColumn, parent);
                EXPECT_EQ(index.data(StatusTreeModel::documentEditedRole).toBool(),
                          WorkingCopyFileCell::opacity(index) == WorkingCopyFileCell::editedOpacity);
                if (WorkingCopyFileCell::opacity(index) < 1) {
                    names.push_back(index.data().toString().toStdString());
                }
                walk(model->index(row, 0, parent));
            }
        };
        walk({});
        return names;
    };
    using ::testing::ElementsAre;
    using ::testing::IsEmpty;
    using ::testing::UnorderedElementsAre;
    EXPECT_THAT(dimmed(), IsEmpty());

    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    sans->font()->glyphForName("A")->layers().front()->setWidth(1234);
    sans->updateChangeCount();
    EXPECT_FALSE(changes.isEmpty()) << "the rows are told at once";
    EXPECT_THAT(dimmed(), ElementsAre("Sans.glyphs"));

    changes.clear();
    package->updateChangeCount();
    EXPECT_FALSE(changes.isEmpty());
    // The package's folder and every member row are its document's; other files are not.
    EXPECT_THAT(dimmed(), UnorderedElementsAre("Font", "Glyphs", "a", "Sans.glyphs"));

    // The rows are drawn fainter while dimmed.
    const auto rowImage = [&](const char* name) {
        const auto found = model->match(model->index(0, StatusTreeModel::fileColumn), Qt::DisplayRole,
                                        QString::fromLatin1(name), 1, Qt::MatchRecursive | Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1) << name;
        const QRect rect = editor->outlineView()->visualRect(found.value(0));
        return editor->outlineView()->viewport()->grab(rect).toImage();
    };
    const QImage dimmedRow = rowImage("Sans.glyphs");

    sans->save();
    EXPECT_THAT(dimmed(), UnorderedElementsAre("Font", "Glyphs", "a"));
    EXPECT_NE(rowImage("Sans.glyphs"), dimmedRow);

    // Below the first host build that reports edits, nothing is dimmed.
    versions.hostVersion = WorkingCopyEditor::firstEditedStateHostBuild - 1;
    core::BuildVersions::setCurrent(versions);
    model->documentEditingStateDidChange();
    EXPECT_THAT(dimmed(), IsEmpty());
    versions.hostVersion = WorkingCopyEditor::firstEditedStateHostBuild;
    core::BuildVersions::setCurrent(versions);

    // Closing the edited document brightens its rows.
    host::GSApplication::shared().closeDocument(*package, false);
    std::erase(documents, package);
    EXPECT_THAT(dimmed(), IsEmpty());
    core::BuildVersions::setCurrent(previousVersions);
}

// The details of a package's glyph file name its changed layers by their masters (from the font-info summaries),
// and the header shows the glyph as the open font draws it, its character while the font is closed, and the file
// icon for other files.
TEST_F(OpenDocumentsTest, TheDetailsOfAGlyphFileNameItsLayersAndShowTheGlyph) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    writeThreeChanges(fixtures);
    auto& shown = showPage();
    auto* editor = shown.editor();
    auto* details = shown.details();
    using Kind = WorkingCopyDetails::IconKind;
    const auto showDetails = [&](const char* path, const char* name) {
        editor->outlineView()->clearSelection();
        EXPECT_TRUE(editor->select(WorkingCopyEditor::Scope::filePath(*RelativeFilePath::checked(path)), false));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return details->fileName() == QLatin1String(name) && details->presentedStatusEntry(); }, 300000))
            << path;
    };

    showDetails("Font.glyphspackage/glyphs/a.glyph", "a");
    ASSERT_TRUE(QTest::qWaitFor([&] { return details->outlineViewController()->model()->rowCount() > 0; }, 300000));
    EXPECT_EQ(outlineRows(*details->outlineViewController()), "Layers\n    Regular\n        Width: 500\t600\n");
    EXPECT_EQ(details->iconKind(), Kind::character);
    EXPECT_EQ(details->icon().size(), QSize(32, 32));

    // The diff itself is in the embedded diff view: the glyph on its visual page, with the entry to stage through
    // and the digest the editor hands back as the cached one.
    auto* container = details->diffViewController();
    EXPECT_EQ(container->selectedPage(), DiffViewController::Page::visual);
    const auto& shownGlyph = container->visualViewController()->presentation();
    ASSERT_TRUE(shownGlyph && shownGlyph->staging);
    EXPECT_EQ(shownGlyph->staging->info.statusEntry.displayName, "a");
    EXPECT_EQ(details->presentedDiffDigest(), container->presentedDiffDigest());

    showDetails("notes.txt", "notes.txt");
    EXPECT_EQ(details->iconKind(), Kind::file);
    EXPECT_EQ(details->icon().width(), 24);
    EXPECT_EQ(container->selectedPage(), DiffViewController::Page::text);

    open("Font.glyphspackage");
    showDetails("Font.glyphspackage/glyphs/a.glyph", "a");
    EXPECT_EQ(details->iconKind(), Kind::glyph);
    EXPECT_EQ(details->icon().size(), QSize(32, 32));
}

} // namespace
} // namespace quorvel
