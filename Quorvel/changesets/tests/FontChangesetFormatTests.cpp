/*
 * Exercises FontChangeset with GoogleTest: first the in-memory model, then the binary format in
 * both directions. A file is a version byte, optional text and pattern sections, a glyph section
 * and an end check over all of those bytes. Byte streams are built by hand with uuid() and
 * concat(), closed by sealed() and compared with encode() or fed to decode(); decodingError()
 * turns an expected refusal into a value that can be compared. Later tests damage, cut and inflate
 * files to show that decoding ends in a DecodingError and that its memory use stays in proportion
 * to the input.
 */
#include "Quorvel/changesets/FontChangeset.hpp"

#include "foundation/Digest.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace quorvel {
namespace {

using Status = FontChangeset::Status;
using Color = FontChangeset::Color;
using Info = FontChangeset::Info;
using Kind = FontChangeset::DecodingError::Kind;
using Bytes = std::vector<std::uint8_t>;

// These texts are the same ids that uuid(1) and uuid(2) give as raw bytes, so a change to one form
// needs the same change to the other or the byte-for-byte examples stop matching.
constexpr auto L1 = "00000000-0000-4000-8000-000000000001";
constexpr auto L2 = "00000000-0000-4000-8000-000000000002";

// Takes an int so that tests can pass plain literals and remainders without a narrowing error. The
// cast would wrap above 255; callers stay within 0 to 15, and the test of a larger colour builds
// its Color directly.
Info info(Status status, int color) {
    return {status, Color(static_cast<std::uint8_t>(color))};
}

// Gives the 16 bytes of a UUID in the order of its text: 0x40 at index 6 and 0x80 at index 8 are
// the "4000" and "8000" groups, and the argument is the final pair of digits.
Bytes uuid(std::uint8_t last) {
    return {0, 0, 0, 0, 0, 0, 0x40, 0, 0x80, 0, 0, 0, 0, 0, 0, last};
}

// Joins the pieces in argument order, so literal bytes and uuid() results can be mixed in one
// expected stream.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

/// Hand-made sections, written from the version byte on, as a file of the current version with its end check.
Bytes sealed(Bytes sections) {
    // The check covers the bytes present at this moment, version byte included, so it has to come
    // last; a byte changed or added afterwards would be refused by the end check and never reach
    // the section parser.
    FontChangeset::appendEndCheck(sections);
    return sections;
}

FontChangeset::DecodingError decodingError(const Bytes& bytes) {
    try {
        (void)FontChangeset::decode(bytes);
    } catch (const FontChangeset::DecodingError& error) {
        return error;
    }
    // Reached only when decode() did not throw. The test is already marked as failed here, so the
    // returned error merely satisfies the return type and cannot make a comparison with
    // missingVersion pass.
    ADD_FAILURE() << "decoding succeeded";
    return FontChangeset::DecodingError(Kind::missingVersion);
}

// Raw status numbers map only for 2 and 3; the neighbours 1 and 4 give nullopt instead of a
// default. The colours probed show 0 and 11 as labels and 12, 14 and 15 as none.
TEST(FontChangesetModel, StatusColorAndEquality) {
    EXPECT_EQ(FontChangeset::status(1), std::nullopt);
    EXPECT_EQ(FontChangeset::status(4), std::nullopt);
    EXPECT_EQ(FontChangeset::status(2), Status::added);
    EXPECT_EQ(FontChangeset::status(3), Status::modified);
    for (int raw : {12, 14, 15}) {
        EXPECT_FALSE(Color(static_cast<std::uint8_t>(raw)).isLabel()) << raw;
    }
    EXPECT_TRUE(Color(0).isLabel());
    EXPECT_TRUE(Color(11).isLabel());

    FontChangeset a, b;
    a.glyphs["a"] = {info(Status::modified, 3), {{LayerID("m1"), info(Status::added, 15)}}};
    // The two changesets differ only by the extra layer m2, so the inequality proves that layers
    // take part in the comparison; erasing m2 makes them equal again.
    b.glyphs["a"] = {info(Status::modified, 3),
                     {{LayerID("m1"), info(Status::added, 15)}, {LayerID("m2"), info(Status::added, 15)}}};
    EXPECT_NE(a, b);
    b.glyphs["a"].layers.erase(LayerID("m2"));
    EXPECT_EQ(a, b);
}

TEST(FontChangesetModel, UUIDLayerIDsMatchWithoutRegardToCase) {
    const std::string lower = "a0b1c2d3-0000-4000-8000-00000000abcd";
    const std::string upperCase = "A0B1C2D3-0000-4000-8000-00000000ABCD";
    FontChangeset::Glyph glyph{info(Status::modified, 15), {{LayerID(upperCase), info(Status::added, 15)}}};
    EXPECT_NE(glyph.layers.find(LayerID(lower)), glyph.layers.end());
    FontChangeset live;
    live.glyphs["a"] = {info(Status::modified, 15), {{LayerID(lower), info(Status::added, 15)}}};
    FontChangeset cached;
    cached.glyphs["a"] = glyph;
    EXPECT_EQ(live, cached);
    // Encoding stores the UUID as 16 raw bytes, so the lower-case spelling is lost. The round trip
    // still compares equal because layer ids that are UUIDs compare without regard to case.
    EXPECT_EQ(FontChangeset::decode(live.encode()), live);
    // Texts that are not UUIDs keep their case.
    FontChangeset::Layers names{{LayerID("Bold"), info(Status::added, 15)}};
    EXPECT_EQ(names.find(LayerID("bold")), names.end());
}

TEST(FontChangesetModel, IDsHashByCommitAndPath) {
    const auto commit = *git::OID::parseFull("0123456789abcdef0123456789abcdef01234567");
    const FontChangeset::ID id{commit, *RelativeFilePath::fromRelativeComponents({"Fonts", "Sans.glyphs"})};
    // The literal fixes the digest for this commit and path. A change in how either is fed to the
    // hash changes the text for existing ids too, which comparing two freshly built ids would not
    // reveal.
    EXPECT_EQ(id.digestText(), "14849c8093d121592816c06c1c8f559a86d01829");
    const FontChangeset::ID same{commit, *RelativeFilePath::fromRelativeComponents({"Fonts", "Sans.glyphs"})};
    EXPECT_EQ(id, same);
    EXPECT_EQ(std::hash<FontChangeset::ID>{}(id), std::hash<FontChangeset::ID>{}(same));
    const FontChangeset::ID otherPath{commit, *RelativeFilePath::fromRelativeComponents({"Fonts", "Serif.glyphs"})};
    // Only the first hex digit of the commit differs and the path is reused, so a differing digest
    // can come only from the commit.
    const FontChangeset::ID otherCommit{*git::OID::parseFull("1123456789abcdef0123456789abcdef01234567"), id.filePath};
    EXPECT_NE(id.digestText(), otherPath.digestText());
    EXPECT_NE(id.digestText(), otherCommit.digestText());
}

TEST(FontChangesetFormat, WorkedExamplesByteForByte) {
    // Covers the three ways to store layers at once: a and b share the list L1, L2, which becomes
    // a pattern over two table entries, while m1 occurs once in x and is written inline.
    FontChangeset three;
    three.glyphs["a"] = {info(Status::modified, 15),
                         {{LayerID(L1), info(Status::modified, 15)}, {LayerID(L2), info(Status::added, 4)}}};
    three.glyphs["b"] = {info(Status::added, 15),
                         {{LayerID(L1), info(Status::added, 15)}, {LayerID(L2), info(Status::added, 15)}}};
    three.glyphs["x"] = {info(Status::modified, 2), {{LayerID("m1"), info(Status::modified, 2)}}};
    // After version 0x02, 0x54 opens the text table with two UUIDs (0x75) and 0x2E closes it. 0x50
    // opens the patterns: count 2, indexes 0 and 1, then a zero count as the end. 0x47 opens the
    // glyphs: "a", NUL, info 0x8F, pattern reference 0x70 0x00, 0x2E, then one info byte per
    // layer, 0x8F and 0x04. In an info byte the high bit means modified and the low four bits hold
    // the colour, so 0x04 is added with colour 4.
    const Bytes threeBytes =
        concat({{0x02, 0x54, 0x75}, uuid(1), {0x75}, uuid(2), {0x2E, 0x50, 0x02, 0x00, 0x01, 0x00, 0x47, 0x61,
                                                               0x00, 0x8F, 0x70, 0x00, 0x2E, 0x8F, 0x04, 0x62,
                                                               0x00, 0x0F, 0x70, 0x00, 0x2E, 0x0F, 0x0F, 0x78,
                                                               0x00, 0x82, 0x73, 0x6D, 0x31, 0x00, 0x2E, 0x82}});
    ASSERT_EQ(threeBytes.size(), 68u);
    // The end check: the length of the sections (little-endian) and the first 8 bytes of their SHA-1.
    auto threeFile = threeBytes;
    // The length counts the version byte but not the end check itself: 3 + 16 + 1 + 16 + 32 = 68.
    // The checksum below runs over the same 68 bytes.
    threeFile.insert(threeFile.end(), {68, 0, 0, 0});
    const auto sha1 = Digest::of(Digest::Algorithm::sha1, std::string(threeBytes.begin(), threeBytes.end()));
    threeFile.insert(threeFile.end(), sha1.begin(), sha1.begin() + 8);
    EXPECT_EQ(three.encode(), threeFile);
    EXPECT_EQ(FontChangeset::decode(threeFile), three);

    FontChangeset one;
    one.glyphs["a"] = {info(Status::modified, 15), {{LayerID(L1), info(Status::modified, 3)}}};
    // With one glyph nothing is shared, so the text and pattern sections are left out entirely and
    // the glyph section follows the version byte. The UUID stands inline, and 0x83 is modified
    // (0x80) plus colour 3.
    const Bytes oneBytes = sealed(concat({{0x02, 0x47, 0x61, 0x00, 0x8F, 0x75}, uuid(1), {0x2E, 0x83}}));
    ASSERT_EQ(oneBytes.size(), 24u + FontChangeset::endCheckSize);
    EXPECT_EQ(one.encode(), oneBytes);
    EXPECT_EQ(FontChangeset::decode(oneBytes), one);
}

TEST(FontChangesetFormat, EncoderChoices) {
    // An empty changeset has no sections at all, not even an empty glyph section: one version byte
    // and the end check.
    EXPECT_EQ(FontChangeset{}.encode(), sealed({0x02}));

    // A lower-case UUID is written as 'u' and reads back upper case; a glyph without layers is name, info, '.'.
    FontChangeset lower;
    lower.glyphs["a"] = {info(Status::added, 15),
                         {{LayerID("0000000a-0000-4000-8000-00000000000b"), info(Status::added, 15)}}};
    lower.glyphs["b"] = {info(Status::modified, 7), {}};
    const auto bytes = lower.encode();
    // Index 5 is the first layer tag: version, 0x47, 'a', NUL and the info byte come before it.
    EXPECT_EQ(bytes[5], 0x75);
    // Glyph b is written last, so its record is the four bytes just before the end check: 'b',
    // NUL, 0x87 for modified with colour 7, and 0x2E. No info bytes follow, since it has no
    // layers.
    EXPECT_EQ(Bytes(bytes.end() - 4 - FontChangeset::endCheckSize, bytes.end() - FontChangeset::endCheckSize),
              (Bytes{0x62, 0x00, 0x87, 0x2E}));
    const auto back = FontChangeset::decode(bytes);
    EXPECT_EQ(back.glyphs.at("a").layers.begin()->first.rawValue(), "0000000A-0000-4000-8000-00000000000B");

    // A long id used once stays inline; a glyph with one inline id among shared ones forms no pattern.
    FontChangeset mixed;
    const std::string longID(100, 'z');
    mixed.glyphs["a"] = {info(Status::added, 15),
                         {{LayerID("s"), info(Status::added, 15)}, {LayerID(longID), info(Status::added, 15)}}};
    mixed.glyphs["b"] = {info(Status::added, 15), {{LayerID("s"), info(Status::added, 15)}}};
    const auto mixedBytes = mixed.encode();
    // "s" is used by both glyphs and is the only entry of the table. The 100-byte id appears in
    // one glyph and must not show up here.
    EXPECT_EQ(Bytes(mixedBytes.begin(), mixedBytes.begin() + 6), (Bytes{0x02, 0x54, 0x73, 's', 0x00, 0x2E}));
    EXPECT_EQ(mixedBytes[6], 0x47); // no pattern section: only b's list is all references
    EXPECT_EQ(FontChangeset::decode(mixedBytes), mixed);

    // Colours above 15 cannot reach the status bit: they are stored as "no label".
    FontChangeset colored;
    colored.glyphs["a"] = {{Status::added, Color(16)}, {}};
    EXPECT_EQ(colored.encode(), sealed({0x02, 0x47, 0x61, 0x00, 0x0F, 0x2E}));
}

TEST(FontChangesetFormat, TextTableKeepsTheDearest255) {
    FontChangeset changeset;
    // Both glyphs carry the same 300 ids, each therefore used twice, which is 45 more than the
    // table can hold. The encoder has to choose, and the choice is checked below by counting
    // inline copies.
    for (int g = 0; g < 2; ++g) {
        FontChangeset::Glyph glyph{info(Status::added, 15), {}};
        for (int i = 0; i < 300; ++i) {
            // Longer ids weigh more; ids 0..44 are the lightest and stay inline.
            glyph.layers.emplace(LayerID("id" + std::string(static_cast<std::size_t>(i / 10), 'x') + std::to_string(i)),
                                 info(Status::added, 15));
        }
        changeset.glyphs["g" + std::to_string(g)] = glyph;
    }
    const auto bytes = changeset.encode();
    EXPECT_EQ(FontChangeset::decode(bytes), changeset);
    const auto occurrences = [&](const std::string& id) {
        // The leading 0x73 tag and the closing NUL are part of the needle, so only a whole string
        // value matches and not a longer id that starts with the same letters.
        Bytes needle{0x73};
        needle.insert(needle.end(), id.begin(), id.end());
        needle.push_back(0x00);
        int found = 0;
        // Each search resumes one byte after the last match; without the step it would find the
        // same place forever. The end test comes before the increment, so the iterator is never
        // moved past the end.
        for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), needle.begin(), needle.end())) != bytes.end();
             ++at) {
            ++found;
        }
        return found;
    };
    EXPECT_EQ(occurrences("id0"), 2);                               // among the lightest 45: inline in both glyphs
    EXPECT_EQ(occurrences("id" + std::string(29, 'x') + "299"), 1); // the dearest: once, in the text table
}

