// Changesets of .glyphspackage folders and UFO packages: small histories written here, one commit per case,
// and the shared fixtures committed whole and then edited in one glyph.

#include "Quorvel/changesets/ChangesetComputation.hpp"

#include "testing/TemporaryRepository.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "testing/Fixtures.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using git::testing::TemporaryRepository;
using Status = FontChangeset::Status;
using Color = FontChangeset::Color;

// Builds small git repositories, computes the changesets of their commits and compares them with
// expected values. Two tests describe a history as a list of steps; `runSteps` commits them all,
// then checks them one by one through `recordOf`, without and with a batch. Small helpers write
// the plist, glif and glyph texts and the expected entries. The last test copies a font fixture
// instead, commits it whole, edits one glyph, and takes the expected names and layer counts from
// the host's reading of the font.
constexpr auto added = Status::added;
constexpr auto modified = Status::modified;

// Builds an expected entry from a raw colour number. The package cases use 15 wherever the older
// file has no colour or there is no usable older file. A layer id given twice keeps its last info.
FontChangeset::Glyph glyph(Status status, std::uint8_t color,
                           std::vector<std::pair<std::string, FontChangeset::Info>> layers = {}) {
    FontChangeset::Glyph result{{status, Color(color)}, {}};
    for (auto& [id, info] : layers) {
        result.layers.insert_or_assign(LayerID(id), info);
    }
    return result;
}

FontChangeset changeset(std::vector<std::pair<std::string, FontChangeset::Glyph>> glyphs) {
    FontChangeset result;
    for (auto& [name, entry] : glyphs) {
        result.glyphs.insert_or_assign(name, entry);
    }
    return result;
}

// Keeps a missing changeset, "none", apart from one without glyphs, which gives an empty text, so
// a failed check shows which of the two came back.
std::string describe(const std::optional<FontChangeset>& changeset) {
    if (!changeset) {
        return "none";
    }
    std::ostringstream out;
    for (const auto& [name, entry] : changeset->glyphs) {
        out << name << ":" << int(entry.info.status) << "/" << int(entry.info.sourceColor.rawValue) << "[";
        for (const auto& [id, info] : entry.layers) {
            out << id.rawValue() << "=" << int(info.status) << "/" << int(info.sourceColor.rawValue) << " ";
        }
        out << "] ";
    }
    return out.str();
}

/// One commit of a case: files written (an empty text removes the file), and what the commit's changeset is.
struct Step {
    const char* name;
    // Paths are relative to the package folder; `runSteps` puts the package name in front.
    std::vector<std::pair<std::string, std::string>> files;
    // `FontChangeset{}` asks for a computed result without glyphs, which is not equal to
    // `std::nullopt`, no result at all.
    std::optional<FontChangeset> expected;
};

// The output of rev-parse ends in a newline, so just the 40 hex digits go to the parser. `path`
// becomes a single component and must therefore name something at the repository root.
Record recordOf(const TemporaryRepository& repository, const std::string& revision, const std::string& path) {
    Record record;
    record.commit.id = *git::OID::parseFull(repository.git("rev-parse " + revision).substr(0, 40));
    record.filePath = *RelativeFilePath::fromRelativeComponents({path});
    return record;
}

/// Commits each step in turn and checks its changeset, once without and once with a batch parse cache.
void runSteps(const std::string& package, const std::vector<Step>& steps) {
    TemporaryRepository repository;
    for (const auto& step : steps) {
        for (const auto& [file, text] : step.files) {
            if (text.empty()) {
                repository.remove(package + "/" + file);
            } else {
                repository.write(package + "/" + file, text);
            }
        }
        // `-A` stages deletions as well. `--allow-empty` gives a step without files its own
        // commit; without it the distances from HEAD used below would no longer match the step
        // indices.
        repository.git("add -A");
        repository.git("commit -q --allow-empty -m step");
    }
    DirectChangesetCoordinator coordinator(git::Repository::open(repository.path()));
    const std::string batch = "5D0C2B8E-8F43-4C52-9B0E-2A61F0C7D1A3";
    for (const auto& useBatch : {false, true}) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(steps[i].name);
            // Steps were committed oldest first: of six, index 0 is HEAD~5 and index 5 is HEAD~0.
            const auto record = recordOf(repository, "HEAD~" + std::to_string(steps.size() - 1 - i), package);
            const auto computed =
                ChangesetComputation::compute(record, coordinator, useBatch ? std::optional(batch) : std::nullopt);
            EXPECT_EQ(computed, steps[i].expected)
                << "computed: " << describe(computed) << "\nexpected: " << describe(steps[i].expected);
        }
    }
    // Every call of `runSteps` uses the same batch id, so the batch is removed before another
    // history can use it.
    ChangesetComputation::removeBatch(batch);

    // A commit the repository does not have: no changeset, nothing thrown.
    auto unknown = recordOf(repository, "HEAD", package);
    unknown.commit.id = *git::OID::parseFull("0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(ChangesetComputation::compute(unknown, coordinator, std::nullopt), std::nullopt);
}

