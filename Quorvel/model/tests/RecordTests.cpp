/*
 * Checks how a version of a file compares, sorts, prints and passes through JSON. Two small
 * builders make signatures and records from a one-character id and counts of seconds, so that a
 * test spells out just the dates or texts it is about. The order tests set the pairwise isBefore
 * beside dateKeyLess and sortByDate, because the pairwise answer can hold in both directions and
 * so cannot drive a sort.
 */
#include "Quorvel/model/Record.hpp"

#include "foundation/DecodingError.hpp"
#include "testing/Values.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>

namespace quorvel {
namespace {

using namespace std::chrono;

using quorvel::testing::oid;

// The seconds count from the Unix epoch in UTC. The offset, in minutes east of UTC, is stored
// beside the instant and not added to it.
Record::Commit::Signature signature(std::int64_t seconds, int offsetMinutes = 0) {
    return {"Ada", "ada@example.org", sys_seconds(std::chrono::seconds(seconds)), offsetMinutes};
}

// All records get the same blob id, so two of them differ by commit id, path and dates unless a
// test changes more. The path result is dereferenced untested, so it must be one that raw accepts.
Record record(char id, std::int64_t authored, std::int64_t committed, const char* path = "Font.glyphs") {
    return {{oid(id), signature(authored), signature(committed), std::string("commit ") + id},
            *RelativeFilePath::raw(path),
            oid('f')};
}

TEST(Record, IdentityIgnoresTheBlobAndTheCommitsContents) {
    Record a = record('a', 100, 100);
    Record b = a;
    b.fileOID = oid('e');
    b.commit.summary = "amended words";
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.commit, b.commit);
    EXPECT_EQ(std::hash<Record>{}(a), std::hash<Record>{}(b));
    // A set of size 1 needs both halves: equal hashes to meet in one bucket, and equality to be
    // taken as a duplicate.
    EXPECT_EQ((std::unordered_set<Record>{a, b}.size()), 1u);
    EXPECT_NE(a, record('a', 100, 100, "Other.glyphs"));
}

TEST(Record, PairwiseOrderAndSortingWithRebasedAndAmendedCommits) {
    // (commit, author date, committer date)
    const Record early = record('1', 100, 100);
    const Record amended = record('2', 100, 500); // written early, committed late
    const Record rebased = record('3', 50, 600);  // an older change replayed on top
    const Record tie1 = record('4', 300, 400), tie2 = record('5', 300, 400);
    const Record laterAuthor = record('6', 350, 400);
    struct Case {
        const Record& a;
        const Record& b;
        bool aBeforeB, bBeforeA;
    };
    // The rows hold references to the records above, which outlive the table. Take laterAuthor
    // (350, 400) and rebased (50, 600): the committer dates put the first one earlier, the author
    // dates the second, so both directions are true.
    const std::vector<Case> cases = {
        {early, amended, true, false},
        {laterAuthor, rebased, true, true}, // committer test fails one way, author test the other
        {amended, rebased, true, true},
        {tie1, tie2, false, false},       // equal dates: neither is before the other
        {tie1, laterAuthor, true, false}, // equal committer dates: the author date decides
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Record::isBefore(c.a, c.b), c.aBeforeB)
            << c.a.commit.description() << " " << c.b.commit.description();
        EXPECT_EQ(Record::isBefore(c.b, c.a), c.bBeforeA);
    }

    // tie2 stands before tie1 on purpose: their dates are equal, so the result shows whether
    // sorting keeps the order they came in.
    std::vector<Record> records = {rebased, tie2, laterAuthor, amended, early, tie1};
    Record::sortByDate(records);
    std::vector<std::string> order;
    for (const auto& r : records) {
        order.push_back(r.commit.summary);
    }
    // The committer dates run 100, 400, 400, 400, 500, 600. Among the three at 400 the author date
    // 350 puts commit 6 last, and commits 5 and 4 keep their starting order.
    EXPECT_EQ(order,
              (std::vector<std::string>{"commit 1", "commit 5", "commit 4", "commit 6", "commit 2", "commit 3"}));
    EXPECT_TRUE(std::is_sorted(records.begin(), records.end(), &Record::dateKeyLess));
}

