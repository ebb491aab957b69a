/*
 * Checks, through a table of inputs and expected texts, how a string is quoted for debug output:
 * which characters are escaped and which bytes pass unchanged.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/DebugText.hpp"

namespace quorvel {
namespace {

TEST(DebugText, QuotesAsAStringLiteral) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    // The NUL case gives its length of 8, because a string built from the plain literal would end
    // after the first three characters. In the raw literals a backslash is an ordinary character
    // of the expected text.
    const std::vector<Case> cases{
        {"", R"("")"},
        {"plain A-z 09", R"("plain A-z 09")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"back\\slash", R"("back\\slash")"},
        {"line\nfeed\rreturn\ttab", R"("line\nfeed\rreturn\ttab")"},
        {std::string("nul\0byte", 8), R"("nul\0byte")"},
        {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""}, // well-formed UTF-8 passes
        {"bad\xFF", "\"bad\xFF\""},         // so does an ill-formed byte: nothing is lost
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quoted);
        EXPECT_EQ(debugQuoted(c.text), c.quoted);
    }
}

} // namespace
} // namespace quorvel
