// The file names a UFO gets for glyph and layer names, checked against fontTools' userNameToFileName (Debian
// python3-fonttools), the rule UFO tools share: every glyph and layer name of the fixture fonts, named one after the
// other as a UFO writer names them, and names at the rule's edges.
//
// Kept different on purpose, so left out here:
// - the empty name is "_" (fontTools fails on it); NUL and the double quote become "_" as the list of illegal
//   characters that fontTools writes out means (its raw string keeps them as two-character entries that never
//   match: no file name holds NUL, and Windows refuses the quote);
// - lengths are counted in bytes, the file system's limit, where fontTools counts characters, so a name is cut
//   to fit 255 bytes; names of ASCII characters alone are cut at the same place;
// - a reserved part marked at the very end of a name already cut to the limit is cut again, where fontTools
//   answers a 256-character name;
// - names clash when their case-folded, composed forms are equal (fileNameCaseKey), where fontTools compares
//   lower-cased names: only names that differ in "ß" or in composition clash here and not there.

#include "host/GlyphFileName.hpp"
#include "host/ufo/UFOWriting.hpp"
#include "plist/PropertyList.hpp"
#include "testing/Fixtures.hpp"
#include "testing/ReferencePython.hpp"
#include "testing/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

struct NameSequence {
    std::string what;
    std::string prefix;
    std::string suffix;
    std::vector<std::string> names;
};

/// Appends the glyph names and the distinct layer names of one Glyphs file's glyphs.
void collectGlyphAndLayerNames(const PropertyList& glyph, std::vector<std::string>& glyphNames,
                               std::vector<std::string>& layerNames) {
    if (const auto name = glyph.stringAt("glyphname")) {
        glyphNames.emplace_back(*name);
    }
    if (const auto* layers = glyph.find("layers")) {
        for (const auto& layer : layers->elements()) {
            if (const auto name = layer.stringAt("name");
                name && std::find(layerNames.begin(), layerNames.end(), std::string(*name)) == layerNames.end()) {
                layerNames.emplace_back(*name);
            }
        }
    }
}

/// Per fixture font: its glyph names (".glif") and its layer names ("glyphs."), in file order.
std::vector<NameSequence> fixtureNameSequences(const std::filesystem::path& fonts) {
    std::vector<NameSequence> sequences;
    std::vector<std::filesystem::path> sources;
    for (const auto& entry : std::filesystem::directory_iterator(fonts)) {
        const auto extension = entry.path().extension();
        if (extension == ".glyphs" || extension == ".glyphspackage") {
            sources.push_back(entry.path());
        }
    }
    std::sort(sources.begin(), sources.end());
    for (const auto& source : sources) {
        std::vector<std::string> glyphNames;
        std::vector<std::string> layerNames;
        if (source.extension() == ".glyphs") {
            const auto font = PropertyList::decode(quorvel::testing::readFile(source));
            for (const auto& glyph : font.find("glyphs")->elements()) {
                collectGlyphAndLayerNames(glyph, glyphNames, layerNames);
            }
        } else {
            std::vector<std::filesystem::path> glyphFiles;
            for (const auto& entry : std::filesystem::directory_iterator(source / "glyphs")) {
                glyphFiles.push_back(entry.path());
            }
            std::sort(glyphFiles.begin(), glyphFiles.end());
            for (const auto& file : glyphFiles) {
                collectGlyphAndLayerNames(PropertyList::decode(quorvel::testing::readFile(file)), glyphNames,
                                          layerNames);
            }
        }
        const auto font = source.filename().string();
        sequences.push_back({font + " glyphs", "", ".glif", std::move(glyphNames)});
        sequences.push_back({font + " layers", "glyphs.", "", std::move(layerNames)});
    }
    return sequences;
}

