/*
 * Checks a tree that maps paths to values. Each level lists literal keys or has one wildcard, and
 * an entry can carry a value, a further mapping or both. match() goes down one level per path
 * component and answers with the value where the path ends. merging() joins two trees level by
 * level and asks a resolver wherever a key on both sides has a value on at least one of them.
 */
#include "foundation/PathMapping.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using Mapping = PathMapping<std::string, int>;
using Router = Mapping::Router;
using Key = Mapping::Key;
using Path = std::vector<std::string>;

// "glyphs" → any → "layers" → 1, with "glyphs" itself answering 2 and "name" ending at 3.
const Mapping& table() {
    static const Mapping mapping{
        {"glyphs", Router::match(2, Mapping{{Key::any(), {{"layers", Router::match(1)}}}})},
        {"name", Router::match(3)},
        {"empty", Router::mapping(Mapping::withRoot(9))},
    };
    return mapping;
}

TEST(PathMapping, Match) {
    struct Case {
        Path path;
        std::optional<int> expected;
    };
    // A path must end exactly on a value: stopping at the wildcard or going on past "layers" finds
    // nothing. Below "glyphs" the wildcard takes "name" like any other word. The root value 9 of
    // the mapping under "empty" does not answer for the key "empty" itself.
    const std::vector<Case> cases{
        {{}, std::nullopt},
        {{"glyphs"}, 2},
        {{"glyphs", "a"}, std::nullopt},
        {{"glyphs", "a", "layers"}, 1},
        {{"glyphs", "name", "layers"}, 1},
        {{"glyphs", "a", "layers", "x"}, std::nullopt},
        {{"glyphs", "a", "other"}, std::nullopt},
        {{"name"}, 3},
        {{"name", "x"}, std::nullopt},
        {{"empty"}, std::nullopt},
        {{"unknown"}, std::nullopt},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(path));
        EXPECT_EQ(table().match(path), expected);
    }
    // A slice of a longer path is matched without copying it.
    const Path longer{"x", "glyphs", "a", "layers"};
    EXPECT_EQ(table().match(std::span(longer).subspan(1)), 1);
}

TEST(PathMapping, RootsAndLevels) {
    const auto rooted = Mapping::withRoot(7);
    // A root value answers the empty path and no other.
    EXPECT_EQ(rooted.match(Path{}), 7);
    EXPECT_EQ(rooted.match({"a"}), std::nullopt);
    EXPECT_EQ(Mapping().match({"a"}), std::nullopt);

    // When a key is repeated, the later entry replaces the earlier one; the same goes for two
    // wildcards.
    const Mapping later{{"a", Router::match(1)}, {"a", Router::match(2)}};
    EXPECT_EQ(later.match({"a"}), 2);
    const Mapping wildcards{{Key::any(), Router::match(1)}, {Key::any(), Router::match(2)}};
    EXPECT_TRUE(wildcards.definition().isWildcard());
    EXPECT_EQ(wildcards.match({"anything"}), 2);

    const Mapping plain{{"a", Router::match(1)}};
    EXPECT_NE(plain, Mapping({{"a", Router::match(1)}}, 5));
    EXPECT_EQ(plain, Mapping({{"a", Router::match(1)}}));
    EXPECT_NE(Mapping(), wildcards);
    // An entry without a nested mapping differs from one whose nested mapping is empty, though
    // neither leads any further.
    EXPECT_NE(Router::match(1), Router::match(1, Mapping()));
    EXPECT_FALSE(Key("any").isAny());
    EXPECT_TRUE(Key::any().isAny());
    EXPECT_EQ(Key("a"), Key::literal("a"));
}

TEST(PathMappingDeathTest, LiteralKeysWithTheWildcardStop) {
    // The check is made on construction, so a level that mixes both kinds never comes into being.
    EXPECT_DEATH((Mapping{{"a", Router::match(1)}, {Key::any(), Router::match(2)}}), "mixes literal keys");
}

