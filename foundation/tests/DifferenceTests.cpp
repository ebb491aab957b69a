/*
 * Tests the difference functions (keyed, equality-based, scoring and positional) and the JSON form
 * of a single operation. Expected lists are either written by hand in the short notation that ops
 * parses, or computed with plain 64-bit tables. Random texts must then give exactly the same list
 * under the default memory budget and under a budget of zero. Where a cell limit makes the result
 * approximate, the random tests check only the general rules of a list, through
 * expectDifferenceList. A DifferenceReport handed over by pointer shows how the tables were built.
 */
#include "foundation/UnifiedDifference.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <numeric>
#include <random>
#include <ranges>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvel {
namespace {

using Op = UnifiedDifferenceOperation;
using Ops = std::vector<Op>;

/// "r0>1 m1,0 i1<0": remove 0 moving to 1, maintain (1, 0), insert 1 moved from 0.
Ops ops(const std::string& text) {
    // Tokens are separated by whitespace, so an empty text gives an empty list. Malformed numbers
    // make std::stoll throw, which fails the test that holds the bad text.
    Ops result;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        const char kind = token[0];
        const auto rest = token.substr(1);
        if (kind == 'm') {
            // For "m2,0" the rest is "2,0" and the comma sits at 1, giving source 2 and target 0.
            const auto comma = rest.find(',');
            result.push_back(Op::maintain(std::stoll(rest.substr(0, comma)), std::stoll(rest.substr(comma + 1))));
            continue;
        }
        // Either arrow is accepted for either kind; the direction only helps the reader. Without
        // an arrow, mark is npos, so substr takes the whole rest as the index: "r3" gives index 3
        // and no move.
        const auto mark = rest.find_first_of("<>");
        const std::int64_t index = std::stoll(rest.substr(0, mark));
        std::optional<std::int64_t> move;
        if (mark != std::string::npos) {
            move = std::stoll(rest.substr(mark + 1));
        }
        // Any letter other than m and r ends up as an insertion.
        result.push_back(kind == 'r' ? Op::remove(index, move) : Op::insert(index, move));
    }
    return result;
}

/// The guarantees of every difference list: each position once, ascending, removals before insertions between
/// maintained pairs, mutual moves.
void expectDifferenceList(const Ops& list, std::size_t n, std::size_t m) {
    // These two counters hold the next position expected on each side. Comparing every operation
    // with them proves that positions ascend without gaps or repeats. The ASSERT macros need a
    // void function and leave only this one, so a caller carries on after a failure here.
    std::int64_t nextSource = 0;
    std::int64_t nextTarget = 0;
    bool insertedSinceMaintain = false;
    std::unordered_map<std::int64_t, std::int64_t> movesOut;
    std::unordered_map<std::int64_t, std::int64_t> movesIn;
    for (const auto& op : list) {
        if (const auto* removal = op.asRemove()) {
            ASSERT_EQ(removal->sourceIndex, nextSource++);
            // The flag is set by an insertion and cleared by a maintained pair, so "r1 i1" passes
            // and "i1 r1" fails, while "i0 m0,1 r1" is fine.
            ASSERT_FALSE(insertedSinceMaintain) << "a removal after an insertion";
            if (removal->moveTargetIndex) {
                movesOut[removal->sourceIndex] = *removal->moveTargetIndex;
            }
        } else if (const auto* insertion = op.asInsert()) {
            ASSERT_EQ(insertion->targetIndex, nextTarget++);
            insertedSinceMaintain = true;
            if (insertion->moveSourceIndex) {
                movesIn[*insertion->moveSourceIndex] = insertion->targetIndex;
            }
        } else {
            // An operation that is neither a removal nor an insertion is taken as maintained, so
            // asMaintain is not checked for null. It uses up one position on both sides.
            ASSERT_EQ(op.asMaintain()->sourceIndex, nextSource++);
            ASSERT_EQ(op.asMaintain()->targetIndex, nextTarget++);
            insertedSinceMaintain = false;
        }
    }
    // Catches a list that stops early: each position checked so far was in order, but the tail of
    // one side could still be absent.
    EXPECT_EQ(nextSource, static_cast<std::int64_t>(n));
    EXPECT_EQ(nextTarget, static_cast<std::int64_t>(m));
    // Both maps run from source to target, so they are equal only if the removal and the insertion
    // of a move name each other. A move noted on one end alone fails here.
    EXPECT_EQ(movesOut, movesIn);
}

