// The exact texts the user reads: Git errors, addresses, quotes, tags, and what the commit-message pattern picks.

#include "Quorvel/ui-kit/CommitMessageFormatter.hpp"
#include "Quorvel/ui-kit/DisplayGitError.hpp"
#include "Quorvel/ui-kit/DisplayText.hpp"
#include "Quorvel/ui-kit/FeaturedFont.hpp"
#include "Quorvel/ui-kit/ReversedComplement.hpp"
#include "Quorvel/ui-kit/Tag.hpp"
#include "git/Error.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quorvel {
namespace {

// Unwraps the result without a check of its own, so pass just texts that raw accepts. The same
// holds for relative below.
AbsoluteFilePath absolute(std::string_view text) {
    return AbsoluteFilePath::raw(text).value();
}
RelativeFilePath relative(std::string_view text) {
    return RelativeFilePath::raw(text).value();
}
// Takes the class before the code, the order in which the texts show them, while
// git::Error::Libgit2 takes the code first. Both are 32-bit integers, so the compiler would not
// notice a swap.
git::Error libgit2(git::ErrorKind kind, std::int32_t errorClass = 3, std::int32_t code = -3,
                   std::string sighting = "git_repository_open_ext",
                   std::string message = "could not find repository") {
    return git::Error(git::Error::Libgit2{std::move(kind), code, std::move(sighting), errorClass, std::move(message)});
}

// One error and the exact texts expected for it. A suggestion of std::nullopt means that none may
// be offered, which is not the same as an empty text.
struct GitErrorCase {
    const char* name;
    git::Error error;
    std::string description;
    std::optional<std::string> suggestion;
};

// Uses EXPECT and names each case in the trace, so one wrong text does not hide the cases after
// it.
void expectTexts(const std::vector<GitErrorCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DisplayGitError shown(c.error);
        EXPECT_EQ(shown.errorDescription(), c.description);
        EXPECT_EQ(shown.recoverySuggestion(), c.suggestion);
    }
}

TEST(DisplayGitError, DescriptionsAndSuggestionsOfEveryCase) {
    // The text for a missing blob shows just the first seven digits of this id, 0123456.
    const auto oid = git::OID::parseFull("0123456789abcdef0123456789abcdef01234567").value();
    // Line origins appear as signed numbers and not as characters: 'X' is 88, and the byte 200 is
    // -56 (200 - 256). For a known kind the suggestion reads message, #class, (code), sighting.
    // For an unknown kind the message moves into the description and the suggestion keeps the
    // rest.
    const std::vector<GitErrorCase> cases = {
        {"no working tree", git::Error(git::Error::NoWorkingTreeAtPath{absolute("/Fonts/Bare.git")}),
         "Cannot find a Git working tree at “/Fonts/Bare.git”.", std::nullopt},
        {"unknown line origin", git::Error(git::Error::UnknownLineOrigin{'X'}), "Unknown line origin “88”.",
         std::nullopt},
        {"line origin of 128 or more is negative", git::Error(git::Error::UnexpectedLineOrigin{std::int8_t(-56)}),
         "Unexpected line origin “-56”.", std::nullopt},
        {"missing blob", git::Error(git::Error::MissingBlobContent{oid}), "Missing blob content: (0123456).",
         std::nullopt},
        {"non-blob diff", git::Error(git::Error::UnexpectedNonBlobDiff{}), "Unexpected non-blob diff.", std::nullopt},
        {"cannot open never shows its path",
         libgit2(git::ErrorKind::CannotOpenRepositoryAtPath{absolute("/Secret/Place")}),
         "Cannot open Git repository at path.",
         "Git error: could not find repository — #3 (-3) git_repository_open_ext"},
        {"no tree entry",
         libgit2(git::ErrorKind::NoTreeEntryForPath{relative("glyphs/a.glyph")}, 11, -3, "git_tree_entry_bypath",
                 "the path does not exist"),
         "No tree entry for path “glyphs/a.glyph”.",
         "Git error: the path does not exist — #11 (-3) git_tree_entry_bypath"},
        {"file not found", libgit2(git::ErrorKind::FileNotFound{relative("a/b.glyphs")}, 10, -1, "S", "M"),
         "File not found at “a/b.glyphs”.", "Git error: M — #10 (-1) S"},
        {"unknown: class first, code second", libgit2(git::ErrorKind::Unknown{}, 3, -3, "S", "M"), "Git error: M",
         "#3 (-3) S"},
    };
    expectTexts(cases);
}

