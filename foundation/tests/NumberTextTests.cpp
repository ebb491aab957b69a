/*
 * Runs four number readers over one table of texts and compares each answer with the expected one.
 * A reader takes the whole text or answers nothing: blanks, trailing characters and a second sign
 * are refused, not skipped. The readers differ in the forms and ranges they accept, which is why a
 * row has a column for each.
 */
#include "foundation/NumberText.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace quorvel {
namespace {

// One table pins every reader on the same texts, so that the layers that call them cannot drift apart.
TEST(NumberText, ReadersAgreeOnEveryText) {
    constexpr auto none = std::nullopt;
    const double infinity = std::numeric_limits<double>::infinity();
    // An empty column means that this reader must refuse the text, even where another one accepts
    // it.
    struct Case {
        std::string_view text;
        std::optional<double> number;
        std::optional<double> finite;
        std::optional<std::int64_t> integer;
        std::optional<std::uint64_t> byte; // parseUnsigned with a maximum of 255
    };
    // Fractions, exponents and hexadecimal forms belong to the floating-point readers alone: "1e3"
    // is 1000 to them but no integer. Too small a number reads as zero, while too large a one
    // reads as infinity, which parseFiniteDouble refuses. The rows with an explicit length hold a
    // NUL inside the text; without the length the view would end at it.
    const Case cases[] = {
        {"100", 100.0, 100.0, 100, 100},
        {"-0.5", -0.5, -0.5, none, none},
        {"+12", 12.0, 12.0, 12, 12},
        {"-0", -0.0, -0.0, 0, 0},
        {"-3", -3.0, -3.0, -3, none},
        {".5", 0.5, 0.5, none, none},
        {"1e3", 1000.0, 1000.0, none, none},
        {"0.1", 0.1, 0.1, none, none},
        {"-1234.56789", -1234.56789, -1234.56789, none, none},
        {"2.2250738585072011e-308", 2.2250738585072011e-308, 2.2250738585072011e-308, none, none},
        {"4.9e-324", 4.9e-324, 4.9e-324, none, none},
        {"1e-400", 0.0, 0.0, none, none},
        {"-1e400", -infinity, none, none, none},
        {"1.7976931348623157e308", 1.7976931348623157e308, 1.7976931348623157e308, none, none},
        {"0x10", 16.0, 16.0, none, none},
        {"0x1.8p3", 12.0, 12.0, none, none},
        {"255", 255.0, 255.0, 255, 255},
        {"256", 256.0, 256.0, 256, none},
        {"1e400", infinity, none, none, none},
        {"inf", infinity, none, none, none},
        {"9223372036854775807", 9223372036854775807.0, 9223372036854775807.0, INT64_MAX, none},
        {"-9223372036854775808", -9223372036854775808.0, -9223372036854775808.0, INT64_MIN, none},
        {"9223372036854775808", 9223372036854775808.0, 9223372036854775808.0, none, none},
        {"", none, none, none, none},
        {"+", none, none, none, none},
        {" 3", none, none, none, none},
        {"\t3", none, none, none, none},
        {"3 ", none, none, none, none},
        {"1,5", none, none, none, none},
        {"+-1", none, none, none, none},
        {"abc", none, none, none, none},
        {std::string_view("1\0002", 3), none, none, none, none},
        {std::string_view("\0001", 2), none, none, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(number_text::parseDouble(c.text), c.number);
        EXPECT_EQ(number_text::parseFiniteDouble(c.text), c.finite);
        EXPECT_EQ(number_text::parseInteger(c.text), c.integer);
        EXPECT_EQ(number_text::parseUnsigned(c.text, 255), c.byte);
    }
    // NaN is unequal to itself, so it cannot be a row of the table.
    EXPECT_TRUE(std::isnan(*number_text::parseDouble("nan")));
    EXPECT_EQ(number_text::parseFiniteDouble("nan"), std::nullopt);
    EXPECT_EQ(number_text::parseUnsigned("18446744073709551615", UINT64_MAX), UINT64_MAX);
    // One more than the largest 64-bit value must be refused rather than wrap around to 0.
    EXPECT_EQ(number_text::parseUnsigned("18446744073709551616", UINT64_MAX), std::nullopt);
    EXPECT_EQ(number_text::parseUnsigned("7", 5), std::nullopt);
}

} // namespace
} // namespace quorvel
