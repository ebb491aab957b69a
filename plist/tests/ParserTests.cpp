/*
 * Feeds property-list texts to the decoder and checks the value that comes back, the style flags
 * noted on it, the text it writes again, or the error and its position. Texts that should decode
 * go through parse, and those that should fail through parseError. Much of the checking is a round
 * trip: encoded() must give back the input, so any lost quoting, escape, order or layout shows up
 * as a text difference. Several tests vary length, padding or key subset so that quicker reading
 * paths must agree with the general one. The tests share no state and can run in any order.
 */
#include "plist/PropertyListDiff.hpp"

#include "foundation/CancellationError.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace quorvel;
using Options = PropertyList::StringOptions;
using ErrorKind = PropertyList::ContentError::Kind;

namespace {

// Decodes without a key subset, so dictionaries keep all their entries. A DecodingError is not
// caught here: in a test that expects a value it escapes and fails that test.
PropertyList parse(std::string_view text) {
    return PropertyList::decode(text);
}

// Returns a copy of the error so that callers can check its kind, line, column and description
// after the handler has ended. Exceptions of other types pass through and fail the test.
PropertyList::DecodingError parseError(std::string_view text) {
    try {
        PropertyList::decode(text);
    } catch (const PropertyList::DecodingError& error) {
        return error;
    }
    // FAIL and the ASSERT macros return without a value and cannot be used in a function that
    // returns one. ADD_FAILURE records the failure and lets control go on to the placeholder
    // below.
    ADD_FAILURE() << "no error for: " << text;
    // Gives the caller something to inspect after the failure is recorded. Positions in real
    // errors start at 1:1, so 0:0 cannot be confused with one.
    return PropertyList::DecodingError(PropertyList::ContentError(ErrorKind::missingContent), 0, 0);
}

} // namespace

