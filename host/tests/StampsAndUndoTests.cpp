// Change stamps and undo of every kind of edit: which stamps an edit sets and which it leaves alone, and that undo
// brings back both the content and the file representation (and stamps again, being an edit itself).

#include <functional>

#include <gtest/gtest.h>

#include "host/BasicUndoManager.hpp"
#include "host/GSAnchor.hpp"
#include "host/GSBackgroundLayer.hpp"
#include "host/GSComponent.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/GSPath.hpp"
#include "testing/SmallFont.hpp"

using namespace quorvel::host;

namespace {

// The layers are held here as shared pointers, so a layer can still be inspected after an edit has
// taken it out of its glyph, as the "layer removed" row does with m02.
struct Subject {
    std::shared_ptr<GSFont> font;
    std::shared_ptr<BasicUndoManager> undo;
    std::shared_ptr<GSGlyph> glyph;
    std::shared_ptr<GSLayer> layer;      // the edited layer (m01)
    std::shared_ptr<GSLayer> otherLayer; // m02
};

// Builds a new font on each call, so stamps, counts and the undo stack of one edit can't leak into
// the next. The named glyph must exist and have layers m01 and m02, because the results are
// dereferenced unchecked. The undo manager is attached once the font is built, so a test starts
// with nothing to undo.
Subject makeSubject(const char* glyphName = "A") {
    Subject subject;
    subject.font = fixtures::makeSmallFont();
    subject.undo = std::make_shared<BasicUndoManager>();
    subject.font->setUndoManager(subject.undo);
    subject.glyph = subject.font->glyphForName(glyphName);
    subject.layer = subject.glyph->layerForId("m01");
    subject.otherLayer = subject.glyph->layerForId("m02");
    return subject;
}

// Selects which stamps are expected to move: with layer, one layer and the glyph get the same new
// stamp; with glyph, the glyph is stamped and both layers keep their old values.
enum class Scope { layer, glyph };

// One row of the table below. The edit must change the file text and amount to a single undo step,
// since the test calls undo once and compares the whole text.
struct Edit {
    const char* name;
    Scope scope;
    const char* glyph;
    std::function<void(Subject&)> apply;
};

// Rows don't depend on their order, as each runs on its own subject. Rows that need components use
// "Aacute". A layer row is expected to edit m01; "layer master" edits m02 instead and is singled
// out by name in the test.
const Edit edits[] = {
    {"layer width", Scope::layer, "A", [](Subject& s) { s.layer->setWidth(520); }},
    {"layer name", Scope::layer, "A", [](Subject& s) { s.layer->setName("Backup"); }},
    {"layer colour", Scope::layer, "A", [](Subject& s) { s.layer->setColorIndex(4); }},
    {"layer master", Scope::layer, "A", [](Subject& s) { s.otherLayer->setAssociatedMasterId("m01"); }},
    {"node position", Scope::layer, "A",
     [](Subject& s) {
         // The change is made on a node, below the path, yet the stamp has to reach the layer and
         // the glyph that contain it.
         s.layer->paths().front()->nodeAtIndex(2)->setPosition({260, 710});
     }},
    {"node removed", Scope::layer, "A", [](Subject& s) { s.layer->paths().front()->removeObjectFromNodesAtIndex(1); }},
    {"anchor position", Scope::layer, "A",
     [](Subject& s) {
         s.layer->anchorForName("top")->setPosition({240, 720});
     }},
    {"anchor added", Scope::layer, "A",
     [](Subject& s) { s.layer->addAnchor(std::make_shared<GSAnchor>("bottom", QPointF(250, 0))); }},
    {"anchor removed", Scope::layer, "A", [](Subject& s) { s.layer->removeAnchorWithName("top"); }},
    {"shape added", Scope::layer, "A",
     [](Subject& s) { s.layer->addShape(std::make_shared<GSComponent>("acute", QPointF(10, 20))); }},
    {"shape removed", Scope::layer, "A", [](Subject& s) { s.layer->removeObjectFromShapesAtIndex(0); }},
    {"background set", Scope::layer, "A", [](Subject& s) { s.layer->setBackground(s.otherLayer->copy()); }},
    {"decomposed", Scope::layer, "Aacute", [](Subject& s) { s.layer->decomposeComponents(); }},
    {"component renamed", Scope::layer, "Aacute",
     [](Subject& s) { s.layer->components().back()->setComponentName("grave"); }},
    {"glyph name", Scope::glyph, "A", [](Subject& s) { s.glyph->setName("A.ss01"); }},
    {"glyph code points", Scope::glyph, "A",
     [](Subject& s) {
         s.glyph->setUnicodes({"0041", "0061"});
     }},
    {"glyph colour", Scope::glyph, "A", [](Subject& s) { s.glyph->setColorIndex(2); }},
    {"glyph user data", Scope::glyph, "A",
     [](Subject& s) { s.glyph->setUserData("note", quorvel::PropertyList::unquoted("x")); }},
    {"layer removed", Scope::glyph, "A", [](Subject& s) { s.glyph->removeLayerForId("m02"); }},
};

} // namespace

