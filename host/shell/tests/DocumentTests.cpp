#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QFileSystemModel>
#include <QListView>
#include <QMenu>
#include <QUndoGroup>

#include <gtest/gtest.h>

#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/GSNode.hpp"
#include "host/GSPath.hpp"
#include "host/NotificationCenter.hpp"
#include "host/UndoManager.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSFontViewController.hpp"
#include "host/shell/GSOpenPanel.hpp"
#include "host/shell/GSWindowController.hpp"
#include "testing/ShellTestSupport.hpp"
#include "testing/TemporaryFolder.hpp"

namespace quorvel::host {
namespace {

using ::quorvel::testing::readFile;
using testing::copyFixture;

std::shared_ptr<GSLayer> firstMasterLayer(const GSFont& font, std::string_view glyphName) {
    auto glyph = font.glyphForName(glyphName);
    return glyph ? glyph->layerForId(font.fontMasters().front()->id()) : nullptr;
}

// A whole edit as a user action would make it: one grouping, one name.
void changeWidth(GSLayer& layer, double width, std::string_view name) {
    auto* undo = layer.undoManager();
    undo->beginUndoGrouping();
    layer.setWidth(width);
    undo->setActionName(name);
    undo->endUndoGrouping();
}

class DocumentTest : public ::testing::Test {
protected:
    QTemporaryDir directory_;
};

TEST_F(DocumentTest, SavingUnchangedOrEditedAndUndoneKeepsEveryByteForFilesAndPackages) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    for (const std::string name :
         {"GlyphsUnitTestSans3.glyphs", "GlyphsFileFormatv2.glyphs", "GlyphsUnitTestSans3.glyphspackage"}) {
        SCOPED_TRACE(name);
        const auto path = copyFixture(fixtures, name, directory_);
        const bool package = std::filesystem::is_directory(path);
        const auto original = package ? readFile(path / "fontinfo.plist") : readFile(path);
        auto document = GSDocument::open(path);
        EXPECT_FALSE(document->isDocumentEdited());
        document->save();
        EXPECT_EQ(package ? readFile(path / "fontinfo.plist") : readFile(path), original);

        auto layer = document->font()->glyphs().front()->layers().front();
        const double width = layer->width();
        changeWidth(*layer, width + 13, "Change Width");
        EXPECT_TRUE(document->isDocumentEdited());
        document->undoStack()->undo();
        EXPECT_EQ(layer->width(), width);
        EXPECT_FALSE(document->isDocumentEdited());
        document->save();
        EXPECT_EQ(package ? readFile(path / "fontinfo.plist") : readFile(path), original);
    }
}

// The designer's save stamps the glyph it changed; a program's saveToURL (a discard writing base values back)
// writes the font as it is.
TEST_F(DocumentTest, TheDesignersSaveStampsLastChangeOnTheEditedGlyph) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    const auto path = copyFixture(fixtures, "GlyphsUnitTestSans3.glyphs", directory_);
    const auto stampOf = [&]() -> std::optional<std::string> {
        const auto font = GSFont::open(path);
        const auto text = font->glyphs().front()->propertyList().stringAt("lastChange");
        return text ? std::optional<std::string>(*text) : std::nullopt;
    };
    const auto original = stampOf();
    auto document = GSDocument::open(path);
    const auto layer = document->font()->glyphs().front()->layers().front();
    changeWidth(*layer, layer->width() + 13, "Change Width");
    document->saveToURL(path, true);
    EXPECT_EQ(stampOf(), original) << "a program's save writes the font as it is";
    changeWidth(*layer, layer->width() + 13, "Change Width");
    document->save();
    const auto stamped = stampOf();
    ASSERT_TRUE(stamped);
    EXPECT_NE(stamped, original);
    EXPECT_EQ(stamped->size(), std::string_view("2026-12-15 13:30:10 +0000").size());
}

