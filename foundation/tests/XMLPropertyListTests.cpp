/*
 * Checks the decoding of XML property lists into JSON, the errors for malformed ones, and the path
 * from real UFO files to their models. The first two tests are tables whose bodies are mostly
 * wrapped by one helper into a complete document. The error table compares the kind, a fragment of
 * the message and, where given, the coding path. The last test feeds the decoded JSON on into
 * MetaInfo and LayerContents, so it covers both stages together.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "foundation/DecodingError.hpp"
#include "foundation/UFOLayerContents.hpp"
#include "foundation/UFOMetaInfo.hpp"
#include "foundation/XMLPropertyList.hpp"
#include "testing/Fixtures.hpp"

namespace quorvel {
namespace {

using Json = nlohmann::ordered_json;

std::string document(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

TEST(XMLPropertyListTests, valuesDecode) {
    struct Case {
        const char* name;
        std::string body;
        Json expected;
    };
    // Json keeps insertion order and compares it, so the dictionary cases check the order of keys
    // as well as their values. Numbers are trimmed while strings keep their white space. Integers
    // reach from -2^63 up to 2^64 - 1, the upper end needing an unsigned value. A date stays a
    // string, as JSON has no such type. In the data case white space is skipped: AAEC gives 0, 1,
    // 2 and /w== gives 255.
    const Case cases[] = {
        {"string", "<string>a &amp; b &lt;c&gt;</string>", "a & b <c>"},
        {"empty string", "<string/>", ""},
        {"string keeps white space", "<string>  two\n lines </string>", "  two\n lines "},
        {"CDATA", "<string><![CDATA[<x>]]></string>", "<x>"},
        {"character reference", "<string>&#x41;&#66;</string>", "AB"},
        {"integer", "<integer> -42 </integer>", -42},
        {"large integer", "<integer>18446744073709551615</integer>", 18446744073709551615ull},
        {"smallest integer", "<integer>-9223372036854775808</integer>", INT64_MIN},
        {"hexadecimal integer", "<integer>0x1F</integer>", 31},
        {"real", "<real>-0.5</real>", -0.5},
        {"real with exponent", "<real>1e3</real>", 1000.0},
        {"booleans", "<array><true/><false/></array>", Json::array({true, false})},
        {"date", "<date>2018-06-15T11:22:00Z</date>", "2018-06-15T11:22:00Z"},
        {"data", "<data>\n\tAAEC\n\t/w==\n</data>", Json::binary({0, 1, 2, 255})},
        {"empty dictionary", "<dict/>", Json::object()},
        {"dictionary keeps file order", "<dict><key>b</key><integer>1</integer><key>a</key><string>x</string></dict>",
         Json::parse(R"({"b": 1, "a": "x"})", nullptr, true, false)},
        {"repeated key keeps its place, takes the last value",
         "<dict><key>a</key><integer>1</integer><key>b</key><true/><key>a</key><integer>2</integer></dict>",
         Json::parse(R"({"a": 2, "b": true})")},
        {"nested", "<array><array><string>public.default</string><string>glyphs</string></array></array>",
         Json::array({Json::array({"public.default", "glyphs"})})},
        {"comments are skipped", "<!-- c --><dict><!-- d --><key>k</key><!-- e --><string>v</string></dict>",
         Json::parse(R"({"k": "v"})")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XMLPropertyList::decode(document(c.body)), c.expected) << c.name;
    }
}

TEST(XMLPropertyListTests, malformedInputIsRefusedWithItsPlace) {
    struct Case {
        const char* name;
        std::string text;
        DecodingError::Kind kind;
        DecodingError::CodingPath path;
        const char* message;
    };
    using K = DecodingError::Kind;
    // One level more than allowed. The expected message spells out the limit as 128, so changing
    // maximumNestingDepth means changing that text as well.
    std::string deep;
    for (int i = 0; i < XMLPropertyList::maximumNestingDepth + 1; ++i) {
        deep += "<array>";
    }
    // Closing every array keeps the document well-formed, so its depth is the only thing left to
    // refuse.
    for (int i = 0; i < XMLPropertyList::maximumNestingDepth + 1; ++i) {
        deep += "</array>";
    }
    // Each dictionary opens in the place of the previous one's value and none is closed. The error
    // expected here names a line, unlike the one for the depth limit above.
    std::string unclosed;
    for (int i = 0; i < 300; ++i) {
        unclosed += "<dict><key>k</key>";
    }
    // An empty path here means the path is not compared. Path steps are the array index as text,
    // such as "0", or the dictionary key. The out-of-range integers lie just one beyond the
    // limits: 18446744073709551616 is 2^64 and -9223372036854775809 is one below -2^63. Entity
    // references are refused even when the document itself defines them, whether inline or by
    // naming a file; an undefined one is reported with its line instead.
    const Case cases[] = {
        {"empty input", "", K::dataCorrupted, {}, "Line"},
        {"not XML", "{a = 1;}", K::dataCorrupted, {}, "Line 1"},
        {"unclosed", document("<dict><key>a</key><string>x</string>"), K::dataCorrupted, {}, "Line"},
        {"no plist root", "<dict/>", K::dataCorrupted, {}, "Expected a <plist> document"},
        {"empty plist", document(""), K::dataCorrupted, {}, "holds no value"},
        {"two values", document("<true/><false/>"), K::dataCorrupted, {}, "more than one value"},
        {"unknown element", document("<array><float>1</float></array>"), K::dataCorrupted, {"0"}, "<float>"},
        {"value without key", document("<dict><string>x</string></dict>"), K::typeMismatch, {}, "Expected a <key>"},
        {"key without value", document("<dict><key>a</key></dict>"), K::dataCorrupted, {}, "\"a\" has no value"},
        {"key outside dictionary", document("<array><key>a</key></array>"), K::typeMismatch, {"0"}, "<key>"},
        {"element inside string",
         document("<dict><key>a</key><string>x<b/></string></dict>"),
         K::dataCorrupted,
         {"a"},
         "something other than text"},
        {"bad integer",
         document("<dict><key>n</key><integer>1.5</integer></dict>"),
         K::dataCorrupted,
         {"n"},
         "not an integer"},
        {"integer out of range",
         document("<integer>18446744073709551616</integer>"),
         K::dataCorrupted,
         {},
         "not an integer in range"},
        {"negative out of range",
         document("<integer>-9223372036854775809</integer>"),
         K::dataCorrupted,
         {},
         "not an integer in range"},
        {"not finite", document("<real>inf</real>"), K::dataCorrupted, {}, "not a finite number"},
        {"real out of range", document("<real>1e999</real>"), K::dataCorrupted, {}, "not a finite number"},
        {"bad base64", document("<data>AA*A</data>"), K::dataCorrupted, {}, "base64"},
        {"text in true", document("<true>yes</true>"), K::dataCorrupted, {}, "holds text"},
        {"stray text", document("<array>x<true/></array>"), K::dataCorrupted, {}, "Text outside a value"},
        {"content after plist", document("<true/>") + "<plist><true/></plist>", K::dataCorrupted, {}, "Line"},
        {"too deep", document(deep), K::dataCorrupted, {}, "Nested deeper than 128"},
        {"deeper than the XML reader allows", document(unclosed), K::dataCorrupted, {}, "Line"},
        {"undefined entity", document("<string>&nope;</string>"), K::dataCorrupted, {}, "Line"},
        {"internal entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY e \"boom\">]>\n<plist><string>&e;</string></plist>",
         K::dataCorrupted,
         {},
         "Entity references are not allowed"},
        {"external entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE plist [<!ENTITY e SYSTEM \"/etc/passwd\">]>\n"
         "<plist><string>&e;</string></plist>",
         K::dataCorrupted,
         {},
         "Entity references are not allowed"},
    };
    for (const auto& c : cases) {
        try {
            const auto value = XMLPropertyList::decode(c.text);
            // Not fatal, so the remaining cases still run, and the dump shows what was wrongly
            // accepted.
            ADD_FAILURE() << c.name << ": decoded as " << value.dump();
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name << ": " << error.what();
            if (!c.path.empty()) {
                EXPECT_EQ(error.codingPath(), c.path) << c.name << ": " << error.what();
            }
            // Only a fragment is searched for, so the wording around it can change without
            // breaking the table.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.name << ": " << error.what();
        }
    }
}

TEST(XMLPropertyListTests, fixtureUFOMetadataDecodesIntoTheModels) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    const auto ufo = fonts / "TestReencode-Regular.ufo";

    // Decoding takes two steps: the XML becomes plain JSON, and the model then checks and picks
    // out its own keys.
    const auto meta = UFO::MetaInfo::decode(XMLPropertyList::decode(testing::readFile(ufo / "metainfo.plist")));
    EXPECT_EQ(meta.formatVersion, (UFO::MetaInfo::FormatVersion{3, 0}));
    EXPECT_EQ(meta.creator, "org.robofab.ufoLib");

    const auto layers =
        UFO::LayerContents::decode(XMLPropertyList::decode(testing::readFile(ufo / "layercontents.plist")));
    EXPECT_EQ(layers.definitions, (UFO::LayerContents::Definitions{{"public.default", "glyphs"}}));

    // No model is used for this file, so the raw JSON is walked. Pairs in a vector, unlike a map,
    // also compare the order in which the glyphs stand in the file.
    const auto contents = XMLPropertyList::decode(testing::readFile(ufo / "glyphs" / "contents.plist"));
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& [name, file] : contents.items()) {
        files.emplace_back(name, file.get<std::string>());
    }
    EXPECT_EQ(files, (std::vector<std::pair<std::string, std::string>>{{"A", "A_.glif"},
                                                                       {"A.alt", "A_.alt.glif"},
                                                                       {"B", "B_.glif"},
                                                                       {"C", "C_.glif"},
                                                                       {"D", "D_.glif"},
                                                                       {"space", "space.glif"}}));

    // JSON numbers compare by value across integer and floating-point types, so -200.0 matches
    // whether the file holds an integer or a real.
    const auto info = XMLPropertyList::decode(testing::readFile(ufo / "fontinfo.plist"));
    EXPECT_EQ(info["familyName"], "Test Reencode");
    EXPECT_EQ(info["unitsPerEm"], 1000);
    EXPECT_EQ(info["descender"], -200.0);
}

} // namespace
} // namespace quorvel
