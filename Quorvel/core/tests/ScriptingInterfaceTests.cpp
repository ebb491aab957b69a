
/*
 * Calls the scripting functions with fonts in different situations: without a session, linked but
 * unsaved, and saved in a temporary Git repository. The functions find the session through the
 * font they are given, so linking one session to another document changes what the same call
 * answers. Version loads answer through a callback, which the helper load waits for and turns into
 * a plain value. Changesets are put into the store by hand before they are read back. The
 * remaining tests cover the installable restore functions and the calls made by name with ids and
 * variants instead of objects.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "DigestTestSupport.hpp"
#include "Quorvel/changesets/ChangesetStore.hpp"
#include "Quorvel/core/ScriptingInterface.hpp"
#include "Quorvel/core/ScriptingRestore.hpp"
#include "Quorvel/core/Session.hpp"
#include "host/GSLayer.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSScripting.hpp"
#include "testing/EventLoop.hpp"
#include "testing/EventsSettled.hpp"
#include "testing/SmallFont.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::core {
namespace {

using git::testing::TemporaryRepository;
using Kind = Session::DocumentState::Kind;
namespace Interface = QuorvelInterface;

using quorvel::testing::waitForEventsSettled;
using quorvel::testing::waitUntil;

// Sets just the commit id and the path and leaves the rest at its defaults, which is enough for
// the loads and changeset lookups below. The path is dereferenced unchecked, so it must be a valid
// relative one.
QuorvelRecord recordOf(const git::OID& commit, std::string_view path) {
    Record record;
    record.commit.id = commit;
    record.filePath = *RelativeFilePath::checked(path);
    return QuorvelRecord(record);
}

// The outcome of one load. The flag is kept apart from the version because a failed load also ends
// with a null version; the error text stays empty on success.
struct Loaded {
    bool called = false;
    std::shared_ptr<QuorvelVersion> version;
    std::string error;
};
Loaded load(const host::GSFont& font, const QuorvelRecord& record) {
    Loaded loaded;
    // A true result means that the load was accepted, not that it succeeded: success or failure
    // comes with the callback. The callback writes into the local result by reference, so the
    // function waits for it before returning.
    EXPECT_TRUE(Interface::loadVersionForRecord(font, record, [&](auto version, std::exception_ptr error) {
        loaded.called = true;
        loaded.version = version;
        // An exception pointer gives its message only when it is thrown again and caught; a null
        // pointer means success and skips this.
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const std::exception& thrown) {
            loaded.error = thrown.what();
        }
    }));
    waitUntil([&] { return loaded.called; });
    return loaded;
}

TEST(ScriptingInterface, AFontWithoutSessionGetsTheMissingSessionAnswers) {
    const auto font = host::GSFont::fromFileText(host::fixtures::smallFontText);
    const auto record = recordOf(git::OID::null(), "Small.glyphs");
    bool called = false;
    EXPECT_EQ(Interface::documentStateOfFont(*font), 0);
    EXPECT_EQ(Interface::activeVersionOfFont(*font), nullptr);
    // No session gives nothing at all, which differs from the empty list of a linked session that
    // has no records yet.
    EXPECT_EQ(Interface::availableRecordsForFont(*font), std::nullopt);
    EXPECT_FALSE(Interface::loadVersionForRecord(*font, record, [&](auto, auto) { called = true; }));
    EXPECT_EQ(Interface::rawGlyphChangesetOfRecord(record, *font), std::nullopt);
    EXPECT_EQ(Interface::glyphChangesetOfRecord(record, *font), std::nullopt);
    ASSERT_TRUE(waitForEventsSettled()); // a call back would have come by now
    EXPECT_FALSE(called);
}

// The restores live in a higher layer: they answer while their installation lasts, and nothing answers after it,
// however the test that installed them ended.
TEST(ScriptingInterface, RestoreCallsAnswerWhileTheirInstallationLasts) {
    // Answers with fixed names and null objects, because the test compares only which info object
    // comes back and never reads it.
    class Info final : public Interface::QuorvelRestorationInfo {
    public:
        std::shared_ptr<host::GSGlyph> baseGlyph() const override { return nullptr; }
        std::string baseGlyphName() const override { return "A"; }
        std::shared_ptr<host::GSLayer> baseLayer() const override { return nullptr; }
        std::shared_ptr<host::GSFont> baseFont() const override { return nullptr; }
        std::shared_ptr<host::GSGlyph> restorationGlyph() const override { return nullptr; }
        std::string restorationGlyphName() const override { return "A"; }
        std::shared_ptr<host::GSLayer> restorationLayer() const override { return nullptr; }
        std::shared_ptr<host::GSFont> restorationFont() const override { return nullptr; }
    };
    const auto layer = std::make_shared<host::GSLayer>();
    const auto info = std::make_shared<Info>();
    EXPECT_FALSE(Interface::restorationInfoForLayer(layer));
    {
        Interface::RestoreCalls calls;
        calls.restorationInfoForLayer = [&](const std::shared_ptr<host::GSLayer>&) { return info; };
        // The installation lasts as long as this returned value, so it needs a name: as an unnamed
        // temporary it would end with the statement. The function refers to info, which is
        // declared outside the block and so outlives the installation.
        const auto installed = Interface::installRestoreCalls(calls);
        EXPECT_EQ(Interface::restorationInfoForLayer(layer), info);
        {
            // An installation with no functions set still hides the one before it: the call
            // answers nothing instead of falling through to the outer function.
            const auto inner = Interface::installRestoreCalls({});
            EXPECT_FALSE(Interface::restorationInfoForLayer(layer)) << "the latest installation answers";
        }
        EXPECT_EQ(Interface::restorationInfoForLayer(layer), info) << "the earlier one answers again";
    }
    EXPECT_FALSE(Interface::restorationInfoForLayer(layer));
}

TEST(ScriptingInterface, StatesRecordsVersionsAndChangesetsOfASession) {
    testing::ScopedHostBuild build{3400};
    TemporaryRepository repository;
    repository.write("Small.glyphs", host::fixtures::smallFontText);
    repository.commitAll("first");
    // Git ends its output with a line break; the first 40 characters are the id alone, as
    // parseFull needs it.
    const auto head = *git::OID::parseFull(repository.git("rev-parse HEAD").substr(0, 40));
    auto document = host::GSDocument::open(repository.root() / "Small.glyphs");
    // Refers to the font that the document holds, so the document must keep that font until the
    // end of the test.
    const auto& font = *document->font();
    auto session = Session::make();

    // Unlinked, then outside a repository, then in one.
    EXPECT_EQ(Interface::documentStateOfFont(font), 0);
    auto untitled = host::GSDocument::untitled(host::GSFont::fromFileText(host::fixtures::smallFontText));
    session->link(untitled);
    // Linking takes effect on a later turn of the event loop, so the state has to be waited for
    // before it is asked.
    ASSERT_TRUE(waitUntil([&] { return session->documentState().kind == Kind::noFile; }));
    // State codes met in this test: 0 while no session is linked to the font, 1 for noFile and 4
    // for operational.
    EXPECT_EQ(Interface::documentStateOfFont(*untitled->font()), 1);
    // With a session the load is accepted and fails through its callback; without one it is
    // refused at once and the callback is not called.
    const auto noRepository = load(*untitled->font(), recordOf(head, "Small.glyphs"));
    EXPECT_EQ(noRepository.version, nullptr);
    EXPECT_EQ(noRepository.error, "Cannot perform Git operations when the document is not saved in a Git repository.");

    // The same session moves from the untitled document to the saved one, and from here on it
    // answers for the saved document's font.
    session->link(document);
    ASSERT_TRUE(waitUntil([&] { return session->documentState().kind == Kind::operational; }));
    EXPECT_EQ(Interface::documentStateOfFont(font), 4);
    EXPECT_EQ(Interface::availableRecordsForFont(font)->size(), 0u); // empty, not nothing
    EXPECT_EQ(Interface::activeVersionOfFont(font), nullptr);

    // Two loads of one record: two wrappers over one font; neither becomes the active version.
    const auto first = load(font, recordOf(head, "Small.glyphs"));
    const auto second = load(font, recordOf(head, "Small.glyphs"));
    ASSERT_TRUE(first.version && second.version) << first.error;
    EXPECT_NE(first.version, second.version);
    EXPECT_EQ(first.version->font(), second.version->font());
    EXPECT_EQ(Interface::activeVersionOfFont(font), nullptr);
    // Forty times the letter a is a well-formed id, so it parses, but it names no commit of this
    // repository and the load itself has to fail.
    const auto missing = load(font, recordOf(*git::OID::parseFull(std::string(40, 'a')), "Small.glyphs"));
    EXPECT_EQ(missing.version, nullptr);
    // The load's own reason, not the name of the wrapper it crossed threads in.
    EXPECT_FALSE(missing.error.empty());
    EXPECT_EQ(missing.error.find("std::exception"), std::string::npos) << missing.error;

    // Changesets come from the memory cache only.
    const auto record = recordOf(head, "Small.glyphs");
    // The same record was loaded twice above, yet there is no changeset: loading a version does
    // not put one into the cache.
    EXPECT_EQ(Interface::rawGlyphChangesetOfRecord(record, font), std::nullopt);
    FontChangeset changeset;
    using Status = FontChangeset::Status;
    changeset.glyphs["A"] = {{Status::modified, FontChangeset::Color(11)},
                             {{LayerID("m01"), {Status::modified, FontChangeset::Color(12)}}}};
    changeset.glyphs["acute"] = {{Status::added, FontChangeset::Color(3)}, {}};
    changeset.glyphs["gone"] = {{Status::modified, FontChangeset::Color(15)}, {{LayerID("m01"), {Status::added, {}}}}};
    // Stored under the key made from the plain record inside the wrapper; the calls below find it
    // because they are given the same record.
    ChangesetStore::insert(ChangesetStore::key(record.record()), changeset);

    const auto raw = Interface::rawGlyphChangesetOfRecord(record, font);
    ASSERT_TRUE(raw);
    // What the stored changeset must turn into: modified becomes 3 and added becomes 2. Colours 11
    // and 3 pass through, while 12 and 15 give no colour. The last column tells whether the open
    // font has the glyph or layer, which "gone" and its layer lack.
    const struct {
        std::string glyph;
        std::optional<std::string> layer;
        int status;
        std::optional<int> colour;
        bool live;
    } rows[] = {
        {"A", std::nullopt, 3, 11, true},        {"A", "m01", 3, std::nullopt, true},
        {"acute", std::nullopt, 2, 3, true},     {"gone", std::nullopt, 3, std::nullopt, false},
        {"gone", "m01", 2, std::nullopt, false},
    };
    for (const auto& row : rows) {
        const auto& glyph = raw->at(row.glyph);
        // A row without a layer reads the glyph's own entry, and the live check below follows the
        // same choice between glyph and layer.
        const auto& info = row.layer ? glyph.layers.at(*row.layer) : glyph.info;
        EXPECT_EQ(info.status, row.status) << row.glyph;
        EXPECT_EQ(info.sourceColorIndex, row.colour) << row.glyph;
        EXPECT_EQ(bool(row.layer ? bool(info.liveLayer) : bool(info.liveGlyph)), row.live) << row.glyph;
    }
    // The live layer is the open font's own object, not an equal copy, so a script that changes it
    // changes the open font.
    EXPECT_EQ(raw->at("A").layers.at("m01").liveLayer, font.glyphForName("A")->layerForId("m01"));

    const auto glyphs = Interface::glyphChangesetOfRecord(record, font);
    ASSERT_TRUE(glyphs);
    ASSERT_EQ(glyphs->size(), 2u); // "gone" is not in the open font
    // The result pairs glyph objects with layers, so a name is first resolved in the open font and
    // then searched for by identity. A glyph that is not listed also gives an empty list; the
    // expectation inside tells that case from a glyph listed without layers.
    const auto layersOf = [&](const char* name) {
        const auto glyph = font.glyphForName(name);
        const auto found =
            std::find_if(glyphs->begin(), glyphs->end(), [&](const auto& pair) { return pair.first == glyph; });
        EXPECT_NE(found, glyphs->end()) << name;
        return found == glyphs->end() ? std::vector<std::shared_ptr<host::GSLayer>>{} : found->second;
    };
    EXPECT_EQ(layersOf("A"), std::vector{font.glyphForName("A")->layerForId("m01")});
    EXPECT_TRUE(layersOf("acute").empty()); // a changed glyph without changed layers keeps an empty list
}

TEST(ScriptingInterface, ScriptsCallTheInterfaceByName) {
    auto& scripting = host::GSScripting::shared();
    Interface::registerScriptingInterface(scripting);
    const auto names = scripting.functionNames();
    // Checks one direction only: each announced name must be registered, and the scripting object
    // may hold other functions as well.
    for (const auto name : Interface::scriptFunctionNames()) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
    auto& application = host::GSApplication::shared();
    auto document = host::GSDocument::untitled(host::GSFont::fromFileText(host::fixtures::smallFontText));
    // The document must belong to the application, because scripts name a font by an id taken from
    // the application's list of documents.
    application.addDocument(document, false);
    const auto id = scripting.call("GSApplication.currentFontDocument");
    QVariant fontId;
    for (const auto& entry : scripting.call("GSApplication.fontDocuments").toList()) {
        fontId = entry.toMap().value("id");
    }
    EXPECT_EQ(scripting.call("QuorvelInterface.documentStateOfFont", {fontId}).toLongLong(), 0);
    // The missing list reaches scripts as an invalid variant, so they can still tell it from an
    // empty list.
    EXPECT_FALSE(scripting.call("QuorvelInterface.availableRecordsForFont", {fontId}).isValid());
    // An id that matches no open font raises an error, unlike a known font without session, which
    // gets a normal answer. The malformed commit id below is refused in the same way.
    EXPECT_THROW(scripting.call("QuorvelInterface.documentStateOfFont", {QVariant(987654321ULL)}),
                 host::GSScripting::Error);
    EXPECT_THROW(scripting.call("QuorvelInterface.rawGlyphChangesetOfRecord", {"not an id", "Small.glyphs", fontId}),
                 host::GSScripting::Error);
    (void)id;
    // The application object is shared by the whole process, so the document is taken out again
    // before other tests run.
    application.closeDocument(*document, false);
    // Deferred deletions otherwise wait for an event loop to run them; sending them here ends the
    // closed document's leftovers within this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace quorvel::core
