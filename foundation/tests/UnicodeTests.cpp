/*
 * Checks composition, canonical equivalence, validation and repair of UTF-8 text. Most inputs are
 * spelled as byte escapes, so the exact encoding is fixed whatever the source file's own encoding
 * does. Ill-formed input is part of the contract: composing passes it through, comparing and
 * replacing treat it as U+FFFD, and validation rejects it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Unicode.hpp"

namespace quorvel {
namespace {

TEST(UnicodeTests, precomposition) {
    struct Case {
        std::string_view text, composed;
    };
    // A hex escape takes every hex digit after it, so the literal must be split between \xFF and
    // e. The text with a NUL needs an explicit length of 3, or it would end after the a.
    const Case cases[] = {
        {"plain/ascii", "plain/ascii"},
        {"Caf"
         "e\xCC\x81",
         "Caf\xC3\xA9"}, // e + combining acute
        {"A\xCC\x8A"
         "ngstr\xC3\xB6m",
         "\xC3\x85ngstr\xC3\xB6m"},       // A + combining ring
        {"\xEF\xAC\x81", "\xEF\xAC\x81"}, // the fi ligature is only compatibility-equivalent
        {"e\xCC\x81\xFF"
         "e\xCC\x81",
         "\xC3\xA9\xFF\xC3\xA9"}, // an ill-formed byte stays, the runs compose
        {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unicode::precomposed(c.text), c.composed);
    }
}

TEST(UnicodeTests, canonicalEquivalence) {
    // The byte sequences differ, C3 A9 against 65 CC 81, so equality of bytes is not enough here.
    EXPECT_TRUE(unicode::canonicallyEquivalent("Caf\xC3\xA9", "Cafe\xCC\x81"));
    EXPECT_TRUE(unicode::canonicallyEquivalent("same", "same"));
    EXPECT_FALSE(unicode::canonicallyEquivalent("Caf\xC3\xA9", "Cafe"));
    EXPECT_FALSE(unicode::canonicallyEquivalent("\xEF\xAC\x81", "fi"));
    EXPECT_TRUE(unicode::canonicallyEquivalent("a\xFF", "a\xFE")); // both decode to a + U+FFFD
}

TEST(UnicodeTests, validityTable) {
    struct Case {
        std::string bytes;
        bool valid;
        const char* what;
    };
    // The rejected forms sit close to the allowed ones: C1 BF would spell U+007F in two bytes, ED
    // A0 80 is U+D800, and F4 90 80 80 would be U+110000, one past the last code point. The eight
    // letters before the cut-short sequence fill a whole word, so the check must still look at the
    // remainder.
    const std::vector<Case> cases{
        {"", true, "empty"},
        {"plain ASCII text longer than eight bytes", true, "ASCII in whole words"},
        {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true, "two-, three- and four-byte forms"},
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true, "U+FFFF and U+10FFFF"},
        {"\xC0\x80", false, "overlong NUL"},
        {"\xC1\xBF", false, "overlong two-byte"},
        {"\xE0\x80\x80", false, "overlong three-byte"},
        {"\xF0\x80\x80\x80", false, "overlong four-byte"},
        {"\xED\xA0\x80", false, "a surrogate"},
        {"\xF4\x90\x80\x80", false, "above U+10FFFF"},
        {"\xF5\x80\x80\x80", false, "a lead byte beyond F4"},
        {"\x80", false, "a lone continuation byte"},
        {"abc\xC3", false, "a sequence cut short at the end"},
        {"abcdefgh\xE2\x82", false, "cut short after a whole ASCII word"},
        {"\xE2\x28\xA1", false, "a bad continuation byte"},
        {std::string("nul\0inside", 10), true, "NUL is a character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(unicode::isValidUTF8(c.bytes), c.valid);
    }
}

TEST(UnicodeTests, validityAndReplacement) {
    EXPECT_TRUE(unicode::isValidUTF8("Caf\xC3\xA9"));
    EXPECT_FALSE(unicode::isValidUTF8("\xC3"));
    EXPECT_FALSE(unicode::isValidUTF8("\xED\xA0\x80")); // a surrogate
    // C3 calls for a continuation byte and b is not one, so C3 alone becomes U+FFFD (EF BF BD) and
    // b survives.
    EXPECT_EQ(unicode::replacingInvalidUTF8("a\xC3"
                                            "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(unicode::replacingInvalidUTF8("ok\xC3\xA9"), "ok\xC3\xA9");
}

} // namespace
} // namespace quorvel