TEST(FontChangesetFormat, NeverWritesWhatCannotBeReadBack) {
    FontChangeset emptyName;
    // An empty glyph name is refused by decode() as invalidGlyphName, so isEncodable() has to turn
    // it down before writing.
    emptyName.glyphs[""] = {info(Status::added, 15), {}};
    EXPECT_FALSE(emptyName.isEncodable());
    FontChangeset nulName;
    // The explicit length 3 keeps the embedded NUL, where a plain literal would stop at "a". Names
    // end at a NUL in the file, so this one would read back as "a" with the rest taken for other
    // data.
    nulName.glyphs[std::string("a\0b", 3)] = {info(Status::added, 15), {}};
    EXPECT_FALSE(nulName.isEncodable());
    FontChangeset badLayer;
    badLayer.glyphs["a"] = {info(Status::added, 15), {{LayerID("\xff"), info(Status::added, 15)}}};
    EXPECT_FALSE(badLayer.isEncodable());
    FontChangeset fine;
    // The counterpart to the refusals: non-ASCII UTF-8 is fine in a glyph name, and a layer id,
    // unlike a glyph name, may be empty.
    fine.glyphs["é"] = {info(Status::added, 15), {{LayerID(""), info(Status::added, 14)}}};
    EXPECT_TRUE(fine.isEncodable());
    EXPECT_EQ(FontChangeset::decode(fine.encode()), fine);
}