std::string glyphFile(const std::string& body) {
    return "{\n" + body + "\n}\n";
}

// Versions are paired by file, and names come from the content. Changing a's colour from 3 to 5
// expects `modified` with the old colour 3 and no layers, as m01 is the same. In b, m01 goes from
// width 400 to 410 and m02 is new: one layer modified, one added. The nameless c and the array in
// d give no entry. Renaming a to a.alt inside a.glyph is still a modification, listed under the
// new name. Once d becomes a dictionary, it counts as added.
TEST(PackageChangesets, EachGlyphFileTheCommitChangedIsOneEntry) {
    const FontChangeset::Info layerAdded{added, Color()};
    const FontChangeset::Info layerModified{modified, Color()};
    // The steps build on each other's files, and the expected value covers one step's own edits.
    // For x, named by both e.glyph and f.glyph, only f's layer m02 is expected: the later entry
    // replaces the earlier one and is not merged with it.
    const std::vector<Step> steps = {
        {"root commit: every glyph file is added",
         {{"fontinfo.plist", "{\n.formatVersion = 3;\nunitsPerEm = 1000;\n}\n"},
          {"order.plist", "(\na,\nb\n)\n"},
          {"glyphs/a.glyph",
           glyphFile("color = 3;\nglyphname = a;\nlayers = (\n{\nlayerId = m01;\nwidth = 500;\n}\n);")},
          {"glyphs/b.glyph", glyphFile("glyphname = b;\nlayers = (\n{\nlayerId = m01;\nwidth = 400;\n}\n);")}},
         changeset({{"a", glyph(added, 15, {{"m01", layerAdded}})}, {"b", glyph(added, 15, {{"m01", layerAdded}})}})},
        {"font info and order only: a changeset without glyphs",
         {{"fontinfo.plist", "{\n.formatVersion = 3;\nunitsPerEm = 2048;\n}\n"}, {"order.plist", "(\nb,\na\n)\n"}},
         FontChangeset{}},
        {"a colour change, layer edits, a file without a name, a file that is no dictionary",
         {{"glyphs/a.glyph",
           glyphFile("color = 5;\nglyphname = a;\nlayers = (\n{\nlayerId = m01;\nwidth = 500;\n}\n);")},
          {"glyphs/b.glyph", glyphFile("glyphname = b;\nlayers = (\n{\nlayerId = m01;\nwidth = 410;\n},\n"
                                       "{\nlayerId = m02;\nwidth = 400;\n}\n);")},
          {"glyphs/c.glyph", glyphFile("layers = (\n{\nlayerId = m01;\n}\n);")},
          {"glyphs/d.glyph", "(\n1\n)\n"}},
         changeset(
             {{"a", glyph(modified, 3)}, {"b", glyph(modified, 15, {{"m01", layerModified}, {"m02", layerAdded}})}})},
        {"a renamed glyph, a deleted file, an older version that was no dictionary",
         {{"glyphs/a.glyph",
           glyphFile("color = 5;\nglyphname = a.alt;\nlayers = (\n{\nlayerId = m01;\nwidth = 500;\n}\n);")},
          {"glyphs/b.glyph", ""},
          {"glyphs/d.glyph", glyphFile("glyphname = d;\nlayers = (\n{\nlayerId = m01;\n}\n);")}},
         changeset({{"a.alt", glyph(modified, 5)}, {"d", glyph(added, 15, {{"m01", layerAdded}})}})},
        {"two new files of one name: the later one in path order wins",
         {{"glyphs/e.glyph", glyphFile("glyphname = x;\nlayers = (\n{\nlayerId = m01;\n}\n);")},
          {"glyphs/f.glyph", glyphFile("glyphname = x;\nlayers = (\n{\nlayerId = m02;\n}\n);")}},
         changeset({{"x", glyph(added, 15, {{"m02", layerAdded}})}})},
        {"a commit that leaves the package alone", {}, FontChangeset{}},
    };
    runSteps("Font.glyphspackage", steps);
}

