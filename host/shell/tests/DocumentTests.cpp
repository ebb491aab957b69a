/*
 * Checks how a document ties a font in memory to its files: saving, undo, reverting, opening, and
 * what happens when another program changes the files meanwhile. The tests copy a fixture or write
 * a small font into a temporary folder, edit it through the layers' undo manager, and compare the
 * document's state with what a fresh read of the disk gives. The tests of outside changes run the
 * same steps over a single file, a package and a UFO. Documents opened through the shared
 * application have to be closed again, because that object outlives each test.
 */
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QFileSystemModel>
#include <QListView>
#include <QMenu>
#include <QPointer>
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
#include "host/shell/GSGraphicView.hpp"
#include "host/shell/GSOpenPanel.hpp"
#include "host/shell/GSWindowController.hpp"
#include "testing/ShellTestSupport.hpp"
#include "testing/SmallFont.hpp"
#include "testing/TemporaryFolder.hpp"

namespace quorvel::host {
namespace {

using ::quorvel::testing::readFile;
using testing::copyFixture;

// Goes by the first master's id and not by the layer's position in the glyph. Gives null when the
// font has no glyph of that name; the font must have at least one master.
std::shared_ptr<GSLayer> firstMasterLayer(const GSFont& font, std::string_view glyphName) {
    auto glyph = font.glyphForName(glyphName);
    return glyph ? glyph->layerForId(font.fontMasters().front()->id()) : nullptr;
}

// A whole edit as a user action would make it: one grouping, one name.
void changeWidth(GSLayer& layer, double width, std::string_view name) {
    // The layer has to belong to a font with an undo manager. The name is set while the grouping
    // is still open, so it belongs to this step and not to the one before or after.
    auto* undo = layer.undoManager();
    undo->beginUndoGrouping();
    layer.setWidth(width);
    undo->setActionName(name);
    undo->endUndoGrouping();
}

class DocumentTest : public ::testing::Test {
protected:
    // One folder per test. It is a member of the fixture, so the documents a test body holds are
    // destroyed before the folder and its files are deleted.
    QTemporaryDir directory_;
};

TEST_F(DocumentTest, SavingUnchangedOrEditedAndUndoneKeepsEveryByteForFilesAndPackages) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    for (const std::string name :
         {"GlyphsUnitTestSans3.glyphs", "GlyphsFileFormatv2.glyphs", "GlyphsUnitTestSans3.glyphspackage"}) {
        SCOPED_TRACE(name);
        const auto path = copyFixture(fixtures, name, directory_);
        const bool package = std::filesystem::is_directory(path);
        // A package is a folder, so its fontinfo.plist stands for it in the comparison; a single
        // file is compared whole.
        const auto original = package ? readFile(path / "fontinfo.plist") : readFile(path);
        auto document = GSDocument::open(path);
        EXPECT_FALSE(document->isDocumentEdited());
        // This save has no change to write. The one at the end of the loop follows an edit that
        // was undone, which must lead to the same bytes by the longer way.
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
        // Opens the file anew on each call, so the stamp comes from the disk and not from the font
        // the document holds. A glyph without a stamp gives nullopt.
        const auto font = GSFont::open(path);
        const auto text = font->glyphs().front()->propertyList().stringAt("lastChange");
        return text ? std::optional<std::string>(*text) : std::nullopt;
    };
    const auto original = stampOf();
    auto document = GSDocument::open(path);
    const auto layer = document->font()->glyphs().front()->layers().front();
    changeWidth(*layer, layer->width() + 13, "Change Width");
    // The true allows the existing file to be replaced. With false a save onto a file that is
    // already there is refused, as the test of untitled documents shows.
    document->saveToURL(path, true);
    EXPECT_EQ(stampOf(), original) << "a program's save writes the font as it is";
    // The program's save has already written the first edit, so the glyph is changed once more to
    // give save() something to stamp. The width is now 26 above the original.
    changeWidth(*layer, layer->width() + 13, "Change Width");
    document->save();
    const auto stamped = stampOf();
    ASSERT_TRUE(stamped);
    EXPECT_NE(stamped, original);
    // The time itself differs from run to run, so only the length of the format is compared: 25
    // characters.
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
    // Without a new stamp in the file there would be nothing to take back, and the checks below
    // would pass without proving anything.
    ASSERT_NE(stampOf(0), first);

