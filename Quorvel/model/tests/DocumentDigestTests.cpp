/*
 * Checks the digest of a document (a version, a file id and per-glyph hashes), its JSON form, and
 * two small types used beside it. Helpers build glyphs whose hashes differ only in their last
 * byte; these feed the content comparison and the round trip through `encode` and
 * `decodeDocumentDigest`. The last tests cover the descriptions of `FontSnapshotState` and the
 * environment that an `OutlineDiff` carries.
 */
#include "Quorvel/model/DocumentDigest.hpp"
#include "Quorvel/model/OutlineDiff.hpp"

#include "foundation/DecodingError.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Gives 20 bytes that differ between calls only in the last one, so a comparison that stops early
// would take unequal hashes for equal.
std::vector<std::uint8_t> hash(std::uint8_t last) {
    std::vector<std::uint8_t> bytes(20, 0xAB);
    bytes.back() = last;
    return bytes;
}

// Gives the glyph and all its layers the same time stamp; `rest` and the number beside each layer
// id become the last bytes of their hashes.
DocumentDigest::Glyph glyph(std::initializer_list<std::pair<const char*, std::uint8_t>> layers, std::uint8_t rest,
                            double time) {
    DocumentDigest::Glyph g{time, {}, hash(rest)};
    for (const auto& [id, last] : layers) {
        g.layers[LayerID(id)] = {time, hash(last)};
    }
    return g;
}

TEST(DocumentDigest, CurrentVersionFollowsTheHostBuildNumber) {
    // The host may set its build number after a digest was first asked for.
    DocumentDigest::Version::setHostBuildNumber(3100);
    EXPECT_EQ(DocumentDigest::Version::current(), (DocumentDigest::Version{0, 3100}));
    DocumentDigest::Version::setHostBuildNumber(3151);
    EXPECT_EQ(DocumentDigest::Version::current(), (DocumentDigest::Version{0, 3151}));
    // The build number is shared by the whole process, so it is set to 0 rather than left at 3151
    // for tests that run later.
    DocumentDigest::Version::setHostBuildNumber(0);
}

TEST(DocumentDigest, SameContent) {
    const char* uuid = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    struct Case {
        const char* what;
        DocumentDigest::Glyph a, b;
        bool same;
    };
    // Time stamps do not count as content, while the set of layers, each layer's hash and the rest
    // hash do. A UUID used as a layer id matches in either case.
    const std::vector<Case> cases = {
        {"other time stamps", glyph({{"m01", 1}}, 9, 1), glyph({{"m01", 1}}, 9, 2), true},
        {"one layer more", glyph({{"m01", 1}}, 9, 1), glyph({{"m01", 1}, {"m02", 1}}, 9, 1), false},
        {"rest differs in its last byte", glyph({}, 9, 1), glyph({}, 8, 1), false},
        {"a layer hash differs", glyph({{"m01", 1}}, 9, 1), glyph({{"m01", 2}}, 9, 1), false},
        {"empty", DocumentDigest::Glyph{}, DocumentDigest::Glyph{}, true},
        {"a UUID spelled in both cases", glyph({{uuid, 1}}, 9, 1),
         glyph({{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", 1}}, 9, 1), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.hasSameContent(c.b), c.same) << c.what;
        // Asked both ways round: a comparison that only looked up its own layers would accept "one
        // layer more" from the shorter side.
        EXPECT_EQ(c.b.hasSameContent(c.a), c.same) << c.what;
    }
}

TEST(DocumentDigest, CodedFormRoundTrip) {
    DocumentDigest digest{{0, 3345}, *git::OID::parseFull(std::string(40, 'b')), {}};
    digest.glyphs["A"] = glyph({{"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", 1}, {"m01", 2}}, 7, 812.5);
    digest.glyphs["B"] = DocumentDigest::Glyph{};
    const auto json = encode(digest);
    // Goes through text, so the digest must survive writing and parsing and not just the in-memory
    // JSON value.
    const auto back = decodeDocumentDigest(nlohmann::json::parse(json.dump()));
    EXPECT_EQ(back.version, digest.version);
    EXPECT_EQ(back.fileOID, digest.fileOID);
    ASSERT_EQ(back.glyphs.size(), 2u);
    const auto& a = back.glyphs.at("A");
    // Times are not carried by the coded form: the 812.5 given above reads back as 0, for the
    // glyph and for its layers, yet the content still compares equal.
    EXPECT_EQ(a.lastOperation, 0);
    EXPECT_TRUE(a.hasSameContent(digest.glyphs.at("A")));
    for (const auto& [id, layer] : a.layers) {
        EXPECT_EQ(layer.lastUpdate, 0);
    }
    // The UUID comes back in upper case and still finds the live layer.
    EXPECT_TRUE(a.layers.contains(LayerID("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")));

    // Each damaged form starts from a fresh copy of the good JSON, so each failure has one cause:
    // a surplus layer element, no version, or a replaced first element.
    auto broken = json;
    broken["glyphs"]["A"]["layers"].push_back("cw==");
    EXPECT_THROW(decodeDocumentDigest(broken), DecodingError);
    auto noVersion = json;
    noVersion.erase("version");
    EXPECT_THROW(decodeDocumentDigest(noVersion), DecodingError);
    auto badTag = json;
    badTag["glyphs"]["A"]["layers"][0] = "dA==";
    // The layer id's own error type reaches the caller here, unlike the two cases above.
    EXPECT_THROW(decodeDocumentDigest(badTag), LayerID::DecodingError);
}

TEST(FontSnapshotState, Descriptions) {
    const FontSnapshotState loading{FontSnapshotState::Loading{git::OID::null(), nullptr}};
    EXPECT_EQ(loading.description(), "loading(" + std::string(40, '0') + ")");
    EXPECT_EQ(FontSnapshotState{}.description(), "unavailable");
    EXPECT_EQ(FontSnapshotState{FontSnapshotState::Zero{}}.description(), "zero");
    EXPECT_EQ(FontSnapshotState{FontSnapshotState::Available{}}.description(), "available");
}

TEST(OutlineDiff, EnvironmentCarriesTheVirtualFileAndTheBaseLocation) {
    OutlineDiff outline{PropertyList::Diff::added(PropertyList::dictionary({{"glyphname", "A"}})),
                        {DiffBaseLocation::glyph(Delta<std::string>::target("A")), nullptr, std::nullopt, std::nullopt,
                         DiffItem::Context::empty(), nullptr}};
    EXPECT_EQ(outline.environment.baseLocation.kind, DiffBaseLocation::Kind::glyph);
    // Stops the test if there are no names, since the next lines dereference them. A target-only
    // delta leaves the source side without a value.
    ASSERT_TRUE(outline.environment.baseLocation.glyphNames);
    EXPECT_FALSE((*outline.environment.baseLocation.glyphNames)[DeltaSide::source].has_value());
    EXPECT_EQ((*outline.environment.baseLocation.glyphNames)[DeltaSide::target], "A");
    // The braces after the status build the tag, and the empty pair is the key set.
    outline.environment.virtualFile =
        VirtualFile{git::StatusPath::common(*RelativeFilePath::raw("F.glyphspackage/fontinfo.plist")),
                    git::StagingStatus::onlyY(git::FileStatus::modified),
                    {"masters"},
                    {}};
    EXPECT_EQ(outline.environment.virtualFile->tag.rawValue, "masters");
}

} // namespace
} // namespace quorvel