std::string plistDocument(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

// Names and files go into the XML unescaped, so the entries must not contain characters such as
// `&` or `<`.
std::string contentsList(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string body = "<dict>\n";
    for (const auto& [name, file] : entries) {
        body += "\t<key>" + name + "</key>\n\t<string>" + file + "</string>\n";
    }
    return plistDocument(body + "</dict>");
}

// For a given name only the width varies, so 500 followed by 510 is enough to make a file count as
// changed.
std::string glif(const std::string& name, int width) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<glyph name=\"" + name +
           "\" format=\"2\">\n\t<advance width=\"" + std::to_string(width) + "\"/>\n</glyph>\n";
}

// A layer key is the name from the layer list, "Sketch", not its folder `glyphs.S_ketch`;
// public.background shares the default layer's key, so its a.glif going from 500 to 510 modifies
// `a` there. A glif new in Sketch makes the layer added but the glyph modified. `glyphs.unlisted`
// gives nothing. The third step leaves `glyphs/contents.plist` alone, so its new files there are
// unlisted, and `_notdef`, `B_`, `_con` and `a%2Fb` are expected as `.notdef`, `B`, `con` and
// `a/b`.
TEST(UFOChangesets, GlifFilesMapToGlyphsAndLayersThroughTheContentsLists) {
    // UFO entries carry `Color::ufo` on the glyph and on its layers, whatever their status.
    const auto ufo = [](Status status, std::vector<std::pair<std::string, Status>> layers) {
        std::vector<std::pair<std::string, FontChangeset::Info>> infos;
        for (const auto& [key, layerStatus] : layers) {
            infos.emplace_back(key, FontChangeset::Info{layerStatus, Color(Color::ufo)});
        }
        return glyph(status, Color::ufo, std::move(infos));
    };
    const std::string layers =
        plistDocument("<array>\n<array><string>public.default</string><string>glyphs</string></array>\n"
                      "<array><string>public.background</string><string>glyphs.public.background</string></array>\n"
                      "<array><string>Sketch</string><string>glyphs.S_ketch</string></array>\n</array>");
    const std::vector<Step> steps = {
        {"root commit: default-layer files make their glyphs added",
         {{"metainfo.plist", plistDocument("<dict><key>formatVersion</key><integer>3</integer></dict>")},
          {"layercontents.plist", layers},
          {"glyphs/contents.plist", contentsList({{"A", "A_.glif"}, {"a", "a.glif"}})},
          {"glyphs/A_.glif", glif("A", 600)},
          {"glyphs/a.glif", glif("a", 500)},
          {"glyphs.public.background/contents.plist", contentsList({{"a", "a.glif"}})},
          {"glyphs.public.background/a.glif", glif("a", 500)}},
         changeset({{"A", ufo(added, {{"", added}})}, {"a", ufo(added, {{"", added}})}})},
        {"a background file alone counts under the default key",
         {{"glyphs.public.background/a.glif", glif("a", 510)}},
         changeset({{"a", ufo(modified, {{"", modified}})}})},
        {"a layer added in a second layer; a folder no list names; names from file stems",
         {{"glyphs.S_ketch/contents.plist", contentsList({{"a", "a.glif"}})},
          {"glyphs.S_ketch/a.glif", glif("a", 500)},
          {"glyphs.unlisted/a.glif", glif("a", 500)},
          {"glyphs/_notdef.glif", glif(".notdef", 500)},
          {"glyphs/B_.glif", glif("B", 600)},
          {"glyphs/_con.glif", glif("con", 600)},
          {"glyphs/a%2Fb.glif", glif("a/b", 600)}},
         changeset({{"a", ufo(modified, {{"Sketch", added}})},
                    {".notdef", ufo(added, {{"", added}})},
                    {"B", ufo(added, {{"", added}})},
                    {"con", ufo(added, {{"", added}})},
                    {"a/b", ufo(added, {{"", added}})}})},
        {"a deleted glif and a changed list give no glyph",
         {{"glyphs/A_.glif", ""}, {"glyphs/contents.plist", contentsList({{"a", "a.glif"}})}},
         FontChangeset{}},
    };
    runSteps("Font.ufo", steps);

    // Without a layer list (format 2) only the folder "glyphs" counts.
    const std::vector<Step> format2 = {
        {"format 2",
         {{"metainfo.plist", plistDocument("<dict><key>formatVersion</key><integer>2</integer></dict>")},
          {"glyphs/contents.plist", contentsList({{"a", "a.glif"}})},
          {"glyphs/a.glif", glif("a", 500)},
          {"glyphs.background/a.glif", glif("a", 500)}},
         changeset({{"a", ufo(added, {{"", added}})}})},
    };
    // Runs in a repository of its own, so the history of the first package plays no part here.
    runSteps("Old.ufo", format2);
}