// The plain table algorithm, one 64-bit cell per pair, against which the bounded tables are checked.
template <class Equal>
std::vector<detail::IntermediateOperation> referenceAlignment(std::size_t n, std::size_t m, Equal equal) {
    // cell[i][j] is the length of the longest common subsequence of the first i source and first j
    // target elements. Row 0 and column 0 stay zero for the empty prefixes, hence the extra row
    // and column.
    std::vector<std::vector<std::uint64_t>> cell(n + 1, std::vector<std::uint64_t>(m + 1, 0));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < m; ++j) {
            cell[i + 1][j + 1] = equal(i, j) ? cell[i][j] + 1 : std::max(cell[i][j + 1], cell[i + 1][j]);
        }
    }
    std::vector<detail::IntermediateOperation> records;
    std::size_t i = n;
    std::size_t j = m;
    // Walks back from the full lengths, so the records come out last operation first. For "AB" and
    // "BA" it records insert 1, then maintain (1, 0), and stops with i = 1 and j = 0.
    while (i > 0 && j > 0) {
        if (equal(i - 1, j - 1)) {
            records.push_back(detail::IntermediateOperation::maintain(--i, --j));
        } else if (cell[i][j - 1] >= cell[i - 1][j]) {
            // A tie goes to the insertion. Since the walk runs backwards, that puts insertions
            // after removals in the finished list: X against Y becomes "r0 i0". With > instead of
            // >=, ties would be settled the other way and the expected lists would no longer
            // match.
            records.push_back(detail::IntermediateOperation::insert(--j));
        } else {
            records.push_back(detail::IntermediateOperation::remove(--i));
        }
    }
    // The loop ends as soon as one side is used up. The leftover i and j are passed on to cover
    // the rest of the other side, such as the removal of 0 in "AB" to "BA".
    detail::finishTraceBack(i, j, 0, records);
    return records;
}

// Builds the expected keyed result in three stages: match the common ends, align the middle with
// the plain table, then link moves. Each character serves as its own key.
Ops referenceKeyed(const std::string& source, const std::string& target) {
    // Stripping the ends affects which of several equal elements is kept, so the reference has to
    // do it too. For "ABAA" and "AA" the prefix is 1 and the suffix 1, which leaves "BA" to be
    // removed from the middle.
    const auto [prefix, suffix] = detail::commonEnds(
        source.size(), target.size(), [&](std::size_t i, std::size_t j) { return source[i] == target[j]; });
    const auto s = source.substr(prefix, source.size() - prefix - suffix);
    const auto t = target.substr(prefix, target.size() - prefix - suffix);
    // The indices here count from the start of the middle; assembleDifference gets prefix and
    // suffix to place them in the full sequences.
    const auto middle =
        referenceAlignment(s.size(), t.size(), [&](std::size_t i, std::size_t j) { return s[i] == t[j]; });
    auto result = detail::assembleDifference(source.size(), target.size(), prefix, suffix, middle);
    // Positions are gathered in a pass of their own, because whether a key is unique among the
    // changes is known only once the whole list has been read.
    std::unordered_map<char, std::vector<std::int64_t>> removed;
    std::unordered_map<char, std::vector<std::int64_t>> inserted;
    for (const auto& op : result) {
        if (const auto* r = op.asRemove()) {
            removed[source[static_cast<std::size_t>(r->sourceIndex)]].push_back(r->sourceIndex);
        } else if (const auto* in = op.asInsert()) {
            inserted[target[static_cast<std::size_t>(in->targetIndex)]].push_back(in->targetIndex);
        }
    }
    for (auto& op : result) {
        if (auto* r = std::get_if<Op::Remove>(&op.step)) {
            const char key = source[static_cast<std::size_t>(r->sourceIndex)];
            // A move needs exactly one removal and one insertion of the key. In "AB" to "BA", A is
            // removed at 0 and inserted at 1, giving "r0>1" and "i1<0". In "ABDABBA" to "DBABAD",
            // A is removed at both 0 and 3, so its insertion at 2 stays a plain one.
            if (removed[key].size() == 1 && inserted[key].size() == 1) {
                r->moveTargetIndex = inserted[key][0];
            }
        } else if (auto* in = std::get_if<Op::Insert>(&op.step)) {
            const char key = target[static_cast<std::size_t>(in->targetIndex)];
            // The same condition as for removals, so both ends of a move are linked or neither is.
            // Looking up an absent key adds an empty vector, whose size of 0 fails the test.
            if (removed[key].size() == 1 && inserted[key].size() == 1) {
                in->moveSourceIndex = removed[key][0];
            }
        }
    }
    return result;
}