TEST(PathMapping, Merging) {
    std::vector<std::string> seen;
    // Records what merging asks about. resolve() falls back to the source when the target has no
    // value, which is how "valued" keeps its 5 below.
    auto keepTarget = [&](Delta<int> values) {
        seen.push_back(values.debugDescription());
        return std::move(values).resolve(DeltaSide::target);
    };

    EXPECT_EQ(Mapping().merging(Mapping(), keepTarget), Mapping());
    const auto merged = table().merging(Mapping(), keepTarget);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->definition(), table().definition());
    // Root values do not survive a merge, and the resolver is not asked about them.
    EXPECT_EQ(Mapping::withRoot(1).merging(Mapping::withRoot(2), keepTarget)->root(), std::nullopt);
    const Mapping wildcard{{Key::any(), Router::match(1)}};
    // A wildcard level cannot be merged even with an empty listing; the answer is then no mapping
    // at all.
    EXPECT_EQ(wildcard.merging(Mapping(), keepTarget), std::nullopt);
    EXPECT_TRUE(seen.empty());

    // Together with target this covers a value on both sides, a value against a bare mapping in
    // either direction, and keys found on one side only. The last are taken over without asking.
    const Mapping source{
        {"both", Router::match(1)},
        {"nested", Router::mapping({{"x", Router::match(10)}})},
        {"valued", Router::match(5, {{"y", Router::match(50)}})},
        {"onlySource", Router::match(4)},
    };
    const Mapping target{
        {"both", Router::match(2)},
        {"nested", Router::match(20)},
        {"valued", {{"z", Router::match(60)}}},
        {"onlyTarget", Router::match(6)},
    };
    const auto result = source.merging(target, keepTarget);
    ASSERT_TRUE(result);
    // The order in which merging visits the keys is not part of the contract, so the record is
    // sorted first.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"Delta(source: 1, target: 2)", "Delta(source: 5)", "Delta(target: 20)"}));
    struct Case {
        Path path;
        std::optional<int> expected;
    };
    const std::vector<Case> cases{
        {{"both"}, 2},         {{"nested"}, 20},      {{"nested", "x"}, 10}, {{"valued"}, 5},
        {{"valued", "y"}, 50}, {{"valued", "z"}, 60}, {{"onlySource"}, 4},   {{"onlyTarget"}, 6},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(path));
        EXPECT_EQ(result->match(path), expected);
    }
}

TEST(PathMapping, MergingMismatchesAndFailures) {
    auto keepTarget = [](Delta<int> values) { return std::move(values).resolve(DeltaSide::target); };
    const Mapping wildcardInside{{"a", {{Key::any(), Router::match(1)}}}};
    const Mapping listingInside{{"a", {{"b", Router::match(2)}}}};
    // A mismatch one level down fails the whole merge, not just the entry "a".
    EXPECT_EQ(wildcardInside.merging(listingInside, keepTarget), std::nullopt);

    const Mapping bare{{"a", Router::mapping(Mapping{{"b", Router::match(1)}})}};
    const auto merged = bare.merging(Mapping{{"a", Router::mapping(Mapping{{"c", Router::match(2)}})}}, keepTarget);
    ASSERT_TRUE(merged);
    // Neither side has a value at "a", so none appears there; only the nested keys are joined.
    EXPECT_EQ(merged->match({"a"}), std::nullopt);
    EXPECT_EQ(merged->match({"a", "c"}), 2);

    int calls = 0;
    auto failing = [&](Delta<int>) -> int {
        ++calls;
        throw std::logic_error("conflict");
    };
    const Mapping one{{"a", Router::match(1)}, {"b", Router::match(1)}};
    EXPECT_THROW((void)one.merging(one, failing), std::logic_error);
    // Both keys conflict, yet one call is counted: the first exception leaves merging at once.
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace quorvel