// Runs each row through edit, undo and redo, comparing the whole file text at each stage. A
// failing ASSERT leaves the test function, so the rows after it don't run.
TEST(StampsAndUndo, EveryEditStampsWhatItChangesAndUndoRestoresTheFile) {
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.name);
        Subject s = makeSubject(edit.glyph);

        const std::string before = s.font->fileText();
        const double otherBefore = s.otherLayer->lastUpdate();
        const double layerBefore = s.layer->lastUpdate();
        // This may be empty before the first edit, so it is compared as a whole later and not
        // dereferenced here.
        const auto glyphBefore = s.glyph->lastOperation();
        const auto countBefore = s.glyph->changeCount();

        edit.apply(s);
        const std::string after = s.font->fileText();
        ASSERT_NE(after, before);
        ASSERT_TRUE(s.glyph->lastOperation());
        // Kept as a plain number, because undo stamps the glyph again and the comparison below
        // needs the earlier value.
        const double stamp = *s.glyph->lastOperation();
        EXPECT_NE(s.glyph->lastOperation(), glyphBefore);
        const auto count = s.glyph->changeCount();
        EXPECT_NE(count, countBefore) << "every edit, of a layer or of the glyph, counts as a change of the glyph";
        if (edit.scope == Scope::layer) {
            // The row is recognised by its name, so renaming it in the table without changing this
            // line would swap the edited and untouched layers. The std::string makes this a
            // comparison of text, not of pointers.
            auto edited = std::string(edit.name) == "layer master" ? s.otherLayer : s.layer;
            auto untouched = edited == s.layer ? s.otherLayer : s.layer;
            EXPECT_EQ(edited->lastUpdate(), stamp) << "a layer edit stamps layer and glyph with the same instant";
            EXPECT_EQ(untouched->lastUpdate(), edited == s.layer ? otherBefore : layerBefore);
        } else {
            EXPECT_EQ(s.layer->lastUpdate(), layerBefore);
            EXPECT_EQ(s.otherLayer->lastUpdate(), otherBefore);
        }

        ASSERT_TRUE(s.undo->canUndo());
        s.undo->undo();
        EXPECT_EQ(s.font->fileText(), before);
        // Strictly greater: an edit and an undo in quick succession must still get different,
        // rising stamps.
        EXPECT_GT(*s.glyph->lastOperation(), stamp) << "undo is an edit and stamps again";
        // For example, if the count was 7 before the edit and 8 after it, undo may give 9 but
        // neither 7 nor 8, although the file text is that of count 7 again.
        const auto undoneCount = s.glyph->changeCount();
        EXPECT_NE(undoneCount, count);
        EXPECT_NE(undoneCount, countBefore) << "a count is never given twice, not even to the state undo restores";
        ASSERT_TRUE(s.undo->canRedo());
        s.undo->redo();
        EXPECT_EQ(s.font->fileText(), after);
        EXPECT_NE(s.glyph->changeCount(), undoneCount);
    }
}

TEST(StampsAndUndo, PuttingALayerUnderAnIdStampsItWithTheGlyph) {
    Subject s = makeSubject();
    const double otherBefore = s.otherLayer->lastUpdate();
    const std::string before = s.font->fileText();
    auto backup = s.layer->copy();
    // The group turns the renaming and the insertion into one step, so the single undo below
    // reverts both. The action name is set while the group is still open.
    s.undo->beginUndoGrouping();
    backup->setName("Restored");
    s.glyph->setLayer(backup, "backup-1");
    s.undo->setActionName("Restore Layer as Backup Layer");
    s.undo->endUndoGrouping();

    ASSERT_EQ(s.glyph->layerForId("backup-1"), backup);
    // The copy comes from the m01 layer and keeps that association, but it is stored under
    // "backup-1", so it doesn't count as a master layer.
    EXPECT_EQ(backup->associatedMasterId(), "m01");
    EXPECT_FALSE(backup->isMasterLayer());
    EXPECT_EQ(backup->lastUpdate(), *s.glyph->lastOperation());
    EXPECT_EQ(s.otherLayer->lastUpdate(), otherBefore);
    EXPECT_EQ(s.undo->undoActionName(), "Restore Layer as Backup Layer");

    s.undo->undo();
    EXPECT_FALSE(s.glyph->layerForId("backup-1"));
    EXPECT_EQ(s.font->fileText(), before);
    EXPECT_EQ(s.undo->redoActionName(), "Restore Layer as Backup Layer");
    s.undo->redo();
    // Compares pointers: redo must put back the same layer object, not an equal copy.
    EXPECT_EQ(s.glyph->layerForId("backup-1"), backup);
}

TEST(StampsAndUndo, AddingAGlyphIsUndoable) {
    Subject s = makeSubject();
    const std::string before = s.font->fileText();
    auto glyph = s.font->glyphForName("A")->copy();
    EXPECT_NE(glyph->changeCount(), s.font->glyphForName("A")->changeCount()) << "a copy is another glyph";
    // "A" is taken, so the free name becomes "A.001". Renaming before the glyph is added avoids
    // having two glyphs called "A" in the font.
    glyph->setName(s.font->saveNameForName("A"));
    EXPECT_EQ(glyph->name(), "A.001");
    s.font->addGlyph(glyph);
    EXPECT_EQ(s.font->glyphForName("A.001"), glyph);
    EXPECT_TRUE(glyph->lastOperation());
    s.undo->undo();
    EXPECT_FALSE(s.font->glyphForName("A.001"));
    EXPECT_EQ(s.font->fileText(), before);
}