TEST(PropertyListParser, Strings) {
    struct Case {
        std::string text;
        std::string value;
        // Raw option bits as the rows show them: 1 for unquoted, 2 for a line feed written \n, 4
        // for a backslash before a raw line feed, 8 for \012 or \12, and 16 for a tab written
        // \011. A named \t sets no bit.
        std::uint8_t options;
        // Describes the decoded text, not the source: "\U00E9" is written in ASCII characters but
        // decodes to the two bytes C3 A9, so the row expects false.
        bool isASCII;
    };
    const Case cases[] = {
        {"abc", "abc", 1, true},
        {"a.b-c/d:e_f$+1", "a.b-c/d:e_f$+1", 1, true},
        {"\"a b\"", "a b", 0, true},
        {"'say \"hi\"'", "say \"hi\"", 0, true},
        {"\"a\\nb\"", "a\nb", 2, true},
        {"\"a\\\nb\"", "a\nb", 4, true},
        {"\"a\\012b\"", "a\nb", 8, true},
        {"\"a\\nb\\012c\"", "a\nb\nc", 8, true},
        {"\"a\\012b\\nc\"", "a\nb\nc", 2, true},
        {"\"a\\011b\"", "a\tb", 16, true},
        {"\"a\\tb\"", "a\tb", 0, true},
        {"\"\\0a\"", std::string("\0a", 2), 0, true},
        {"\"\\12x\"", "\nx", 8, true},
        {"\"\\177\"", "\x7F", 0, true},
        {"\"\\U00E9\"", "\xC3\xA9", 0, false},
        {"\"\\u00e9\"", "u00e9", 0, true},
        {"\"\\a\\b\\e\\f\\r\\v\\\\\\\"\\'\"", "\a\b\x1B\f\r\v\\\"'", 0, true},
        {"\"\\\xE9\"", "\xC3\xA9", 0, false},
        {"\"caf\xC3\xA9\"", "caf\xC3\xA9", 0, false},
        {"\"line\nbreak\ttab\"", "line\nbreak\ttab", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = parse(c.text);
        // Fatal on purpose: the checks below use stringView() and dereference asString(), which
        // make sense only for a string.
        ASSERT_TRUE(value.isString());
        EXPECT_EQ(value.stringView(), c.value);
        EXPECT_EQ(value.stringOptions().rawValue(), c.options);
        EXPECT_EQ(value.asString()->isASCII(), c.isASCII);
    }
}

TEST(PropertyListParser, StringsOfEveryLengthKeepTheirBytes) {
    // Texts are copied in whole words or in moves of 16 bytes that may overlap, and byte by byte where the text
    // ends too soon for those: every length, bare or quoted, inside a text and at its very end.
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMN";
    // Lengths 1 to 40 pass both sides of 16 and 32, so copies that need one block, several blocks
    // or a leftover tail are all reached.
    for (std::size_t length = 1; length <= 40; ++length) {
        const std::string text = letters.substr(0, length);
        for (const std::string& written : {text, "\"" + text + "\""}) {
            for (const std::string& whole : {written, "(" + written + ", " + written + ")", "{k = " + written + ";}"}) {
                SCOPED_TRACE(whole);
                const auto value = parse(whole);
                // Picks the string under test out of its wrapping. In the array it is the second
                // element, which a closing parenthesis follows; in the dictionary it is the value
                // before ";}"; alone, it ends the text.
                const auto& string = value.isString()  ? value
                                     : value.isArray() ? value.elements()[1]
                                                       : value.entries()[0].value;
                EXPECT_EQ(string.stringView(), text);
                EXPECT_EQ(value.encoded(), whole);
            }
        }
    }
}

TEST(PropertyListParser, QuotedStringsNoteNonASCIIAndCarriageReturnsWherever) {
    // Quoted runs are scanned many bytes at a time: a non-ASCII character or a raw carriage return is noted
    // wherever it stands, before the closing quote or an escape and never past it, whatever the lengths around it.
    for (std::size_t length = 1; length <= 40; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (const std::string mark : {"\xC3\xA9", "\r"}) {
                // Ends the scanned run in two ways: at the closing quote, or at a backslash with
                // two more characters to decode after it.
                for (const bool escapeAfter : {false, true}) {
                    std::string inside(length, 'x');
                    // One x gives way to the mark. The accented letter takes two bytes, so that
                    // text is one byte longer than length, while the carriage return keeps the
                    // length.
                    inside.replace(at, 1, mark);
                    const std::string text = "\"" + inside + (escapeAfter ? "\\ty" : "") + "\"";
                    SCOPED_TRACE(text);
                    const auto value = parse(text);
                    EXPECT_EQ(value.stringView(), inside + (escapeAfter ? "\ty" : ""));
                    // A carriage return is itself ASCII, so of the two marks just the accented
                    // letter clears the flag.
                    EXPECT_EQ(value.asString()->isASCII(), mark == "\r");
                    EXPECT_EQ(value.encoded(), text);
                }
                // A mark after the closing quote belongs to the next value.
                std::string plain = "\"" + std::string(length, 'x') + "\"";
                // The mark stands two bytes after the first string's closing quote and comma, well
                // within reach of a wide scan. If the scan let it count for the first string,
                // isASCII or the text written back would be wrong.
                const auto value = parse("(" + plain + "," + "\"" + mark + "\")");
                EXPECT_TRUE(value.elements()[0].asString()->isASCII()) << length;
                EXPECT_EQ(value.elements()[0].encoded(), plain);
            }
        }
    }
}