TEST(Record, TheInstantIsKeptApartFromTheOffset) {
    // 12:00 UTC signed in UTC+2 comes before 13:00 UTC signed in UTC-5, although the wall clocks read 14:00 and
    // 08:00: adding the offsets to the time stamps would turn the order round.
    Record a = record('a', 0, 0), b = record('b', 0, 0);
    // 43200 seconds is 12:00 and 46800 is 13:00. With the offsets added they would be 50400 and
    // 28800, the wrong way round. The author dates are equal, so they cannot decide.
    a.commit.committer = signature(43200, 120);
    b.commit.committer = signature(46800, -300);
    EXPECT_TRUE(Record::isBefore(a, b));
    EXPECT_FALSE(Record::isBefore(b, a));
    EXPECT_TRUE(Record::dateKeyLess(a, b));
}

TEST(Record, TextForms) {
    Record r = record('a', 0, 0, "glyphs/A_.glyph");
    r.fileOID = *git::OID::parseFull("0123456789abcdef0123456789abcdef01234567");
    // The quotes and the line break must come out escaped, so that a summary of several lines
    // still prints on one.
    r.commit.summary = "Kern \"A\"\nand V";
    EXPECT_EQ(r.id().description(), "glyphs/A_.glyph @ aaaaaaa");
    EXPECT_EQ(r.commit.description(), "[aaaaaaa] \"Kern \\\"A\\\"\\nand V\"");
    EXPECT_EQ(r.debugDescription(), "glyphs/A_.glyph (0123456) @ [aaaaaaa] \"Kern \\\"A\\\"\\nand V\"");
    EXPECT_EQ((Profile{"Ada", "ada@example.org"}.description()), "Ada <ada@example.org>");
    EXPECT_EQ((Profile{"Ada", std::nullopt}.description()), "Ada");
    // An empty address and an absent one are different values, and their hashes are expected to
    // differ as well.
    EXPECT_NE((Profile{"Ada", ""}), (Profile{"Ada", std::nullopt}));
    EXPECT_NE(std::hash<Profile>{}(Profile{"Ada", ""}), std::hash<Profile>{}(Profile{"Ada", std::nullopt}));
}

TEST(Record, CodedFormsOfCommitsAndSignatures) {
    // 978307200 is the Unix time of 1 January 2001, so the author's date must be coded as 60.
    Record::Commit commit{oid('c'), signature(978307200 + 60, 120), signature(978307200 + 90, -60), "Subject"};
    const auto json = encode(commit);
    EXPECT_EQ(json["id"], std::string(40, 'c'));
    EXPECT_EQ(json["author"]["date"], 60.0); // seconds since 1 January 2001
    EXPECT_EQ(json["committer"]["timeZoneOffset"], -60);
    const auto back = decodeCommit(json);
    EXPECT_EQ(back.id, commit.id);
    EXPECT_EQ(back.author, commit.author);
    EXPECT_EQ(back.committer, commit.committer);
    EXPECT_EQ(back.summary, "Subject");

    auto withoutDate = json;
    withoutDate["author"].erase("date");
    try {
        decodeCommit(withoutDate);
        ADD_FAILURE();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::keyNotFound);
        // The path names the container that lacks the key, not the missing key itself.
        EXPECT_EQ(error.codingPath(), (DecodingError::CodingPath{"author"}));
    }
    auto wrongType = json;
    wrongType["summary"] = 3;
    EXPECT_THROW(decodeCommit(wrongType), DecodingError);
    auto badID = json;
    badID["id"] = "xyz";
    EXPECT_THROW(decodeCommit(badID), DecodingError);
    auto extra = json;
    extra["other"] = true;
    // The author's offset was 120, so the 0 read back is the default for a missing key and not a
    // value left over.
    extra["author"].erase("timeZoneOffset");
    EXPECT_EQ(decodeCommit(extra).author.offsetMinutes, 0);
}

} // namespace
} // namespace quorvel