// A glyph whose change was taken back with its stamp (a discard beside other unsaved edits) is what its version
// was: the designer's save keeps that stamp, where it stamped the glyph anew and made it changed again. The
// stamp's restore is undoable, and an edit after it is stamped as any edit.
TEST_F(DocumentTest, TheDesignersSaveKeepsAStampThatWasPutBack) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    const auto path = copyFixture(fixtures, "GlyphsUnitTestSans3.glyphs", directory_);
    const auto stampOf = [&](std::size_t glyph) -> std::optional<std::string> {
        const auto text = GSFont::open(path)->glyphAtIndex(glyph)->propertyList().stringAt("lastChange");
        return text ? std::optional<std::string>(*text) : std::nullopt;
    };
    const auto first = stampOf(0); // none: the take-back removes the one the save wrote
    const auto otherBefore = stampOf(1);
    auto document = GSDocument::open(path);
    const auto glyph = document->font()->glyphAtIndex(0);
    const auto layer = glyph->layers().front();
    const double width = layer->width();
    changeWidth(*layer, width + 13, "Change Width");
    document->save();
    ASSERT_NE(stampOf(0), first);

    // Taken back: the width, then the stamp, as one step; another glyph is edited and unsaved meanwhile.
    auto* undo = layer->undoManager();
    undo->beginUndoGrouping();
    layer->setWidth(width);
    glyph->restoreLastChange(first);
    undo->endUndoGrouping();
    const auto other = document->font()->glyphAtIndex(1)->layers().front();
    changeWidth(*other, other->width() + 5, "Change Width");
    document->save();
    EXPECT_EQ(stampOf(0), first) << "the stamp that was put back is saved";
    EXPECT_NE(stampOf(1), otherBefore) << "the other glyph is stamped";

    document->undoStack()->undo(); // the other glyph's edit
    document->undoStack()->undo(); // the take-back
    EXPECT_EQ(layer->width(), width + 13);
    EXPECT_TRUE(glyph->propertyList().stringAt("lastChange")) << "the save's stamp is back";
    document->undoStack()->redo();
    changeWidth(*layer, width + 1, "Change Width");
    document->save();
    EXPECT_NE(stampOf(0), first) << "an edit after the take-back is stamped";
}

TEST_F(DocumentTest, UndoAndRedoCarryTheActionNamesAndTheEditedState) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    auto document = GSDocument::open(copyFixture(fixtures, "GlyphsUnitTestSans3.glyphs", directory_));
    std::vector<bool> editedReports;
    QObject context;
    document->observeDocumentEdited(&context, [&](bool edited) { editedReports.push_back(edited); });
    EXPECT_EQ(editedReports, std::vector<bool>{false}); // the initial report

    auto layer = firstMasterLayer(*document->font(), "A");
    ASSERT_TRUE(layer);
    const double width = layer->width();
    changeWidth(*layer, 700, "Change Width");
    auto* node = layer->paths().front()->nodes().front().get();
    const QPointF position = node->position();
    auto* undo = layer->undoManager();
    undo->beginUndoGrouping();
    node->setPosition(position + QPointF(10, 20));
    node->setPosition(position + QPointF(30, 40));
    undo->setActionName("Move Node");
    undo->endUndoGrouping();

    auto* stack = document->undoStack();
    EXPECT_EQ(stack->count(), 2);
    EXPECT_EQ(stack->undoText(), "Move Node");
    EXPECT_EQ(undo->undoActionName(), "Move Node");
    stack->undo();
    EXPECT_EQ(node->position(), position);
    EXPECT_EQ(stack->undoText(), "Change Width");
    EXPECT_EQ(stack->redoText(), "Move Node");
    stack->undo();
    EXPECT_EQ(layer->width(), width);
    EXPECT_FALSE(document->isDocumentEdited());
    stack->redo();
    stack->redo();
    EXPECT_EQ(layer->width(), 700);
    EXPECT_EQ(node->position(), position + QPointF(30, 40));
    EXPECT_EQ(editedReports, (std::vector<bool>{false, true, false, true}));

    // The Edit menu names the step of the key document.
    auto& app = GSApplication::shared();
    app.undoGroup()->addStack(stack);
    app.undoGroup()->setActiveStack(stack);
    QMenu* edit = app.mainMenu().submenuWithTag(MainMenu::editTag);
    EXPECT_EQ(MainMenu::itemWithAction(edit, "undo:")->text(), "Undo Move Node");
    app.undoGroup()->removeStack(stack);
}