    // Taken back: the width, then the stamp, as one step; another glyph is edited and unsaved meanwhile.
    auto* undo = layer->undoManager();
    // Both changes share one grouping, so a single undo brings back the width of width + 13
    // together with the stamp that the save wrote.
    undo->beginUndoGrouping();
    layer->setWidth(width);
    glyph->restoreLastChange(first);
    undo->endUndoGrouping();
    const auto other = document->font()->glyphAtIndex(1)->layers().front();
    changeWidth(*other, other->width() + 5, "Change Width");
    document->save();
    EXPECT_EQ(stampOf(0), first) << "the stamp that was put back is saved";
    EXPECT_NE(stampOf(1), otherBefore) << "the other glyph is stamped";

    // The stack holds three steps by now: the first edit, the take-back and the other glyph's
    // edit. They are undone from the last one backwards, which leaves only the first edit applied.
    document->undoStack()->undo(); // the other glyph's edit
    document->undoStack()->undo(); // the take-back
    EXPECT_EQ(layer->width(), width + 13);
    EXPECT_TRUE(glyph->propertyList().stringAt("lastChange")) << "the save's stamp is back";
    // Redo applies the take-back again but not the other glyph's edit. The new edit then drops
    // that one from the stack, so the save that follows has this glyph's width + 1 to stamp.
    document->undoStack()->redo();
    changeWidth(*layer, width + 1, "Change Width");
    document->save();
    EXPECT_NE(stampOf(0), first) << "an edit after the take-back is stamped";
}

TEST_F(DocumentTest, UndoAndRedoCarryTheActionNamesAndTheEditedState) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    auto document = GSDocument::open(copyFixture(fixtures, "GlyphsUnitTestSans3.glyphs", directory_));
    std::vector<bool> editedReports;
    // Declared after the vector that the observer fills and so destroyed before it, while the
    // document still exists.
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
    // Two moves in one grouping. Undo must lead back to the start, not to the halfway point at
    // (10, 20), and redo must end at the second offset, (30, 40).
    node->setPosition(position + QPointF(10, 20));
    node->setPosition(position + QPointF(30, 40));
    undo->setActionName("Move Node");
    undo->endUndoGrouping();

    auto* stack = document->undoStack();
    EXPECT_EQ(stack->count(), 2);
    EXPECT_EQ(stack->undoText(), "Move Node");
    EXPECT_EQ(undo->undoActionName(), "Move Node");
    stack->undo();
    // The first undo takes back both moves at once, and the names shift by one: the width change
    // is next to undo and the node move next to redo.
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
    // Only changes of state are reported: false at the start, true with the first edit, false once
    // both steps are undone, true with the first redo. The second edit, the first undo and the
    // second redo leave the state as it is and add nothing.
    EXPECT_EQ(editedReports, (std::vector<bool>{false, true, false, true}));

    // The Edit menu names the step of the key document.
    auto& app = GSApplication::shared();
    // The menu's text follows the active stack of the application's undo group. A document opened
    // directly is added by hand here, and taken out again below so that the shared group keeps no
    // stack of this test.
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
    // No grouping is open, so both changes gather in one pending step. Undoing it has to give the
    // original width and not the 1 set in between.
    layer->setWidth(1);
    layer->setWidth(2);
    layer->undoManager()->setActionName("Script Edit");
    // The edit counts as undoable at once, though the step reaches the document's stack only when
    // events are served. The wait's result is not looked at, because the next line checks the
    // count.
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
    // The observer is told of the present font when it is added and of the new one after a revert,
    // which is why two entries are expected below.
    document->observeFont(&context, [&](const std::shared_ptr<GSFont>& font) { fonts.push_back(font.get()); });
    auto layer = firstMasterLayer(*document->font(), "A");
    const double width = layer->width();
    changeWidth(*layer, width + 100, "Change Width");