TEST(PropertyListParser, ArraysAndTheirOptions) {
    struct Case {
        std::string text;
        std::size_t count;
        // Raw option bits: 1 when a line feed directly follows the opening parenthesis, 2 for a
        // trailing comma, 4 for a space after a comma. "( 1, 2, )" has the last two and gives 2 +
        // 4 = 6.
        std::uint8_t options;
    };
    // The near misses mark out the rules. "( \n1\n)" gives 0 because a space comes before the line
    // feed, "( )" gives 0 because a space inside the parentheses is not noted, and "(1, 2,3)"
    // still gives 4 though its second comma has no space.
    const Case cases[] = {
        {"()", 0, 0},        {"( )", 0, 0},           {"(\n)", 0, 1},        {"(1,2)", 2, 0},
        {"( 1, 2, )", 2, 6}, {"(1,2,)", 2, 2},        {"(\n1,\n2\n)", 2, 1}, {"( \n1\n)", 1, 0},
        {"(1, 2,3)", 3, 4},  {"(1 /*c*/ , 2)", 2, 4}, {"((),{})", 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = parse(c.text);
        ASSERT_TRUE(value.isArray());
        EXPECT_EQ(value.count(), c.count);
        EXPECT_EQ(value.arrayOptions().rawValue(), c.options);
    }
}

TEST(PropertyListParser, UsualLayoutsAndTheirNearMissesReadAlike) {
    // The usual separators (" = ", ";\n", "," and ",\n") followed by comments, line breaks, other separators and
    // the end of the text: each text reads as the value that writes as the second text.
    struct Case {
        std::string text;
        std::string written;
    };
    // Layout is kept for a whole container, not for single separators. "{a = 1;\n}" has no line
    // feed after the brace and so writes back on one line, and comments and extra blank lines are
    // dropped. The bytes E2 80 A8 are U+2028, which is skipped like white space; that literal is
    // split in two because the b after \xA8 would otherwise be taken as another hexadecimal digit.
    const Case cases[] = {
        {"(a,b)", "(a,b)"},
        {"(a,/*c*/b)", "(a,b)"},
        {"(a,//c\nb)", "(a,b)"},
        {"(a,\n/*c*/b)", "(a,b)"},
        {"(\na,\nb\n)", "(\na,\nb\n)"},
        {"(\na,\n)", "(\na,\n)"},
        {"(a,\n\nb)", "(a,b)"},
        {"(a,\"b\",c)", "(a,\"b\",c)"},
        {"(a,\xE2\x80\xA8"
         "b)",
         "(a,b)"},
        {"(\"a\",\n(1,2),\n{x = y;}\n)", "(\"a\",(1,2),{x = y;})"},
        {"{\na = 1;\nb = 2;\n}", "{\na = 1;\nb = 2;\n}"},
        {"{\na = 1;\n/*c*/b = 2;\n}", "{\na = 1;\nb = 2;\n}"},
        {"{\na = 1;\n\nb = 2;\n}", "{\na = 1;\nb = 2;\n}"},
        {"{a = /*c*/1;}", "{a = 1;}"},
        {"{a =  1;}", "{a = 1;}"},
        {"{a = \n1;}", "{a = 1;}"},
        {"{a = 1;\n}", "{a = 1;}"},
        {"{a = (1,2);\nb = {c = d;};\n}", "{a = (1,2);b = {c = d;};}"},
        {"{a = 1;\n\"b c\" = 2;\n}", "{a = 1;\"b c\" = 2;}"},
        {"{b = 1;\na = 2;\n}", "{b = 1;a = 2;}"},
        {"abcdef", "abcdef"},
        {"abcdefghijklmnop", "abcdefghijklmnop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse(c.text).encoded(), c.written);
    }
}

TEST(PropertyListParser, ShortArraysOnOneLineReadAlikeWhereverTheyStand) {
    // A short array of bare elements on one line (a format 3 node) is read by a quicker path where enough text
    // follows it. Each text must read the same alone and followed by spaces: the same value or the same error.
    const std::string cases[] = {
        "(354,0,l)",
        "(-8,12.5,cs)",
        "(1,2,3,4,5,6,7,8)",
        "(1,2,3,4,5,6,7,8,9)",
        "(123456,0)",
        "(1234567,0)",
        "(abcdef,abcdefg)",
        "($+-./:_,Z)",
        "(a//b,c)",
        "(x)",
        "()",
        "(,1)",
        "(1,,2)",
        "(1,2,)",
        "(a,/b)",
        "(/a)",
        "(a,/*c*/b)",
        "(a/*c*/,b)",
        "(a, b)",
        "(a,\nb)",
        "(a b)",
        "(\"q\",1)",
        "(\xC3\xA9,1)",
        "(1,(2))",
        "(1,{a=b;})",
        "(1,2)(",
        "{pos = (1,2);}",
        "((1,2),(3,4))",
        "(1,2)x",
    };
    // Turns a result into one comparable string: the written text, the array's options and the
    // options of its string elements, or else the error's kind and position. The options are added
    // because two values could write alike in the checks and still differ in what was noted.
    const auto outcome = [](const std::string& text) {
        try {
            const auto value = parse(text);
            std::string written = value.encoded();
            if (value.isArray()) {
                written += " options " + std::to_string(value.arrayOptions().rawValue());
                for (const auto& element : value.elements()) {
                    if (element.isString()) {
                        written += " " + std::to_string(element.stringOptions().rawValue());
                    }
                }
            }
            return written;
        } catch (const PropertyList::DecodingError& error) {
            return "error " + std::to_string(static_cast<int>(error.contentError().kind())) + " at " +
                   std::to_string(error.line()) + ":" + std::to_string(error.column());
        }
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        // The 40 spaces give the quicker path enough text to run, while the bare text ends too
        // soon for it. Trailing spaces change neither the value nor an error position, so the
        // outcomes must be equal.
        EXPECT_EQ(outcome(text + std::string(40, ' ')), outcome(text));
        // Repeats the comparison with the text as an element, where a comma, a line feed or a
        // parenthesis follows it instead of spaces or the end.
        EXPECT_EQ(outcome("(\n" + text + ",\n" + text + "\n)" + std::string(40, ' ')),
                  outcome("(\n" + text + ",\n" + text + "\n)"));
    }
    const auto unquoted = std::to_string(Options::unquoted.rawValue());
    // Pins the result itself. The comparisons above would still pass if both paths were wrong in
    // the same way.
    EXPECT_EQ(outcome("(354,0,l)" + std::string(40, ' ')),
              "(354,0,l) options 0 " + unquoted + " " + unquoted + " " + unquoted);

    // The nesting limit holds on the quicker path too.
    const std::string padding(40, ' ');
    const int limit = PropertyList::maximumNestingDepth;
    // The outer limit - 1 parentheses and the inner array make exactly limit levels, the deepest
    // nesting that is accepted.
    const std::string deepest = std::string(limit - 1, '(') + "(1,2)" + std::string(limit - 1, ')');
    EXPECT_EQ(parse(deepest + padding).encoded(), deepest);
    const auto error = parseError(std::string(limit, '(') + "(1,2)" + std::string(limit, ')') + padding);
    EXPECT_EQ(error.contentError().kind(), ErrorKind::nestingTooDeep);
    // Here limit parentheses come first, so the inner array opens at column limit + 1 and is the
    // one refused.
    EXPECT_EQ(error.column(), limit + 1);
}

TEST(PropertyListParser, DictionariesRecordOrderOnlyWhenNotAscending) {
    const auto plain = parse("{a=1;}");
    ASSERT_TRUE(plain.isDictionary());
    EXPECT_EQ(plain.entries()[0].key.options(), Options::unquoted);
    EXPECT_EQ(plain.find("a")->stringOptions(), Options::unquoted);
    // Ascending keys need no record, because the sorted entries already give the written order.
    EXPECT_FALSE(plain.order());
    EXPECT_EQ(plain.dictionaryOptions().rawValue(), 0);

    const auto reordered = parse("{b = 1; a = 2;}");
    EXPECT_EQ(reordered.order(), (std::vector<ByteString>{"b", "a"}));
    EXPECT_EQ(parse("{\n}").dictionaryOptions().rawValue(), 1);
    EXPECT_FALSE(parse("{B = 1; a = 2;}").order()); // upper case orders first

    // A repeated key: the last value wins, the first key's quoting stays, the order names it twice.
    const auto repeated = parse("{\"a\"=1;a=2;}");
    EXPECT_EQ(repeated.count(), 1u);
    EXPECT_EQ(repeated.find("a")->stringView(), "2");
    // Raw value 0 means quoted: the entry keeps the key as first written, "a" in quotes, though
    // the value 2 came with the bare a.
    EXPECT_EQ(repeated.entries()[0].key.options().rawValue(), 0);
    // Two equal keys do not strictly ascend, so the order is recorded even though sorting would
    // not move them.
    EXPECT_EQ(repeated.order(), (std::vector<ByteString>{"a", "a"}));
}

TEST(PropertyListParser, KeysAscendInByteOrderWhateverTheirLengthOrForm) {
    // Short keys live in their word, longer ones in a block, quoted ones may keep their source text: every pair
    // must order as the bytes do, or lookups in an unrecorded order fail. A read with a key subset checks the order
    // on another path, which must agree.
    struct Key {
        std::string source;
        std::string text;
    };
    const Key keys[] = {
        {"\"\"", ""},
        {"a", "a"},
        {"ab", "ab"},
        {"abcdef", "abcdef"},
        {"abcdefg", "abcdefg"},
        {"abcdefga", "abcdefga"},
        {"abcdefgh", "abcdefgh"},
        {"abcdefghX", "abcdefghX"},
        {"abcdefghY", "abcdefghY"},
        {"\"a\\000\"", std::string("a\0", 2)},
        {"\"a\\000b\"", std::string("a\0b", 3)},
        {"'b'", "b"},
        {"'abcdefgz'", "abcdefgz"},
        {"\"\xC3\xA9\"", "\xC3\xA9"},
        {"Z", "Z"},
        {"_", "_"},
    };
    // Each pair of different keys is tried both ways round, so one of the two texts ascends and
    // the other needs a recorded order.
    for (const auto& first : keys) {
        for (const auto& second : keys) {
            if (first.text == second.text) {
                continue;
            }
            const std::string text = "{" + first.source + " = 1;" + second.source + " = 2;}";
            SCOPED_TRACE(text);
            const auto value = parse(text);
            // std::string compares chars as unsigned bytes and counts embedded NULs, which is the
            // order wanted: "a" comes before "a\0", that before "ab", and the accented letter
            // after all the ASCII keys.
            EXPECT_EQ(value.order().has_value(), !(first.text < second.text));
            EXPECT_EQ(value.find(first.text)->stringView(), "1");
            EXPECT_EQ(value.find(second.text)->stringView(), "2");
            EXPECT_EQ(value.encoded(), text);
            // Selecting both keys drops nothing, so the order noted on the subset path can be
            // compared directly with that of the full read.
            const auto selected = PropertyList::decode(text, {first.text, second.text});
            EXPECT_EQ(selected.hasRecordedOrder(), value.hasRecordedOrder());
            EXPECT_EQ(selected.order(), value.order());
        }
    }
}

TEST(PropertyListParser, EscapedStringsWriteBackAsRead) {
    // Escapes in the writer's own form under the options read, and near misses the parser keeps as written: a
    // second line-feed form, a raw line feed or tab beside escaped ones, short or long octal codes, named escapes.
    const std::string cases[] = {
        "\"a\\012b\"",         "\"a\\nb\"",           "\"a\\\nb\"",           "\"a\\011b\\012\"", "\"\\\"q\\\" \\\\\"",
        "\"cr\\015\"",         "\"a\\012b\\nc\"",     "\"a\\nb\\\nc\"",       "\"a\\012\nb\"",    "\"a\\n\nb\"",
        "\"a\\\n\nb\"",        "\"t\\011\tb\"",       "\"t\tb\\012\"",        "\"a\\12b\"",       "\"a\\0120\"",
        "\"a\\tb\"",           "\"a\\rb\"",           "\"a\\U000Ab\"",        "\"a\\'b\"",        "\"\\0\"",
        "\"\\011\\011\\012\"", "\"line\nbreak\\\"\"", "\"caf\xC3\xA9\\012\"", "\"\\\xE9\"",       "'a\\012b'",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse(text).encoded(), text);
        // Inside the array the string no longer ends the text: the first copy is followed by a
        // comma and the second by a line feed.
        const std::string inArray = "(\n" + text + ",\n" + text + "\n)";
        EXPECT_EQ(parse(inArray).encoded(), inArray);
    }
}

TEST(PropertyListParser, RepeatedKeysAreWrittenBackAsRead) {
    // Real fonts have hints that write "place" twice; reading and writing such a file changes nothing.
    const std::string text = "{\nhints = (\n{\nplace = \"{1, 2}\";\ntype = Stem;\nplace = \"{3, 4}\";\n}\n);\n}";
    const auto value = parse(text);
    EXPECT_EQ(value.encoded(), text);
    const auto& hint = *value.find("hints")->at(0);
    EXPECT_EQ(hint.count(), 2u) << "read as one entry with the last value";
    EXPECT_EQ(hint.find("place")->stringView(), "{3, 4}");
    EXPECT_TRUE(value == parse(text));
    const auto shadowed = parse("{\nplace = \"{9, 9}\";\ntype = Stem;\nplace = \"{3, 4}\";\n}");
    // Both dictionaries read as place = {3, 4} and type = Stem, but the overwritten first place is
    // {1, 2} in one and {9, 9} in the other. Operator == sees that difference because they write
    // differently; valueEquals compares just what lookups give.
    EXPECT_FALSE(hint == shadowed) << "the repeated entries are part of how the value is written";
    EXPECT_TRUE(hint.valueEquals(shadowed));
    // An edit writes each key once, at its first place with its last value.
    auto edited = value;
    // The edit touches type, not the repeated key, and still drops the record of the repeat. It
    // works on a copy, so value and the hint reference into it must stay as they were.
    edited.findMutable("hints")->elementMutable(0)->set("type", PropertyList::unquoted("Ghost"));
    EXPECT_EQ(edited.encoded(), "{\nhints = (\n{\nplace = \"{3, 4}\";\ntype = Ghost;\n}\n);\n}");
    EXPECT_EQ(value.encoded(), text) << "the original is untouched";
}

TEST(PropertyListParser, RepeatedKeysAreFoundInDictionariesOfEverySize) {
    // Descending keys, some sharing their first eight bytes, and one of them repeated at the end (or not at all):
    // every size on both sides of the ones that keep a key index.
    for (const std::size_t size : {2u, 3u, 16u, 17u, 31u, 32u, 33u, 40u}) {
        // Repeats the first, the second or the last key. With size - 1 the repeat directly follows
        // its first occurrence; with 0 the whole dictionary lies between the two.
        for (const std::size_t repeated : {std::size_t{0}, std::size_t{1}, size - 1}) {
            for (const bool repeat : {false, true}) {
                std::string text = "{\n";
                // All keys share the twelve bytes of "sharedPrefix", so comparing their first
                // eight bytes cannot tell them apart and the rest must be looked at. Index 0 gives
                // sharedPrefix100 and index 39 gives sharedPrefix61.
                const auto key = [](std::size_t i) { return "sharedPrefix" + std::to_string(100 - i); };
                for (std::size_t i = 0; i < size; ++i) {
                    text += key(i) + " = " + std::to_string(i) + ";\n";
                }
                if (repeat) {
                    text += key(repeated) + " = last;\n";
                }
                text += "}";
                SCOPED_TRACE(text);
                const auto value = parse(text);
                EXPECT_EQ(value.encoded(), text);
                // The repeat adds a line to the text but no entry, so the count stays at size in
                // both cases.
                EXPECT_EQ(value.count(), size);
                EXPECT_EQ(value.find(key(repeated))->stringView(), repeat ? "last" : std::to_string(repeated));
            }
        }
    }
}

TEST(PropertyListParser, KeySubsetKeepsSelectedKeysAndStillChecksTheRest) {
    const auto value = PropertyList::decode("{b = (1); a = 2;}", std::vector<std::string>{"a"});
    EXPECT_EQ(value.count(), 1u);
    EXPECT_EQ(value.find("a")->stringView(), "2");
    // The order still names b, whose value was dropped: it records the keys as the text had them,
    // not the entries kept.
    EXPECT_EQ(value.order(), (std::vector<ByteString>{"b", "a"}));
    EXPECT_TRUE(value.isPartial());
    std::string out;
    // Writing a partial value would silently lose the entries left out, so encode throws instead.
    EXPECT_THROW(value.encode(out), std::logic_error);

    // The missing comma is inside the value of b, which is not selected. Unselected values are
    // still parsed in full, so the subset cannot hide a malformed text.
    EXPECT_THROW(PropertyList::decode("{b = (1 2); a = 2;}", std::vector<std::string>{"a"}),
                 PropertyList::DecodingError);
    // Nested dictionaries are read whole; a subset that selects every key gives a whole value.
    const auto whole = PropertyList::decode("{a = {x = 1;}; b = 2;}", std::vector<std::string>{"a", "b"});
    EXPECT_FALSE(whole.isPartial());
    EXPECT_EQ(whole.encoded(), "{a = {x = 1;};b = 2;}");
    // A non-ASCII key is found by canonical equivalence.
    const auto composed = PropertyList::decode("{\"e\xCC\x81\" = 1; z = 2;}", std::vector<std::string>{"\xC3\xA9"});
    EXPECT_EQ(composed.count(), 1u);
}

TEST(PropertyListParser, DataCommentsAndTrivia) {
    // Digits may be in either case and spaces may separate the byte pairs.
    EXPECT_EQ(*parse("<0A ff>").dataValue(), (std::vector<std::uint8_t>{0x0A, 0xFF}));
    EXPECT_EQ(*parse("<0aFF>").dataValue(), (std::vector<std::uint8_t>{0x0A, 0xFF}));
    EXPECT_EQ(*parse("<>").dataValue(), std::vector<std::uint8_t>{});
    EXPECT_EQ(parse("// note\nx").stringView(), "x");
    EXPECT_EQ(parse("/* a */ x /* b */").stringView(), "x");
    // U+2028 and U+2029 are skipped around a value like white space.
    EXPECT_EQ(parse("\xE2\x80\xA8 x \xE2\x80\xA9").stringView(), "x");
    EXPECT_EQ(parse("(a,// c\nb)").count(), 2u);
}

TEST(PropertyListParser, ErrorsWithMessagesAndPositions) {
    struct Case {
        std::string text;
        std::string description;
    };
    // Lines and columns start at 1. Many errors point just past the offending byte: in "<0g>" the
    // g is at column 3 and the error at 4. Others point at the byte itself, such as # at 3:1.
    // "\r\n" starts a new line, but a lone \r takes up one column. Invalid UTF-8 is reported at
    // the closing quote. Octal 400 is 256 and needs 9 bits, while 200 is 128 and needs 8, which
    // fits a byte but is not ASCII.
    const Case cases[] = {
        {"", "[1:1] Missing content"},
        {"  // only a comment", "[1:20] Missing content"},
        {"\xEF\xBB\xBF{}", "[1:1] Illegal character 0xEF"},
        {"\n\n#", "[3:1] Illegal character 0x23"},
        {"{\n\n a = 1\n b = 2; }", "[4:2] Missing semicolon following value in dictionary"},
        {"\"\\400\"", "[1:6] Octal code overflow; 9 bits would be required to represent 0o400"},
        {"\"\\200\"", "[1:6] Non-ASCII octal code; 8 bits would be required to represent 0o200"},
        {"\"\\UD800\"", "[1:8] Hexadecimal value does no represent Unicode scalar: 0xD800"},
        {"\"\\U12\"", "[1:7] Incomplete hexadecimal code; expected four hexadecimal digits to follow \\U"},
        {"\"\\U12", "[1:6] Incomplete hexadecimal code; expected four hexadecimal digits to follow \\U"},
        {"\"\\\xC3\xA9\"", "[1:5] String value contains invalid UTF-8 data"},
        {"\"\xFF\"", "[1:3] String value contains invalid UTF-8 data"},
        {"<0>", "[1:4] Missing low byte in hexadecimal data value"},
        {"<0", "[1:3] Missing low byte in hexadecimal data value"},
        {"<0g>", "[1:4] Non-hexadecimal low byte in data value: 0x67"},
        {"<g0>", "[1:3] Non-hexadecimal high byte in data value: 0x67"},
        {"<0a", "[1:4] Missing closing angle bracket (greater-than sign); data value not properly terminated"},
        {"/x", "[1:3] Comment requires `*` or `/` after first `/`, got 0x78 instead."},
        {"/", "[1:2] Incomplete comment start"},
        {"/*/", "[1:4] Missing comment end; comment not properly terminated"},
        {"a b", "[1:3] Coding ended before end of file"},
        {"{a=1;", "[1:6] Missing content"},
        {"{a=1}", "[1:5] Missing semicolon following value in dictionary"},
        {"{a 1;}", "[1:4] Missing equals sign following key in dictionary"},
        {"{(a)=1;}", "[1:5] Dictionary key is not a string value"},
        {"(1 2)", "[1:4] Missing closing parenthesis; array not properly terminated (or: missing separator comma)"},
        {"(,)", "[1:2] Illegal character 0x2C"},
        {"(1,", "[1:4] Missing content"},
        {"\"abc", "[1:5] Missing closing quote; string not properly terminated"},
        {"\"abc\\", "[1:6] Missing closing quote; string not properly terminated"},
        {"a\r\nb", "[2:1] Coding ended before end of file"},
        {"a\rb", "[1:3] Coding ended before end of file"},
        {"(a,/b)", "[1:6] Comment requires `*` or `/` after first `/`, got 0x62 instead."},
        {"(a,\n/b)", "[2:3] Comment requires `*` or `/` after first `/`, got 0x62 instead."},
        {"{a = 1;\n/b = 2;}", "[2:3] Comment requires `*` or `/` after first `/`, got 0x62 instead."},
        {"{a = 1;\nb = 2;\n", "[3:1] Missing content"},
        {"{a = 1;\nb = 2\n}", "[3:1] Missing semicolon following value in dictionary"},
        {"{a = 1;\nb}", "[2:2] Missing equals sign following key in dictionary"},
        {"{a = 1;\nb", "[2:2] Missing equals sign following key in dictionary"},
        {"{a = 1;\n(b) = 2;}", "[2:5] Dictionary key is not a string value"},
        {"(a,b", "[1:5] Missing closing parenthesis; array not properly terminated (or: missing separator comma)"},
        {"(a,\nb,\n", "[3:1] Missing content"},
        {"(a,,b)", "[1:4] Illegal character 0x2C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Compares the full description, so a change to a message's wording or its position prefix
        // has to be made in this table too.
        EXPECT_EQ(parseError(c.text).errorDescription(), c.description);
    }
    // Checks the parts that the description merges: the content error carries the three octal
    // digits as read, and line and column can be had as numbers.
    const auto error = parseError("\"\\400\"");
    EXPECT_EQ(error.contentError(),
              PropertyList::ContentError::withOctalDigits(ErrorKind::octalCodeOverflowStringEscapeSequence, 4, 0, 0));
    EXPECT_EQ(error.line(), 1);
    EXPECT_EQ(error.column(), 6);
}

TEST(PropertyListParser, NestingBeyondTheLimitIsAnErrorNotACrash) {
    // Far deeper than the limit, and with nothing closed. A parser that recursed for each
    // parenthesis without a limit could use up the stack before reaching the end of the text.
    const std::string deep(100000, '(');
    const auto error = parseError(deep);
    EXPECT_EQ(error.contentError().kind(), ErrorKind::nestingTooDeep);
    // The first maximumNestingDepth parentheses are accepted and the next one is refused where it
    // stands, before the missing ends matter.
    EXPECT_EQ(error.column(), PropertyList::maximumNestingDepth + 1);

    std::string deepest(PropertyList::maximumNestingDepth, '(');
    deepest += std::string(PropertyList::maximumNestingDepth, ')');
    const auto value = parse(deepest);
    EXPECT_EQ(value.encoded(), deepest);
    // Comparing and hashing also go down through the levels, so they must cope with the deepest
    // value the parser accepts.
    EXPECT_TRUE(value == parse(deepest));
    EXPECT_EQ(value.hash(), parse(deepest).hash());

    // The difference walks the deepest values too.
    std::string changed(PropertyList::maximumNestingDepth, '(');
    // The x goes into the innermost array, which is empty in value. A string adds no level, so the
    // text stays at the limit and differs from value at the very bottom, which the difference must
    // reach.
    changed += "x" + std::string(PropertyList::maximumNestingDepth, ')');
    EXPECT_TRUE(PropertyList::Diff::compute(Delta<PropertyList>::transition(value, parse(changed)),
                                            *PropertyList::Diff::Context::empty())
                    .isChange());
    EXPECT_TRUE(value.valueEquals(parse(deepest)));

    // A program cannot build a value past the limit either.
    auto built = PropertyList::array({});
    // The empty array is already one level, so limit - 1 wrappings bring it exactly to the limit
    // without an exception. One more level, as an array or as a dictionary, must throw.
    for (int i = 1; i < PropertyList::maximumNestingDepth; ++i) {
        built = PropertyList::array({built});
    }
    EXPECT_THROW(PropertyList::array({built}), std::length_error);
    EXPECT_THROW(PropertyList::dictionary({{"a", built}}), std::length_error);
}

TEST(PropertyListParser, ConcurrentDecodingDeliversTheValue) {
    auto future = PropertyList::decodeConcurrently("{a = (1, 2);}");
    EXPECT_EQ(future.get().find("a")->count(), 2u);
    auto failing = PropertyList::decodeConcurrently("{a = ");
    // The call that starts the decoding is outside the check: the parse error is kept and comes
    // out of get().
    EXPECT_THROW(failing.get(), PropertyList::DecodingError);
    std::stop_source stop;
    // Stopping before the decoding is started makes the outcome independent of thread timing. The
    // text is valid, so the exception can come only from the cancellation.
    stop.request_stop();
    auto cancelled = PropertyList::decodeConcurrently("{a = 1;}", std::nullopt, stop.get_token());
    EXPECT_THROW(cancelled.get(), CancellationError);
}