TEST_F(DocumentTest, EditsOutsideAGroupBecomeOneStepAtTheEndOfTheEventLoopTurn) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    auto document = GSDocument::open(copyFixture(fixtures, "GlyphsUnitTestSans3.glyphs", directory_));
    auto layer = firstMasterLayer(*document->font(), "A");
    const double width = layer->width();
    layer->setWidth(1);
    layer->setWidth(2);
    layer->undoManager()->setActionName("Script Edit");
    EXPECT_TRUE(layer->undoManager()->canUndo());
    testing::processEventsUntil([&] { return document->undoStack()->count() == 1; });
    EXPECT_EQ(document->undoStack()->count(), 1);
    EXPECT_EQ(document->undoStack()->undoText(), "Script Edit");
    document->undoStack()->undo();
    EXPECT_EQ(layer->width(), width);
}

TEST_F(DocumentTest, RevertReadsTheFileAgainAndDropsTheHistory) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    const auto path = copyFixture(fixtures, "GlyphsUnitTestSans3.glyphs", directory_);
    auto document = GSDocument::open(path);
    std::vector<GSFont*> fonts;
    QObject context;
    document->observeFont(&context, [&](const std::shared_ptr<GSFont>& font) { fonts.push_back(font.get()); });
    auto layer = firstMasterLayer(*document->font(), "A");
    const double width = layer->width();
    changeWidth(*layer, width + 100, "Change Width");

    document->revertToSaved();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->undoStack()->count(), 0);
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_NE(fonts[0], fonts[1]);
    EXPECT_EQ(firstMasterLayer(*document->font(), "A")->width(), width);
    EXPECT_EQ(document->font()->tempDataForKey<std::string>(GSFont::GSFontFilePathKey), path.string());
    // The new font's edits are undoable in the same document.
    changeWidth(*firstMasterLayer(*document->font(), "A"), 5, "Change Width");
    EXPECT_TRUE(document->isDocumentEdited());

    // A file that no longer reads leaves the document as it was.
    std::filesystem::resize_file(path, 100);
    EXPECT_THROW(document->revertToSaved(), FontFileError);
    EXPECT_EQ(fonts.size(), 2u);
    EXPECT_TRUE(document->isDocumentEdited());
}

TEST_F(DocumentTest, AFileReplacedByALinkIsNeverWrittenThrough) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    namespace fs = std::filesystem;
    const fs::path folder = directory_.path().toStdString();
    for (const std::string name : {"GlyphsUnitTestSans3.glyphs", "GlyphsUnitTestSans3.glyphspackage"}) {
        SCOPED_TRACE(name);
        const auto path = copyFixture(fixtures, name, directory_);
        const auto elsewhere = folder / ("elsewhere-" + name);
        fs::copy(path, elsewhere, fs::copy_options::recursive);
        const auto elsewhereBytes =
            fs::is_directory(elsewhere) ? readFile(elsewhere / "fontinfo.plist") : readFile(elsewhere);
        auto document = GSDocument::open(path);
        changeWidth(*firstMasterLayer(*document->font(), "A"), 321, "Change Width");

        // Something replaces the opened file by a link to another font.
        fs::remove_all(path);
        fs::create_symlink(elsewhere.filename(), path);
        try {
            document->save();
            ADD_FAILURE() << "saved through the link";
        } catch (const FontFileError& error) {
            EXPECT_NE(std::string(error.what()).find(elsewhere.string()), std::string::npos) << error.what();
        }
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_EQ(fs::is_directory(elsewhere) ? readFile(elsewhere / "fontinfo.plist") : readFile(elsewhere),
                  elsewhereBytes);
        EXPECT_TRUE(document->isDocumentEdited());

        // A font opened through that link saves where the link leads, as the user chose.
        auto linked = GSDocument::open(path);
        changeWidth(*firstMasterLayer(*linked->font(), "A"), 654, "Change Width");
        linked->save();
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_EQ(firstMasterLayer(*GSFont::open(elsewhere), "A")->width(), 654);
    }
}

