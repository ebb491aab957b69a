/*
 * Checks how a `DiffDigest` identifies the inputs of a diff: a map from addresses (head, source,
 * target, working tree) to blob digests, each an object id or a SHA-1 of bytes. The tests build
 * digests with `structural` and `textDiff`, count the entries to see which sides are present, and
 * compare digests whose inputs differ in one respect. The last test checks that equality and hash
 * agree.
 */
#include "Quorvel/model/DiffDigest.hpp"
#include "testing/Values.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quorvel {
namespace {

using quorvel::testing::oid;
using quorvel::testing::rel;
// Dereferences the result of `raw` unchecked, so pass only texts that it accepts as absolute
// paths.
AbsoluteFilePath abs(const char* text) {
    return *AbsoluteFilePath::raw(text);
}

TEST(DiffDigest, DescriptionsAndKinds) {
    EXPECT_EQ(BlobDigest::oid(git::OID::null()).description(), "oid(" + std::string(40, '0') + ")");
    EXPECT_EQ(BlobDigest::sha1(SHA1Hash::of("")).description(), "sha1(da39a3ee5e6b4b0d3255bfef95601890afd80709)");
    // The same bytes are wrapped once as a SHA-1 and once as an object id: the kind takes part in
    // equality. The next check asks the same of addresses with equal paths.
    SHA1Hash same;
    same.bytes = oid('a').bytes();
    EXPECT_NE(BlobDigest::sha1(same), BlobDigest::oid(oid('a')));
    EXPECT_NE(DiffDigest::Address::head(rel("a")), DiffDigest::Address::source(rel("a")));
}

TEST(DiffDigest, StructuralDigests) {
    const auto head = rel("Font.glyphs");
    const auto file = abs("/repo/Font.glyphs");
    struct Case {
        const char* what;
        DiffDigest digest;
        std::size_t entries;
    };
    // A side that is missing adds no entry, so the count is the number of sides present, from 0 to
    // 2.
    const std::vector<Case> cases = {
        {"only in the working tree", DiffDigest::structural(head, std::nullopt, file, "{}"), 1},
        {"deleted in the working tree", DiffDigest::structural(head, oid('1'), file, std::nullopt), 1},
        {"both", DiffDigest::structural(head, oid('1'), file, "{}"), 2},
        {"neither", DiffDigest::structural(head, std::nullopt, file, std::nullopt), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.digest.resources.size(), c.entries) << c.what;
    }
    EXPECT_TRUE(cases[0].digest.workingTreeSHA1(file));
    EXPECT_FALSE(cases[1].digest.workingTreeSHA1(file));

    // Same bytes: equal digests (touching a file changes nothing); one byte more: different.
    EXPECT_EQ(DiffDigest::structural(head, oid('1'), file, "{a=1;}"),
              DiffDigest::structural(head, oid('1'), file, "{a=1;}"));
    // Both texts have six bytes and only the digit differs, so a digest made from the length would
    // fail here.
    EXPECT_NE(DiffDigest::structural(head, oid('1'), file, "{a=1;}"),
              DiffDigest::structural(head, oid('1'), file, "{a=2;}"));
    EXPECT_EQ(DiffDigest{}, DiffDigest{});
    EXPECT_NE(DiffDigest{}, cases[0].digest);
}

TEST(DiffDigest, TextDiffDigestsAndZeroWorkingTreeIDs) {
    const auto path = rel("README.md");
    std::string contents = "one";
    // Captures `contents` by reference: each later assignment to it changes what the next
    // `textDiff` call reads.
    auto read = [&]() -> std::optional<std::string> { return contents; };
    auto unreadable = []() -> std::optional<std::string> { return std::nullopt; };

    // Staged side: both ids known; a renamed file still uses the working-tree path for both entries.
    const auto staged = DiffDigest::textDiff(path, oid('1'), oid('2'), false, read);
    EXPECT_EQ(staged.resources.at(DiffDigest::Address::source(path)), BlobDigest::oid(oid('1')));
    EXPECT_EQ(staged.resources.at(DiffDigest::Address::target(path)), BlobDigest::oid(oid('2')));

    // Unstaged side with the working-tree id left zero: the bytes decide.
    const auto first = DiffDigest::textDiff(path, oid('1'), git::OID::null(), true, read);
    contents = "two";
    const auto second = DiffDigest::textDiff(path, oid('1'), git::OID::null(), true, read);
    EXPECT_NE(first, second);
    // With no usable id the target entry holds a SHA-1 of the bytes read, not an object id.
    EXPECT_TRUE(second.resources.at(DiffDigest::Address::target(path)).asSHA1());
    contents = "one";
    // An absent id and a zero id lead to the same digest once the bytes are "one" again.
    EXPECT_EQ(first, DiffDigest::textDiff(path, oid('1'), std::nullopt, true, read));

    // A deleted working-tree file has no new side at all; a zero id on the index side stays missing.
    EXPECT_EQ(DiffDigest::textDiff(path, oid('1'), git::OID::null(), true, unreadable).resources.size(), 1u);
    EXPECT_EQ(DiffDigest::textDiff(path, git::OID::null(), oid('2'), false, read).resources.size(), 1u);
}

TEST(DiffDigest, HashingIgnoresEntryOrder) {
    DiffDigest a, b;
    a.resources.emplace(DiffDigest::Address::head(rel("x")), BlobDigest::oid(oid('1')));
    a.resources.emplace(DiffDigest::Address::workingTree(abs("/r/x")), BlobDigest::sha1(SHA1Hash::of("x")));
    b.resources.emplace(DiffDigest::Address::workingTree(abs("/r/x")), BlobDigest::sha1(SHA1Hash::of("x")));
    b.resources.emplace(DiffDigest::Address::head(rel("x")), BlobDigest::oid(oid('1')));
    EXPECT_EQ(a, b);
    // Equal maps filled in opposite orders must hash alike, or the set below could keep both.
    EXPECT_EQ(std::hash<DiffDigest>{}(a), std::hash<DiffDigest>{}(b));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((std::unordered_set<DiffDigest>{a, b}.size()), 1u);
}

} // namespace
} // namespace quorvel
