/*
 * Checks the badge that a working diff gives to glyphs and layers of an open font compared with
 * HEAD: unknown, unmodified, modified or added. The fixture parses one text into two separate
 * fonts, head and open; a test settles a snapshot of head into the diff, edits open and asks for
 * the badges. An available snapshot must be settled first, and a file URL set too, save that a
 * glyph whose name is new to HEAD is added without it. Other tests cover the cancelling of loads,
 * the change signal and fonts read from disk.
 */
#include <functional>

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "DigestTestSupport.hpp"
#include "Quorvel/core/WorkingDiff.hpp"
#include "host/BasicUndoManager.hpp"
#include "host/GSAnchor.hpp"
#include "host/GSNode.hpp"
#include "host/GSPath.hpp"
#include "testing/Fixtures.hpp"
#include "testing/SmallFont.hpp"

namespace quorvel::core {
namespace {

using Difference = WorkingDiff::HeadDifference;
using testing::ScopedHostBuild;

// Packs a font and its digest into what an available state holds. The digest records the font as
// it is at the call, so edit the font before calling, not after. A failed digest is reported as a
// test failure and replaced by an empty one, so that the test can run on.
std::shared_ptr<const FontSnapshot> snapshotOf(const std::shared_ptr<host::GSFont>& font, const std::string& path) {
    auto digest = WorkingDiff::makeHeadDigest(*font, git::OID::null(), path);
    EXPECT_TRUE(digest);
    return std::make_shared<const FontSnapshot>(
        FontSnapshot{std::make_shared<const Immutable<host::GSFont>>(std::shared_ptr<const host::GSFont>(font)),
                     digest.value_or(DocumentDigest{})});
}

// Stands in for a running load: it loads nothing and just records whether it was cancelled.
class RecordingTask : public SnapshotLoadingTask {
public:
    void cancel() override { cancelled = true; }
    bool cancelled = false;
};

class WorkingDiffTest : public ::testing::Test {
protected:
    // Declared first so that the host build is in force before the fonts below are parsed and
    // until they are gone, members being destroyed in reverse order.
    ScopedHostBuild build{3332};
    const std::string path = "/tmp/Small.glyphs";
    std::shared_ptr<host::GSFont> head = host::GSFont::fromFileText(host::fixtures::smallFontText);
    // Parsed a second time rather than shared with head, so that edits here leave the HEAD side
    // alone.
    std::shared_ptr<host::GSFont> open = host::GSFont::fromFileText(host::fixtures::smallFontText);
    std::shared_ptr<WorkingDiff> diff = WorkingDiff::make();

