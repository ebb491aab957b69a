/*
 * Checks property list values from the inside out: byte strings and keys, then equality, access
 * and edits on whole trees, then numbers, the JSON form and lookups in large dictionaries. Many
 * trees come from decode on a short text, and encoded shows what an edit left in place. Two kinds
 * of sameness run through the cases: operator== also weighs quoting, separators and entry order,
 * while valueEquals, plain and plainHash go by content alone.
 */
#include "plist/PropertyListNumber.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <thread>

using namespace quorvel;
using Options = PropertyList::StringOptions;
using Number = PropertyList::Number;

// Counts go by bytes, not characters. The flag given as second argument takes part in equality, so
// the same two bytes can compare unequal.
TEST(ByteString, FlagsOrderAndEquality) {
    EXPECT_TRUE(ByteString("").isASCII());
    EXPECT_TRUE(ByteString("").isEmpty());
    EXPECT_FALSE(ByteString("\xC3\xA9").isASCII());
    EXPECT_EQ(ByteString("\xC3\xA9").count(), 2u);
    EXPECT_NE(ByteString("\xC3\xA9", true), ByteString("\xC3\xA9"));
    EXPECT_LT(ByteString("B"), ByteString("a"));
    EXPECT_LT(ByteString("ab"), ByteString("abc"));
    // Bytes compare as unsigned: z is 0x7A and sorts below 0xC3, which would be negative as a
    // signed char.
    EXPECT_LT(ByteString("z"), ByteString("\xC3\xA9"));
    EXPECT_LT(ByteString("\xC3\xA9"), ByteString("\xC3\xA9x"));
    // Short texts live in the word, longer ones in a shared block: both compare and hash alike.
    const ByteString longer("a text longer than six bytes");
    const ByteString copy = longer;
    EXPECT_EQ(copy, ByteString("a text longer than six bytes"));
    EXPECT_EQ(copy.hash(), ByteString("a text longer than six bytes").hash());
    EXPECT_EQ(ByteString("say \"\n").debugDescription(), "\"say \\\"\\n\"");
    EXPECT_TRUE(ByteString::isAllASCII(std::string_view("0123456789abcdefghij")));
    // The high byte is the twentieth and last, so a check that takes eight bytes at a time must
    // also see the tail.
    EXPECT_FALSE(ByteString::isAllASCII(std::string_view("0123456789abcdefghi\x80")));
}

// Quoting stays out of a key's equality and hash, unlike a value's equality, so a quoted key
// matches a bare one.
TEST(PropertyListValue, KeysEqualByTextAlone) {
    const PropertyList::Key bare("a", Options::unquoted);
    const PropertyList::Key quoted("a");
    EXPECT_EQ(bare, quoted);
    EXPECT_EQ(bare.hash(), quoted.hash());
}

TEST(PropertyListValue, EqualityWithAndWithoutFormatting) {
    const auto bare = PropertyList::unquoted("1");
    const auto quoted = PropertyList("1");
    EXPECT_FALSE(bare == quoted);
    EXPECT_TRUE(bare.valueEquals(quoted));

    const auto arrays = std::pair{PropertyList::decode("(a, b,)"), PropertyList::decode("(a,b)")};
    EXPECT_FALSE(arrays.first == arrays.second);
    EXPECT_TRUE(arrays.first.valueEquals(arrays.second));

    // Only the order of the entries differs, which operator== counts. Equal content must also give
    // equal plain hashes, even when the dictionaries are nested in an array.
    const auto ordered = PropertyList::decode("{b = 1; a = 2;}");
    const auto ascending = PropertyList::decode("{a = 2; b = 1;}");
    EXPECT_FALSE(ordered == ascending);
    EXPECT_TRUE(ordered.valueEquals(ascending));
    EXPECT_EQ(ordered.plain(), ascending.plain());
    EXPECT_EQ(PropertyList::array({ordered}).plainHash(), PropertyList::array({ascending}).plainHash());
    EXPECT_TRUE(PropertyList::decode("{a = 2; b = 1;}") == ascending);
    EXPECT_EQ(PropertyList::decode("{a = 2; b = 1;}").hash(), ascending.hash());

    EXPECT_FALSE(PropertyList::decode("{a = 1;}").valueEquals(PropertyList::decode("{a = 1; b = 2;}")));
    // Source forms kept as written are formatting too.
    EXPECT_FALSE(PropertyList::decode("'abc'") == PropertyList::decode("\"abc\""));
    EXPECT_TRUE(PropertyList::decode("'abc'").valueEquals(PropertyList::decode("\"abc\"")));
    EXPECT_FALSE(PropertyList::decode("<0A>") == PropertyList::decode("<0a>"));
    // One zero byte is not the text 00: valueEquals ignores formatting but keeps the kinds apart.
    EXPECT_FALSE(PropertyList::decode("<00>").valueEquals(PropertyList("00")));
}