TEST(FontChangesetFormat, AcceptedStreams) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t glyphCount;
    };
    // These streams are looser than what the encoder writes but must still decode. The checks
    // after the loop pick rows 5 and 6 by index, so new rows belong at the end.
    const std::vector<Case> cases = {
        {"version only", {0x02}, 0},
        {"empty glyph section", {0x02, 0x47}, 0},
        {"empty text section", {0x02, 0x54, 0x2E}, 0},
        {"pattern section ending at the end", {0x02, 0x54, 0x73, 'a', 0, 0x2E, 0x50, 0x01, 0x00}, 0},
        {"record ending after its info byte", {0x02, 0x47, 'a', 0, 0x80}, 1},
        {"same name twice", {0x02, 0x47, 'a', 0, 0x80, 0x2E, 'a', 0, 0x03, 0x2E}, 1},
        {"repeated layer id", {0x02, 0x47, 'a', 0, 0x80, 0x73, 'm', 0, 0x73, 'm', 0, 0x2E, 0x81, 0x82}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FontChangeset::decode(sealed(c.bytes)).glyphs.size(), c.glyphCount) << c.name;
    }
    // For duplicates the last value wins. The second record of "a" has info 0x03, added with
    // colour 3, and replaces 0x80; the repeated layer m has infos 0x81 and 0x82 and ends as
    // modified with colour 2.
    const auto twice = FontChangeset::decode(sealed(cases[5].bytes));
    EXPECT_EQ(twice.glyphs.at("a").info, info(Status::added, 3));
    EXPECT_EQ(FontChangeset::decode(sealed(cases[6].bytes)).glyphs.at("a").layers.at(LayerID("m")),
              info(Status::modified, 2));
}

