// GCC 12 reports std::function members inside <regex> as maybe uninitialized once inlined into a test; they are not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "foundation/Parser.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {
namespace {

using TextParser = Parser<std::string_view>;
using ByteParser = Parser<std::span<const std::uint8_t>>;

// At the end of the subject, looking and reading answer with an empty result instead of failing,
// and the position stays put.
TEST(Parser, EmptySubject) {
    TextParser parser(std::string_view{});
    EXPECT_TRUE(parser.isAtEnd());
    EXPECT_EQ(parser.peek(), std::nullopt);
    EXPECT_EQ(parser.peekPair(), std::nullopt);
    EXPECT_EQ(parser.peekTriple(), std::nullopt);
    EXPECT_EQ(parser.pop(), std::nullopt);
    EXPECT_FALSE(parser.hasPrefix('a'));
    EXPECT_FALSE(parser.pop('a'));
    EXPECT_TRUE(parser.remainder().empty());
    EXPECT_TRUE(parser.readWhile([](char) { return true; }).empty());
    EXPECT_EQ(parser.position, 0u);
}

TEST(Parser, LookingAheadNeverMoves) {
    // The second argument is the starting position, so only "bc" lies ahead: enough for a pair,
    // too short for a triple.
    TextParser parser("abc", 1);
    EXPECT_EQ(parser.peek(), 'b');
    EXPECT_EQ(parser.peekPair(), (std::pair{'b', 'c'}));
    EXPECT_EQ(parser.peekTriple(), std::nullopt);
    EXPECT_TRUE(parser.hasPrefix("bc"));
    EXPECT_FALSE(parser.hasPrefix("bcd"));
    EXPECT_TRUE(parser.hasPrefix(std::regex("b+c")));
    EXPECT_EQ(parser.remainder(), "bc");
    parser.advance();
    EXPECT_EQ(parser.peekPair(), std::nullopt);
    EXPECT_EQ(parser.peek(), 'c');
    EXPECT_EQ(parser.position, 2u);
}

TEST(Parser, ConsumingAnswersWhatItPassed) {
    const std::vector<std::uint8_t> bytes{' ', ' ', 'k', '=', '1', '2', ';'};
    ByteParser parser{std::span<const std::uint8_t>(bytes)};
    parser.advanceWhile([](std::uint8_t byte) { return byte == ' '; });
    EXPECT_EQ(parser.position, 2u);
    // A refused element is not consumed, so the pop() that follows still gets the 'k'.
    EXPECT_EQ(parser.popIf([](std::uint8_t byte) { return byte == '='; }), std::nullopt);
    EXPECT_EQ(parser.pop(), 'k');
    EXPECT_TRUE(parser.pop('='));
    const auto digits = parser.readWhile([](std::uint8_t byte) { return byte >= '0' && byte <= '9'; });
    EXPECT_EQ(digits.size(), 2u);
    // Only ';' is left. Asking for two elements takes none of them, whereas asking for zero
    // succeeds with an empty slice.
    EXPECT_EQ(parser.read(std::size_t{2}), std::nullopt);
    EXPECT_EQ(parser.read(std::size_t{0})->size(), 0u);
    EXPECT_EQ(parser.position, 6u);
    EXPECT_EQ(parser.read(std::size_t{1})->front(), ';');
    EXPECT_TRUE(parser.isAtEnd());
    EXPECT_FALSE(parser.pop(';'));

    TextParser text("key = value");
    EXPECT_TRUE(text.read(std::string_view{}));
    EXPECT_EQ(text.position, 0u);
    // The subject goes on with "key ", so "keys" fails without moving and "key" can still be read
    // from the start.
    EXPECT_FALSE(text.read("keys"));
    EXPECT_TRUE(text.read("key"));
    // The blanks and the sign take the position from 3 to 6; "val" then takes it to 9, which is
    // why going back by 3 further down lands on "value" again.
    EXPECT_TRUE(text.advance(std::regex(R"(\s*=\s*)")));
    const auto match = text.read(std::regex("v(al)"));
    ASSERT_TRUE(match);
    EXPECT_EQ((*match)[1].str(), "al");
    EXPECT_EQ(text.remainder(), "ue");
    EXPECT_EQ(text.read(std::regex("x")), std::nullopt);
    text.advance(-3);
    EXPECT_EQ(text.remainder(), "value");

    // A look further ahead from inside the predicate: stop before "->".
    TextParser arrow("ab->c");
    arrow.advanceWhile([](char c, TextParser& at) { return !(c == '-' && at.hasPrefix("->")); });
    EXPECT_EQ(arrow.position, 2u);
}

TEST(Parser, ThrowingPredicates) {
    // The count lives inside the closure. Each use below passes a fresh copy, so each one starts
    // at zero and throws on its third character.
    auto throwOnThird = [calls = 0](char) mutable {
        if (++calls == 3) {
            throw std::runtime_error("third");
        }
        return true;
    };
    TextParser advancing("abcdef");
    EXPECT_THROW(advancing.advanceWhile(decltype(throwOnThird)(throwOnThird)), std::runtime_error);
    // advanceWhile moves as it goes, so the two accepted characters stay passed; readWhile below
    // moves only once its slice is complete.
    EXPECT_EQ(advancing.position, 2u);
    TextParser reading("abcdef");
    EXPECT_THROW(reading.readWhile(decltype(throwOnThird)(throwOnThird)), std::runtime_error);
    EXPECT_EQ(reading.position, 0u);

    TextParser outer("0123456789");
    const std::string_view other = "abcdefghij";
    // The body runs on another subject but shares the position: inner starts where outer stands,
    // and outer takes over where inner stopped, even when the body throws. The next call therefore
    // starts at 5 and pops 'f'.
    EXPECT_THROW(outer.withView(other,
                                [](TextParser& inner) {
                                    inner.advance(5);
                                    throw std::runtime_error("body");
                                }),
                 std::runtime_error);
    EXPECT_EQ(outer.position, 5u);
    EXPECT_EQ(outer.withView(other, [](TextParser& inner) { return *inner.pop(); }), 'f');
    EXPECT_EQ(outer.position, 6u);
}

TEST(ParserDeathTest, MovingOutsideTheSubjectStops) {
    // Position 1 is the end of this subject, so one step forward or two back would leave it.
    // Either ends the process instead of being clamped.
    TextParser parser("a", 1);
    EXPECT_DEATH(parser.advance(), "past its end");
    EXPECT_DEATH(parser.advance(-2), "outside its subject");
}

TEST(Parser, RegularExpressionsReadWithinTheirWindow) {
    // 60,000 matching characters overflowed the stack of libstdc++'s recursive matcher.
    const std::string text = std::string(60000, 'b') + "c";
    Parser<std::string_view> parser{std::string_view(text)};
    EXPECT_TRUE(parser.hasPrefix(std::regex("b+")));
    // A regular expression sees only a limited window of the subject, and the "c" at 60000 lies
    // beyond it. The cut does not count as an end either, so "$" does not match there.
    EXPECT_FALSE(parser.hasPrefix(std::regex("b+c")));
    EXPECT_FALSE(parser.hasPrefix(std::regex("b+$")));
    const auto match = parser.read(std::regex("b*"));
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(parser.position, Parser<std::string_view>::regexWindow);
    // Within the window, the end of the subject is still an end.
    Parser<std::string_view> shortText{std::string_view("bbc")};
    EXPECT_TRUE(shortText.advance(std::regex("b+c$")));
    EXPECT_TRUE(shortText.isAtEnd());
}

} // namespace
} // namespace quorvel
