/*
 * Checks the value types behind layers: `LayerID` with its tagged byte form, `LayerAlignment` with
 * its text form, and the indentation widths of outline diff items. Tables give each input with the
 * exact output or error, and most values are read, written and compared again. Equality gets its
 * own tests, because it ignores case for UUIDs and tells apart alignments that differ only in the
 * sign of zero.
 */
#include "Quorvel/model/LayerAlignment.hpp"
#include "Quorvel/model/LayerID.hpp"
#include "Quorvel/model/OutlineDiffItemIndentation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

namespace quorvel {
namespace {

// Takes ints so that values such as 0xFF need no cast. Keep them within 0 to 255, since the cast
// drops higher bits.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int v : values) {
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

TEST(LayerID, CodedForms) {
    struct Case {
        std::string id;
        std::uint8_t tag;
        std::size_t size;
        std::string readBack;
    };
    // A tag byte comes first. Only the plain hyphenated UUID is packed, into 1 + 16 = 17 bytes,
    // and reads back in upper case. Other texts keep their UTF-8 bytes: with braces 1 + 38 = 39,
    // without hyphens 1 + 32 = 33, and three Cyrillic letters of two bytes each 1 + 6 = 7.
    const std::vector<Case> cases = {
        {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", 'u', 17, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", 'u', 17, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}", 's', 39, "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"},
        {" E621E1F8-C36C-495A-93FC-0C247A3E6E5F", 's', 38, " E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"E621E1F8C36C495A93FC0C247A3E6E5F", 's', 33, "E621E1F8C36C495A93FC0C247A3E6E5F"},
        {"m01", 's', 4, "m01"},
        {"", 's', 1, ""},
        {"Ебу", 's', 7, "Ебу"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto coded = LayerID(c.id).encode();
        // Must stop the test on a mismatch, because `front` needs at least one byte.
        ASSERT_EQ(coded.size(), c.size);
        EXPECT_EQ(coded.front(), c.tag);
        const LayerID back = LayerID::decode(coded);
        EXPECT_EQ(back.rawValue(), c.readBack);
        EXPECT_EQ(back, LayerID(c.id)); // a lower-case UUID still matches its upper-case reading
    }
    const auto coded = LayerID("00112233-4455-6677-8899-aabbccddeeff").encode();
    // The 16 bytes follow the order of the digits in the text, with no field swapped, after the
    // tag 0x75 ('u').
    EXPECT_EQ(coded, bytes({0x75, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd,
                            0xee, 0xff}));
}

TEST(LayerID, DecodingErrors) {
    using Kind = LayerID::DecodingError::Kind;
    struct Case {
        std::vector<std::uint8_t> data;
        Kind kind;
    };
    // The names count the bytes after the tag: 16 in all is one short of a UUID, 18 is one too
    // many.
    std::vector<std::uint8_t> fifteen(16, 0), seventeen(18, 0);
    fifteen[0] = seventeen[0] = 0x75;
    // The string cases are invalid UTF-8: 0xFF never occurs in it, and 0xC3 opens a two-byte
    // sequence that ends too soon. 0x74 is neither of the two known tags.
    const std::vector<Case> cases = {
        {{}, Kind::empty},
        {bytes({0x75}), Kind::invalidUUIDValue},
        {fifteen, Kind::invalidUUIDValue},
        {seventeen, Kind::invalidUUIDValue},
        {bytes({0x73, 0xFF}), Kind::invalidStringValue},
        {bytes({0x73, 0xC3}), Kind::invalidStringValue},
        {bytes({0x74, 0x41}), Kind::illegalValueTag},
    };
    for (const auto& c : cases) {
        // A catch block is used instead of `EXPECT_THROW` because the error's kind, and its tag
        // where there is one, are checked as well.
        try {
            LayerID::decode(c.data);
            ADD_FAILURE() << "decoded " << c.data.size() << " bytes";
        } catch (const LayerID::DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            if (c.kind == Kind::illegalValueTag) {
                EXPECT_EQ(error.tag(), 0x74);
            }
        }
    }
}

TEST(LayerID, UUIDsCompareWithoutCaseOtherTextsExactly) {
    const LayerID lower("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), upper("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(lower, upper);
    // Ids that compare equal must hash alike, or the set below would hold the same layer twice.
    EXPECT_EQ(std::hash<LayerID>{}(lower), std::hash<LayerID>{}(upper));
    EXPECT_EQ((std::unordered_set<LayerID>{lower, upper}.size()), 1u);
    EXPECT_NE(LayerID("master01"), LayerID("MASTER01"));
    // Braces make the id an ordinary text, so case counts again.
    EXPECT_NE(LayerID("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"), LayerID("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"));
}

TEST(LayerAlignment, TextForms) {
    struct Case {
        const char* text;
        std::optional<std::string> written; // none: no value reads from the text
    };
    const std::vector<Case> cases = {
        {"coordinates", "coordinates"},
        {"leading", "leading"},
        {"center", "center"},
        {"trailing", "trailing"},
        {"center@-0.5", "center@-0.5"},
        {"trailing@1e3", "trailing@1000.0"},
        {"leading@12", "leading@12.0"},
        {"leading@+0.25", "leading@0.25"},
        {"leading@0x1.8p1", "leading@3.0"},
        {"leading@-0", "leading@-0.0"},
        {"leading@", std::nullopt},
        {"@12", std::nullopt},
        {"leading@12@3", std::nullopt},
        {"leading@ 12", std::nullopt},
        {"leading@12 ", std::nullopt},
        {"Leading", std::nullopt},
        {"Leading@1", std::nullopt},
        {"middle@1", std::nullopt},
        {"leading@inf", std::nullopt},
        {"leading@-infinity", std::nullopt},
        {"leading@nan", std::nullopt},
        {"leading@1e400", std::nullopt},
        {"leading@--1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = LayerAlignment::fromRawValue(c.text);
        // Both sides must agree on having a value before `written` is dereferenced below.
        ASSERT_EQ(value.has_value(), c.written.has_value());
        if (value) {
            EXPECT_EQ(value->rawValue(), *c.written);
        }
    }
    EXPECT_EQ(LayerAlignment::fromRawValue("center@-0.5")->offsetValue(), -0.5);
    EXPECT_EQ(LayerAlignment::fromRawValue("center@-0.5")->offsetAnchor(), LayoutAnchor::center);
}

TEST(LayerAlignment, EqualityFollowsTheTextAndOffsetsMustBeFinite) {
    // As doubles 0.0 and -0.0 are equal, but the sign shows in the written form, so the alignments
    // differ.
    EXPECT_NE(LayerAlignment::offset(0.0, LayoutAnchor::leading), LayerAlignment::offset(-0.0, LayoutAnchor::leading));
    EXPECT_EQ(LayerAlignment::offset(12, LayoutAnchor::leading), *LayerAlignment::fromRawValue("leading@12.0"));
    EXPECT_EQ(LayerAlignment::layout(LayoutAlignment::anchor(LayoutAnchor::center)),
              *LayerAlignment::fromRawValue("center"));
    // The factory refuses what the text form cannot express, so an offset that exists can be
    // written and read again.
    EXPECT_THROW(LayerAlignment::offset(INFINITY, LayoutAnchor::leading), std::invalid_argument);
    EXPECT_THROW(LayerAlignment::offset(NAN, LayoutAnchor::leading), std::invalid_argument);
    // The narrower types accept less: a layout alignment has no offset, and "coordinates" is an
    // alignment but not an anchor.
    EXPECT_EQ(LayoutAlignment::fromRawValue("leading@1"), std::nullopt);
    EXPECT_EQ(layoutAnchorFromRawValue("coordinates"), std::nullopt);
    EXPECT_EQ(description(LayoutAnchor::trailing), "trailing");
}

// One reading of an alignment's anchor for every kind; no alignment has none.
TEST(LayerAlignment, TheAnchorOfEitherKind) {
    struct Case {
        LayerAlignment alignment;
        std::optional<LayoutAnchor> anchor;
    };
    // Coordinates alone have no anchor. For an offset the anchor is the one given, whatever the
    // number's sign.
    const Case cases[] = {
        {LayerAlignment::layout(LayoutAlignment::coordinates()), std::nullopt},
        {LayerAlignment::layout(LayoutAlignment::anchor(LayoutAnchor::center)), LayoutAnchor::center},
        {LayerAlignment::offset(12, LayoutAnchor::trailing), LayoutAnchor::trailing},
        {LayerAlignment::offset(-3, LayoutAnchor::leading), LayoutAnchor::leading},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment.rawValue());
        EXPECT_EQ(c.alignment.anchor(), c.anchor);
    }
}

TEST(LayerAlignment, EdgesOfAnchorsPerDirection) {
    using E = LayoutEdge;
    // Edges in the order leading, center, trailing. Right-to-left swaps the two x edges; in the
    // vertical direction leading is `maxY`, so larger y values lie higher up.
    const std::vector<std::pair<LayoutDirection, std::array<E, 3>>> table = {
        {LayoutDirection::leftToRightTopToBottom, {E::minX, E::midX, E::maxX}},
        {LayoutDirection::rightToLeftTopToBottom, {E::maxX, E::midX, E::minX}},
        {LayoutDirection::topToBottomLeftToRight, {E::maxY, E::midY, E::minY}},
    };
    for (const auto& [direction, edges] : table) {
        EXPECT_EQ(edge(direction, LayoutAnchor::leading), edges[0]);
        EXPECT_EQ(edge(direction, LayoutAnchor::center), edges[1]);
        EXPECT_EQ(edge(direction, LayoutAnchor::trailing), edges[2]);
    }
    EXPECT_EQ(layoutDirectionFromWritingDirection(2), LayoutDirection::rightToLeftTopToBottom);
    EXPECT_EQ(layoutDirectionFromWritingDirection(4), LayoutDirection::topToBottomLeftToRight);
    EXPECT_EQ(layoutDirectionFromWritingDirection(0), LayoutDirection::leftToRightTopToBottom);
    // 2 and 4 have directions of their own; 0 and 3 both give left-to-right.
    EXPECT_EQ(layoutDirectionFromWritingDirection(3), LayoutDirection::leftToRightTopToBottom);
}

TEST(OutlineDiffItemIndentation, WidthsAndRawValues) {
    using I = OutlineDiffItemIndentation;
    // Reduced and increased lie equally far from the base width, but the step grows with it: 4 at
    // 12 (8 and 16), 8 at 20 (12 and 28).
    EXPECT_EQ(indentationWidth(I::none, 12), 0);
    EXPECT_EQ(indentationWidth(I::reduced, 12), 8);
    EXPECT_EQ(indentationWidth(I::equal, 12), 12);
    EXPECT_EQ(indentationWidth(I::increased, 12), 16);
    EXPECT_EQ(indentationWidth(I::increased, 20), 28);
    EXPECT_EQ(indentationWidth(I::reduced, 20), 12);
    // An unknown raw value gives no result, which is distinct from the value `none` that 0 stands
    // for.
    EXPECT_EQ(outlineDiffItemIndentationFromRawValue(7), std::nullopt);
    EXPECT_EQ(outlineDiffItemIndentationFromRawValue(0), I::none);
}

} // namespace
} // namespace quorvel