TEST(FontChangesetFormat, DamagedFilesAreRejected) {
    struct Case {
        const char* name;
        Bytes bytes;
        FontChangeset::DecodingError error;
    };
    using E = FontChangeset::DecodingError;
    // Whole files: the version and the end check are tested before any section.
    const std::vector<Case> files = {
        {"empty", {}, E(Kind::missingVersion)},
        {"version 0", {0x00, 0x47}, E(Kind::outdatedVersion, 0)},
        {"version 1, the format without end check", {0x01, 0x47, 'a', 0, 0x80, 0x2E}, E(Kind::outdatedVersion, 1)},
        {"version 3", {0x03, 0x01}, E(Kind::unsupportedVersion, 3)},
        {"shorter than an end check", {0x02, 0x47, 'a', 0, 0x80}, E(Kind::lengthMismatch)},
        {"end check of another length", {0x02, 2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, E(Kind::lengthMismatch)},
        {"end check with another checksum", {0x02, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, E(Kind::checksumMismatch)},
    };
    // These streams are passed as they stand, without sealed(), because a fresh end check would
    // hide the length and checksum errors. In the last two rows the sections are just the version
    // byte: a stated length of 2 is a length mismatch, while 1 is right and lets the checksum be
    // tested.
    for (const auto& c : files) {
        EXPECT_EQ(decodingError(c.bytes), c.error) << c.name << ": " << decodingError(c.bytes).what();
    }
    // Sections, sealed with a good end check.
    const std::vector<Case> cases = {
        {"unterminated text section", {0x02, 0x54, 0x73, 'a', 0}, E(Kind::unterminatedTextSection)},
        {"reference in text section", {0x02, 0x54, 0x74, 0x00, 0x2E}, E(Kind::illegalValueTag, 0x74)},
        {"string without terminator", {0x02, 0x54, 0x73, 'a'}, E(Kind::invalidStringValue)},
        {"string not UTF-8", {0x02, 0x54, 0x73, 0xC3, 0x28, 0, 0x2E}, E(Kind::invalidStringValue)},
        {"short UUID", {0x02, 0x54, 0x75, 1, 2, 3}, E(Kind::invalidUUIDValue)},
        {"pattern count past end",
         {0x02, 0x54, 0x73, 'a', 0, 0x2E, 0x50, 0x03, 0x00},
         E(Kind::patternCountOutOfBounds)},
        {"pattern index out of bounds",
         {0x02, 0x54, 0x73, 'a', 0, 0x2E, 0x50, 0x01, 0x01, 0x00},
         E(Kind::textOffsetOutOfBounds, 0, 1, 0)},
        {"pattern without text table", {0x02, 0x50, 0x01, 0x00, 0x00}, E(Kind::textOffsetOutOfBounds, 0, 0, -1)},
        {"empty glyph name", {0x02, 0x47, 0x00, 0x80, 0x2E}, E(Kind::invalidGlyphName)},
        {"unterminated glyph name", {0x02, 0x47, 'a', 'b'}, E(Kind::invalidGlyphName)},
        {"glyph name not UTF-8", {0x02, 0x47, 0xFF, 0, 0x80, 0x2E}, E(Kind::invalidGlyphName)},
        {"missing glyph info", {0x02, 0x47, 'a', 0}, E(Kind::missingInfo)},
        {"missing layer info", {0x02, 0x47, 'a', 0, 0x80, 0x73, 'm', 0, 0x2E}, E(Kind::missingInfo)},
        {"missing text offset", {0x02, 0x47, 'a', 0, 0x80, 0x74}, E(Kind::missingTextOffset)},
        {"text offset equal to count",
         {0x02, 0x54, 0x73, 'a', 0, 0x2E, 0x47, 'a', 0, 0x80, 0x74, 0x01},
         E(Kind::textOffsetOutOfBounds, 0, 1, 0)},
        {"missing pattern offset", {0x02, 0x47, 'a', 0, 0x80, 0x70}, E(Kind::missingPatternsOffset)},
        {"pattern offset out of bounds",
         {0x02, 0x47, 'a', 0, 0x80, 0x70, 0x00},
         E(Kind::patternsOffsetOutOfBounds, 0, 0, -1)},
        {"illegal tag in record", {0x02, 0x47, 'a', 0, 0x80, 0x41}, E(Kind::illegalValueTag, 0x41)},
        {"unknown section", {0x02, 0x41}, E(Kind::contentPastEnd)},
        {"second text section", {0x02, 0x54, 0x2E, 0x54, 0x2E}, E(Kind::contentPastEnd)},
        {"text section after patterns", {0x02, 0x50, 0x00, 0x54, 0x2E}, E(Kind::contentPastEnd)},
    };
    // A valid end check is added here so that decoding gets as far as the sections. For
    // out-of-bounds rows the last two error values are the offset met and the highest valid index:
    // 1 and 0 for a table of one text, 0 and -1 when there is no table.
    for (const auto& c : cases) {
        EXPECT_EQ(decodingError(sealed(c.bytes)), c.error) << c.name << ": " << decodingError(sealed(c.bytes)).what();
    }

    // 256 texts are one more than the table may hold. No 0x2E closes the section, so the count has
    // to be refused before the missing end is noticed.
    Bytes tooManyTexts{0x02, 0x54};
    for (int i = 0; i < 256; ++i) {
        tooManyTexts.insert(tooManyTexts.end(), {0x73, 'a', 0});
    }
    EXPECT_EQ(decodingError(sealed(tooManyTexts)).kind(), Kind::tooManyTextValues);
    // The same one-entry pattern 256 times: patterns are counted as written, so equal ones do not
    // merge to stay under the limit.
    Bytes tooManyPatterns{0x02, 0x54, 0x73, 'a', 0, 0x2E, 0x50};
    for (int i = 0; i < 256; ++i) {
        tooManyPatterns.insert(tooManyPatterns.end(), {0x01, 0x00});
    }
    EXPECT_EQ(decodingError(sealed(tooManyPatterns)).kind(), Kind::tooManyPatterns);
}

TEST(FontChangesetFormat, TruncatedAndCorruptedFilesNeverCrash) {
    FontChangeset changeset;
    for (int g = 0; g < 20; ++g) {
        FontChangeset::Glyph glyph{info(g % 2 ? Status::added : Status::modified, g % 16), {}};
        glyph.layers.emplace(LayerID(L1), info(Status::modified, 3));
        glyph.layers.emplace(LayerID(L2), info(Status::added, 15));
        if (g % 3 == 0) {
            glyph.layers.emplace(LayerID("layer" + std::to_string(g)), info(Status::added, 15));
        }
        changeset.glyphs["glyph" + std::to_string(g)] = glyph;
    }
    const auto bytes = changeset.encode();
    ASSERT_EQ(FontChangeset::decode(bytes), changeset);
    // Either outcome of decode() is accepted, a result or a DecodingError. Another exception type
    // escapes the handler and fails the test.
    const auto survives = [](const Bytes& data) {
        try {
            (void)FontChangeset::decode(data);
        } catch (const FontChangeset::DecodingError&) {
        }
    };
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        survives(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)));
    }
    // The fixed seed makes mt19937 give the same sequence in each run, so a failing round can be
    // repeated.
    std::mt19937 random(17);
    const Bytes sections(bytes.begin(), bytes.end() - FontChangeset::endCheckSize);
    for (int round = 0; round < 5000; ++round) {
        Bytes damaged = sections;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) {
            // The index starts at 1 to spare the version byte; with that damaged, decoding would
            // stop at the version and the sections would go untested. The new value may equal the
            // old one, so a round can leave the data unchanged.
            damaged[1 + random() % (damaged.size() - 1)] = static_cast<std::uint8_t>(random());
        }
        // Unsealed the end check refuses the damage; sealed again it reaches the sections.
        survives(concat({damaged, Bytes(bytes.end() - FontChangeset::endCheckSize, bytes.end())}));
        survives(sealed(damaged));
    }
    for (int round = 0; round < 2000; ++round) {
        Bytes noise(1 + random() % 64);
        for (auto& byte : noise) {
            byte = static_cast<std::uint8_t>(random());
        }
        // The size is at least 1, so this element exists. Random first bytes would mostly be
        // refused as a wrong version before the noise was parsed.
        noise[0] = FontChangeset::currentVersion;
        survives(sealed(noise));
    }
}

