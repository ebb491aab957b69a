#include <string>

#include <gtest/gtest.h>

#include "foundation/Unicode.hpp"

namespace quorvel {
namespace {

TEST(UnicodeTests, precomposition) {
    struct Case {
        std::string_view text, composed;
    };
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
    EXPECT_TRUE(unicode::canonicallyEquivalent("Caf\xC3\xA9", "Cafe\xCC\x81"));
    EXPECT_TRUE(unicode::canonicallyEquivalent("same", "same"));
    EXPECT_FALSE(unicode::canonicallyEquivalent("Caf\xC3\xA9", "Cafe"));
    EXPECT_FALSE(unicode::canonicallyEquivalent("\xEF\xAC\x81", "fi"));
    EXPECT_TRUE(unicode::canonicallyEquivalent("a\xFF", "a\xFE")); // both decode to a + U+FFFD
}

TEST(UnicodeTests, validityAndReplacement) {
    EXPECT_TRUE(unicode::isValidUTF8("Caf\xC3\xA9"));
    EXPECT_FALSE(unicode::isValidUTF8("\xC3"));
    EXPECT_FALSE(unicode::isValidUTF8("\xED\xA0\x80")); // a surrogate
    EXPECT_EQ(unicode::replacingInvalidUTF8("a\xC3"
                                            "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(unicode::replacingInvalidUTF8("ok\xC3\xA9"), "ok\xC3\xA9");
}

} // namespace
} // namespace quorvel
