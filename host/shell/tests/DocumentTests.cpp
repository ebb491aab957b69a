#include <optional>
#include <string>
#include <vector>

#include <QAction>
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
#include "host/shell/GSWindowController.hpp"
#include "host/shell/tests/ShellTestSupport.hpp"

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

} // namespace
} // namespace quorvel::host