TEST(DisplayGitError, FailuresOfCreatingAVersionAreShownInWordsWithoutCodes) {
    // Every case here has the kind Unknown, so the wording can depend on nothing but class, code,
    // sighting and message.
    const auto unknown = [](std::int32_t errorClass, std::int32_t code, std::string sighting, std::string message) {
        return libgit2(git::ErrorKind::Unknown{}, errorClass, code, std::move(sighting), std::move(message));
    };
    // The two identity cases share their sighting and differ in class and code, -3 against -1. The
    // lock cases share code -14 under the classes 2, 10 and 4. The lock file's path comes out of
    // the message, where it stands in single quotes: stopping at the first quote after the opening
    // one would cut "/Fonts/O'Hara's/.git/index.lock" down to "/Fonts/O". Without a path the
    // advice about deleting the file is left out. For the disk case the system's own message is
    // passed on.
    const std::vector<GitErrorCase> cases = {
        {"no identity", unknown(7, -3, "git_signature_default", "config value 'user.name' was not found"),
         "Git does not know your name and email address yet.",
         "Enter them in Settings ▸ Git, then create the version again."},
        {"an identity Git cannot sign with",
         unknown(3, -1, "git_signature_default", "failed to parse signature - Signature cannot have an empty name"),
         "Git cannot record a version with your name and email address.",
         "Change them in Settings ▸ Git: neither may be empty or hold “<” or “>”."},
        {"a lock held by another program names the lock file",
         unknown(2, -14, "git_index_write", "failed to lock file '/r/.git/index.lock' for writing: File exists"),
         "Another program is changing the repository; nothing was written.",
         "Try again when it has finished. A Git program that stopped midway leaves the lock file "
         "“/r/.git/index.lock” behind: if no Git program is running, delete it and try again."},
        {"a lock left in a folder whose name holds a quote",
         unknown(10, -14, "git_index_write",
                 "Unable to create '/Fonts/O'Hara's/.git/index.lock': File exists. Another Git process seems to be "
                 "running in this repository; if none is, remove the file and try again."),
         "Another program is changing the repository; nothing was written.",
         "Try again when it has finished. A Git program that stopped midway leaves the lock file "
         "“/Fonts/O'Hara's/.git/index.lock” behind: if no Git program is running, delete it and try again."},
        {"a lock without a file name", unknown(4, -14, "git_commit_create", "locked"),
         "Another program is changing the repository; nothing was written.", "Try again when it has finished."},
        {"the branch moved meanwhile", unknown(4, -15, "git_commit_create", "current value does not match"),
         "The repository changed in another program while the version was made.",
         "Nothing was recorded; create the version again."},
        {"unresolved conflicts",
         unknown(10, -10, "git_index_write_tree", "cannot create a tree from a not fully merged index"),
         "The staged changes hold unresolved merge conflicts.",
         "Resolve them with Git, then create the version again."},
        {"a full disk", unknown(2, -1, "git_index_write", "failed to write: No space left on device"),
         "The version could not be written to the disk.",
         "The system answered: failed to write: No space left on device. Check that the disk has free space and "
         "that you may write in the repository’s folder."},
    };
    expectTexts(cases);
}

TEST(DisplayText, DisplayStringsOfAddresses) {
    // Web addresses lose their scheme and slashes, while ftp and mailto keep theirs. A file
    // address shrinks to its last component, also when it ends in a slash, as a package folder
    // does.
    const std::vector<std::pair<QString, QString>> cases = {
        {"https://github.com/quorvel/fonts", "github.com/quorvel/fonts"},
        {"http://example.org/a?b=c", "example.org/a?b=c"},
        {"ftp://example.org/file.txt", "ftp://example.org/file.txt"},
        {"HTTPS://example.org/", "example.org/"}, // a URL keeps its scheme in lower case
        {"file:///Users/designer/Fonts/Sans.glyphs", "Sans.glyphs"},
        {"file:///Users/designer/Fonts/Sans.glyphspackage/", "Sans.glyphspackage"},
        {"mailto:type@example.org", "mailto:type@example.org"},
    };
    for (const auto& [address, shown] : cases) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_EQ(displayString(QUrl(address)), shown);
    }
}

