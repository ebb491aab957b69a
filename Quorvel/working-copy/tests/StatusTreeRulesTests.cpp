// The pure rules of the status tree, with the examples a type designer meets.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "Quorvel/model/StatusEntry.hpp"
#include "Quorvel/working-copy/StatusTreeRules.hpp"

namespace quorvel {
namespace {

using git::StagingStatus;

// Untracked and ignored rows stand on the working-tree side alone, as the Git layer reports them.
StagingStatus code(std::string_view text) {
    // Both characters of these codes are the same, but only one side is to be set, so the first
    // character becomes the working-tree status and the index side stays empty. Other codes must
    // be valid, since the parsed result is dereferenced unchecked.
    if (text == "??" || text == "!!") {
        return StagingStatus::onlyY(*git::fileStatus(text[0]));
    }
    return *StagingStatus::fromRawValue(text);
}

TEST(StatusTreeRules, GlyphNamesComeFromGlyphFileNames) {
    // An underscore after a capital is dropped, so "A_dieresis" gives "Adieresis", while those in
    // "f_f_i" belong to the name and stay. A leading underscore can stand for a dot, as in
    // "_notdef", or only be a prefix to remove, as in "_con"; the latter also occurs after a dot.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"A_.glyph", "A"},        {"_notdef.glyph", ".notdef"},      {"_con.glyph", "con"},
        {"a.glyph", "a"},         {"A_dieresis.glyph", "Adieresis"}, {"a._con.glyph", "a.con"},
        {"f_f_i.glyph", "f_f_i"},
    };
    for (const auto& [file, name] : cases) {
        EXPECT_EQ(glyphNameForGlyphFile(file), name) << file;
    }
}

TEST(StatusTreeRules, FoldersAddUpTheirRowsSideBySide) {
    struct Case {
        std::vector<std::string> rows;
        std::string folder;
        bool nontrivial;
    };
    // The two columns are combined separately, so "A " and " M" give "AM". Within one column equal
    // letters stay and differing ones become M, as "A " and "M " give "M ". Of the results listed,
    // those with nothing but M count as trivial.
    const std::vector<Case> cases{
        {{"A ", "M "}, "M ", false}, {{"A ", "A "}, "A ", true}, {{"??", "??"}, "??", true},
        {{"A ", " M"}, "AM", true},  {{" D", " D"}, " D", true}, {{"MM", " M"}, "MM", false},
        {{"R ", "A "}, "M ", false},
    };
    for (const auto& c : cases) {
        std::vector<StagingStatus> statuses;
        for (const auto& row : c.rows) {
            statuses.push_back(code(row));
        }
        const auto folder = aggregateStatus(statuses);
        // Stops the test before the result is dereferenced, should a list of rows give no status.
        ASSERT_TRUE(folder);
        EXPECT_EQ(*folder, code(c.folder)) << folder->rawValue();
        EXPECT_EQ(isNontrivialStatus(*folder), c.nontrivial) << c.folder;
    }
    // Without rows there is nothing to add up, so the result is empty rather than an unmodified
    // status.
    EXPECT_FALSE(aggregateStatus({}));
}

TEST(StatusTreeRules, HeadCorrectsFoldersThatExistInHead) {
    struct Case {
        std::string status;
        std::size_t listed;
        std::size_t inHead;
        std::string corrected;
    };
    // The numbers are the rows listed below the folder and the files HEAD has in it. A deletion
    // stays only when all are gone: with 3 listed of 3 it remains " D", with 1 of 3 it becomes "
    // M". An addition or untracked mark becomes M because the folder already exists in HEAD. In
    // "AD" with 1 of 4 both columns are corrected, giving "MM".
    const std::vector<Case> cases{
        {"??", 2, 5, " M"},                     // untracked files in a folder HEAD has
        {" D", 1, 3, " M"},                     // a package that lost one glyph file
        {" D", 3, 3, " D"},                     // a package deleted whole
        {"AD", 1, 4, "MM"},                     // added and deleted rows in a larger HEAD folder
        {"A ", 1, 1, "M "}, {"R ", 1, 9, "R "}, // other letters stay
    };
    for (const auto& c : cases) {
        EXPECT_EQ(headAdjustedStatus(code(c.status), c.listed, c.inHead), code(c.corrected)) << c.status;
    }
}

TEST(StatusTreeRules, VirtualFilesTakeTheirStateFromStagedKeys) {
    using Path = PropertyList::Diff::Path;
    const KeySet kerning{"kerningLTR", "kerningRTL", "kerningVertical"};
    const KeySet masters{"fontMaster"};
    const KeySet features{"features"};
    // The keys that differ in the file. kerningVertical belongs to the kerning set but is missing
    // here, so staging kerningLTR and kerningRTL is already enough for kerning to count as staged
    // whole.
    const KeySet changed{"kerningLTR", "kerningRTL", "fontMaster", "features"};
    const auto staged = [&](std::vector<Path> paths) { return stagedTopLevelKeys(paths, changed); };
    const Path kerningLTR{"kerningLTR"};
    const Path kerningRTL{"kerningRTL"};
    // A path of more than one component reaches only a part below its top-level key, so the key is
    // staged in part.
    const Path kerningPart{"kerningLTR", "m01"};
    const Path wholeFeatures{"features"};
    const Path featurePart{"features", PropertyList::Diff::PathComponent::Index::shared(0)};
    struct Case {
        const char* name;
        KeySet keySet;
        std::optional<StagedKeys> stagedKeys;
        std::string base;
        std::string expected;
    };
    // No cached keys and an empty list of them differ: without any, the file's own status is kept
    // ("MM" stays "MM"), while an empty list says that nothing is staged, giving " M". An empty
    // path stands for the whole file. When a key is named both whole and in part, the later path
    // decides, so the two features cases give different results. Staged keys also win over a base
    // that knows only the unstaged side.
    const std::vector<Case> cases{
        {"nothing cached, unstaged file", kerning, std::nullopt, " M", " M"},
        {"nothing cached, mixed file", kerning, std::nullopt, "MM", "MM"},
        {"kerning staged whole", kerning, staged({kerningLTR, kerningRTL}), "MM", "M "},
        {"masters untouched", masters, staged({kerningLTR, kerningRTL}), "MM", " M"},
        {"part of kerning staged", kerning, staged({kerningPart}), "MM", "MM"},
        {"whole file staged", masters, staged({Path{}}), "MM", "M "},
        {"empty cached list", masters, staged({}), "MM", " M"},
        {"whole then part of features", features, staged({wholeFeatures, featurePart}), "MM", "MM"},
        {"part then whole of features", features, staged({featurePart, wholeFeatures}), "MM", "M "},
        {"only unstaged side known", masters, staged({Path{"fontMaster"}}), " M", "M "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(virtualFileStatus(c.keySet, c.stagedKeys, code(c.base), changed).rawValue(), c.expected) << c.name;
    }
}

TEST(StatusTreeRules, VirtualFilesStartFromTheFilesStatus) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {" M", " M"}, {"??", " M"}, {"R ", "M "}, {"C ", "A "}, {"AD", "AD"}, {"TU", "MM"}, {"!!", " M"},
    };
    for (const auto& [file, base] : cases) {
        EXPECT_EQ(virtualFileBaseStatus(code(file)), code(base)) << file;
    }
}