TEST(StampsAndUndo, EditsWithRegistrationDisabledApplyButRecordNothing) {
    Subject s = makeSubject();
    // The counter goes to 1 here, to 2 at the second disable, back to 1 at the first enable, when
    // registration is still off, and to 0 at the next, which turns it on.
    s.undo->disableUndoRegistration();
    EXPECT_FALSE(s.undo->isUndoRegistrationEnabled());
    s.layer->setWidth(1);
    s.undo->disableUndoRegistration();
    s.undo->enableUndoRegistration();
    EXPECT_FALSE(s.undo->isUndoRegistrationEnabled()) << "registration follows a counter";
    s.undo->enableUndoRegistration();
    EXPECT_TRUE(s.undo->isUndoRegistrationEnabled());
    // Checked after registration is on again, so the result shows that the width change left no
    // record, not that undo was merely suspended.
    EXPECT_FALSE(s.undo->canUndo());
    EXPECT_EQ(s.layer->width(), 1);
    // An enable without a matching disable throws instead of taking the counter below zero.
    EXPECT_THROW(s.undo->enableUndoRegistration(), std::logic_error);
}

TEST(StampsAndUndo, RenamingAGlyphLeavesComponentReferencesAlone) {
    // Renaming is a change of one glyph; references follow only where a caller redirects them explicitly.
    Subject s = makeSubject();
    s.font->glyphForName("A")->setName("A.old");
    auto component = s.font->glyphForName("Aacute")->layerForId("m01")->components().front();
    EXPECT_EQ(component->componentName(), "A");
    // The reference still says "A", but no glyph has that name any more, so looking it up gives
    // nothing.
    EXPECT_FALSE(component->component());
}

TEST(StampsAndUndo, ACopyBeingPreparedDoesNotStampTheGlyphItBorrows) {
    Subject s = makeSubject();
    const auto before = s.glyph->lastOperation();
    auto copy = s.layer->copy();
    // This links the copy to the glyph without entering it in the glyph's layers; m01 still leads
    // to the original. A layer in that state can be renamed without stamping the glyph.
    copy->setParent(s.glyph);
    copy->setName("prepared");
    EXPECT_EQ(s.glyph->lastOperation(), before);
    EXPECT_EQ(s.glyph->layerForId("m01"), s.layer);
}

TEST(StampsAndUndo, SortedLayersFollowTheMastersAndInterfaceUpdatesNest) {
    Subject s = makeSubject();
    auto backup = s.otherLayer->copy();
    // The copy comes from m02 and is inserted last, but once it is associated with m01 it must
    // sort second, directly after that master. Neither its source nor its insertion order decides
    // its place.
    s.glyph->setLayer(backup, "backup-of-m01");
    backup->setAssociatedMasterId("m01");
    // Master layers in master order, each followed by its other layers.
    const auto sorted = s.glyph->sortedLayers();
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0], s.layer);
    EXPECT_EQ(sorted[1], backup);
    EXPECT_EQ(sorted[2], s.otherLayer);

    // Stops are counted: after two stops, one enable still leaves updates off, and the second
    // turns them on again.
    EXPECT_TRUE(s.font->isUpdatingInterface());
    s.font->stopUpdateInterface();
    s.font->stopUpdateInterface();
    s.font->enableUpdateInterface();
    EXPECT_FALSE(s.font->isUpdatingInterface());
    s.font->enableUpdateInterface();
    EXPECT_TRUE(s.font->isUpdatingInterface());
}

TEST(StampsAndUndo, UndoingAnEmptiedListPutsItsKeyBackWhereItStood) {
    // Keys out of alphabetical order, as files written by other tools have them.
    auto font = GSFont::fromFileText("{\n.formatVersion = 3;\nfontMaster = (\n{\nid = m01;\n}\n);\nglyphs = (\n{\n"
                                     "glyphname = a;\nlayers = (\n{\nwidth = 500;\nanchors = (\n{\nname = top;\n"
                                     "pos = (1,2);\n}\n);\nlayerId = m01;\n}\n);\n}\n);\nunitsPerEm = 1000;\n}\n");
    auto undo = std::make_shared<BasicUndoManager>();
    font->setUndoManager(undo);
    const auto before = font->fileText();
    // "top" is the sole anchor, so removing it empties the list. In the source, anchors stands
    // between width and layerId; if undo put the key back at the end or in alphabetical order, the
    // text comparison below would fail.
    font->glyphForName("a")->layers().front()->removeAnchorWithName("top");
    const auto after = font->fileText();
    ASSERT_NE(after, before);
    undo->undo();
    EXPECT_EQ(font->fileText(), before);
    undo->redo();
    EXPECT_EQ(font->fileText(), after);
}
