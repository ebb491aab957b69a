/*
 * Pins down the exact bytes the property list writer produces and checks that they can be read
 * again. Most tests build a value with explicit layout options or decode one from text, pass it
 * through `written`, and compare the result with a literal. Decoded values take a second path:
 * they keep their source spelling until their options are set. The last test covers values that
 * the writer refuses, where the output buffer must stay as it was.
 */
#include "plist/PropertyList.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace quorvel;
using Options = PropertyList::StringOptions;
using ArrayOptions = PropertyList::ArrayOptions;
using Configuration = PropertyList::EncodingConfiguration;

namespace {

std::string written(const PropertyList& value, const Configuration& configuration = {}) {
    std::string out;
    value.encode(out, configuration);
    return out;
}

} // namespace

// The option byte is a request, not a guarantee. With 1 (bare text), `abc` stays bare, but `a b`
// and the empty string still get quotes because they could not be read back as one bare string.
// The values 2, 4 and 8 choose how a line feed is escaped, and 16 does so for a tab; with 0 both
// are written raw inside the quotes.
TEST(PropertyListWriter, Strings) {
    struct Case {
        std::string text;
        std::uint8_t options;
        std::string expected;
    };
    const Case cases[] = {
        {"abc", 1, "abc"},
        {"abc", 0, "\"abc\""},
        {"", 1, "\"\""},
        {"a b", 1, "\"a b\""},
        {"a,b", 1, "\"a,b\""},
        {"caf\xC3\xA9", 1, "\"caf\xC3\xA9\""},
        {"-1.5e+10", 1, "-1.5e+10"},
        // Bare text starting with "/" would read back as a comment.
        {"//x", 1, "\"//x\""},
        {"/a", 1, "\"/a\""},
        {"a/b", 1, "a/b"},
        {"say \"hi\" \\", 0, "\"say \\\"hi\\\" \\\\\""},
        {"a\nb", 0, "\"a\nb\""},
        {"a\nb", 2, "\"a\\nb\""},
        {"a\nb", 4, "\"a\\\nb\""},
        {"a\nb", 8, "\"a\\012b\""},
        {"a\tb", 0, "\"a\tb\""},
        {"a\tb", 16, "\"a\\011b\""},
        {"\a'", 0, "\"\a'\""},
        // Carriage returns are kept, escaped, and no longer fold into line feeds.
        {"a\r\nb", 2, "\"a\\015\\nb\""},
        {"a\r", 0, "\"a\\015\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = PropertyList(ByteString(c.text), Options(c.options));
        const auto text = written(value);
        EXPECT_EQ(text, c.expected);
        const auto back = PropertyList::decode(text);
        // Only the text is compared, so a row passes whatever options the decoded string carries.
        EXPECT_EQ(back.stringView(), c.text) << "reads back";
    }
}

TEST(PropertyListWriter, DataAndArrayLayouts) {
    EXPECT_EQ(written(PropertyList::data({})), "<>");
    const std::uint8_t bytes[] = {0x0A, 0xFF};
    EXPECT_EQ(written(PropertyList::data(bytes)), "<0aff>");
    // The table is indexed by byte value and holds two lower-case digits, including the leading
    // zero: byte 10 gives `0a`, the first half of `<0aff>` above.
    EXPECT_EQ(PropertyList::hexadecimalASCIIDataEncodingMap()[10], (std::array<char, 2>{'0', 'a'}));

    // The options are bits: 1 breaks lines, 2 adds a trailing comma, 4 puts a space after each
    // separating comma. With 7 the line break takes the place of that space, so no line ends in a
    // blank. An empty array gets no trailing comma, but it keeps its line break.
    struct Case {
        std::uint8_t options;
        std::string two;
        std::string empty;
    };
    const Case cases[] = {
        {0, "(a,b)", "()"},   {2, "(a,b,)", "()"},        {4, "(a, b)", "()"},
        {6, "(a, b,)", "()"}, {1, "(\na,\nb\n)", "(\n)"}, {7, "(\na,\nb,\n)", "(\n)"},
    };
    const auto a = PropertyList::unquoted("a");
    const auto b = PropertyList::unquoted("b");
    for (const auto& c : cases) {
        // Without the cast the byte would be printed as a character, unreadable for values this
        // small.
        SCOPED_TRACE(int(c.options));
        EXPECT_EQ(written(PropertyList::array({a, b}, ArrayOptions(c.options))), c.two);
        EXPECT_EQ(written(PropertyList::array({}, ArrayOptions(c.options))), c.empty);
    }
}

TEST(PropertyListWriter, Indentation) {
    const auto broken = PropertyList::array({PropertyList::unquoted("x")}, ArrayOptions::breakElementsOntoLines);
    // The second argument is the level the value itself sits at. At level 1 with two spaces, the
    // element is at level 2 (four spaces) and the closing parenthesis at level 1 (two). The
    // opening one gets no indentation, since it follows whatever the caller has already written.
    EXPECT_EQ(written(broken, Configuration(Configuration::Indentation::spaces(2), 1)), "(\n    x\n  )");
    EXPECT_EQ(written(broken, Configuration(Configuration::Indentation::tabs(), 0)), "(\n\tx\n)");
    // Three levels of zero spaces add nothing, so the result equals that of the default
    // configuration.
    EXPECT_EQ(written(broken, Configuration(Configuration::Indentation::spaces(0), 3)), written(broken));
    const auto dictionary = PropertyList::dictionary({{PropertyList::Key("k", Options::unquoted), broken}},
                                                     PropertyList::DictionaryOptions::breakElementsOntoLines);
    // The dictionary passes its entries' level on: the key is at level 1, the nested array's
    // element at level 2, and its closing parenthesis lines up with the key.
    EXPECT_EQ(written(dictionary, Configuration(Configuration::Indentation::spaces(1))), "{\n k = (\n  x\n );\n}");
    EXPECT_EQ(written(PropertyList::dictionary({}, PropertyList::DictionaryOptions::breakElementsOntoLines),
                      Configuration(Configuration::Indentation::spaces(2), 2)),
              "{\n    }");
}

TEST(PropertyListWriter, DictionaryKeyOrder) {
    // No order: ascending bytes (upper case first); a literal out of order records its order.
    EXPECT_EQ(written(PropertyList::dictionary({{"b", "1"}, {"a", "2"}}, {})), "{\"b\" = \"1\";\"a\" = \"2\";}");
    EXPECT_EQ(written(PropertyList::dictionary(std::vector<PropertyList::Entry>{{"b", "1"}, {"a", "2"}, {"B", "3"}},
                                               std::nullopt)),
              "{\"B\" = \"3\";\"a\" = \"2\";\"b\" = \"1\";}");

    // An order that repeats keys or misses some: each key once at its first mention, the rest ascending.
    const auto irregular =
        PropertyList::dictionary(std::vector<PropertyList::Entry>{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}},
                                 std::vector<ByteString>{"c", "a", "c", "x"});
    // Traced through the order c, a, c, x: `c` and `a` are written, the second `c` is skipped, `x`
    // has no entry, and then the unmentioned `b` and `d` follow.
    EXPECT_EQ(written(irregular), "{\"c\" = \"3\";\"a\" = \"1\";\"b\" = \"2\";\"d\" = \"4\";}");
    // The stored order is returned as given; repeats and unknown keys are passed over only when
    // writing.
    EXPECT_EQ(irregular.order(), (std::vector<ByteString>{"c", "a", "c", "x"}));

    // A source that repeats a key writes every entry back as read.
    EXPECT_EQ(written(PropertyList::decode("{b=1;a=2;b=3;}")), "{b = 1;a = 2;b = 3;}");

    // The generic layout gives the same bytes as the value's own.
    const std::vector<std::pair<PropertyList::Key, PropertyList>> pairs{{"a", "1"}, {"b", "2"}, {"c", "3"}};
    std::string generic;
    // The callback writes each value using the configuration it is handed, which is how nested
    // values receive their level.
    PropertyList::encodeDictionary(
        pairs, generic, Configuration(), std::vector<ByteString>{"c", "a", "c"}, false,
        [](const PropertyList& value, std::string& out, const Configuration& nested) { value.encode(out, nested); });
    EXPECT_EQ(generic, "{\"c\" = \"3\";\"a\" = \"1\";\"b\" = \"2\";}");
}