// Turns a keyed expectation into one for the equality-based function, whose lists carry no moves.
// The list is taken by value, so the caller's copy keeps its links.
Ops withoutMoves(Ops list) {
    for (auto& op : list) {
        if (auto* removal = std::get_if<Op::Remove>(&op.step)) {
            removal->moveTargetIndex.reset();
        } else if (auto* insertion = std::get_if<Op::Insert>(&op.step)) {
            insertion->moveSourceIndex.reset();
        }
    }
    return list;
}

// Gives a text of 0 to maxLength letters from A to lastLetter, both bounds included, so empty
// texts occur as well. An early lastLetter means many repeated keys and therefore many ties.
std::string randomText(std::mt19937& random, std::size_t maxLength, char lastLetter) {
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    // Drawn as int and cast back, since the standard does not allow char as the type of this
    // distribution.
    std::uniform_int_distribution<int> letter('A', lastLetter);
    std::string text(length(random), ' ');
    for (auto& c : text) {
        c = static_cast<char>(letter(random));
    }
    return text;
}

// One row of a worked example, with expected in the notation of ops.
struct Case {
    std::string source;
    std::string target;
    std::string expected;
};

// Each row is checked against the handwritten list and against referenceKeyed, so the reference
// that the random tests lean on is itself held to known answers.
TEST(UnifiedDifference, WorkedExamples) {
    const std::vector<Case> cases{
        {"ABDABBA", "DBABAD", "r0 r1 m2,0 r3 m4,1 i2 m5,3 m6,4 i5"},
        {"", "", ""},
        {"", "AB", "i0 i1"},
        {"AB", "", "r0 r1"},
        {"ABC", "ABC", "m0,0 m1,1 m2,2"},
        {"AAB", "AB", "m0,0 r1 m2,1"},
        {"ABAA", "AA", "m0,0 r1 r2 m3,1"},
        {"AXB", "AYB", "m0,0 r1 i1 m2,2"},
        {"AB", "BA", "r0>1 m1,0 i1<0"},
        {"XYZ", "ZYX", "r0>2 r1>1 m2,0 i1<1 i2<0"},
    };
    for (const auto& [source, target, expected] : cases) {
        SCOPED_TRACE(source + " -> " + target);
        EXPECT_EQ(unifiedDifference(source, target), ops(expected));
        EXPECT_EQ(unifiedDifference(source, target), referenceKeyed(source, target));
    }
}

