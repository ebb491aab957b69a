/*
 * Checks the absolute and relative path types: how text becomes a path, how paths are compared,
 * taken apart and joined, and which input is refused. Most tests walk a table of texts and
 * expected bytes, building their paths through the helpers absolute and relative. Plain
 * construction tidies separators only, so "." and ".." survive and Unicode spellings stay distinct
 * unless a precomposing constructor or the unicodeEquality option is used. Refusal mostly shows as
 * an empty optional; two misuses end the process and are covered by death tests.
 */
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/RelativeFilePath.hpp"

namespace quorvel {
namespace {

// "é" precomposed and as "e" + COMBINING ACUTE ACCENT.
constexpr std::string_view precomposedE = "\xC3\xA9";
// The two spellings look alike but take two and three bytes, so a comparison by bytes tells them
// apart.
constexpr std::string_view decomposedE = "e\xCC\x81";

// Copies the views into one owned string, since string_view has no concatenation of its own here.
std::string str(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
    return std::string(a) + std::string(b) + std::string(c);
}

// Records a failure for a text of the wrong kind and returns a default path, so the test goes on
// without reading an empty optional. ASSERT cannot be used in a function that returns a value.
AbsoluteFilePath absolute(std::string_view text) {
    auto path = AbsoluteFilePath::raw(text);
    EXPECT_TRUE(path.has_value()) << text;
    return path.value_or(AbsoluteFilePath());
}

RelativeFilePath relative(std::string_view text) {
    auto path = RelativeFilePath::raw(text);
    EXPECT_TRUE(path.has_value()) << text;
    return path.value_or(RelativeFilePath());
}

// Copies each component into a string, so the result can be compared with a table row and does not
// depend on the path living on.
std::vector<std::string> componentsOf(const FilePath& path) {
    std::vector<std::string> out;
    for (auto component : path.components()) {
        out.emplace_back(component);
    }
    return out;
}

TEST(FilePathTests, constructionNormalisesSeparatorsOnly) {
    struct Case {
        std::string_view text;
        std::string_view bytes;
        std::vector<std::string> components;
    };
    // Runs of "/" shrink to one and a trailing one is dropped, except for the root itself. Both
    // the root and the empty path have no components. "." and ".." are ordinary components here
    // and are not resolved.
    const Case cases[] = {
        {"/a//b/", "/a/b", {"a", "b"}},
        {"/", "/", {}},
        {"///", "/", {}},
        {"", "", {}},
        {"a/./../b", "a/./../b", {"a", ".", "..", "b"}},
        {".", ".", {"."}},
        {"a/", "a", {"a"}},
    };
    for (const auto& c : cases) {
        const FilePath path(c.text);
        EXPECT_EQ(path.bytes(), c.bytes) << c.text;
        EXPECT_EQ(componentsOf(path), c.components) << c.text;
        EXPECT_EQ(path.components().size(), c.components.size()) << c.text;
    }
}

TEST(FilePathTests, kindTestDecidesWhichTypeAcceptsAText) {
    struct Case {
        std::string_view text;
        bool absolute;
        bool relative;
    };
    // A leading "/" alone decides the kind, so each text is accepted by exactly one type. The
    // empty text counts as relative.
    const Case cases[] = {
        {"/a/b", true, false}, {"a/b", false, true}, {"", false, true},
        {".", false, true},    {"/", true, false},   {"../x", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AbsoluteFilePath::raw(c.text).has_value(), c.absolute) << c.text;
        EXPECT_EQ(RelativeFilePath::raw(c.text).has_value(), c.relative) << c.text;
    }
}

TEST(FilePathTests, equalityAndHashGoByNormalisedBytes) {
    EXPECT_EQ(absolute("/a//b/"), absolute("/a/b"));
    EXPECT_EQ(std::hash<AbsoluteFilePath>{}(absolute("/a//b/")), std::hash<AbsoluteFilePath>{}(absolute("/a/b")));
    // "a/b" and "a//b" normalise to the same bytes and fall together, leaving two entries.
    std::unordered_set<RelativeFilePath> set{relative("a/b"), relative("a//b"), relative("a/c")};
    EXPECT_EQ(set.size(), 2u);
}

TEST(FilePathTests, precomposingConstructorsBringTextIntoNFC) {
    const auto decomposed = str("/Fonts/Caf", decomposedE, "/Book.glyphs");
    const auto precomposed = str("/Fonts/Caf", precomposedE, "/Book.glyphs");
    // Raw construction keeps the bytes as given, so the two spellings are different paths; only
    // the precomposing constructors make them equal.
    EXPECT_NE(absolute(decomposed), absolute(precomposed));
    EXPECT_EQ(AbsoluteFilePath::precomposing(decomposed), AbsoluteFilePath::precomposing(precomposed));
    EXPECT_EQ(AbsoluteFilePath::precomposing(decomposed)->bytes(), precomposed);
    EXPECT_EQ(RelativeFilePath::precomposing(str("Caf", decomposedE))->bytes(), str("Caf", precomposedE));
}

TEST(FilePathTests, platformStringsStopAtTheNulAndKeepBytes) {
    // The x after the first NUL must not be read. The byte FF is not valid UTF-8, yet it has to
    // survive in bytes().
    const char bytes[] = {'/', 'a', '/', '\xFF', '\0', 'x', '\0'};
    const auto path = AbsoluteFilePath::platformString(std::span<const char>(bytes));
    ASSERT_TRUE(path);
    EXPECT_EQ(path->bytes(), "/a/\xFF");
    EXPECT_EQ(path->string(), "/a/\xEF\xBF\xBD"); // the text form replaces the ill-formed byte
    EXPECT_FALSE(RelativeFilePath::platformString("/etc"));
    EXPECT_EQ(RelativeFilePath::platformString("a//b/")->bytes(), "a/b");
}

TEST(FilePathTests, relativeComponents) {
    EXPECT_EQ(RelativeFilePath::fromRelativeComponents({"a", "b"}), relative("a/b"));
    // No components at all give the empty path, whereas a single empty component is refused below.
    EXPECT_EQ(RelativeFilePath::fromRelativeComponents(std::vector<std::string>{}), RelativeFilePath());
    // Each text must be exactly one component. Accepting "a/b" would quietly turn one entry into
    // two.
    for (std::string_view bad : {"a/b", "", "/"}) {
        EXPECT_FALSE(RelativeFilePath::fromRelativeComponents({bad})) << bad;
    }
    const std::vector components{*FilePath::Component::make("x"), *FilePath::Component::make("y.glyph")};
    EXPECT_EQ(RelativeFilePath::fromComponents(components), relative("x/y.glyph"));
    EXPECT_EQ(RelativeFilePath::fromComponents({}), RelativeFilePath());
    EXPECT_FALSE(FilePath::Component::make("a/b"));
    EXPECT_FALSE(FilePath::Component::make(""));
}

TEST(FilePathTests, queries) {
    struct Case {
        std::string_view text;
        std::optional<std::string_view> last, stem, extension;
    };
    // The last dot divides stem from extension, so "a.tar.gz" gives "a.tar" and "gz". A leading
    // dot does not divide, and neither does "..". "a." has an extension that is present but empty,
    // unlike "Makefile", which has none.
    const Case cases[] = {
        {"/x/a.tar.gz", "a.tar.gz", "a.tar", "gz"},
        {"/x/.hidden", ".hidden", ".hidden", std::nullopt},
        {"/x/Makefile", "Makefile", "Makefile", std::nullopt},
        {"/x/..", "..", "..", std::nullopt},
        {"/x/a.", "a.", "a", ""},
        {"/", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto path = absolute(c.text);
        EXPECT_EQ(path.lastComponent(), c.last) << c.text;
        EXPECT_EQ(path.stem(), c.stem) << c.text;
        EXPECT_EQ(path.extension(), c.extension) << c.text;
    }
    EXPECT_TRUE(RelativeFilePath().isEmpty());
    EXPECT_FALSE(RelativeFilePath().lastComponent());
    EXPECT_EQ(relative(".").lastComponent(), ".");
}

TEST(FilePathTests, derivations) {
    EXPECT_EQ(absolute("/x/file.glyphs").withExtension("plist"), absolute("/x/file.plist"));
    EXPECT_EQ(absolute("/x/file.glyphs").withExtension(std::nullopt), absolute("/x/file"));
    EXPECT_EQ(absolute("/x/file").withExtension("glyphs"), absolute("/x/file.glyphs"));
    // The root and ".." have no file name to change, so they come back as they were.
    EXPECT_EQ(absolute("/").withExtension("plist"), absolute("/"));
    EXPECT_EQ(relative("a/..").withExtension("x"), relative("a/.."));
    // An extension holding "/" would add components: refused, for both kinds.
    EXPECT_EQ(absolute("/x/file.glyphs").withExtension("plist/../../etc"), std::nullopt);
    EXPECT_EQ(relative("file").withExtension("/"), std::nullopt);
    // An empty extension leaves the dot in place; std::nullopt is the value that removes the
    // extension and its dot.
    EXPECT_EQ(relative("file").withExtension(""), relative("file."));

    // The root is its own parent, so repeated calls stay there; a relative path ends at the empty
    // path.
    EXPECT_EQ(absolute("/a").removingLastComponent(), absolute("/"));
    EXPECT_EQ(absolute("/").removingLastComponent(), absolute("/"));
    EXPECT_EQ(relative("a").removingLastComponent(), RelativeFilePath());
    EXPECT_EQ(relative("a/b").removingLastComponent(), relative("a"));

    EXPECT_EQ(absolute("/w").appending("x/y"), absolute("/w/x/y"));
    // A leading "/" in the appended text does not restart the path at the root; it merely joins.
    EXPECT_EQ(absolute("/w").appending("/x"), absolute("/w/x"));
    EXPECT_EQ(absolute("/").appending("x"), absolute("/x"));
    EXPECT_EQ(RelativeFilePath().appending("x"), relative("x"));
    EXPECT_EQ(relative("a").appending(*FilePath::Component::make("b")), relative("a/b"));

    // Appending the empty path adds no trailing separator, and appending to the root does not
    // double it.
    EXPECT_EQ(absolute("/w").appending(RelativeFilePath()), absolute("/w"));
    EXPECT_EQ(absolute("/w").appending(relative("x/y")), absolute("/w/x/y"));
    EXPECT_EQ(absolute("/").appending(relative("x")), absolute("/x"));
}

TEST(FilePathTests, appendingAnAbsoluteTextToTheEmptyRelativePathStops) {
    // With no base in front, the leading "/" would turn a relative path into an absolute one. The
    // second argument is a pattern that the error output of the dying process must match.
    EXPECT_DEATH((void)RelativeFilePath().appending("/etc"), "kind");
}

TEST(FilePathTests, literal) {
    EXPECT_EQ("Fonts/Book.glyphs"_rel, relative("Fonts/Book.glyphs"));
    EXPECT_EQ(""_rel, RelativeFilePath());
    // The literal has no way to return a refusal, so text of the wrong kind ends the process.
    EXPECT_DEATH((void)"/etc"_rel, "relative");
}

// Paths from outside (a repository tree, a cache file) may not leave their base folder.
TEST(FilePathTests, checkedAppendingRejectsEscapingComponents) {
    const auto base = absolute("/w/repo");
    struct Case {
        std::string text;
        std::optional<std::string_view> result;
    };
    // Only whole components of "." and ".." are refused, so ".hidden" and "..x" pass, and so do
    // bytes that are not valid UTF-8. Empty parts, a leading or trailing "/" and a NUL are refused
    // rather than tidied. Even "a/./b" fails, although it would stay below the base.
    const Case cases[] = {
        {"Fonts/Book.glyphs", "/w/repo/Fonts/Book.glyphs"},
        {"a/.hidden/..x", "/w/repo/a/.hidden/..x"},
        {"\xFF\xFE", "/w/repo/\xFF\xFE"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"a/../../etc", std::nullopt},
        {"a/./b", std::nullopt},
        {"a//b", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"a/", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = base.appendingChecked(c.text);
        EXPECT_EQ(result ? std::optional(result->bytes()) : std::nullopt, c.result) << c.text;
        const auto asRelative = RelativeFilePath::raw(c.text);
        // "/etc/passwd" has no relative path, so the second overload is tried only for the other
        // rows.
        if (asRelative) {
            const auto viaPath = base.appendingChecked(*asRelative);
            const bool normalisedAway = c.text == "a//b" || c.text == "a/"; // the path type drops the empty parts
            EXPECT_EQ(viaPath.has_value(), c.result.has_value() || normalisedAway) << c.text;
        }
    }
}

TEST(FilePathTests, prefixTable) {
    struct Case {
        std::string_view path;
        std::string_view prefix;
        std::optional<std::string_view> below;
    };
    // Prefixes are compared by whole components, so "/w/a" is not a prefix of "/w/ab". A path
    // below itself leaves the empty path, which differs from std::nullopt for no match.
    const Case cases[] = {
        {"/w/a/b", "/w", "a/b"},          {"/w/a/b", "/w/a/b", ""},
        {"/w/a/b", "/w/x", std::nullopt}, {"/w/a/b", "/w/a/b/c", std::nullopt},
        {"/w/a/b", "/", "w/a/b"},         {"/w/ab", "/w/a", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto path = absolute(c.path);
        const auto prefix = absolute(c.prefix);
        // These paths are plain ASCII, so both ways of comparing must agree on each row.
        for (const auto options : {FilePathCompareOptions{}, FilePathCompareOptions::unicodeEquality}) {
            const auto below = path.removingPrefix(prefix, options);
            EXPECT_EQ(below ? std::optional(below->bytes()) : std::nullopt, c.below) << c.path << " " << c.prefix;
            EXPECT_EQ(path.startsWith(prefix, options), c.below.has_value()) << c.path << " " << c.prefix;
        }
    }
    EXPECT_FALSE(relative("w/ab").startsWith(relative("w/a")));
    EXPECT_TRUE(relative("w/ab").startsWith(RelativeFilePath()));
    EXPECT_TRUE(RelativeFilePath().startsWith(RelativeFilePath()));
    EXPECT_TRUE(absolute("/").startsWith(absolute("/")));
}

TEST(FilePathTests, unicodeEqualityFindsADecomposedPathBelowAPrecomposedFolder) {
    const auto folder = absolute(str("/Caf", precomposedE));
    // The name mixes both spellings, so returning it normalised in either direction would fail the
    // comparison of bytes below.
    const auto name = str("R", decomposedE, str("sum", precomposedE, ".glyphs"));
    const auto path = absolute(str("/Caf", decomposedE, "/" + name));
    // By default bytes are compared, and the folder's spelling differs from the one in the path.
    EXPECT_FALSE(path.removingPrefix(folder));
    EXPECT_FALSE(path.startsWith(folder));
    const auto below = path.removingPrefix(folder, FilePathCompareOptions::unicodeEquality);
    ASSERT_TRUE(below);
    EXPECT_EQ(below->bytes(), name); // the path's own spelling
    EXPECT_TRUE(path.startsWith(folder, FilePathCompareOptions::unicodeEquality));
}

TEST(FilePathTests, dropCommonPrefix) {
    struct Case {
        std::string_view a, b, base, restA, restB;
    };
    // Only leading components are shared: "x/a" and "y/a" have none in common despite the equal
    // end, nor do "ab/c" and "a/c" despite the common letter. Where one path contains the other,
    // the shorter one leaves an empty rest.
    const Case cases[] = {
        {"a/b/c", "a/x/c", "a", "b/c", "x/c"}, {"x/a", "y/a", "", "x/a", "y/a"}, {"a/b", "a/b", "a/b", "", ""},
        {"a/b", "a/b/c", "a/b", "", "c"},      {"", "a", "", "", "a"},           {"ab/c", "a/c", "", "ab/c", "a/c"},
    };
    for (const auto& c : cases) {
        const auto result = RelativeFilePath::dropCommonPrefix(relative(c.a), relative(c.b));
        EXPECT_EQ(result.base, relative(c.base)) << c.a << " " << c.b;
        EXPECT_EQ(result.paths.first, relative(c.restA)) << c.a << " " << c.b;
        EXPECT_EQ(result.paths.second, relative(c.restB)) << c.a << " " << c.b;
    }
}

} // namespace
} // namespace quorvel
