/*
 * Checks number_text::parseDouble and number_text::formatted against small tables of inputs and
 * expected results. Rows are traced by their text, so a failure names its input, and formatted
 * gets its locale by name.
 */
#include <gtest/gtest.h>

#include <locale>

#include "glyphs-format/NumberText.hpp"

namespace quorvel {
namespace {

TEST(NumberTextTest, ParsesWholeTextsInThePosixLocale) {
    struct Case {
        std::string_view text;
        std::optional<double> value;
    };
    // The last row gives its length because its text holds a NUL between 1 and 2; without the
    // length the view would end there and read "1".
    const Case cases[] = {
        {"100", 100.0},        {"1e3", 1000.0},       {"-0.5", -0.5},
        {"+3", 3.0},           {".5", 0.5},           {"", std::nullopt},
        {" 3", std::nullopt},  {"\t3", std::nullopt}, {"3 ", std::nullopt},
        {"abc", std::nullopt}, {"1,5", std::nullopt}, {std::string_view("1\0002", 3), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(number_text::parseDouble(c.text), c.value);
    }
}

TEST(NumberTextTest, FormatsWithAtMostTwoFractionDigits) {
    struct Case {
        std::string_view text;
        std::string_view shown;
    };
    // 100.125 is exact in binary, a true tie that goes to the even digit; -0.001 rounds to zero
    // and drops its sign.
    const Case cases[] = {
        {"2.999", "3"}, {"0.5", "0.5"},   {"400", "400"}, {"100.125", "100.12"}, {"-12.50", "-12.5"}, {"-0.001", "0"},
        {" 5", " 5"},   {"wide", "wide"}, {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(number_text::formatted(c.text, "C"), c.shown);
    }
}

TEST(NumberTextTest, FollowsTheLocalesSeparators) {
    try {
        std::locale german("de_DE.UTF-8");
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    }
    EXPECT_EQ(number_text::formatted("0.5", "de_DE.UTF-8"), "0,5");
    EXPECT_EQ(number_text::formatted("12345.678", "de_DE.UTF-8"), "12.345,68");
}

} // namespace
} // namespace quorvel