TEST(PropertyListWriter, IrregularSourceFormsAreKept) {
    // Forms the writer would not produce (single quotes, mixed escapes, raw carriage returns, loose data) come
    // back as they were written.
    for (const std::string text : {"'abc'", "\"a\\nb\\012c\"", "\"a\\tb\\011c\"", "\"a\rb\"", "< 0A FF >", "\"\\x\""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(written(PropertyList::decode(text)), text);
    }
    // Once a program sets its options, the value is written from them.
    auto value = PropertyList::decode("'abc'");
    value.setStringOptions(Options::unquoted);
    EXPECT_EQ(written(value), "abc");
    // Taking the string out and wrapping it anew drops the single-quoted source form, so the
    // default options apply.
    EXPECT_EQ(written(PropertyList(*PropertyList::decode("'a b'").asString())), "\"a b\"");
    // Strings copied as read are written from their new options once those change.
    auto bare = PropertyList::decode("abc");
    bare.setStringOptions({});
    EXPECT_EQ(written(bare), "\"abc\"");
    auto quoted = PropertyList::decode("\"line\nfeed\"");
    quoted.setStringOptions(Options::escapedLineFeedsNamed);
    EXPECT_EQ(written(quoted), "\"line\\nfeed\"");
    EXPECT_EQ(written(PropertyList(*PropertyList::decode("\"x\"").asString(), Options::unquoted)), "x");
}

TEST(PropertyListWriter, QuotingTestAgreesWithTheWriter) {
    struct Case {
        std::string text;
        bool quoted;
    };
    const Case cases[] = {
        {"", false},  {"abc", false}, {"a/b", false}, {"1.5", false},        {"/", true},
        {"/a", true}, {"//x", true},  {"a b", true},  {"caf\xC3\xA9", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PropertyList::requiresQuoting(c.text), c.quoted);
        // The empty string is left out because the two differ there: `requiresQuoting` returns
        // false for it, yet the writer emits a pair of quotes.
        if (!c.text.empty()) {
            EXPECT_EQ(written(PropertyList::unquoted(ByteString(c.text))).front() == '"', c.quoted);
        }
    }
}

TEST(PropertyListWriter, ValuesThatWouldNotReadBackAreRefusedAndTheBufferKept) {
    // Decoding with a list of wanted keys gives a partial value, which must not be written as if
    // it were the whole.
    const auto partial = PropertyList::decode("{b = (1); a = 2;}", std::vector<std::string>{"a"});
    auto holder = PropertyList::dictionary({{"x", PropertyList("1")}});
    holder.set(PropertyList::Key("inner"), partial);
    // The partial value is placed at the top, in an array, in a dictionary and below several
    // containers, so a check of the outermost value alone would not pass.
    const PropertyList refused[] = {
        partial,
        PropertyList::array({partial}),
        holder,
        PropertyList::array({PropertyList::array({holder})}),
    };
    for (const auto& value : refused) {
        // The buffer starts with content so that any output written before the refusal would show.
        std::string out = "kept";
        EXPECT_THROW(value.encode(out), std::logic_error);
        EXPECT_EQ(out, "kept");
    }

    // Edits in place can nest a value past the limit the parser reads back.
    auto value = PropertyList::array({});
    PropertyList* innermost = &value;
    // `value` is itself the first level, so the loop adds one array fewer than the limit. With a
    // limit of 3 it would append twice and leave three nested arrays.
    for (int depth = 1; depth < PropertyList::maximumNestingDepth; ++depth) {
        innermost->append(PropertyList::array({}));
        innermost = innermost->elementMutable(0);
    }
    const auto deepest = value.encoded();
    EXPECT_EQ(PropertyList::decode(deepest), value) << "the deepest value the parser reads is written";
    // One more container inside the deepest array exceeds the limit by one level.
    innermost->append(PropertyList::dictionary({{"a", PropertyList("1")}}));
    std::string out = "kept";
    // `std::length_error` derives from `std::logic_error`, so a handler for the latter catches
    // both kinds of refusal.
    EXPECT_THROW(value.encode(out), std::length_error);
    EXPECT_EQ(out, "kept");
    // The limit counts from the value, not from the level it is written at.
    auto shallow = PropertyList::array({PropertyList::array({})});
    // Cleared first, since the leftover `kept` would satisfy the check for non-empty output.
    out.clear();
    shallow.encode(out, Configuration(Configuration::Indentation::spaces(1), 600));
    EXPECT_FALSE(out.empty());
}