    void makeAvailable() {
        diff->setDocumentFileURL(path);
        diff->settleHeadSnapshotState({FontSnapshotState::Available{snapshotOf(head, path)}});
    }
    // The glyph must exist in the open font under this name, since the result of the lookup is
    // dereferenced.
    Difference of(std::string_view glyph) { return diff->headDifference(*open->glyphForName(glyph)); }
    Difference of(std::string_view glyph, std::string_view layer) {
        return diff->headDifference(*open->glyphForName(glyph)->layerForId(layer));
    }
};

TEST_F(WorkingDiffTest, WithoutAnAvailableSnapshotEverythingIsUnknown) {
    diff->setDocumentFileURL(path);
    // The URL is set, so the state alone accounts for the unknown: the default one, zero and
    // loading in turn.
    const FontSnapshotState states[] = {
        {},
        {FontSnapshotState::Zero{}},
        {FontSnapshotState::Loading{git::OID::null(), std::make_shared<RecordingTask>()}},
    };
    for (const auto& state : states) {
        diff->settleHeadSnapshotState(state);
        EXPECT_EQ(of("A"), Difference::unknown) << state.description();
        EXPECT_EQ(of("A", "m01"), Difference::unknown) << state.description();
    }
}

TEST_F(WorkingDiffTest, AnUneditedFontIsUnmodified) {
    makeAvailable();
    for (const char* name : {"A", "acute", "Aacute"}) {
        EXPECT_EQ(of(name), Difference::unmodified) << name;
    }
    EXPECT_EQ(of("A", "m01"), Difference::unmodified);
    EXPECT_EQ(of("A", "m02"), Difference::unmodified);
}

TEST_F(WorkingDiffTest, EditsAnswerModifiedAndAdded) {
    makeAvailable();
    // HEAD has width 500 here. One changed layer marks its glyph as well, but not the sibling
    // layer m02.
    open->glyphForName("A")->layerForId("m01")->setWidth(520);
    EXPECT_EQ(of("A"), Difference::modified);
    EXPECT_EQ(of("A", "m01"), Difference::modified);
    EXPECT_EQ(of("A", "m02"), Difference::unmodified);

    // A change outside the layers modifies the glyph only.
    open->glyphForName("acute")->setUnicodes({"00B4"});
    EXPECT_EQ(of("acute"), Difference::modified);
    EXPECT_EQ(of("acute", "m01"), Difference::unmodified);

    // A renamed glyph is new to HEAD, with all its layers; no file URL is needed for that answer.
    open->glyphForName("acute")->setNameFast("acutecomb");
    diff->setDocumentFileURL(std::nullopt);
    EXPECT_EQ(of("acutecomb"), Difference::added);
    EXPECT_EQ(of("acutecomb", "m01"), Difference::added);
    EXPECT_EQ(of("A"), Difference::unknown); // a digest needs the file, cached or not
}

TEST_F(WorkingDiffTest, ANewLayerIsAdded) {
    makeAvailable();
    auto glyph = open->glyphForName("acute");
    // The copy has the same content as m01, so the new id alone makes it added; the glyph that
    // gains it counts as modified.
    auto layer = glyph->layerForId("m01")->copy();
    glyph->setLayer(layer, "2F1D3C4B-new");
    EXPECT_EQ(diff->headDifference(*glyph->layerForId("2F1D3C4B-new")), Difference::added);
    EXPECT_EQ(of("acute"), Difference::modified);
}

// Edits in sequence, each followed by every badge: the working diff that remembers its answers must give what a
// new one, which remembers nothing, gives for the same snapshot.
TEST_F(WorkingDiffTest, RememberedBadgesFollowEveryKindOfEdit) {
    // Attached before the first edit so that the undo and redo rows below have steps to work on.
    auto undo = std::make_shared<host::BasicUndoManager>();
    open->setUndoManager(undo);
    makeAvailable();
    // Looks the glyph up at each call, since later rows replace a glyph object and even the whole
    // font; a kept pointer would go on reading the old one.
    const auto glyph = [&](const char* name) { return open->glyphForName(name); };
    struct Case {
        const char* name;
        std::function<void()> edit;
        const char* glyph; // whose badge the edit sets
        Difference expected;
    };
    // The rows share one diff and build on each other, so their order matters: the width of A goes
    // from 500 to 520 and back, and an undo row takes back the step just before it. A new row has
    // to leave the state that the next one starts from.
    const Case cases[] = {
        {"nothing yet", [] {}, "A", Difference::unmodified},
        {"layer width", [&] { glyph("A")->layerForId("m01")->setWidth(520); }, "A", Difference::modified},
        {"width back to HEAD's", [&] { glyph("A")->layerForId("m01")->setWidth(500); }, "A", Difference::unmodified},
        {"node moved",
         [&] {
             glyph("acute")->layerForId("m01")->paths().front()->nodes().back()->setPosition({55, 100});
         },
         "acute", Difference::modified},
        {"node move undone", [&] { undo->undo(); }, "acute", Difference::unmodified},
        {"node move redone", [&] { undo->redo(); }, "acute", Difference::modified},
        {"node move undone again", [&] { undo->undo(); }, "acute", Difference::unmodified},
        {"anchor moved",
         [&] { glyph("A")->layerForId("m02")->addAnchor(std::make_shared<host::GSAnchor>("top", QPointF(300, 700))); },
         "A", Difference::modified},
        {"anchor removed", [&] { glyph("A")->layerForId("m02")->removeAnchorWithName("top"); }, "A",
         Difference::unmodified},
        {"glyph colour", [&] { glyph("Aacute")->setColorIndex(3); }, "Aacute", Difference::modified},
        {"glyph colour undone", [&] { undo->undo(); }, "Aacute", Difference::unmodified},
        {"code points", [&] { glyph("acute")->setUnicodes({"00B4"}); }, "acute", Difference::modified},
        {"code points undone", [&] { undo->undo(); }, "acute", Difference::unmodified},
        {"layer added", [&] { glyph("Aacute")->setLayer(glyph("Aacute")->layerForId("m01")->copy(), "B0A1-new"); },
         "Aacute", Difference::modified},
        {"added layer removed", [&] { glyph("Aacute")->removeLayerForId("B0A1-new"); }, "Aacute",
         Difference::unmodified},
        {"master layer removed", [&] { glyph("acute")->removeLayerForId("m02"); }, "acute", Difference::modified},
        {"layer removal undone", [&] { undo->undo(); }, "acute", Difference::unmodified},
        {"renamed", [&] { glyph("acute")->setName("acutecomb"); }, "acutecomb", Difference::added},
        {"rename undone", [&] { undo->undo(); }, "acute", Difference::unmodified},
        {"glyph replaced by an edited one",
         [&] {
             // The copy is edited before it joins the font, so A becomes a different object under
             // the same name, with width 530 against HEAD's 500.
             auto edited = glyph("A")->copy();
             edited->layerForId("m01")->setWidth(530);
             open->removeGlyph(glyph("A"));
             open->addGlyph(edited);
         },
         "A", Difference::modified},
        {"HEAD moves to the open font",
         [&] {
             // HEAD is rebuilt from the open font's own text, so its A now has width 530 too and
             // the badge turns unmodified without an edit to any glyph.
             diff->settleHeadSnapshotState(
                 {FontSnapshotState::Available{snapshotOf(host::GSFont::fromFileText(open->fileText()), path)}});
         },
         "A", Difference::unmodified},
        // New glyph objects that were never edited, as reverting the document makes them: no time stamp tells
        // them from the unedited glyphs they replace.
        {"document reverted to the small font",
         [&] { open = host::GSFont::fromFileText(host::fixtures::smallFontText); }, "A", Difference::modified},
        {"document reverted to a file with HEAD's width",
         [&] {
             // The row before read width 500 against HEAD's 530 and was modified. Here the first
             // "width = 500;", 12 characters long, becomes 530 before parsing, so the font agrees
             // with HEAD again. If the text were not found, replace would throw.
             auto text = host::fixtures::smallFontText;
             text.replace(text.find("width = 500;"), 12, "width = 530;");
             open = host::GSFont::fromFileText(text);
         },
         "A", Difference::unmodified},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit();
        // The new diff gets the same URL and snapshot state, so a differing answer can come only
        // from what the long-lived one remembered.
        auto fresh = WorkingDiff::make();
        fresh->setDocumentFileURL(path);
        fresh->settleHeadSnapshotState(diff->headSnapshotState());
        EXPECT_EQ(of(c.glyph), c.expected);
        // Glyphs and layers the row did not touch are compared as well, which catches a stale
        // answer elsewhere. Asking for them all also gives the diff answers to remember, which the
        // next row's edit must then outdate.
        for (const auto& live : open->glyphs()) {
            SCOPED_TRACE(*live->name());
            EXPECT_EQ(diff->headDifference(*live), fresh->headDifference(*live));
            for (const auto& layer : live->layers()) {
                EXPECT_EQ(diff->headDifference(*layer), fresh->headDifference(*layer)) << layer->layerId();
            }
        }
    }
}

TEST_F(WorkingDiffTest, OldHostsAnswerUnknownRatherThanAdded) {
    {
        // Overrides the fixture's 3332 for this block and must span both the making of the digest
        // and the queries. An empty digest holds no glyph names, so A would look new to HEAD if
        // the build were not taken into account.
        ScopedHostBuild old{3331};
        makeAvailable(); // an empty HEAD digest
        EXPECT_EQ(of("A"), Difference::unknown);
        EXPECT_EQ(of("A", "m01"), Difference::unknown);
    }
}

TEST_F(WorkingDiffTest, SettledStatesPostAndALoadOfAnotherEntryIsCancelled) {
    QSignalSpy posted(&HeadArchiveNotifications::shared(), &HeadArchiveNotifications::headArchiveDidChange);
    auto first = std::make_shared<RecordingTask>();
    diff->settleHeadSnapshotState({FontSnapshotState::Loading{git::OID::null(), first}});
    EXPECT_EQ(posted.count(), 0);
    auto second = std::make_shared<RecordingTask>();
    // A load with a different task replaces the first, whose task is cancelled although both
    // states carry the same null id.
    diff->settleHeadSnapshotState({FontSnapshotState::Loading{git::OID::null(), second}});
    EXPECT_TRUE(first->cancelled);
    diff->settleHeadSnapshotState({FontSnapshotState::Zero{}});
    EXPECT_TRUE(second->cancelled);
    diff->settleHeadSnapshotState({FontSnapshotState::Zero{}});
    diff->settleHeadSnapshotState({});
    // Three posts: zero, zero again and the default state. The two loads posted nothing, and the
    // repeated zero is announced like the first.
    ASSERT_EQ(posted.count(), 3);
    EXPECT_EQ(posted.at(0).at(0).value<const WorkingDiff*>(), diff.get());
}

TEST(WorkingDiffFixtures, AFontReopenedUnchangedIsUnmodifiedThroughout) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    ScopedHostBuild build{3332};
    for (const char* name :
         {"GlyphsUnitTestSans3.glyphs", "GlyphsFileFormatv2.glyphs", "GlyphsUnitTestSans3.glyphspackage"}) {
        const auto file = fixtures / name;
        // The file is opened twice, so that unmodified must come from equal content and not from
        // shared objects.
        auto head = host::GSFont::open(file);
        auto open = host::GSFont::open(file);
        auto diff = WorkingDiff::make();
        diff->setDocumentFileURL(file);
        diff->settleHeadSnapshotState({FontSnapshotState::Available{snapshotOf(head, file.string())}});
        // Without glyphs the loop would pass without checking anything, and front() below would
        // have no element to give.
        ASSERT_FALSE(open->glyphs().empty());
        for (const auto& glyph : open->glyphs()) {
            EXPECT_EQ(diff->headDifference(*glyph), Difference::unmodified) << name << " " << *glyph->name();
        }
        const auto& glyph = open->glyphs().front();
        // Adding 1 to the current width makes a change whatever the file holds, for example 600 to
        // 601.
        glyph->layers().front()->setWidth(glyph->layers().front()->width() + 1);
        EXPECT_EQ(diff->headDifference(*glyph), Difference::modified) << name;
        EXPECT_EQ(diff->headDifference(*glyph->layers().front()), Difference::modified) << name;
    }
}

} // namespace
} // namespace quorvel::core