TEST_F(DocumentTest, UntitledDocumentsHoldACopyAndNeverReplaceAFileUnasked) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    const auto path = copyFixture(fixtures, "GlyphsUnitTestSans3.glyphs", directory_);
    auto original = GSDocument::open(path);
    auto untitled = GSDocument::untitled(original->font(), "Version abc123");
    EXPECT_NE(untitled->font(), original->font()); // the font of a document is copied
    EXPECT_FALSE(untitled->fileURL());
    EXPECT_EQ(untitled->displayName(), "Version abc123");
    EXPECT_THROW(untitled->save(), FontFileError);
    const auto before = readFile(path);
    EXPECT_THROW(untitled->saveToURL(path, false), FontFileError);
    EXPECT_EQ(readFile(path), before);

    std::vector<std::optional<std::filesystem::path>> urls;
    QObject context;
    untitled->observeFileURL(&context, [&](const auto& url) { urls.push_back(url); });
    int saved = 0;
    NotificationCenter::defaultCenter().addObserver(
        std::string(GSDocumentWasSavedSuccessfully), &context, [&](const Notification& n) {
            const auto* doc = std::any_cast<std::shared_ptr<GSDocument>>(&n.object);
            saved += doc && doc->get() == untitled.get();
        });
    const auto target = std::filesystem::path(directory_.path().toStdString()) / "Version.glyphs";
    untitled->saveToURL(target, false);
    EXPECT_EQ(saved, 1);
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_FALSE(urls[0]);
    EXPECT_EQ(urls[1], target);
    EXPECT_EQ(readFile(target), before); // an unchanged copy writes the same text
}

TEST_F(DocumentTest, ApplicationOpensEachFileOnceAndMakesDocumentsWithoutWindows) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    auto& app = GSApplication::shared();
    const auto path = copyFixture(fixtures, "GlyphsUnitTestSans3.glyphs", directory_);
    auto hidden = app.makeDocumentWithContentsOfURL(path);
    EXPECT_EQ(hidden->windowController(), nullptr);
    EXPECT_TRUE(std::none_of(app.fontDocuments().begin(), app.fontDocuments().end(),
                             [&](const auto& d) { return d == hidden; }));

    auto document = app.openDocument(path, false);
    EXPECT_NE(document->windowController(), nullptr);
    EXPECT_EQ(app.openDocument(path, false), document);
    EXPECT_EQ(app.recentDocumentPaths().value(0).toStdString(), std::filesystem::absolute(path).string());
    EXPECT_THROW(app.openDocument(std::filesystem::path(directory_.path().toStdString()) / "missing.glyphs", false),
                 FontFileError);
    EXPECT_TRUE(app.closeDocument(*document, false));
    testing::deleteClosedWindows();
    EXPECT_TRUE(std::none_of(app.fontDocuments().begin(), app.fontDocuments().end(),
                             [&](const auto& d) { return d == document; }));
    EXPECT_FALSE(app.classNamed("Bugsnag"));
}