    document->revertToSaved();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->undoStack()->count(), 0);
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_NE(fonts[0], fonts[1]);
    // Looked up again in the document's font: the variable layer still points into the font from
    // before the revert and would show the edited width.
    EXPECT_EQ(firstMasterLayer(*document->font(), "A")->width(), width);
    EXPECT_EQ(document->font()->tempDataForKey<std::string>(GSFont::GSFontFilePathKey), path.string());
    // The new font's edits are undoable in the same document.
    changeWidth(*firstMasterLayer(*document->font(), "A"), 5, "Change Width");
    EXPECT_TRUE(document->isDocumentEdited());

    // A file that no longer reads leaves the document as it was.
    std::filesystem::resize_file(path, 100);
    // Cut to 100 bytes, the file cannot be parsed. The failed revert must report no third font and
    // must leave the edit made just above in place, so the document still counts as edited.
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
        // The recursive option lets one call copy a single file as well as a package folder with
        // its contents.
        fs::copy(path, elsewhere, fs::copy_options::recursive);
        const auto elsewhereBytes =
            fs::is_directory(elsewhere) ? readFile(elsewhere / "fontinfo.plist") : readFile(elsewhere);
        auto document = GSDocument::open(path);
        changeWidth(*firstMasterLayer(*document->font(), "A"), 321, "Change Width");

        // Something replaces the opened file by a link to another font.
        fs::remove_all(path);
        // The link's target is a bare file name, which the system resolves from the link's own
        // folder; the link and the other font both lie in the temporary folder.
        fs::create_symlink(elsewhere.filename(), path);
        // Caught by hand and not with EXPECT_THROW, because the message is checked as well: it has
        // to name the file the link leads to.
        try {
            document->save();
            ADD_FAILURE() << "saved through the link";
        } catch (const FontFileError& error) {
            EXPECT_NE(std::string(error.what()).find(elsewhere.string()), std::string::npos) << error.what();
        }
        // A refused save changes nothing: the link is still a link, the other font has its old
        // bytes, and the edit remains unsaved.
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_EQ(fs::is_directory(elsewhere) ? readFile(elsewhere / "fontinfo.plist") : readFile(elsewhere),
                  elsewhereBytes);
        EXPECT_TRUE(document->isDocumentEdited());

        // A font opened through that link saves where the link leads, as the user chose.
        auto linked = GSDocument::open(path);
        // The width differs from the 321 of the refused save, so finding 654 in the other font
        // proves that this save wrote it. The link itself must survive, not be replaced by a file.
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
    // Without a file of its own the document has nowhere to save to, so save() throws and the
    // caller has to choose a path with saveToURL.
    EXPECT_THROW(untitled->save(), FontFileError);
    const auto before = readFile(path);
    // The false forbids replacing an existing file. The document must throw before it writes,
    // which the comparison of the bytes below confirms.
    EXPECT_THROW(untitled->saveToURL(path, false), FontFileError);
    EXPECT_EQ(readFile(path), before);

    std::vector<std::optional<std::filesystem::path>> urls;
    QObject context;
    untitled->observeFileURL(&context, [&](const auto& url) { urls.push_back(url); });
    int saved = 0;
    NotificationCenter::defaultCenter().addObserver(
        std::string(GSDocumentWasSavedSuccessfully), &context, [&](const Notification& n) {
            // The pointer form of any_cast gives null when a notification carries some other type,
            // so it is passed over without an exception. Only saves of this very document are
            // counted.
            const auto* doc = std::any_cast<std::shared_ptr<GSDocument>>(&n.object);
            saved += doc && doc->get() == untitled.get();
        });
    const auto target = std::filesystem::path(directory_.path().toStdString()) / "Version.glyphs";
    untitled->saveToURL(target, false);
    EXPECT_EQ(saved, 1);
    // The first entry is the report made on observing, when there was no file yet; the second is
    // the path the save gave the document.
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
    // A document made this way belongs to its caller: it has no window and is missing from the
    // application's list, so opening the same path next makes a separate document.
    EXPECT_TRUE(std::none_of(app.fontDocuments().begin(), app.fontDocuments().end(),
                             [&](const auto& d) { return d == hidden; }));

    auto document = app.openDocument(path, false);
    EXPECT_NE(document->windowController(), nullptr);
    // The path is already open, so the application returns the same document and does not read the
    // file a second time.
    EXPECT_EQ(app.openDocument(path, false), document);
    // value(0) gives an empty string when the list is empty, so a missing entry fails the
    // comparison and does not crash the test.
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
    // The working folder belongs to the whole process. It is put back at the end, before the
    // fixture deletes the folder it points to here.
    fs::current_path(folder);
    struct Case {
        fs::path given;
        fs::path expected;
    };
    // In std::filesystem a path ending in a slash has an empty filename(). The last two cases end
    // that way, so a name taken straight from the given path would leave the title empty.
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
    // A relative target is resolved as well: the document's file becomes the absolute path. The
    // last check, made after the working folder is back, confirms where the copy landed.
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
    // Holds each file under the UFO with its bytes, so the comparisons below notice added and
    // missing files as well as changed ones.
    const auto original = ::quorvel::testing::filesUnder(path);
    auto document = app.openDocument(path, false);
    auto font = document->font();
    EXPECT_EQ(font->storageKind(), GSFont::StorageKind::ufo);
    ASSERT_GT(font->countOfGlyphs(), 0u);
    auto* window = document->windowController();
    ASSERT_TRUE(window);
    std::shared_ptr<GSLayer> layer;
    // The font view must have a layer for each glyph, even an empty one. The first layer with an
    // outline is kept, as the edit needs a node to move.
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
    // A file counts as changed when it is new or when its bytes differ. One moved node may touch a
    // single file, the glyph's own .glif.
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

    // The edit has been saved already, so undoing it is a change that has to be written in turn.
    // The second save must bring the whole folder back to its first state.
    document->undoStack()->undo();
    document->save();
    EXPECT_EQ(::quorvel::testing::filesUnder(path), original);

    layer = firstMasterLayer(*document->font(), layer->glyph()->name().value_or(""));
    changeWidth(*layer, layer->width() + 50, "Change Width");
    // The width edit was not saved, so reverting must drop it from the document and leave the
    // files on disk untouched.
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
    // With the three folders above this makes four entries, the number that the wait for the file
    // model relies on further down.
    std::ofstream(folder.path / "Mono.glyphs") << "{}";
    const auto at = [&](const char* name) { return QString::fromStdString((folder.path / name).string()); };
    EXPECT_TRUE(GSOpenPanel::isFontFolder(folder.path / "Sans.glyphspackage"));
    EXPECT_TRUE(GSOpenPanel::isFontFolder(folder.path / "Serif.ufo"));
    EXPECT_FALSE(GSOpenPanel::isFontFolder(folder.path / "Plain"));
    // The name alone does not decide: a single file is no font folder, and neither is a path with
    // a fitting ending where nothing exists.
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
            // Each name is put in quotes because the dialog's name field holds several files as
            // quoted names separated by spaces, such as "Serif.ufo" "Mono.glyphs".
            names.push_back(QStringLiteral("\"%1\"").arg(QString::fromUtf8(name)));
        }
        panel.selectFile(names.join(' '));
        panel.show();
        // Called directly in place of pressing the Open button. For a plain folder the dialog must
        // enter it and stay open, so the result is not Accepted and no path is chosen.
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
    // Qt's own file dialog gives its list this object name. The assertion below ends the test if
    // either the list or the model is not found.
    auto* list = panel.findChild<QListView*>(QStringLiteral("listView"));
    auto* model = panel.findChild<QFileSystemModel*>();
    ASSERT_TRUE(list && model);
    QModelIndex index;
    // QFileSystemModel reads folders in the background, so the index is asked for again on each
    // round until all four entries are there.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        index = model->index(at("Serif.ufo"));
        return index.isValid() && model->rowCount(index.parent()) == 4;
    }));
    // Emits the signal that a double-click causes, so the test depends neither on mouse positions
    // nor on the platform's click settings.
    Q_EMIT list->activated(index);
    EXPECT_EQ(panel.result(), QDialog::Accepted);
    EXPECT_EQ(panel.chosenPaths(), QStringList{at("Serif.ufo")});
}

} // namespace
} // namespace quorvel::host