/// A changeset shaped like a real font's: three masters shared by most glyphs (a pattern), glyphs with some
/// masters only (text references), brace layers of their own (inline UUIDs), colours, names beyond ASCII.
FontChangeset fontLikeChangeset() {
    const std::vector<std::string> masters = {"7A3C1E52-5B0D-4C1A-9E8F-0D1C2B3A4F50",
                                              "7A3C1E52-5B0D-4C1A-9E8F-0D1C2B3A4F51",
                                              "7A3C1E52-5B0D-4C1A-9E8F-0D1C2B3A4F52"};
    FontChangeset changeset;
    for (int g = 0; g < 400; ++g) {
        FontChangeset::Glyph glyph{info(g % 5 ? Status::modified : Status::added, g % 13 == 0 ? 4 : 15), {}};
        // Multiples of 7 get one or two masters, for example two for g = 7 and one for g = 14; the
        // other glyphs get all three and so share one list.
        const std::size_t masterCount = g % 7 == 0 ? 1 + static_cast<std::size_t>(g) % 2 : masters.size();
        for (std::size_t m = 0; m < masterCount; ++m) {
            glyph.layers.emplace(LayerID(masters[m]), info(g % 3 ? Status::modified : Status::added, 15));
        }
        if (g % 11 == 0) {
            // 36 characters of UUID text plus the terminating NUL. The number fills four hex
            // digits, so ids differ from glyph to glyph and are each used once.
            char brace[37];
            std::snprintf(brace, sizeof brace, "0000%04X-0000-4000-8000-000000000000", g);
            glyph.layers.emplace(LayerID(brace), info(Status::added, 15));
        }
        changeset.glyphs[(g % 17 == 0 ? "é" : "glyph") + std::to_string(g)] = glyph;
    }
    return changeset;
}

