/*
 * Checks the wrapper objects offered to scripts: how they describe themselves, what their
 * properties return, and how integer strategy codes become an integration plan. Two small builders
 * make a record with a fixed commit id, names and times, so the expected texts can be written out
 * in full. The last test takes the code mapping by itself and in both directions, the same mapping
 * that the plan test uses through whole tables of codes.
 */
#include <gtest/gtest.h>

#include "Quorvel/core/ScriptWrappers.hpp"
#include "testing/SmallFont.hpp"

namespace quorvel::core {
namespace {

using Strategy = ComponentIntegrationPlan::Strategy;

Record::Commit::Signature signature(std::string name, std::int64_t seconds) {
    // The closing 60 leaves no trace in the descriptions: they print the time with +0000.
    return {std::move(name), "designer@example.org", std::chrono::sys_seconds(std::chrono::seconds(seconds)), 60};
}

// The parsed id and the checked path are dereferenced untested, so both literals must stay valid:
// a full id of 40 hex digits and a relative path.
Record record(std::string summary) {
    Record made;
    made.commit.id = *git::OID::parseFull("0123456789abcdef0123456789abcdef01234567");
    made.commit.author = signature("Ada", 1709285400); // 2024-03-01 09:30:00 UTC
    made.commit.committer = signature("Bob", 0);
    made.commit.summary = std::move(summary);
    made.filePath = *RelativeFilePath::checked("fonts/Sans.glyphs");
    return made;
}

TEST(ScriptWrappers, DescriptionsAndProperties) {
    // The summary holds quotes, one backslash and a line break. In the commit's description each
    // quote gains a backslash, the backslash is doubled and the line break becomes a backslash and
    // an n, so the description stays on one line.
    const QuorvelRecord wrapped(record("Say \"hi\"\\\n"));
    const auto commit = wrapped.commit();
    const struct {
        std::string description;
        std::string expected;
    } rows[] = {
        {commit->author()->description(), "<QuorvelSignature Ada <designer@example.org> 2024-03-01 09:30:00 +0000>"},
        {commit->committer()->description(), "<QuorvelSignature Bob <designer@example.org> 1970-01-01 00:00:00 +0000>"},
        {commit->description(), "<QuorvelCommit 0123456 \"Say \\\"hi\\\"\\\\\\n\">"},
        {wrapped.description(), "<QuorvelRecord 0123456 fonts/Sans.glyphs>"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.description, row.expected);
    }
    // The property gives the full id, while the descriptions show its first seven digits.
    EXPECT_EQ(commit->id(), "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(wrapped.filePath(), "fonts/Sans.glyphs");
    // Object properties make a new wrapper on every read, of equal values.
    EXPECT_NE(commit->author(), commit->author());
    EXPECT_EQ(commit->author()->name(), commit->author()->name());
    EXPECT_NE(wrapped.commit(), wrapped.commit());

    const Immutable<host::GSFont> font(host::GSFont::fromFileText(host::fixtures::smallFontText));
    const QuorvelVersion version(Version{record("v"), font});
    EXPECT_EQ(version.font(), font);
    // A search from position 0 backwards can match only at the very start, so this is a prefix
    // test. The text inside the parentheses is left open.
    EXPECT_EQ(version.description().rfind("<QuorvelVersion 0123456 fonts/Sans.glyphs Immutable<GSFont>(", 0), 0u);
    EXPECT_EQ(version.description().back(), '>');
}

TEST(ScriptWrappers, PlansFromStrategyCodes) {
    // Codes outside 1 to 3 are left out of the plan's map, so those names take the fallback: with
    // grave at 7 and a fallback of 0, only acute is listed. A fallback outside the range, here 0
    // or 4, becomes useBaseComponentGlyph.
    const struct {
        std::map<std::string, std::int64_t> codes;
        std::int64_t fallback;
        std::map<std::string, Strategy> strategies;
        Strategy expectedFallback;
    } rows[] = {
        {{}, 3, {}, Strategy::integrateAsPaths},
        {{{"acute", 2}, {"grave", 7}},
         0,
         {{"acute", Strategy::integrateComponentGlyph}},
         Strategy::useBaseComponentGlyph},
        {{{"a", 1}, {"b", 3}, {"c", -1}, {"d", 4}},
         2,
         {{"a", Strategy::useBaseComponentGlyph}, {"b", Strategy::integrateAsPaths}},
         Strategy::integrateComponentGlyph},
        {{}, 4, {}, Strategy::useBaseComponentGlyph},
    };
    for (const auto& row : rows) {
        const auto plan = QuorvelComponentIntegrationPlan::planWithStrategies(row.codes, row.fallback)->plan();
        EXPECT_EQ(plan.strategies, row.strategies) << row.fallback;
        EXPECT_EQ(plan.fallback, row.expectedFallback) << row.fallback;
    }
    // A listed code 1 keeps the open font's glyph while an unlisted name takes the fallback.
    const auto plan = QuorvelComponentIntegrationPlan::planWithStrategies({{"acute", 1}}, 3)->plan();
    EXPECT_EQ(plan.strategy("acute"), Strategy::useBaseComponentGlyph);
    EXPECT_EQ(plan.strategy("grave"), Strategy::integrateAsPaths);
}

// One mapping of the strategy codes, both ways: scripts, plans and the dialog's menu tags read it.
TEST(ComponentIntegrationPlan, StrategyCodesBothWays) {
    // The last row is 2 to the power of 32 plus 2: cut to 32 bits it would read as 2 and pass for
    // integrateComponentGlyph, so the code must be compared in its full width.
    const struct {
        std::int64_t code;
        std::optional<Strategy> strategy;
    } rows[] = {
        {1, Strategy::useBaseComponentGlyph},
        {2, Strategy::integrateComponentGlyph},
        {3, Strategy::integrateAsPaths},
        {0, std::nullopt},
        {4, std::nullopt},
        {-1, std::nullopt},
        {(std::int64_t(1) << 32) + 2, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(strategyFromRawValue(row.code), row.strategy);
        // Codes without a strategy have no way back, so only the accepted ones are converted in
        // both directions.
        if (row.strategy) {
            EXPECT_EQ(rawValue(*row.strategy), row.code);
        }
    }
}

} // namespace
} // namespace quorvel::core
