/*
 * Checks that a text counts as CRLF only if it has a line feed and a carriage return stands before
 * each one, and that such a text survives the way to bare line feeds and back.
 */
#include "foundation/LineBreaks.hpp"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(LineBreaks, ATextOnCRLFLinesComesBackExactlyFromItsLineFeedForm) {
    struct Case {
        std::string_view text;
        bool crlf;
    };
    const Case cases[] = {
        {"{\r\na = 1;\r\n}\r\n", true},
        {"{\r\na = \"x\r\r\n\";\r\n}", true}, // a carriage return of its own stays
        {"\r\n", true},
        {"{\na = 1;\r\n}\r\n", false}, // one bare line feed: read as it is
        {"\n\r\n", false},
        {"{a = 1;}", false},
        {"{a = 1;}\r", false},
        {"", false},
    };
    // Only the carriage return right before a line feed is dropped, so of two in a row one stays.
    EXPECT_EQ(lineBreaks::toLineFeeds("{\r\na = \"x\r\r\n\";\r\n}"), "{\na = \"x\r\n\";\n}");
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(test.text)));
        EXPECT_EQ(lineBreaks::areCRLF(test.text), test.crlf);
        if (test.crlf) {
            EXPECT_EQ(lineBreaks::toCRLF(lineBreaks::toLineFeeds(test.text)), test.text);
        }
    }
}

} // namespace
} // namespace quorvel
