// Changesets of every commit of a real font history, against a reference built here from the host's font
// model: both versions of the document are opened as fonts and compared glyph by glyph and layer by layer.

#include "Quorvel/changesets/ChangesetComputation.hpp"

#include "testing/HistoryFixture.hpp"
#include "testing/TemporaryRepository.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "testing/Fixtures.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace quorvel {
namespace {

using git::testing::TemporaryRepository;
using host::GSFont;
using host::GSGlyph;

// Checks the computed changesets of a document against a second answer, commit by commit along the
// first-parent line. The test reads a commit and its parent through git, lets the host parse both
// into fonts, and has `reference` compare them by glyph name and layer id; the result must equal
// what ChangesetComputation gives for the same commit. The whole walk runs once per batch value.
// `colorOf` keeps indices 0 to 11 and maps a missing or outside one, such as -1 or 12, to
// `Color::none`.
FontChangeset::Color colorOf(std::optional<int> index) {
    return FontChangeset::Color(index && *index >= 0 && *index < 12 ? static_cast<std::uint8_t>(*index)
                                                                    : FontChangeset::Color::none);
}

/// What changed from `older` (none: no older document) to `newer`, by the host's reading of both.
FontChangeset reference(const GSFont* older, const GSFont& newer) {
    // Glyphs are matched by name, not by position; if two older glyphs share a name, the later one
    // stays in the map.
    std::unordered_map<std::string, std::shared_ptr<GSGlyph>> olderGlyphs;
    if (older) {
        for (const auto& glyph : older->glyphs()) {
            if (const auto name = glyph->name()) {
                olderGlyphs[*name] = glyph;
            }
        }
    }
    FontChangeset changeset;
    for (const auto& glyph : newer.glyphs()) {
        const auto name = glyph->name();
        if (!name) {
            continue;
        }
        const auto found = olderGlyphs.find(*name);
        const auto olderGlyph = found == olderGlyphs.end() ? nullptr : found->second;
        FontChangeset::Glyph entry;
        // The colour is the one the glyph had before the change, so going from 3 to 5 is reported
        // as 3; an added glyph has no earlier colour to report.
        entry.info = olderGlyph
                         ? FontChangeset::Info{FontChangeset::Status::modified, colorOf(olderGlyph->colorIndex())}
                         : FontChangeset::Info{FontChangeset::Status::added, FontChangeset::Color()};
        // Only the newer glyph's layers are walked, so a layer that was removed adds nothing to
        // `entry.layers`.
        for (const auto& layer : glyph->layers()) {
            const auto id = layer->layerId();
            if (id.empty()) {
                continue;
            }
            const auto olderLayer = olderGlyph ? olderGlyph->layerForId(id) : nullptr;
            if (!olderLayer) {
                entry.layers.insert_or_assign(LayerID(id), FontChangeset::Info{FontChangeset::Status::added, {}});
            } else if (olderLayer->representation() != layer->representation()) {
                entry.layers.insert_or_assign(LayerID(id), FontChangeset::Info{FontChangeset::Status::modified,
                                                                               colorOf(olderLayer->colorIndex())});
            }
        }
        const bool glyphChanged = olderGlyph && olderGlyph->representation(GSGlyph::withoutLayers) !=
                                                    glyph->representation(GSGlyph::withoutLayers);
        // Unchanged glyphs are dropped, except when there is no older document. With an older one,
        // a new glyph gets in through its added layers. Deleted glyphs get no entry, since the
        // loop walks the newer font.
        if (!entry.layers.empty() || glyphChanged || !older) {
            changeset.glyphs.insert_or_assign(*name, std::move(entry));
        }
    }
    return changeset;
}

std::string describe(const FontChangeset& changeset) {
    std::ostringstream out;
    for (const auto& [name, glyph] : changeset.glyphs) {
        out << name << ":" << int(glyph.info.status) << "/" << int(glyph.info.sourceColor.rawValue) << "[";
        for (const auto& [id, info] : glyph.layers) {
            out << id.rawValue() << "=" << int(info.status) << "/" << int(info.sourceColor.rawValue) << " ";
        }
        out << "] ";
    }
    return out.str();
}

class HistoryChangesets : public ::testing::Test {
protected:
    void SetUp() override {
        QUORVEL_REQUIRE_HISTORY(bundle, "anton.bundle");
        bundle_ = bundle;
    }
    std::filesystem::path bundle_;
};

TEST_F(HistoryChangesets, EveryCommitOfAntonMatchesTheFontModel) {
    TemporaryRepository repository(false);
    git::testing::cloneHistory(repository, bundle_);
    const auto coordinator = std::make_shared<DirectChangesetCoordinator>(git::Repository::open(repository.path()));
    const auto path = *RelativeFilePath::fromRelativeComponents({"sources", "Anton.glyphs"});

    std::istringstream commits(repository.git("rev-list --first-parent HEAD"));
    std::string line;
    int compared = 0;
    std::size_t changedGlyphs = 0;
    for (const std::string batch : {"", "B1D9C7A0-3F5E-4E39-9A63-5C0E7B1D2E44"}) {
        // A finished pass leaves the fail bit set by the last getline, and seekg does nothing
        // while that bit is set, so the flags must be cleared before rewinding.
        commits.clear();
        commits.seekg(0);
        while (std::getline(commits, line)) {
            const auto commit = *git::OID::parseFull(line);
            const auto show = [&](const std::string& revision) -> std::shared_ptr<GSFont> {
                // An empty listing means the path does not exist at that revision. `git show`
                // would fail there, so null stands for "no document".
                const auto listing = repository.git("ls-tree " + revision + " -- sources/Anton.glyphs");
                if (listing.empty()) {
                    return nullptr;
                }
                return GSFont::fromFileText(repository.git("show " + revision + ":sources/Anton.glyphs"));
            };
            // Git prints the commit and then its parents on one line, so a line without a space is
            // a root commit, for which `^` cannot be resolved.
            const auto parents = repository.git("rev-list --parents -n 1 " + line);
            const bool isRoot = parents.find(' ') == std::string::npos;
            const auto newer = show(line);
            const auto older = isRoot ? nullptr : show(line + "^");

            Record record;
            record.commit.id = commit;
            record.filePath = path;
            const auto computed = ChangesetComputation::glyphsDocumentChangeset(
                record, *coordinator, batch.empty() ? std::nullopt : std::optional<std::string>(batch));
            ASSERT_TRUE(computed.has_value()) << line;
            // Stays empty when the document is absent after the commit or its listing, which holds
            // mode and blob hash, is the same as the parent's. Even then `computed` must hold a
            // value.
            FontChangeset expected;
            if (newer) {
                const auto listing = [&](const std::string& revision) {
                    return repository.git("ls-tree " + revision + " -- sources/Anton.glyphs");
                };
                const bool sameBlob = !isRoot && listing(line) == listing(line + "^");
                if (!sameBlob) {
                    expected = reference(older.get(), *newer);
                }
            }
            EXPECT_EQ(*computed, expected) << line << "\ncomputed: " << describe(*computed).substr(0, 2000)
                                           << "\nexpected: " << describe(expected).substr(0, 2000);
            ++compared;
            changedGlyphs += computed->glyphs.size();
        }
    }
    // Both passes are counted: 26 comparisons are 13 commits taken twice, and `changedGlyphs` sums
    // over both passes too.
    EXPECT_EQ(compared, 26);
    EXPECT_GT(changedGlyphs, 1000u); // the history adds the whole font twice
    ChangesetComputation::removeBatch("B1D9C7A0-3F5E-4E39-9A63-5C0E7B1D2E44");
}

} // namespace
} // namespace quorvel