TEST(FontChangesetFormat, EveryCutOrLengthenedFileIsRefused) {
    const auto changeset = fontLikeChangeset();
    const auto bytes = changeset.encode();
    ASSERT_EQ(FontChangeset::decode(bytes), changeset);
    ASSERT_GT(bytes.size(), 2000u);
    std::size_t accepted = 0;
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        try {
            (void)FontChangeset::decode(std::span(bytes).first(length));
            // A correct decoder never gets here. The count ends the loop after four accepted cuts,
            // so a broken one does not print thousands of failures.
            ++accepted;
            ADD_FAILURE() << "a file cut to " << length << " of " << bytes.size() << " bytes decodes";
        } catch (const FontChangeset::DecodingError&) {
        }
        if (accepted > 3) {
            break;
        }
    }
    // The added bytes are values that also occur inside sections. One extra byte shifts the window
    // in which the end check is read, so the stored length and checksum no longer line up.
    for (const std::uint8_t extra : {0x00, 0x2E, 0x8F}) {
        auto longer = bytes;
        longer.push_back(extra);
        EXPECT_THROW((void)FontChangeset::decode(longer), FontChangeset::DecodingError) << int(extra);
    }
}

TEST(FontChangesetFormat, LayerIDsThatOutnumberTheBytesLeftAreRefusedAtOnce) {
    // 255 shared UUIDs and one pattern of all of them: each two-byte 'p' reference stands for 255 layer ids. An
    // unbounded reader collects them all (gigabytes for a file of a few hundred kilobytes) before it meets the
    // end of the file or, here, an illegal tag; each collected id is owed an info byte, so a bounded reader
    // refuses as soon as the ids outnumber the bytes left, as missing infos.
    Bytes table{0x02, 0x54};
    for (int i = 0; i < 255; ++i) {
        table.push_back(0x75);
        auto id = uuid(static_cast<std::uint8_t>(i));
        table.insert(table.end(), id.begin(), id.end());
    }
    // Closes the text table and opens the patterns with a count of 255; the loop below lists
    // indexes 0 to 254, using the whole table.
    table.insert(table.end(), {0x2E, 0x50, 0xFF});
    for (int i = 0; i < 255; ++i) {
        table.push_back(static_cast<std::uint8_t>(i));
    }
    table.insert(table.end(), {0x00, 0x47, 'a', 0x00, 0x80});
    struct Case {
        const char* name;
        Bytes reference;
        std::size_t repeats;
    };
    const std::vector<Case> cases = {
        {"pattern references", {0x70, 0x00}, 2000},
        {"text references", {0x74, 0x00}, 2000},
        {"inline values", {0x73, 'm', 0x00}, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes sections = table;
        // With pattern references, 16 of them already owe 16 × 255 = 4080 info bytes while fewer
        // than 4000 bytes remain. Text references and inline values add one id per entry and cross
        // the line later, after more than half of the repeats.
        for (std::size_t i = 0; i < c.repeats; ++i) {
            sections.insert(sections.end(), c.reference.begin(), c.reference.end());
        }
        // 0x41 is no valid tag. A reader that collected all the ids first would report
        // illegalValueTag here, so the expected missingInfo shows that it stopped earlier.
        sections.push_back(0x41);
        EXPECT_EQ(decodingError(sealed(sections)).kind(), Kind::missingInfo);
    }
}

// A long text of the text table referenced from every glyph was copied into each: a crafted file of 1.4 MB took
// 1.56 GB and a minute before it was refused. Only short texts are shared (a longer layer id is written inline
// each time), and a longer one in the text table is refused before any glyph copies it.
TEST(FontChangesetFormat, OnlyShortTextsAreSharedSoThatMemoryFollowsTheFile) {
    // 64 bytes is the longest text that is shared and 65 the first that is not. Both glyphs use
    // the same id, so length alone decides whether byte 1 opens a text section (0x54) or the glyph
    // section (0x47).
    for (const std::size_t length : {64u, 65u}) {
        SCOPED_TRACE(length);
        FontChangeset changeset;
        for (const auto* name : {"a", "b"}) {
            changeset.glyphs[name] = {info(Status::added, 15),
                                      {{LayerID(std::string(length, 'x')), info(Status::added, 15)}}};
        }
        const auto bytes = changeset.encode();
        EXPECT_EQ(bytes[1] == 0x54, length == 64) << "shared in the text table";
        EXPECT_EQ(FontChangeset::decode(bytes), changeset);
    }

    const auto everyGlyphReferencing = [](std::size_t textLength) {
        Bytes sections{0x02, 0x54, 0x73};
        sections.insert(sections.end(), textLength, 'x');
        sections.insert(sections.end(), {0x00, 0x2E, 0x47});
        for (int glyph = 0; glyph < 20000; ++glyph) {
            const auto name = "g" + std::to_string(glyph);
            sections.insert(sections.end(), name.begin(), name.end());
            // After the name come its NUL, the glyph info, reference 0x74 to text 0, the end of
            // the list and one layer info: six bytes that build a layer with an id of textLength
            // bytes.
            sections.insert(sections.end(), {0x00, 0x80, 0x74, 0x00, 0x2E, 0x80});
        }
        return sealed(sections);
    };
    EXPECT_EQ(decodingError(everyGlyphReferencing(65)).kind(), Kind::invalidStringValue);
    const auto shortText = everyGlyphReferencing(64);
    const auto decoded = FontChangeset::decode(shortText);
    EXPECT_EQ(decoded.glyphs.size(), 20000u);
    // The file is about 229,000 bytes, so the bound allows some 7.3 million, or roughly 366 bytes
    // for a glyph with its single layer.
    EXPECT_LE(decoded.memoryCost(), static_cast<std::int64_t>(32 * shortText.size()));
}

// A byte may stand for a whole layer (an info byte of a shared pattern), and a layer takes about 150 bytes: a crafted
// file of 16 MB, every glyph referencing a pattern of 255 long ids, decoded to 15 million layers, 2.33 GB and 84 s
// before anything was refused. What a glyph would build is weighed against the bytes read before it is built; the
// encoder's own files, however densely they share, stay within the proportion.
TEST(FontChangesetFormat, WhatDecodingBuildsFollowsTheBytesRead) {
    // Pads to three digits, so a 61-byte stem gives ids of exactly 64 bytes, the longest a text
    // table accepts, and the UUID stems below become complete UUIDs.
    const auto numbered = [](const std::string& stem, int number) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%03d", number);
        return stem + digits;
    };
    Bytes crafted{0x02, 0x54};
    for (int i = 0; i < 255; ++i) {
        const auto id = numbered(std::string(61, 'x'), i);
        crafted.push_back(0x73);
        crafted.insert(crafted.end(), id.begin(), id.end());
        crafted.push_back(0x00);
    }
    crafted.insert(crafted.end(), {0x2E, 0x50, 0xFF});
    for (int i = 0; i < 255; ++i) {
        crafted.push_back(static_cast<std::uint8_t>(i));
    }
    crafted.insert(crafted.end(), {0x00, 0x47});
    for (int glyph = 0; glyph < 200; ++glyph) {
        const auto name = numbered("g", glyph);
        crafted.insert(crafted.end(), name.begin(), name.end());
        crafted.insert(crafted.end(), {0x00, 0x80, 0x70, 0x00, 0x2E});
        // One info byte for each of the pattern's 255 ids. A record is thus 264 bytes but would
        // build 255 layers, and since no info is missing, only the proportion check can refuse it.
        crafted.insert(crafted.end(), 255, 0x80);
    }
    EXPECT_EQ(decodingError(sealed(crafted)).kind(), Kind::outOfProportion);

    struct Case {
        const char* name;
        std::string idStem;
        int layers;
        int glyphs;
    };
    // The second row uses the same ids as the stream above in even more glyphs, and what encode()
    // makes of them must still decode. A change to the encoder's sharing or to the decoder's limit
    // has to keep both results true.
    for (const auto& c : std::vector<Case>{
             {"255 UUIDs in every glyph", "00000000-0000-4000-8000-000000000", 255, 300},
             {"255 ids of 64 bytes in every glyph", std::string(61, 'x'), 255, 300},
             {"ten UUIDs in every glyph", "00000000-0000-4000-8000-000000000", 10, 3000},
             {"glyphs without layers", "", 0, 3000},
         }) {
        SCOPED_TRACE(c.name);
        FontChangeset changeset;
        for (int glyph = 0; glyph < c.glyphs; ++glyph) {
            auto& entry = changeset.glyphs[numbered("g", glyph)];
            entry.info = info(Status::modified, 3);
            for (int layer = 0; layer < c.layers; ++layer) {
                entry.layers[LayerID(numbered(c.idStem, layer))] = info(Status::added, layer % 16);
            }
        }
        const auto bytes = changeset.encode();
        const auto decoded = FontChangeset::decode(bytes);
        EXPECT_EQ(decoded, changeset);
        EXPECT_LE(decoded.memoryCost(), static_cast<std::int64_t>(48 * bytes.size()));
    }
}

} // namespace
} // namespace quorvel