// Only the first letter is the key, so "c3" and "c9" correspond and are maintained although the
// strings differ. The a is removed at 0 and inserted at 1, which makes it a move.
TEST(UnifiedDifference, KeysDecideCorrespondenceAndFailuresPassThrough) {
    const std::vector<std::string> source{"a1", "b2", "c3"};
    const std::vector<std::string> target{"c9", "a1"};
    EXPECT_EQ(unifiedDifference(source, target, [](const std::string& s) { return s[0]; }), ops("r0>1 r1 m2,0 i1<0"));

    // There are five elements but the third key call throws. The exception has to reach the caller
    // unchanged, and the count of 3 shows that no further key is asked for afterwards.
    int calls = 0;
    auto failing = [&](const std::string& s) {
        if (++calls == 3) {
            throw std::runtime_error("no key");
        }
        return s;
    };
    EXPECT_THROW(unifiedDifference(source, target, failing), std::runtime_error);
    EXPECT_EQ(calls, 3);
}

// The two sides may be different range types, and a deque shows that contiguous storage is not
// needed. The iota views compare 0 to 3 with 1 to 4: 0 goes, 1 to 3 stay one place earlier, and 4
// arrives.
TEST(UnifiedDifference, AnyRandomAccessRange) {
    const std::deque<std::string> source{"a", "b", "c"};
    const std::vector<std::string> target{"c", "a"};
    EXPECT_EQ(unifiedDifference(source, target), ops("r0>1 r1 m2,0 i1<0"));
#if !defined(__clang__) || __clang_major__ >= 15
    // clang 14 cannot use libstdc++ 12's views.
    EXPECT_EQ(unifiedDifference(std::views::iota(0, 4), std::views::iota(1, 5)), ops("r0 m1,0 m2,1 m3,2 i3"));
#endif
}

// The common ends already cover all 1000 pairs, so nothing is left to align and the report must
// show neither a cell width nor any table memory.
TEST(UnifiedDifference, EqualSequencesNeedNoTable) {
    DifferenceReport report;
    const std::vector<int> values(1000, 7);
    EXPECT_EQ(unifiedDifference(values, values, DifferenceOptions{.report = &report}).size(), 1000u);
    EXPECT_EQ(report.cellBits, 0u);
    EXPECT_EQ(report.peakTableBytes, 0u);
}

TEST(UnifiedDifference, BoundedTablesGiveTheTableResult) {
    std::mt19937 random(1);
    for (int round = 0; round < 400; ++round) {
        // Odd rounds use three letters and even ones eight, so both tie-heavy and sparser
        // alignments are covered.
        const auto source = randomText(random, 90, round % 2 ? 'C' : 'H');
        const auto target = randomText(random, 90, round % 2 ? 'C' : 'H');
        SCOPED_TRACE(source + " -> " + target);
        const auto expected = referenceKeyed(source, target);
        DifferenceReport report;
        ASSERT_EQ(unifiedDifference(source, target, DifferenceOptions{.report = &report}), expected);
        EXPECT_FALSE(report.checkpointed);
        // A budget of zero may change how the table is stored but not the answer, down to the
        // choice among equally long alignments.
        ASSERT_EQ(unifiedDifference(source, target, DifferenceOptions{.maxTableBytes = 0}), expected);
        // Equality alone must lead to the same alignment as keys; only the move links are absent.
        ASSERT_EQ(sequentialUnifiedDifference(source, target, DifferenceOptions{.maxTableBytes = 0}),
                  withoutMoves(expected));
    }
}

// Long texts over two and three letters give long alignments with very many ties. A C in the
// target never has a partner. The reference table takes up to about 2 MB per round, 501 by 501
// cells of 8 bytes.
TEST(UnifiedDifference, MuchRepeatedKeysGiveTheTableResult) {
    std::mt19937 random(5);
    for (int round = 0; round < 6; ++round) {
        const auto source = randomText(random, 500, 'B');
        const auto target = randomText(random, 500, 'C');
        const auto expected = referenceKeyed(source, target);
        ASSERT_EQ(unifiedDifference(source, target), expected);
        ASSERT_EQ(unifiedDifference(source, target, DifferenceOptions{.maxTableBytes = 0}), expected);
    }
}