// A wrong kind, an absent key or an index out of range answers with nothing: the list has two
// elements, so 2, 5 and -1 all miss.
TEST(PropertyListValue, TypedAccess) {
    const auto value = PropertyList::decode("{list = (x, y); data = <01>; name = \"A\";}");
    EXPECT_FALSE(value.find("data")->asString());
    EXPECT_FALSE(value.find("name")->asArray());
    EXPECT_EQ(value.stringAt("name"), "A");
    EXPECT_EQ(value["list"]->at(1)->stringView(), "y");
    EXPECT_EQ(value["list"]->at(2), nullptr);
    EXPECT_EQ(value["list"]->at(-1), nullptr);
    EXPECT_FALSE((*value["list"])[5]);
    EXPECT_FALSE(value["missing"]);
    EXPECT_FALSE((*value["name"])["a"]);
    EXPECT_EQ(value.find("list")->find("x"), nullptr);
    EXPECT_EQ(value.asDictionary()->size(), 3u);
    EXPECT_TRUE(value.order());
}

TEST(PropertyListValue, LiteralsRecordOrderOnlyWhenNeeded) {
    EXPECT_FALSE(PropertyList::dictionary({{"x", "1"}, {"y", "2"}, {"z", "3"}}).order());
    EXPECT_EQ(PropertyList::dictionary({{"z", "1"}, {"x", "2"}}).order(), (std::vector<ByteString>{"z", "x"}));
    // The later value wins and count sees one entry, yet the recorded order keeps both mentions.
    // Writing gives the key once.
    const auto repeated = PropertyList::dictionary({{"a", "1"}, {"a", "2"}});
    EXPECT_EQ(repeated.count(), 1u);
    EXPECT_EQ(repeated.order(), (std::vector<ByteString>{"a", "a"}));
    EXPECT_EQ(repeated.encoded(), "{\"a\" = \"2\";}");
    EXPECT_FALSE(PropertyList::dictionary({}).order());
    EXPECT_EQ(PropertyList::array({}).count(), 0u);
}

TEST(PropertyListValue, EditsChangeOnlyTheirCopyAndKeepUntouchedBytes) {
    const std::string text = "{\nglyphs = (\n{\nglyphname = A;\nlayers = (\n{\nwidth = 500;\n}\n);\n},\n{\n"
                             "glyphname = \"B\";\n}\n);\nname = 'x';\n}";
    const auto original = PropertyList::decode(text);
    auto edited = original;
    // This pointer is used again after the change further down in layers, so editing a nested
    // value must leave its parents in place.
    auto* glyph = edited.findMutable("glyphs")->elementMutable(0);
    glyph->findMutable("layers")->elementMutable(0)->set("width", PropertyList::integer(600));
    // The glyph's keys were ascending, so the new one goes to its sorted place ahead of glyphname,
    // not to the end. It is written quoted, as its key was made without the unquoted option.
    glyph->set("color", PropertyList::integer(4));
    edited.findMutable("glyphs")->append(
        PropertyList::dictionary({{PropertyList::Key("glyphname", Options::unquoted), PropertyList::unquoted("C")}},
                                 PropertyList::DictionaryOptions::breakElementsOntoLines));
    EXPECT_EQ(original.encoded(), text);
    EXPECT_EQ(edited.encoded(),
              "{\nglyphs = (\n{\n\"color\" = 4;\nglyphname = A;\nlayers = (\n{\nwidth = 600;\n}\n);\n},\n{\n"
              "glyphname = \"B\";\n},\n{\nglyphname = C;\n}\n);\nname = 'x';\n}");

    auto removed = original;
    // Element 1 is edited before element 0 goes, since a removal moves later elements down by one.
    // The emptied dictionary still writes its line break between the braces.
    EXPECT_TRUE(removed.findMutable("glyphs")->elementMutable(1)->remove("glyphname"));
    EXPECT_FALSE(removed.remove("missing"));
    removed.findMutable("glyphs")->removeElement(0);
    EXPECT_EQ(removed.encoded(), "{\nglyphs = (\n{\n}\n);\nname = 'x';\n}");
    EXPECT_EQ(original.encoded(), text);
}