TEST(DisplayText, QuotesAndOneLineForms) {
    EXPECT_EQ(localizedQuoted("a.alt"), QString::fromUtf8("“a.alt”"));
    // An empty name still gets its pair of quotes.
    EXPECT_EQ(localizedQuoted(""), QString::fromUtf8("“”"));
    // Each line break becomes one space, so the blank line after the subject leaves two spaces.
    EXPECT_EQ(joiningLines("Subject\n\nBody\nmore"), "Subject  Body more");
    EXPECT_EQ(joiningLines("no break"), "no break");
}

TEST(Tag, ValuesTextsAndHashing) {
    // The four characters are packed as bytes with the first one highest: 's' 0x73, 's' 0x73, '0'
    // 0x30, '1' 0x31 give 0x73733031. A number made into a tag must give the same tag as its text.
    const std::vector<std::tuple<Tag, std::uint32_t, std::string>> cases = {
        {Tag("ss01"), 0x73733031u, "ss01"}, {Tag("cv05"), 0x63763035u, "cv05"}, {Tag("wght"), 0x77676874u, "wght"},
        {Tag("wdth"), 0x77647468u, "wdth"}, {Tag("opsz"), 0x6f70737au, "opsz"},
    };
    for (const auto& [tag, value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tag.value, value);
        EXPECT_EQ(tag.description(), text);
        EXPECT_EQ(Tag(value), tag);
    }
    EXPECT_EQ(Tag("ss01"), Tag("ss01"));
    // Equal tags must hash alike, or the set below could keep "cv05" twice.
    EXPECT_EQ(std::hash<Tag>{}(Tag("ss01")), std::hash<Tag>{}(Tag("ss01")));
    EXPECT_NE(Tag("ss01"), Tag("ss02"));
    const std::unordered_set<Tag> set{Tag("cv05"), Tag("cv05"), Tag("cv06")};
    EXPECT_EQ(set.size(), 2u);
}

TEST(FeaturedFont, KeepsFeaturesExactlyAndAppliesWhatQtCan) {
    QFont base(QStringLiteral("Sans"));
    base.setPointSizeF(13);
    base.setWeight(QFont::Bold);
    const FeaturedFont font(base);

    const auto legible = font.highLegibility();
    // The features are held beside the QFont and leave it untouched.
    EXPECT_EQ(legible.font(), base); // same size and weight
    EXPECT_EQ(legible.features(),
              (FeatureSettings{{Tag("cv05"), 1}, {Tag("cv06"), 1}, {Tag("cv08"), 1}, {Tag("ss01"), 1}}));

    const auto none = font.addingFeatures({});
    EXPECT_EQ(none.font().pointSizeF(), 13);
    EXPECT_TRUE(none.features().empty());

    // Adding a feature already present replaces its value, here 1 by 0. The entry stays in the map
    // with 0 instead of being removed; at would throw for a missing one.
    const auto replaced = legible.addingFeatures({{Tag("ss01"), 0}, {Tag("tnum"), 1}});
    EXPECT_EQ(replaced.features().at(Tag("ss01")), 0);
    EXPECT_EQ(replaced.features().at(Tag("tnum")), 1);

    // The weight and width axes also reach the QFont. Its stretch is a whole number, so 87.5
    // becomes 88 there, while variations() keeps the exact 87.5.
    const auto varied = font.addingVariations({{Tag("wght"), 750}, {Tag("wdth"), 87.5}, {Tag("GRAD"), 20}});
    EXPECT_EQ(varied.font().weight(), QFont::Weight(750));
    EXPECT_EQ(varied.font().stretch(), 88);
    EXPECT_EQ(varied.font().pointSizeF(), 13);
    EXPECT_EQ(varied.variations().at(Tag("GRAD")), 20); // kept although Qt cannot apply it
    EXPECT_EQ(varied.variations().at(Tag("wdth")), 87.5);
}

struct PatternCase {
    QString message;
    std::vector<std::vector<QString>> matches; // per match: the six groups ("" for an empty group)
};