TEST(UnifiedDifference, LargeMiddlesStayWithinTheTableBudget) {
    // A sequence against its reverse has no common ends here, so the whole 5000 by 5000 square has
    // to be aligned. Even at one bit per cell that is 3,125,000 bytes, well above the budget of
    // 262,144, hence the expected checkpoints. A plain 64-bit reference would need some 200 MB, so
    // the list's rules are checked instead.
    std::vector<int> source(5000);
    std::iota(source.begin(), source.end(), 0);
    std::vector<int> target(source.rbegin(), source.rend());
    DifferenceReport report;
    const auto list =
        unifiedDifference(source, target, DifferenceOptions{.maxTableBytes = 256 << 10, .report = &report});
    expectDifferenceList(list, source.size(), target.size());
    EXPECT_EQ(report.cellBits, 1u);
    EXPECT_TRUE(report.checkpointed);
    EXPECT_LE(report.peakTableBytes, std::size_t{256} << 10);
    // One element kept, every other one moved.
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const Op& op) { return op.asMaintain() != nullptr; }), 1);
    // One maintained pair plus 4999 removals and 4999 insertions make 9999 operations.
    EXPECT_EQ(list.size(), 2 * source.size() - 1);
}

TEST(UnifiedDifference, MiddlesAboveTheLimitAreAnchoredByUniqueKeys) {
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        // Every third round draws from A to D only, where unique keys are rare; the others use the
        // whole alphabet.
        const auto source = randomText(random, 300, round % 3 ? 'Z' : 'D');
        auto target = source;
        // The first third keeps its order, so a common prefix remains, while the rest is shuffled
        // and then extended by up to 20 letters.
        std::shuffle(target.begin() + static_cast<std::ptrdiff_t>(target.size() / 3), target.end(), random);
        target += randomText(random, 20, 'Z');
        DifferenceReport report;
        const auto list =
            unifiedDifference(source, target, DifferenceOptions{.maxAlignedCells = 64, .report = &report});
        // The result may keep fewer pairs than the best alignment, so it is not compared with the
        // reference; it still has to be a complete and well-ordered list.
        expectDifferenceList(list, source.size(), target.size());
        for (const auto& op : list) {
            if (const auto* kept = op.asMaintain()) {
                // expectDifferenceList sees only positions, so whether the maintained letters are
                // really equal is checked here.
                ASSERT_EQ(source[static_cast<std::size_t>(kept->sourceIndex)],
                          target[static_cast<std::size_t>(kept->targetIndex)]);
            }
        }
    }
    // The unique keys of a permutation anchor the longest ascending run: here everything but the moved element.
    const std::string source = "ABCDEFGHIJKLMNOP";
    // P moves from 15 to 7. The prefix A to G is common, and the remaining 9 by 9 middle is far
    // above the limit of 4. H to O form the longest ascending run, leaving P as the single move.
    const std::string target = "ABCDEFGPHIJKLMNO";
    DifferenceReport report;
    EXPECT_EQ(unifiedDifference(source, target, DifferenceOptions{.maxAlignedCells = 4, .report = &report}),
              ops("m0,0 m1,1 m2,2 m3,3 m4,4 m5,5 m6,6 i7<15 m7,8 m8,9 m9,10 m10,11 m11,12 m12,13 m13,14 m14,15 "
                  "r15>7"));
    // The flag is expected even though this list keeps 15 of 16 letters, the most that two
    // different orders can share.
    EXPECT_TRUE(report.approximate);
}