/// Names at the edges of the rule, each sequence named in turn so that later names meet earlier files.
std::vector<NameSequence> edgeNameSequences() {
    const std::vector<std::string> edges{
        // Capitals, also in every part, and underscores.
        "a", "A", "AE", "Ae", "aE", "a.alt", "A.alt", "A.Alt", "A.aLt", "A.alT", "T_H", "T_h", "F_F_I",
        "Aacute_V.swash",
        // A leading full stop, reserved device names in any part, and names that only look reserved.
        ".notdef", ".", "..", "...a", "con", "CON", "con.alt", "alt.con", "prn", "aux", "clock$", "nul", "com1", "com4",
        "com5", "com9", "lpt1", "lpt3", "lpt4", "lpt9", "con1", "a.con.b", "Con",
        // Illegal characters and control characters.
        "a*b", "a+b", "a/b", "a:b", "a<b", "a>b", "a?b", "a[b", "a\\b", "a]b", "a|b", "a\tb", "a\nb", "a\x01b",
        "a\x1f"
        "b",
        "a\x7f"
        "b",
        "a b", "a~b", "a%b", "a#b", "a'b", "a,b", "a;b", "a=b", "a@b", "a^b", "a`b", "a{b}", "a!b", "a&b", "a$b",
        "a(b)",
        // Letters beyond ASCII: capitals of other scripts, title case, letters without case, and the ones whose
        // lower case is special (dotted capital I, sharp s, Kelvin and Ohm signs).
        "\xC3\x81", "\xC3\xA9", "\xCE\xA3", "\xCF\x83", "\xC7\x85", "\xC4\xB0", "\xC3\x9F", "\xE1\xBA\x9E",
        "\xE2\x84\xAA", "\xE2\x84\xA6", "\xEF\xBC\xA1", "\xEF\xBD\x81", "\xE1\x8E\xA0", "\xF0\x90\x90\x80",
        "\xF0\x9E\xA4\x80", "\xD0\x96", "\xD0\xB6", "\xD4\xB1", "\xE2\x85\xA0", "\xE2\x93\x90", "\xE2\x92\xB6",
        "\xE4\xB8\x80", "\xD8\xA7", "\xF0\x9F\x98\x80", "A\xCC\x81", "uni0041.\xC3\x89",
        // Names that clash once written: differing only in illegal characters or in a leading full stop.
        "x/y", "x:y", "x|y", ".z", "_z", "clash", "clash", "clash",
        // Long names of ASCII characters: at the limit, past it, and clashing there.
        std::string(240, 'l'), std::string(241, 'l'), std::string(250, 'l'), std::string(260, 'l'),
        std::string(260, 'l'), std::string(300, 'L'), std::string(251, 'm') + ".con",
        std::string(230, 'n') + "." + std::string(30, 'N')};
    return {{"edges as glyphs", "", ".glif", edges}, {"edges as layers", "glyphs.", "", edges}};
}

/// Our file names for each sequence, each file taken from then on.
std::vector<std::vector<std::string>> ourFileNames(const std::vector<NameSequence>& sequences) {
    std::vector<std::vector<std::string>> answers;
    for (const auto& sequence : sequences) {
        std::set<std::string> taken;
        auto& named = answers.emplace_back();
        for (const auto& name : sequence.names) {
            named.push_back(host::ufo::fileNameForName(name, taken, sequence.prefix, sequence.suffix));
            taken.insert(host::fileNameCaseKey(named.back()));
        }
    }
    return answers;
}

} // namespace

TEST(UFOFileNames, agreeWithFontToolsForEveryFixtureNameAndTheRulesEdges) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    QUORVEL_REQUIRE_PYTHON_MODULE("fontTools.misc.filenames");
    auto sequences = fixtureNameSequences(fonts);
    ASSERT_GT(sequences.size(), 10u);
    for (auto& edges : edgeNameSequences()) {
        sequences.push_back(std::move(edges));
    }

    quorvel::testing::TemporaryFolder folder;
    auto input = nlohmann::json::array();
    for (const auto& sequence : sequences) {
        input.push_back({{"prefix", sequence.prefix}, {"suffix", sequence.suffix}, {"names", sequence.names}});
    }
    std::ofstream(folder.path / "names.json") << input.dump();
    const auto run = quorvel::testing::runReferencePython(std::filesystem::path(QUORVEL_SOURCE_DIR) / "host" / "tests" /
                                                              "ufo_file_names.py",
                                                          {(folder.path / "names.json").string()});
    ASSERT_EQ(run.status, 0) << "fontTools did not finish";
    const auto theirs = nlohmann::json::parse(run.output).get<std::vector<std::vector<std::string>>>();
    const auto ours = ourFileNames(sequences);
    ASSERT_EQ(theirs.size(), sequences.size());

    std::size_t compared = 0;
    for (std::size_t index = 0; index < sequences.size(); ++index) {
        SCOPED_TRACE(sequences[index].what);
        ASSERT_EQ(theirs[index].size(), sequences[index].names.size());
        for (std::size_t at = 0; at < sequences[index].names.size(); ++at) {
            EXPECT_EQ(ours[index][at], theirs[index][at]) << "name \"" << sequences[index].names[at] << "\"";
            EXPECT_LE(ours[index][at].size(), 255u);
            ++compared;
        }
    }
    EXPECT_GT(compared, 1000u);
}

TEST(UFOFileNames, keepWithinTheFileSystemWhereFontToolsWouldNot) {
    struct Case {
        const char* what;
        std::string name;
        std::string expected;
    };
    const std::string longCapitals = [] {
        std::string text;
        for (int i = 0; i < 100; ++i) {
            text += "\xC3\x84"; // "Ä", two bytes and an underscore each once written
        }
        return text;
    }();
    std::string cutCapitals;
    while (cutCapitals.size() + 3 <= 255 - 5) {
        cutCapitals += "\xC3\x84_";
    }
    for (const auto& c : {Case{"the empty name", "", "_.glif"}, Case{"a double quote", "a\"b", "a_b.glif"},
                          Case{"NUL", std::string("a\0b", 3), "a_b.glif"},
                          Case{"a long name cut in bytes, between characters", longCapitals, cutCapitals + ".glif"},
                          Case{"a reserved part marked at the limit", std::string(246, 'm') + ".con",
                               std::string(246, 'm') + "._co.glif"}}) {
        SCOPED_TRACE(c.what);
        const auto name = host::ufo::fileNameForName(c.name, {}, "", ".glif");
        EXPECT_EQ(name, c.expected);
        EXPECT_LE(name.size(), 255u);
    }
}