// Eight threads copy, search and compare one value 2000 times each without a lock, so all 16000
// rounds must succeed.
TEST(PropertyListValue, SharedValuesAreReadFromManyThreads) {
    const auto value = PropertyList::decode("{a = (1, 2, 3); b = \"a longer text here\";}");
    std::vector<std::thread> threads;
    std::atomic<int> equal{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                PropertyList copy = value;
                auto b = copy["b"];
                if (b && b->stringView() == "a longer text here" && copy == value) {
                    ++equal;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(equal.load(), 16000);
}

TEST(PropertyListNumbers, ReadingNumbers) {
    struct Case {
        std::string text;
        std::optional<Number> expected;
    };
    // An unquoted text is a number if it has an optional minus, digits and at most one full stop;
    // a plus sign or an exponent leaves it a string. Without a full stop it is an integer while it
    // fits 64 bits: 9223372036854775807 does, one more becomes a double.
    const Case cases[] = {
        {"007", Number(std::int64_t(7))},
        {"-0", Number(std::int64_t(0))},
        {"1.5", Number(1.5)},
        {"1.", Number(1.0)},
        {"-.5", Number(-0.5)},
        {"99999999999999999999", Number(1e20)},
        {"9223372036854775807", Number(std::numeric_limits<std::int64_t>::max())},
        {"9223372036854775808", Number(9223372036854775808.0)},
        {"-9223372036854775808", Number(std::numeric_limits<std::int64_t>::min())},
        {"-", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1e5", std::nullopt},
        {"+1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = PropertyList::unquoted(ByteString(c.text)).numberValue();
        ASSERT_EQ(value.has_value(), c.expected.has_value());
        if (value) {
            EXPECT_EQ(*value, *c.expected);
            // Equality can't tell the kinds apart, since integer 1 equals 1.0, so the kind is
            // compared separately.
            EXPECT_EQ(value->isInt(), c.expected->isInt());
        }
    }
    EXPECT_FALSE(PropertyList("42").numberValue());
    // fromText accepts more than numberValue: the plus sign and the exponent refused in the table
    // above.
    EXPECT_EQ(Number::fromText("+1"), Number(std::int64_t(1)));
    EXPECT_TRUE(Number::fromText("1e5")->isFloat());
}

TEST(PropertyListNumbers, WritingNumbersReadsBack) {
    EXPECT_FALSE(PropertyList::number(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(PropertyList::number(std::numeric_limits<double>::quiet_NaN()));
    // The text must pass numberValue, which refuses exponents, so 1e20 and 1e-7 have to be spelled
    // out in digits. It must also keep a full stop: 3.0 written as 3 would read back as an
    // integer.
    for (double value : {2.5, 1e20, 1e-7, -0.0, 3.0, 1.7976931348623157e308, 5e-324, 0.1}) {
        SCOPED_TRACE(value);
        const auto written = *PropertyList::number(value);
        EXPECT_EQ(written.stringOptions(), Options::unquoted);
        EXPECT_TRUE(written.asString()->isASCII());
        const auto back = written.numberValue();
        ASSERT_TRUE(back) << *written.stringView();
        EXPECT_TRUE(back->isFloat());
        EXPECT_EQ(back->floatValue(), value);
    }
    EXPECT_EQ(PropertyList::integer(-42).encoded(), "-42");
}

TEST(PropertyListNumbers, ArithmeticComparisonAndOverflow) {
    EXPECT_EQ(Number(std::int64_t(1)), Number(1.0));
    // Numbers that compare equal must hash alike, or a hash table could hold 1 and 1.0 as two
    // keys.
    EXPECT_EQ(Number(std::int64_t(1)).hash(), Number(1.0).hash());
    EXPECT_EQ(Number(0.0).hash(), Number(-0.0).hash());
    EXPECT_EQ(Number(std::int64_t(2)) + Number(0.5), Number(2.5));
    EXPECT_TRUE((Number(std::int64_t(3)) * Number(std::int64_t(4))).isInt());
    EXPECT_LT(Number(std::int64_t(1)), Number(1.5));
    const Number nan(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(nan < Number(1.0));
    // Unlike <= on plain doubles, this acts as the negation of 1.0 < nan, which is false, so it
    // answers true.
    EXPECT_TRUE(nan <= Number(1.0));
    EXPECT_EQ(Number(std::int64_t(-5)).magnitude(), PropertyList::Number::Magnitude(std::uint64_t(5)));
    EXPECT_EQ(Number(-2.0).magnitude(), PropertyList::Number::Magnitude(2.0));
    // Integer results outside 64 bits wrap around (defined), as do the lowest value's negation and magnitude.
    const auto lowest = std::numeric_limits<std::int64_t>::min();
    const auto highest = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(Number(highest) + Number(std::int64_t(1)), Number(lowest));
    // Negating -2^63 gives 2^63, one past the highest value, and wraps to the lowest again. The
    // magnitude is unsigned and holds 2^63.
    EXPECT_EQ(-Number(lowest), Number(lowest));
    EXPECT_EQ(Number(lowest).magnitude(), PropertyList::Number::Magnitude(std::uint64_t(1) << 63));
    EXPECT_EQ(Number(highest) * Number(std::int64_t(2)), Number(std::int64_t(-2)));
    EXPECT_EQ(PropertyList::Number::Magnitude(std::uint64_t(1)) - PropertyList::Number::Magnitude(std::uint64_t(2)),
              PropertyList::Number::Magnitude(std::numeric_limits<std::uint64_t>::max()));
    // 2^63 is past the signed range but exact as a double. One more needs 64 significant bits
    // where a double has 53, so the conversion answers nothing.
    EXPECT_EQ(Number::exactly(std::uint64_t(1) << 63), Number(9223372036854775808.0));
    EXPECT_FALSE(Number::exactly((std::uint64_t(1) << 63) + 1));
    EXPECT_EQ(Number(std::int64_t(3)).distance(Number(std::int64_t(5))), Number(std::int64_t(2)));
}

TEST(PropertyListValue, CodedForm) {
    const auto value = PropertyList::decode(
        "{a = 42; b = \"42\"; c = 007; d = -0; e = -1.5; f = 1.2.3; g = 1e5; h = -; i = 99999999999999999999; "
        "j = <0aff>; k = (x, {y = 1;});}");
    // Unquoted strings become JSON numbers by the rules of numberValue, so 42 and "42" come out
    // differently and 1e5 stays text. Data becomes an array of byte values.
    const auto json = value.toJson();
    EXPECT_EQ(json["a"], 42);
    EXPECT_EQ(json["b"], "42");
    EXPECT_EQ(json["c"], 7);
    EXPECT_EQ(json["d"], 0);
    EXPECT_EQ(json["e"], -1.5);
    EXPECT_EQ(json["f"], "1.2.3");
    EXPECT_EQ(json["g"], "1e5");
    EXPECT_EQ(json["h"], "-");
    EXPECT_EQ(json["i"], 1e20);
    EXPECT_EQ(json["j"], nlohmann::json::parse("[10, 255]"));
    EXPECT_EQ(json["k"], nlohmann::json::parse(R"(["x", {"y": 1}])"));
    EXPECT_EQ(PropertyList::Key("k").toJson(), "k");
}

TEST(PropertyListValue, LargeDictionariesSortKeysThatShareTheirFirstEightBytes) {
    // The index and the search for repeated keys order keys by their first eight bytes first: keys that share them,
    // keys that are prefixes of others, bytes above 0x7f and an empty key must still be told apart. Many keys are
    // sorted by another method than a few.
    for (const int shared : {40, 1500}) {
        SCOPED_TRACE(shared);
        // sharedPr is exactly eight bytes, so sharedPr7 and sharedPrefix7 tie on them and the rest
        // must decide. The rounds make 85 and 3005 distinct keys.
        std::vector<std::string> keys{"", "s", "sa", "\"z\u00e9\"", "\"\u00e9\""};
        for (int i = shared; i > 0; --i) {
            keys.push_back("sharedPrefix" + std::to_string(i));
            keys.push_back("sharedPr" + std::to_string(i));
        }
        std::string text = "{";
        for (std::size_t i = 0; i < keys.size(); ++i) {
            text += (keys[i].empty() ? "\"\"" : keys[i]) + " = " + std::to_string(i) + ";";
        }
        const auto repeated = text + "sharedPrefix7 = again;}";
        for (const auto& source : {text + "}", repeated}) {
            SCOPED_TRACE(source.size());
            const auto value = PropertyList::decode(source);
            for (std::size_t i = 0; i < keys.size(); ++i) {
                const auto keyValue = PropertyList::decode(keys[i].empty() ? "\"\"" : keys[i]);
                const auto key = keyValue.stringView();
                ASSERT_TRUE(key);
                const auto* found = value.find(*key);
                ASSERT_NE(found, nullptr) << keys[i];
                // The last value of a repeated key wins, and count includes the key once.
                const bool overridden = source == repeated && keys[i] == "sharedPrefix7";
                EXPECT_EQ(found->stringView(), overridden ? "again" : std::to_string(i)) << keys[i];
            }
            EXPECT_EQ(value.count(), keys.size());
            EXPECT_EQ(value.find("sharedPrefix"), nullptr);
            EXPECT_EQ(PropertyList::decode(value.encoded()), value);
        }
    }
}

TEST(PropertyListValue, LookupsInLargeDictionariesInRecordedOrder) {
    // Keys in descending order are recorded; beyond a few dozen keys lookups go through an index.
    for (const int count : {5, 33, 200, 5000}) {
        SCOPED_TRACE(count);
        std::string text = "{";
        for (int i = count; i > 0; --i) {
            text += "k" + std::to_string(i) + " = " + std::to_string(i) + ";";
        }
        // From 33 on this repeats k7, and find must answer with the later value. With 5 it is a
        // new key, and k6 is still missing.
        text += "k7 = last;}";
        auto value = PropertyList::decode(text);
        ASSERT_TRUE(value.hasRecordedOrder());
        for (int i = 1; i <= count; ++i) {
            const auto* found = value.find("k" + std::to_string(i));
            ASSERT_NE(found, nullptr) << i;
            EXPECT_EQ(found->stringView(), i == 7 ? "last" : std::to_string(i));
        }
        EXPECT_EQ(value.find("k0"), nullptr);
        EXPECT_EQ(value.find("k" + std::to_string(count + 1)), nullptr);
        EXPECT_EQ(value.find(""), nullptr);
        // The braces are taken off and put back, so the whole text is expected: decoding keeps
        // both k7 entries for writing, unlike the literal dictionary above.
        EXPECT_EQ(value.encoded(), "{" + text.substr(1, text.size() - 2) + "}");
        // Edited copies look up alike.
        value.set(PropertyList::Key("k1"), PropertyList("one"));
        // A replaced value, an added key and an untouched one must all be found, so lookups have
        // to follow the edited entries.
        value.set(PropertyList::Key("a"), PropertyList("new"));
        EXPECT_EQ(value.find("k1")->stringView(), "one");
        EXPECT_EQ(value.find("a")->stringView(), "new");
        EXPECT_EQ(value.find("k2")->stringView(), "2");
    }
}