namespace quorvel::host {
namespace {

// Another program's change to an open font: the node of A at (500,0) in the first master moves to (530,0).
struct OutsideChangeKind {
    const char* name;
    std::string fileName;
    std::function<void(const std::filesystem::path&)> write;
    std::string changedFile; // relative to the font; empty for the font's one file
};

// Creates missing folders first, so a font can be written file by file in any order. The stream is
// a temporary that closes at the end of the statement, so the complete file is on disk when the
// function returns.
void writeFileText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// x="500" occurs once in this text, at the point that moveNodeOutside looks for. The advance width
// is 500 too, but its attribute ends in h and does not match.
const char* smallUFOGlyph = R"(<?xml version="1.0" encoding="UTF-8"?>
<glyph name="A" format="2">
  <advance width="500"/>
  <outline>
    <contour>
      <point x="500" y="0" type="line"/>
      <point x="0" y="0" type="line"/>
      <point x="250" y="700" type="line"/>
    </contour>
  </outline>
</glyph>
)";

// Gives one small font in three storage forms. Each entry can write itself to a path and names the
// file that holds glyph A, which is the one the outside change rewrites.
std::vector<OutsideChangeKind> outsideChangeKinds() {
    const auto plist = [](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n" +
               body + "</plist>\n";
    };
    return {
        {"file", "Font.glyphs", [](const std::filesystem::path& path) { writeFileText(path, fixtures::smallFontText); },
         ""},
        {"package", "Font.glyphspackage",
         [](const std::filesystem::path& path) {
             // Splits the same text that the single-file form writes, so both forms hold the same
             // font.
             for (const auto& [relative, bytes] : GSFont::fromFileText(fixtures::smallFontText)->packageFiles()) {
                 writeFileText(path / relative, bytes);
             }
         },
         "glyphs/A_.glyph"},
        {"UFO", "Font.ufo",
         [plist](const std::filesystem::path& path) {
             writeFileText(path / "metainfo.plist",
                           plist("<dict>\n\t<key>formatVersion</key>\n\t<integer>3</integer>\n</dict>\n"));
             writeFileText(
                 path / "layercontents.plist",
                 plist("<array>\n\t<array>\n\t\t<string>public.default</string>\n\t\t<string>glyphs</string>\n"
                       "\t</array>\n</array>\n"));
             writeFileText(path / "glyphs/contents.plist",
                           plist("<dict>\n\t<key>A</key>\n\t<string>A_.glif</string>\n</dict>\n"));
             writeFileText(path / "glyphs/A_.glif", smallUFOGlyph);
         },
         "glyphs/A_.glif"},
    };
}

// What another program writes: the file with the node moved from x = `from` to `to`, as a checkout writes it (a new
// file in its place).
void moveNodeOutside(const std::filesystem::path& font, const OutsideChangeKind& kind, const std::string& from = "500",
                     const std::string& to = "530") {
    // An empty changedFile means the font is itself the file; joining an empty part to the path
    // would only add a trailing slash.
    const auto path = kind.changedFile.empty() ? font : font / kind.changedFile;
    auto text = ::quorvel::testing::readFile(path);
    const bool glif = kind.changedFile.ends_with(".glif");
    // Finds x="500" in a .glif and (500,0,l) in the other forms. The offset of 3 or 1 then skips
    // the characters before the number, so only the digits are replaced: (500,0,l) becomes
    // (530,0,l).
    const auto at = text.find(glif ? "x=\"" + from + "\"" : "(" + from + ",0,l)");
    // In a helper a failed assertion ends only the helper. The test goes on with the file
    // unchanged, and its own checks fail after this one.
    ASSERT_NE(at, std::string::npos);
    text.replace(at + (glif ? 3 : 1), from.size(), to);
    std::filesystem::remove(path);
    writeFileText(path, text);
    // A time of its own, whatever the clock's step: the stat tells the new file from the old one.
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
}

// The node another program moves: the rightmost of A's outline in the first master.
double firstNodeX(const GSFont& font) {
    // Takes the maximum and not a fixed node, so the order in which a format lists its points does
    // not matter: 0, 250 and 500 give 500. Starting from 0 suits these outlines, which have no
    // point left of the origin.
    double x = 0;
    for (const auto& node : font.glyphForName("A")->layers().front()->paths().front()->nodes()) {
        x = std::max(x, node->position().x());
    }
    return x;
}

// The application's data folder inside the test's folder while it lives.
class TemporaryDataHome {
public:
    explicit TemporaryDataHome(const QTemporaryDir& directory) : saved_(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", (directory.path() + "/data").toUtf8());
    }
    // qgetenv gives an empty value for an unset variable too, so an empty saved value leads to
    // removing the variable and not to setting it to nothing.
    ~TemporaryDataHome() { saved_.isEmpty() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", saved_); }
    TemporaryDataHome(const TemporaryDataHome&) = delete;
    TemporaryDataHome& operator=(const TemporaryDataHome&) = delete;

private:
    QByteArray saved_;
};

// Stands in for the question to the designer: it gives a fixed answer and counts how often it was
// asked. The counter is mutable because the interface's method is const.
class RecordingAnswerer : public DiskChangeAnswerer {
public:
    explicit RecordingAnswerer(Answer answer) : answer_(answer) {}
    Answer filesDidChange(GSDocument&) const override {
        ++asked;
        return answer_;
    }
    mutable int asked = 0;

private:
    Answer answer_;
};

TEST_F(DocumentTest, FilesAnotherProgramChangedAreReadAgainWhileNothingIsEdited) {
    for (const auto& kind : outsideChangeKinds()) {
        SCOPED_TRACE(kind.name);
        const auto path = std::filesystem::path(directory_.path().toStdString()) / kind.fileName;
        kind.write(path);
        auto& app = GSApplication::shared();
        auto document = app.openDocument(path, false);
        // Keeps the first font alive for the whole round, so the font that is read again cannot
        // end up at the same address, and comparing the pointers reliably shows the exchange.
        const auto opened = document->font();
        ASSERT_EQ(firstNodeX(*opened), 500);
        ASSERT_TRUE(document->windowController());
        QPointer<GSEditViewController> tab =
            document->windowController()->addTabWithGlyphs({opened->glyphForName("acute"), opened->glyphForName("A")});
        // Read back and not written as a number, because the small UFO lists only A and has no
        // acute. A was given last, so the last index is its layer in all three forms.
        const auto shown = tab->graphicView()->layers().size();
        tab->graphicView()->setActiveIndex(shown - 1);
        moveNodeOutside(path, kind);
        const auto outside = ::quorvel::testing::filesUnder(path.parent_path());

        // The watcher sees the change and the files are read again, off the main thread.
        ASSERT_TRUE(testing::processEventsUntil(
            [&] { return document->font() != opened && !document->isCheckingFilesOnDisk(); }));
        EXPECT_EQ(firstNodeX(*document->font()), 530);
        EXPECT_FALSE(document->isDocumentEdited());
        // Reading the files again is not an edit: it may leave no step to undo, as such a step
        // would lead back to a font that the disk no longer holds.
        EXPECT_EQ(document->undoStack()->count(), 0);
        // The canvas shows the glyphs it showed, as read again.
        ASSERT_TRUE(tab);
        // Compared with the layer of the document's present font, so a tab that went on showing
        // the old font's layer would fail here.
        EXPECT_EQ(tab->activeLayer(), document->font()->glyphForName("A")->layers().front());
        EXPECT_EQ(tab->graphicView()->layers().size(), shown);

        // A save, with or without a look first, keeps what the other program wrote.
        document->save();
        EXPECT_EQ(::quorvel::testing::filesUnder(path.parent_path()), outside);

        // Edited, the document keeps the designer's font: the save asks (below).
        const auto edited = document->font();
        changeWidth(*edited->glyphForName("A")->layers().front(), 520, "Change Width");
        moveNodeOutside(path, kind, "530", "560");
        // Starts a look at the files without waiting for the watcher. The check must finish and
        // still leave the very same font object in place, because it holds an unsaved edit.
        document->checkFilesOnDisk();
        ASSERT_TRUE(testing::processEventsUntil([&] { return !document->isCheckingFilesOnDisk(); }));
        EXPECT_EQ(document->font(), edited);
        EXPECT_TRUE(document->isDocumentEdited());
        EXPECT_TRUE(app.closeDocument(*document, false));
        testing::deleteClosedWindows();
        std::filesystem::remove_all(path);
    }
}

TEST_F(DocumentTest, ASaveOverFilesAnotherProgramChangedAsksFirst) {
    using Answer = DiskChangeAnswerer::Answer;
    struct Case {
        const char* name;
        std::optional<Answer> answer; // none: the document is not edited, and no one is asked
        double savedX;                // the node in the files after the save
        double shownX;                // in the document's font
        bool editedAfter;
    };
    // The files start with the node at 500 and the other program moves it to 530. Reloading gives
    // 530 in both places, keeping mine gives 500 in both, and cancelling leaves 530 in the files,
    // 500 in the font and the edit unsaved.
    const Case cases[] = {
        {"not edited", std::nullopt, 530, 530, false},
        {"reload", Answer::reload, 530, 530, false},
        {"keep mine", Answer::keepMine, 500, 500, false},
        {"cancel", Answer::cancel, 530, 500, true},
    };
    const TemporaryDataHome dataHome(directory_);
    for (const auto& kind : outsideChangeKinds()) {
        for (const auto& test : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + test.name);
            const auto path = std::filesystem::path(directory_.path().toStdString()) / kind.fileName;
            kind.write(path);
            auto document = GSDocument::open(path);
            if (test.answer) {
                // Changes the width while the other program moves a node. The two traces stay
                // apart, so the width of 520 shows whether the designer's edit survived and the
                // node shows whose outline won.
                changeWidth(*document->font()->glyphForName("A")->layers().front(), 520, "Change Width");
            }
            // No event is served: the save alone finds the change.
            moveNodeOutside(path, kind);
            // With no answer planned the answerer would cancel if it were asked; the count of 0
            // below makes sure that it is not.
            auto answerer = std::make_shared<RecordingAnswerer>(test.answer.value_or(Answer::cancel));
            const auto installed = GSDocument::installDiskChangeAnswerer(answerer);
            document->save();
            EXPECT_EQ(answerer->asked, test.answer ? 1 : 0);
            EXPECT_EQ(firstNodeX(*GSFont::open(path)), test.savedX);
            EXPECT_EQ(firstNodeX(*document->font()), test.shownX);
            EXPECT_EQ(document->isDocumentEdited(), test.editedAfter);
            const double width = document->font()->glyphForName("A")->layers().front()->width();
            EXPECT_EQ(width, test.answer == Answer::keepMine || test.answer == Answer::cancel ? 520 : 500);
            // What the other program wrote and the save replaced is kept.
            const auto copies = GSDocument::replacedFilesFolder();
            std::vector<std::string> kept;
            // With an error code given, a folder that does not exist yields an empty range and no
            // exception, so no copies folder counts as no copies.
            for (std::error_code ec; const auto& entry : std::filesystem::recursive_directory_iterator(copies, ec)) {
                if (entry.is_regular_file()) {
                    kept.push_back(::quorvel::testing::readFile(entry.path()));
                }
            }
            // Only one file was changed outside, so one copy is expected, and it must hold the
            // other program's 530 and not the designer's 500.
            if (test.answer == Answer::keepMine) {
                ASSERT_EQ(kept.size(), 1u);
                EXPECT_NE(kept[0].find(kind.changedFile.ends_with(".glif") ? "x=\"530\"" : "(530,0,l)"),
                          std::string::npos);
            } else {
                EXPECT_EQ(kept.size(), 0u);
            }
            // Emptied after each round, as the next one counts the copies from zero.
            std::filesystem::remove_all(copies);
            // Once saved or read again, the next save asks nothing.
            if (!test.editedAfter) {
                // Left out after a cancel, where the conflict still stands. In the other cases the
                // document and the files agree by now, so the count of questions must stay where
                // it was.
                document->save();
                EXPECT_EQ(answerer->asked, test.answer ? 1 : 0);
            }
            // A look at the files may still be running in the background; it has to end before the
            // font is removed beneath it.
            ASSERT_TRUE(testing::processEventsUntil([&] { return !document->isCheckingFilesOnDisk(); }));
            std::filesystem::remove_all(path);
        }
    }
}

// Another program adds a glyph and lists it while the font is open; the designer, asked, keeps their version: in a
// package and in a UFO alike the font reopens with the glyphs that were saved, and the other program's files are
// kept as a copy.
TEST_F(DocumentTest, KeepingMyVersionOverAnAddedGlyphSavesMyGlyphsAndKeepsACopyOfTheirs) {
    const TemporaryDataHome dataHome(directory_);
    // list is the file that names the glyphs and listed its new text; added is the new glyph's
    // file and glyph its content. Both paths are relative to the font.
    struct Case {
        const char* kind;
        const char* list;
        std::string listed;
        const char* added;
        std::string glyph;
    };
    const auto plist = [](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "</plist>\n";
    };
    const Case cases[] = {
        {"package", "order.plist", "(\nA,\nZother,\nacute,\nAacute\n)\n", "glyphs/Zother.glyph",
         "{\nglyphname = Zother;\n}\n"},
        {"UFO", "glyphs/contents.plist",
         plist("<dict>\n\t<key>A</key>\n\t<string>A_.glif</string>\n\t<key>Zother</key>\n\t<string>Zother.glif"
               "</string>\n</dict>\n"),
         "glyphs/Zother.glif", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<glyph name=\"Zother\" format=\"2\"/>\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.kind);
        // Held in a variable because kind refers into it; a reference into the returned temporary
        // would dangle. The kind in each case has to be one of the names this function gives.
        const auto kinds = outsideChangeKinds();
        const auto& kind =
            *std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.name == std::string(test.kind); });
        const auto path = std::filesystem::path(directory_.path().toStdString()) / kind.fileName;
        kind.write(path);
        auto document = GSDocument::open(path);
        // Taken before the files change. The saved font has to open with exactly these names in
        // this order, so neither the extra glyph nor the other program's order may come through.
        std::vector<std::string> names;
        for (const auto& glyph : document->font()->glyphs()) {
            names.push_back(*glyph->name());
        }
        changeWidth(*document->font()->glyphForName("A")->layers().front(), 520, "Change Width");
        // Two files change, the list and the new glyph, yet the designer is to be asked a single
        // time for the whole save.
        writeFileText(path / test.list, test.listed);
        writeFileText(path / test.added, test.glyph);
        auto answerer = std::make_shared<RecordingAnswerer>(DiskChangeAnswerer::Answer::keepMine);
        const auto installed = GSDocument::installDiskChangeAnswerer(answerer);
        document->save();
        EXPECT_EQ(answerer->asked, 1);

        std::vector<std::string> reopened;
        const auto saved = GSFont::open(path);
        for (const auto& glyph : saved->glyphs()) {
            reopened.push_back(*glyph->name());
        }
        EXPECT_EQ(reopened, names);
        // Dropping the glyph from the list is not enough: its file has to leave the font as well,
        // and from then on exists only among the copies.
        EXPECT_FALSE(std::filesystem::exists(path / test.added));
        std::map<std::string, std::string> kept;
        const auto copies = GSDocument::replacedFilesFolder();
        for (std::error_code ec; const auto& entry : std::filesystem::recursive_directory_iterator(copies, ec)) {
            if (entry.is_regular_file()) {
                kept[entry.path().filename().string()] = ::quorvel::testing::readFile(entry.path());
            }
        }
        // The copies are found by file name alone, which works because the two names differ. A
        // missing copy gives an empty string here, so the comparison fails without an exception.
        EXPECT_EQ(kept[std::filesystem::path(test.added).filename().string()], test.glyph);
        EXPECT_EQ(kept[std::filesystem::path(test.list).filename().string()], test.listed);
        std::filesystem::remove_all(copies);
        std::filesystem::remove_all(path);
    }
}

} // namespace
} // namespace quorvel::host