TEST(SequentialDifference, WorkedExamples) {
    // The same alignments as in the keyed examples, but A in "AB" to "BA" stays a plain removal
    // and insertion.
    const std::vector<Case> equality{
        {"AB", "BA", "r0 m1,0 i1"},
        {"AAB", "AB", "m0,0 r1 m2,1"},
        {"", "AB", "i0 i1"},
        {"AB", "", "r0 r1"},
    };
    for (const auto& [source, target, expected] : equality) {
        SCOPED_TRACE(source + " -> " + target);
        EXPECT_EQ(sequentialUnifiedDifference(source, target), ops(expected));
    }
    // The predicate alone decides, whatever the letters are. If all pairs match, positions pair up
    // from the front and the longer side's tail is removed or inserted; if none match, all
    // removals come before all insertions.
    auto always = [](char, char) { return true; };
    auto never = [](char, char) { return false; };
    EXPECT_EQ(sequentialUnifiedDifference(std::string("ABC"), std::string("XY"), always), ops("m0,0 m1,1 r2"));
    EXPECT_EQ(sequentialUnifiedDifference(std::string("AB"), std::string("XYZ"), always), ops("m0,0 m1,1 i2"));
    EXPECT_EQ(sequentialUnifiedDifference(std::string("AB"), std::string("AB"), never), ops("r0 r1 i0 i1"));

    // Middles above the limit are replaced whole, the common ends still kept.
    DifferenceReport report;
    // A and D are common ends. The middle "BC" against "CB" has four pairs, above the limit of 3,
    // so it is replaced whole although one of its letters could have been kept.
    EXPECT_EQ(sequentialUnifiedDifference(std::string("ABCD"), std::string("ACBD"),
                                          DifferenceOptions{.maxAlignedCells = 3, .report = &report}),
              ops("m0,0 r1 r2 i1 i2 m3,3"));
    EXPECT_TRUE(report.approximate);
}

TEST(ScoringDifference, WorkedExamples) {
    auto same = [](char a, char b) { return static_cast<std::uint16_t>(a == b ? 1 : 0); };
    // Common ends are not matched first here: among equally good pairings the later source
    // elements win. "AA" to "A" keeps the second A, and "ABAB" to "AB" keeps the last two letters.
    const std::vector<Case> cases{
        {"ABAB", "AB", "r0 r1 m2,0 m3,1"},
        {"AA", "A", "r0 m1,0"},
        {"AB", "BA", "r0 m1,0 i1"},
        {"", "AB", "i0 i1"},
        {"AB", "", "r0 r1"},
    };
    for (const auto& [source, target, expected] : cases) {
        SCOPED_TRACE(source + " -> " + target);
        EXPECT_EQ(scoringUnifiedDifference(source, target, std::uint16_t{1}, same), ops(expected));
    }
    // With a threshold of 2 and a highest score of 1 no pair is admitted, so even equal texts are
    // replaced entirely.
    EXPECT_EQ(scoringUnifiedDifference(std::string("ABD"), std::string("ABD"), std::uint16_t{2}, same),
              ops("r0 r1 r2 i0 i1 i2"));
    // A score equal to the threshold is admitted, even at zero. Pairing adds nothing to the sum
    // but wins the tie, so b and c are paired and only a is removed.
    EXPECT_EQ(scoringUnifiedDifference(std::string("abc"), std::string("xy"), std::uint16_t{0},
                                       [](char, char) { return std::uint16_t{0}; }),
              ops("r0 m1,0 m2,1"));
    // Pairing a with A alone scores 5. That beats b with B at 3, and both crosswise pairs together
    // at 1 + 1 = 2, so one heavy pair wins over two light ones.
    auto weighted = [](char a, char b) -> std::uint16_t {
        if (a == 'a' && b == 'A') {
            return 5;
        }
        return a == 'b' && b == 'B' ? 3 : 1;
    };
    EXPECT_EQ(scoringUnifiedDifference(std::string("ab"), std::string("BA"), std::uint16_t{1}, weighted),
              ops("i0 m0,1 r1"));
}