// A document's file is absolute and named, however it was given (relative to the working folder, with "..", or a
// package with a trailing slash): the plug-in finds the file's repository from it, the title shows its name.
TEST_F(DocumentTest, DocumentFilesAreAbsoluteAndNamedHoweverTheyWereGiven) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    namespace fs = std::filesystem;
    const fs::path folder = directory_.path().toStdString();
    copyFixture(fixtures, "GlyphsUnitTestSans3.glyphs", directory_);
    copyFixture(fixtures, "GlyphsUnitTestSans3.glyphspackage", directory_);
    fs::create_directories(folder / "sub");
    const auto working = fs::current_path();
    fs::current_path(folder);
    struct Case {
        fs::path given;
        fs::path expected;
    };
    for (const auto& [given, expected] : std::vector<Case>{
             {"GlyphsUnitTestSans3.glyphs", folder / "GlyphsUnitTestSans3.glyphs"},
             {"sub/../GlyphsUnitTestSans3.glyphs", folder / "GlyphsUnitTestSans3.glyphs"},
             {"GlyphsUnitTestSans3.glyphspackage/", folder / "GlyphsUnitTestSans3.glyphspackage"},
             {folder / "GlyphsUnitTestSans3.glyphspackage" / "", folder / "GlyphsUnitTestSans3.glyphspackage"},
         }) {
        SCOPED_TRACE(given.string());
        auto document = GSDocument::open(given);
        EXPECT_EQ(document->fileURL(), expected);
        EXPECT_EQ(document->displayName(), expected.filename().string());
        EXPECT_EQ(document->font()->tempDataForKey<std::string>(GSFont::GSFontFilePathKey), expected.string());
    }
    auto document = GSDocument::open(folder / "GlyphsUnitTestSans3.glyphs");
    document->saveToURL("sub/Copy.glyphs", false);
    EXPECT_EQ(document->fileURL(), folder / "sub" / "Copy.glyphs");
    fs::current_path(working);
    EXPECT_TRUE(fs::exists(folder / "sub" / "Copy.glyphs"));
}

// A UFO is a document like any font: it shows in a window, its edits undo, and saving rewrites only the glyph files
// that changed (an undone edit writes every byte as it was).
TEST_F(DocumentTest, UFODocumentsOpenEditSaveAndRevert) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    auto& app = GSApplication::shared();
    const auto path = copyFixture(fixtures, "TestReencode-Regular.ufo", directory_);
    const auto original = ::quorvel::testing::filesUnder(path);
    auto document = app.openDocument(path, false);
    auto font = document->font();
    EXPECT_EQ(font->storageKind(), GSFont::StorageKind::ufo);
    ASSERT_GT(font->countOfGlyphs(), 0u);
    auto* window = document->windowController();
    ASSERT_TRUE(window);
    std::shared_ptr<GSLayer> layer;
    for (const auto& glyph : font->glyphs()) {
        auto shown = window->fontViewController()->fontIconView()->layerForGlyph(*glyph);
        ASSERT_TRUE(shown) << glyph->name().value_or("");
        if (!layer && !shown->paths().empty()) {
            layer = shown;
        }
    }
    ASSERT_TRUE(layer);
    EXPECT_EQ(window->addTabWithGlyphs({layer->glyph()})->activeLayer(), layer);

    auto node = layer->paths().front()->nodes().front();
    const QPointF start = node->position();
    auto* undo = layer->undoManager();
    undo->beginUndoGrouping();
    node->setPosition(start + QPointF(20, 0));
    undo->setActionName("Move Node");
    undo->endUndoGrouping();
    EXPECT_TRUE(document->isDocumentEdited());
    document->save();
    EXPECT_FALSE(document->isDocumentEdited());
    const auto saved = ::quorvel::testing::filesUnder(path);
    std::vector<std::string> changed;
    for (const auto& [file, bytes] : saved) {
        if (original.count(file) == 0 || original.at(file) != bytes) {
            changed.push_back(file);
        }
    }
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(std::filesystem::path(changed[0]).extension(), ".glif");
    EXPECT_EQ(GSFont::open(path)
                  ->glyphForName(layer->glyph()->name().value_or(""))
                  ->layerForId(layer->layerId())
                  ->paths()
                  .front()
                  ->nodes()
                  .front()
                  ->position(),
              start + QPointF(20, 0));

    document->undoStack()->undo();
    document->save();
    EXPECT_EQ(::quorvel::testing::filesUnder(path), original);

    layer = firstMasterLayer(*document->font(), layer->glyph()->name().value_or(""));
    changeWidth(*layer, layer->width() + 50, "Change Width");
    document->revertToSaved();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(::quorvel::testing::filesUnder(path), original);
    EXPECT_TRUE(app.closeDocument(*document, false));
    testing::deleteClosedWindows();
}