// Lists every match from left to right with its groups. A group of an alternative that did not
// take part reads as an empty text, which is why the cases are mostly empty strings.
std::vector<std::vector<QString>> matchesOf(const QString& message) {
    std::vector<std::vector<QString>> result;
    auto iterator = CommitMessageFormatter::pattern().globalMatch(message);
    while (iterator.hasNext()) {
        const auto match = iterator.next();
        std::vector<QString> groups;
        // Group 0, the whole match, is left out. Groups 1 and 2 hold the slash and the glyph name,
        // 3 the Unicode value, and 4 to 6 the backtick, the code and the closing backtick.
        for (int group = 1; group <= 6; ++group) {
            groups.push_back(match.captured(group));
        }
        result.push_back(groups);
    }
    return result;
}

TEST(CommitMessagePattern, PicksGlyphNamesUnicodeValuesAndCodeSpans) {
    // A slash does not count after a letter or another slash, and a name may not begin with a
    // digit but may end in a dot. "U+" must be in capitals and may not follow a letter; the digits
    // stop at the x in "U+00E9x". A code span needs content and must close on its own line.
    const std::vector<PatternCase> cases = {
        {"see /a.alt and /A", {{"/", "a.alt", "", "", "", ""}, {"/", "A", "", "", "", ""}}},
        {"x/a", {}},
        {"//a", {}},
        {"/1a", {}},
        {"use /A.", {{"/", "A.", "", "", "", ""}}},
        {"/_part.x-1 done", {{"/", "_part.x-1", "", "", "", ""}}},
        {"/aé", {}}, // a Unicode letter after the name is a word character
        {"U+00E9x", {{"", "", "U+00E9", "", "", ""}}},
        {"xU+00E9", {}},
        {"fix U+1F600 and u+0041", {{"", "", "U+1F600", "", "", ""}}},
        {"``", {}},
        {"`a` and `b c`", {{"", "", "", "`", "a", "`"}, {"", "", "", "`", "b c", "`"}}},
        {"`open\nclosed`", {}},
        {"`unclosed", {}},
        {"kern /T and `kern` U+0054",
         {{"/", "T", "", "", "", ""}, {"", "", "", "`", "kern", "`"}, {"", "", "U+0054", "", "", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // Compares the number and order of the matches as well as all their groups.
        EXPECT_EQ(matchesOf(c.message), c.matches);
    }
}

TEST(CommitMessagePattern, TextIsThirteenLinesInFreeSpacingMode) {
    const auto lines = CommitMessageFormatter::patternText().split('\n');
    ASSERT_EQ(lines.size(), 13);
    // The x option makes the pattern ignore its line breaks and indentation, so those serve layout
    // alone.
    EXPECT_EQ(lines.first(), "(?x)(?:");
    // The lazy quantifier ends a span at the nearest backtick. A greedy one would take "`a` and `b
    // c`" as a single span.
    EXPECT_EQ(lines[11], "    |(`)(.+?)(`)");
    EXPECT_EQ(lines.last(), ")");
    EXPECT_FALSE(CommitMessageFormatter::patternText().endsWith('\n'));
    // Must agree with the six groups that matchesOf reads.
    EXPECT_EQ(CommitMessageFormatter::pattern().captureCount(), 6);
}

TEST(ReversedComplement, ReversesComplementsAndUndoesItself) {
    EXPECT_TRUE(reversedComplement({}).empty());
    const std::vector<std::uint8_t> input{0x00, 0x0f, 0xa5, 0xff};
    // Reversing gives ff a5 0f 00, and inverting each byte then gives 00 5a f0 ff.
    EXPECT_EQ(reversedComplement(input), (std::vector<std::uint8_t>{0x00, 0x5a, 0xf0, 0xff}));
    EXPECT_EQ(reversedComplement(reversedComplement(input)), input);
    const std::vector<std::uint8_t> one{0x12};
    // One byte shows that just the order of bytes is reversed: 0x12 inverts to 0xed, and swapping
    // its halves as well would give 0xde.
    EXPECT_EQ(reversedComplement(one), (std::vector<std::uint8_t>{0xed}));
}

} // namespace
} // namespace quorvel