/// The fixture committed whole, then one glyph edited: every glyph added, then that one glyph modified.
TEST(PackageChangesets, TheSharedPackageAndUFOCommittedAndEdited) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    // `oldText` must occur in `editedFile`, and its first occurrence must affect one layer,
    // because exactly one changed layer is demanded below. `color` is expected for the added and
    // for the modified entry alike, so the package glyph picked for the edit must have no colour
    // of its own before the edit.
    struct Case {
        const char* package;
        const char* editedFile;
        const char* editedGlyph;
        std::string oldText;
        std::string newText;
        Color color;
    };
    const Case cases[] = {
        {"GlyphsUnitTestSans3.glyphspackage", "glyphs/A_.glyph", "A", "width = 753;", "width = 754;", Color()},
        {"TestReencode-Regular.ufo", "glyphs/A_.alt.glif", "A.alt", "</glyph>", "<note>edited</note>\n</glyph>",
         Color(Color::ufo)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        TemporaryRepository repository;
        fs::copy(fonts / c.package, repository.root() / c.package, fs::copy_options::recursive);
        repository.commitAll("whole font");
        // Opened before the edit, so its names and layers describe the first commit.
        const auto font = host::GSFont::open(repository.root() / c.package);
        const bool isUFO = std::string_view(c.package).ends_with(".ufo");

        DirectChangesetCoordinator coordinator(git::Repository::open(repository.path()));
        const auto whole =
            ChangesetComputation::compute(recordOf(repository, "HEAD", c.package), coordinator, std::nullopt);
        ASSERT_TRUE(whole);
        // The size check catches surplus entries, the lookups below catch missing ones.
        EXPECT_EQ(whole->glyphs.size(), font->glyphs().size());
        for (const auto& fontGlyph : font->glyphs()) {
            const auto name = fontGlyph->name().value_or("");
            const auto found = whole->glyphs.find(name);
            ASSERT_NE(found, whole->glyphs.end()) << name;
            EXPECT_EQ(found->second.info, (FontChangeset::Info{added, c.color})) << name;
            if (isUFO) {
                EXPECT_EQ(found->second.layers.size(), 1u) << name;
            } else {
                // Changeset layers are keyed by id, so layers without one are left out of the
                // expected count.
                std::size_t identified = 0;
                for (const auto& layer : fontGlyph->layers()) {
                    identified += layer->layerId().empty() ? 0 : 1;
                }
                EXPECT_EQ(found->second.layers.size(), identified) << name;
            }
        }

        const auto file = repository.root() / c.package / c.editedFile;
        auto text = testing::readFile(file);
        const auto at = text.find(c.oldText);
        // Has to be fatal: `replace` throws when given npos as its position.
        ASSERT_NE(at, std::string::npos);
        // Replaces just the first occurrence, which keeps the edit to a single place even if the
        // text repeats.
        text.replace(at, c.oldText.size(), c.newText);
        repository.write(fs::path(c.package) / c.editedFile, text);
        repository.commitAll("one glyph");
        const auto edited =
            ChangesetComputation::compute(recordOf(repository, "HEAD", c.package), coordinator, std::nullopt);
        ASSERT_TRUE(edited);
        ASSERT_EQ(edited->glyphs.size(), 1u) << describe(edited);
        const auto& entry = edited->glyphs.at(c.editedGlyph);
        EXPECT_EQ(entry.info, (FontChangeset::Info{modified, c.color}));
        // Fatal because `begin()` is dereferenced next and needs a layer to be there.
        ASSERT_EQ(entry.layers.size(), 1u) << describe(edited);
        EXPECT_EQ(entry.layers.begin()->second.status, modified);
    }
}

} // namespace
} // namespace quorvel