// The Open dialog chooses font folders (packages, UFOs) as it chooses files, by its Open button or a double-click,
// and still goes into plain folders.
TEST(OpenPanelTest, FontFoldersAreChosenLikeFilesAndPlainFoldersAreEntered) {
    ::quorvel::testing::TemporaryFolder folder;
    namespace fs = std::filesystem;
    for (const char* name : {"Sans.glyphspackage", "Serif.ufo", "Plain"}) {
        fs::create_directories(folder.path / name);
    }
    std::ofstream(folder.path / "Mono.glyphs") << "{}";
    const auto at = [&](const char* name) { return QString::fromStdString((folder.path / name).string()); };
    EXPECT_TRUE(GSOpenPanel::isFontFolder(folder.path / "Sans.glyphspackage"));
    EXPECT_TRUE(GSOpenPanel::isFontFolder(folder.path / "Serif.ufo"));
    EXPECT_FALSE(GSOpenPanel::isFontFolder(folder.path / "Plain"));
    EXPECT_FALSE(GSOpenPanel::isFontFolder(folder.path / "Mono.glyphs"));
    EXPECT_FALSE(GSOpenPanel::isFontFolder(folder.path / "Absent.ufo"));

    const struct {
        std::vector<const char*> selected;
        QStringList chosen; // empty: the dialog stays open
    } cases[] = {
        {{"Sans.glyphspackage"}, {at("Sans.glyphspackage")}},
        {{"Serif.ufo", "Mono.glyphs"}, {at("Serif.ufo"), at("Mono.glyphs")}},
        {{"Mono.glyphs"}, {at("Mono.glyphs")}},
        {{"Plain"}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.selected.front());
        GSOpenPanel panel;
        panel.setDirectory(QString::fromStdString(folder.path.string()));
        QStringList names;
        for (const char* name : test.selected) {
            names.push_back(QStringLiteral("\"%1\"").arg(QString::fromUtf8(name)));
        }
        panel.selectFile(names.join(' '));
        panel.show();
        panel.accept();
        EXPECT_EQ(panel.result() == QDialog::Accepted, !test.chosen.isEmpty());
        EXPECT_EQ(panel.chosenPaths(), test.chosen);
        if (test.chosen.isEmpty()) {
            EXPECT_EQ(panel.directory().absolutePath(), at("Plain")); // went into the folder
        }
    }

    // A double-click on a font folder chooses it.
    GSOpenPanel panel;
    panel.setDirectory(QString::fromStdString(folder.path.string()));
    panel.show();
    auto* list = panel.findChild<QListView*>(QStringLiteral("listView"));
    auto* model = panel.findChild<QFileSystemModel*>();
    ASSERT_TRUE(list && model);
    QModelIndex index;
    ASSERT_TRUE(testing::processEventsUntil([&] {
        index = model->index(at("Serif.ufo"));
        return index.isValid() && model->rowCount(index.parent()) == 4;
    }));
    Q_EMIT list->activated(index);
    EXPECT_EQ(panel.result(), QDialog::Accepted);
    EXPECT_EQ(panel.chosenPaths(), QStringList{at("Serif.ufo")});
}

} // namespace
} // namespace quorvel::host