TEST(ScoringDifference, SumsBeyondTheScoreTypeDoNotOverflow) {
    // 600 pairs scoring 255 each sum to 153000, far beyond 8 bits (and 16 bits).
    const std::vector<int> values(600, 1);
    DifferenceReport report;
    const auto list = scoringUnifiedDifference(
        values, values, std::uint8_t{1}, [](int, int) { return std::uint8_t{255}; },
        DifferenceOptions{.report = &report});
    ASSERT_EQ(list.size(), values.size());
    EXPECT_EQ(list.back(), Op::maintain(599, 599));
    EXPECT_EQ(report.cellBits, 32u);

    // Three times the largest 64-bit value does not fit into 64 bits; all three pairs must still
    // be kept, as for small scores.
    const std::vector<int> few(3, 1);
    const auto widest = scoringUnifiedDifference(few, few, std::uint64_t{1},
                                                 [](int, int) { return std::numeric_limits<std::uint64_t>::max(); });
    EXPECT_EQ(widest, ops("m0,0 m1,1 m2,2"));
    // A negative threshold admits pairs that cost; the best pairing is then none.
    EXPECT_EQ(scoringUnifiedDifference(few, few, std::int8_t{-5}, [](int, int) { return std::int8_t{-1}; }),
              ops("r0 r1 r2 i0 i1 i2"));
}

TEST(ScoringDifference, BoundedTablesGiveTheTableResult) {
    std::mt19937 random(3);
    for (int round = 0; round < 200; ++round) {
        const auto source = randomText(random, 40, 'F');
        const auto target = randomText(random, 40, 'F');
        // Scores run from 0 to 4, and those of 0 and 1 fall below the threshold. For A and B it is
        // (65 * 7 + 66 * 13) % 5 = 1313 % 5 = 3.
        auto score = [](char a, char b) { return static_cast<std::uint16_t>((a * 7 + b * 13) % 5); };
        const std::uint16_t threshold = 2;
        // The plain table with 64-bit cells.
        const std::size_t n = source.size();
        const std::size_t m = target.size();
        std::vector<std::vector<std::uint64_t>> cell(n + 1, std::vector<std::uint64_t>(m + 1, 0));
        for (std::size_t i = 1; i <= n; ++i) {
            for (std::size_t j = 1; j <= m; ++j) {
                const auto sc = score(source[i - 1], target[j - 1]);
                // Starts from the better result of leaving out one element; pairing both can only
                // raise it, and only if the score reaches the threshold.
                cell[i][j] = std::max(cell[i][j - 1], cell[i - 1][j]);
                if (sc >= threshold) {
                    cell[i][j] = std::max(cell[i][j], cell[i - 1][j - 1] + sc);
                }
            }
        }
        std::vector<detail::IntermediateOperation> records;
        std::size_t i = n;
        std::size_t j = m;
        while (i > 0 && j > 0) {
            const auto sc = score(source[i - 1], target[j - 1]);
            // The threshold is tested again because a pair below it could equal the cell by
            // chance, for instance with a score of 0. Pairing comes before the other two choices,
            // so it wins ties.
            if (sc >= threshold && cell[i][j] == cell[i - 1][j - 1] + sc) {
                records.push_back(detail::IntermediateOperation::maintain(--i, --j));
            } else if (cell[i - 1][j] <= cell[i][j - 1]) {
                records.push_back(detail::IntermediateOperation::insert(--j));
            } else {
                records.push_back(detail::IntermediateOperation::remove(--i));
            }
        }
        detail::finishTraceBack(i, j, 0, records);
        // Prefix and suffix are 0 because equal letters need not score well, so the ends cannot be
        // matched in advance.
        const auto expected = detail::assembleDifference(n, m, 0, 0, records);
        ASSERT_EQ(scoringUnifiedDifference(source, target, threshold, score), expected);
        ASSERT_EQ(scoringUnifiedDifference(source, target, threshold, score, DifferenceOptions{.maxTableBytes = 0}),
                  expected);
        // With a limit of one cell the best sum is no longer demanded, only a valid list.
        const auto cheap = scoringUnifiedDifference(source, target, threshold, score, {.maxAlignedCells = 1});
        expectDifferenceList(cheap, n, m);
    }
}