TEST(StatusTreeRules, OrderFilesAreArraysOfGlyphNames) {
    struct Case {
        const char* text;
        std::optional<std::vector<std::string>> names;
        const char* failure;
    };
    // A null failure text means that some message is required but its wording is not fixed, as for
    // the array that is cut off. An empty text means success, and then the failure string must
    // stay untouched. Repeated names are kept in the parsed list.
    const std::vector<Case> cases{
        {"(a, b, \"c.alt\")", std::vector<std::string>{"a", "b", "c.alt"}, ""},
        {"()", std::vector<std::string>{}, ""},
        {"(b, a, b, \"c.alternate.long.enough.to.be.stored.apart\", a)",
         std::vector<std::string>{"b", "a", "b", "c.alternate.long.enough.to.be.stored.apart", "a"}, ""},
        {"{a = b;}", std::nullopt, "cannot read glyph order as array"},
        {"(a, (b), c)", std::nullopt, "nonStringElement"},
        {"(a, {b = c;})", std::nullopt, "nonStringElement"},
        {"(a, <0a0b>)", std::nullopt, "nonStringElement"},
        {"(a, ", std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        std::string failure;
        EXPECT_EQ(parseGlyphOrder(c.text, &failure), c.names) << c.text;
        if (c.failure) {
            EXPECT_EQ(failure, c.failure) << c.text;
        } else {
            EXPECT_FALSE(failure.empty()) << c.text;
        }
        // Looking names up without building the order gives GlyphOrder's positions and the same failure.
        std::vector<std::string> lookedUp{"z", "c.alt"};
        if (c.names) {
            // The names are asked for in reverse, so positions must follow the order of the
            // questions and not that of the file. For the first case the questions are z, c.alt,
            // c.alt, b, a, and the answers are none, 2, 2, 1, 0.
            lookedUp.insert(lookedUp.end(), c.names->rbegin(), c.names->rend());
        }
        std::string positionsFailure;
        const auto positions = glyphOrderPositions(c.text, lookedUp, &positionsFailure);
        EXPECT_EQ(positionsFailure, failure) << c.text;
        // Both functions must agree on success before the code below dereferences the parsed
        // names.
        ASSERT_EQ(positions.has_value(), c.names.has_value()) << c.text;
        if (positions) {
            const GlyphOrder order(*c.names);
            std::vector<std::optional<std::size_t>> expected;
            for (const auto& name : lookedUp) {
                expected.push_back(order.position(name));
            }
            EXPECT_EQ(*positions, expected) << c.text;
        }
    }
}

TEST(StatusTreeRules, DeletedGlyphsKeepTheirPlaceInTheMergedOrder) {
    using Names = std::optional<std::vector<std::string>>;
    struct Case {
        const char* name;
        Names head;
        Names workingTree;
        Names merged;
    };
    // The working tree's order leads, and names found only in HEAD are put in after their HEAD
    // neighbour. With a, x, b in HEAD and a, b, n in the working tree, x follows a and the new n
    // stays last. A name in both lists appears once, at its working-tree place. An order that is
    // present but empty still yields HEAD's names, and only two absent orders give none.
    const std::vector<Case> cases{
        {"both absent", std::nullopt, std::nullopt, std::nullopt},
        {"only HEAD", Names{{"a", "b"}}, std::nullopt, Names{{"a", "b"}}},
        {"only working tree", std::nullopt, Names{{"b", "a"}}, Names{{"b", "a"}}},
        {"deleted glyph between its neighbours", Names{{"a", "b", "c"}}, Names{{"a", "c"}}, Names{{"a", "b", "c"}}},
        {"moved glyph listed once", Names{{"a", "b", "c"}}, Names{{"c", "a", "b"}}, Names{{"c", "a", "b"}}},
        {"empty working tree order", Names{{"a", "b"}}, Names{std::vector<std::string>{}}, Names{{"a", "b"}}},
        {"new and deleted", Names{{"a", "x", "b"}}, Names{{"a", "b", "n"}}, Names{{"a", "x", "b", "n"}}},
    };
    for (const auto& c : cases) {
        const auto merged = mergeGlyphOrders(c.head, c.workingTree);
        EXPECT_EQ(merged ? std::optional(merged->names()) : std::nullopt, c.merged) << c.name;
    }
    // A repeated name has the position of its first occurrence, so b is at 0 and not at 2.
    const GlyphOrder twice({"b", "a", "b"});
    EXPECT_EQ(twice.position("b"), 0u);
    EXPECT_EQ(twice.position("a"), 1u);
    EXPECT_FALSE(twice.position("z"));
}

TEST(StatusTreeRules, ListingsOrderBySortIndexThenNumericCaseBlindNames) {
    const auto entry = [](std::string name, std::int64_t sortIndex) {
        return StatusEntry{StatusEntry::View::system(git::StatusPath::common(*RelativeFilePath::checked(name))),
                           name,
                           sortIndex,
                           code(" M"),
                           StatusEntry::Role::leaf,
                           std::nullopt};
    };
    // Negative sort indexes put the three special rows first, from -3 to -1. The rest share index
    // 0 and are ordered by name, where digits count as numbers (name2 before name10) and case is
    // ignored (beta.glyphs before Gamma).
    std::vector<StatusEntry> entries{entry("Gamma", 0),      entry("beta.glyphs", 0),  entry("Alpha", 0),
                                     entry("name10", 0),     entry("name2", 0),        entry("Glyphs", -1),
                                     entry("Font Info", -3), entry("Glyph Order", -2), entry("alpha", 0)};
    std::stable_sort(entries.begin(), entries.end(), statusEntryLess);
    std::vector<std::string> names;
    for (const auto& e : entries) {
        names.push_back(e.displayName);
    }
    EXPECT_THAT(names, ::testing::ElementsAre("Font Info", "Glyph Order", "Glyphs", "Alpha", "alpha", "beta.glyphs",
                                              "Gamma", "name2", "name10"));
    // A strict weak order: names that compare the same still have one order.
    EXPECT_TRUE(displayNameLess("Alpha", "alpha") != displayNameLess("alpha", "Alpha"));
    // Sorting requires that no name comes before itself.
    EXPECT_FALSE(displayNameLess("a", "a"));
}

} // namespace
} // namespace quorvel