// Pairs elements by index without looking at them, so "ABD" and "DBA" are fully maintained. Two
// counts work as well as two sequences; whatever the longer side has beyond the shorter is removed
// or inserted.
TEST(PositionalDifference, WorkedExamples) {
    EXPECT_EQ(positionalUnifiedDifference(std::string("ABD"), std::string("DBA")), ops("m0,0 m1,1 m2,2"));
    EXPECT_EQ(positionalUnifiedDifference(2, 4), ops("m0,0 m1,1 i2 i3"));
    EXPECT_EQ(positionalUnifiedDifference(4, 1), ops("m0,0 r1 r2 r3"));
    EXPECT_EQ(positionalUnifiedDifference(0, 2), ops("i0 i1"));
    EXPECT_EQ(positionalUnifiedDifference(2, 0), ops("r0 r1"));
    EXPECT_EQ(positionalUnifiedDifference(0, 0), ops(""));
}

TEST(UnifiedDifferenceOperation, CodedForm) {
    // The texts are compared literally, so key order matters: nlohmann::json sorts object keys by
    // default, which puts moveTargetIndex before sourceIndex. An operation without a move leaves
    // the key out.
    const std::vector<std::pair<Op, std::string>> forms{
        {Op::remove(3, 5), R"({"remove":{"moveTargetIndex":5,"sourceIndex":3}})"},
        {Op::insert(0), R"({"insert":{"targetIndex":0}})"},
        {Op::maintain(1, 2), R"({"maintain":{"sourceIndex":1,"targetIndex":2}})"},
    };
    for (const auto& [op, text] : forms) {
        EXPECT_EQ(op.toJson().dump(), text);
        EXPECT_EQ(Op::fromJson(nlohmann::json::parse(text)), op);
    }
    // A move index of null reads the same as an absent one.
    EXPECT_EQ(Op::fromJson(nlohmann::json::parse(R"({"insert":{"targetIndex":4,"moveSourceIndex":null}})")),
              Op::insert(4));
    // An unknown key beside the operation is ignored and does not count towards the one key
    // expected.
    EXPECT_EQ(Op::fromJson(nlohmann::json::parse(R"({"maintain":{"sourceIndex":1,"targetIndex":2},"other":1})")),
              Op::maintain(1, 2));
    EXPECT_NE(Op::remove(3), Op::remove(3, 5));
    EXPECT_NE(Op::maintain(1, 2), Op::maintain(2, 1));
    // The move index has to take part in the hash as well as in equality.
    EXPECT_NE(std::hash<Op>{}(Op::remove(3)), std::hash<Op>{}(Op::remove(3, 5)));

    struct Failure {
        std::string text;
        DecodingError::Kind kind;
        std::string message;
    };
    // Covers no operation, two operations, an absent index, an index of the wrong type and a value
    // that is not an object. The messages are compared word for word.
    const std::vector<Failure> failures{
        {"{}", DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one."},
        {R"({"remove":{"sourceIndex":1},"insert":{"targetIndex":1}})", DecodingError::Kind::typeMismatch,
         "Invalid number of keys found, expected one."},
        {R"({"maintain":{"sourceIndex":1}})", DecodingError::Kind::keyNotFound,
         "No value associated with key \"targetIndex\"."},
        {R"({"remove":{"sourceIndex":"1"}})", DecodingError::Kind::typeMismatch,
         "Expected an integer but found string instead."},
        {"[]", DecodingError::Kind::typeMismatch, "Expected to decode a keyed container but found array instead."},
    };
    for (const auto& [text, kind, message] : failures) {
        SCOPED_TRACE(text);
        try {
            Op::fromJson(nlohmann::json::parse(text), {"changes", "0"});
            // Reached only if decoding did not throw. It records a failure without leaving the
            // loop, so the remaining rows still run.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), kind);
            EXPECT_EQ(error.debugDescription(), message);
            // The path passed in by the caller must come first in the error, so that a nested
            // failure can be located.
            EXPECT_EQ(error.codingPath().at(0), "changes");
        }
    }
}

} // namespace
} // namespace quorvel
