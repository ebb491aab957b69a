// The plain values of the Git layer: object ids, staging codes, status paths and subjects.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/DebugText.hpp"
#include "foundation/DecodingError.hpp"
#include "git/OID.hpp"
#include "git/StagingStatus.hpp"
#include "git/Status.hpp"
#include "git/StatusSubjectCoding.hpp"

namespace quorvel::git {
namespace {

// Two full ids that differ in every byte, so a swapped or mixed-up side cannot pass unnoticed. The
// tests here work on values in memory, with no repository behind them.
const std::string hexA = "0123456789abcdef0123456789abcdef01234567";
const std::string hexB = "fedcba9876543210fedcba9876543210fedcba98";

// Dereferences the result of parseFull, so it is only for texts known to be full, valid ids.
OID oid(const std::string& text) {
    return *OID::parseFull(text);
}

TEST(OIDTest, ParsesOneToFortyDigitsOfEitherCase) {
    EXPECT_EQ(OID::parse("ABCDEF"), OID::parse("abcdef"));
    // Digits fill the id from the front and the rest stays zero. In "abc" the odd last digit takes
    // the upper half of its byte: 0xab, then 0xc0.
    OID::Bytes expected{};
    expected[0] = 0xab;
    expected[1] = 0xc0;
    EXPECT_EQ(OID::parse("abc"), OID(expected));
    // One text for each limit: no digit at all, one digit more than an id holds, and a character
    // that is not hexadecimal.
    for (const std::string& bad : std::vector<std::string>{"", std::string(41, '1'), "abcg"}) {
        EXPECT_EQ(OID::parse(bad), std::nullopt) << bad;
    }
}

TEST(OIDTest, DescriptionAndDisplayCode) {
    const auto id = oid(hexA);
    EXPECT_EQ(id.description(), hexA);
    // The first seven of the forty digits.
    EXPECT_EQ(id.displayCode(), "0123456");
    EXPECT_FALSE(id.isZero());
    EXPECT_TRUE(OID::null().isZero());
    EXPECT_EQ(OID::null().description(), std::string(40, '0'));
    EXPECT_EQ(oid("0123456789ABCDEF0123456789ABCDEF01234567"), id);
    // Unequal ids may share a hash in principle; these two are known not to.
    EXPECT_NE(std::hash<OID>{}(id), std::hash<OID>{}(oid(hexB)));
}

TEST(OIDTest, CodedFormIsTheFortyDigitText) {
    const auto id = oid(hexB);
    const nlohmann::json json = id;
    EXPECT_EQ(json, hexB);
    EXPECT_EQ(json.get<OID>(), id);
}

TEST(OIDTest, DecodingRequiresExactlyFortyHexDigits) {
    // An abbreviated id is not a stored id: decoding it would name a different, zero-padded object.
    for (const std::string& bad : std::vector<std::string>{"abc", hexA.substr(0, 39), hexA + "0", "not an id\n"}) {
        try {
            (void)nlohmann::json(bad).get<OID>();
            FAIL() << bad;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
            EXPECT_EQ(error.debugDescription(), "Invalid OID " + debugQuoted(bad));
        }
    }
    // A JSON value of the wrong type has to surface as the same exception type, not as one of the
    // JSON library.
    EXPECT_THROW((void)nlohmann::json(42).get<OID>(), DecodingError);
}

TEST(StagingStatusTest, ReadsAndWritesCodes) {
    using S = StagingStatus;
    struct Case {
        std::string code;
        std::optional<S> expected;
        // Kept apart from code because reading may drop a character: "A1" is read as "A " and
        // written so. Not looked at when nothing is read.
        std::string written;
    };
    // A character that is no status letter leaves its side empty, and a code with both sides empty
    // is none at all. So "A1" still has its X, while "a " has nothing, as the letters are upper
    // case. A length other than two characters is refused outright.
    const std::vector<Case> cases{
        {"A ", S::onlyX(FileStatus::added), "A "},
        {" M", S::onlyY(FileStatus::modified), " M"},
        {"AM", S::both(FileStatus::added, FileStatus::modified), "AM"},
        {"??", S::both(FileStatus::untracked, FileStatus::untracked), "??"},
        {"A1", S::onlyX(FileStatus::added), "A "},
        {"  ", std::nullopt, ""},
        {"A", std::nullopt, ""},
        {"AMD", std::nullopt, ""},
        {"a ", std::nullopt, ""},
        // "A" with a combining accent is one character, and no letter: three code points, two characters.
        {"A\u0301M", S::onlyY(FileStatus::modified), " M"},
    };
    for (const auto& c : cases) {
        const auto read = S::fromRawValue(c.code);
        EXPECT_EQ(read, c.expected) << c.code;
        if (read) {
            EXPECT_EQ(read->rawValue(), c.written) << c.code;
        }
    }
    EXPECT_NE(S::both(FileStatus::untracked, FileStatus::untracked), S::onlyY(FileStatus::untracked));
    EXPECT_EQ(S::make(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(S::make(FileStatus::renamed, std::nullopt), S::onlyX(FileStatus::renamed));
}

TEST(StagingStatusTest, ResolveFavoursASideOnlyWhenBothHaveLetters) {
    using S = StagingStatus;
    // Only Y has a letter, so it is the answer even though X was asked for.
    EXPECT_EQ(S::onlyY(FileStatus::modified).resolve(S::Side::x), FileStatus::modified);
    EXPECT_EQ(S::both(FileStatus::added, FileStatus::modified).resolve(S::Side::y), FileStatus::modified);
    EXPECT_EQ(S::both(FileStatus::added, FileStatus::modified).resolve(S::Side::x), FileStatus::added);
    EXPECT_EQ(description(S::Side::x), "X");
    EXPECT_EQ(description(S::Side::y), "Y");
    EXPECT_EQ(fileStatus('U'), FileStatus::unmerged);
    EXPECT_EQ(fileStatus(' '), std::nullopt);
}

using Subject = Status::Subject<OID>;

// The arguments are head, index and working tree, in that order. All eight combinations of present
// and missing are tried: five name a case, and nothing at all, the index alone, and head with
// working tree but no index name none.
TEST(StatusSubjectTest, MakeAndHandleFollowThePlaces) {
    // The zero id serves as a present value, so these checks also show that it is not mistaken for
    // a missing place.
    const auto h = oid(hexA), i = oid(hexB), w = OID::null();
    EXPECT_EQ(Subject::make(std::nullopt, std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(Subject::make(std::nullopt, i, std::nullopt), std::nullopt);
    EXPECT_EQ(Subject::make(h, std::nullopt, w), std::nullopt);
    EXPECT_EQ(Subject::make(h, i, w), Subject::hiw(h, i, w));
    EXPECT_EQ(Subject::make(h, i, std::nullopt), Subject::hi(h, i));
    EXPECT_EQ(Subject::make(h, std::nullopt, std::nullopt), Subject::h(h));
    EXPECT_EQ(Subject::make(std::nullopt, i, w), Subject::iw(i, w));
    EXPECT_EQ(Subject::make(std::nullopt, std::nullopt, w), Subject::w(w));

    // Asked for a place it lacks, handle gives the id of a neighbouring one: the index for a
    // missing working tree or head, and the head when there is nothing else.
    EXPECT_EQ(Subject::hi(h, i).handle(Status::Area::workingTree), i);
    EXPECT_EQ(Subject::iw(i, w).handle(Status::Area::head), i);
    EXPECT_EQ(Subject::h(h).handle(Status::Area::index), h);
    EXPECT_EQ(Subject::hiw(h, i, w).handle(Status::Area::workingTree), w);
    // The plain accessor does not stand in: a missing place is none.
    EXPECT_EQ(Subject::iw(i, w).head(), std::nullopt);
    // The case counts and not only the ids: a working tree equal to the index is still a third
    // place.
    EXPECT_NE(Subject::hi(h, i), Subject::hiw(h, i, i));
    EXPECT_EQ(Subject::h(h).description(), hexA + "/--/--");
    EXPECT_EQ(Subject::iw(i, w).description(), "--/" + hexB + "/" + w.description());
}

TEST(StatusSubjectTest, CodedFormHasOneCaseKey) {
    const auto h = oid(hexA), i = oid(hexB);
    const nlohmann::json json = Subject::hi(h, i);
    // The outer key names the case, and the inner object names the places it has.
    EXPECT_EQ(json, nlohmann::json::parse(R"({"hi":{"head":")" + hexA + R"(","index":")" + hexB + R"("}})"));
    EXPECT_EQ(json.get<Subject>(), Subject::hi(h, i));

    const auto decodes = [](const std::string& text) { return nlohmann::json::parse(text).get<Subject>(); };
    // A key that names no case is passed over, so one known key beside it is still exactly one.
    EXPECT_EQ(decodes(R"({"h":{"head":")" + hexA + R"("},"other":1})"), Subject::h(h));
    // No case key and two case keys are the same error, raised before the content of either is
    // looked at.
    for (const std::string& bad : std::vector<std::string>{"{}", R"({"hi":{},"w":{}})"}) {
        try {
            (void)decodes(bad);
            FAIL() << bad;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
            EXPECT_EQ(error.debugDescription(), "Invalid number of keys found, expected one.");
        }
    }
    // The key is right, but the index it calls for is missing.
    EXPECT_THROW(decodes(R"({"hi":{"head":")" + hexA + R"("}})"), DecodingError);
}

TEST(StatusPathTest, HandleStandsInForMissingPlaces) {
    using Path = Status::Path;
    const auto h = "old.glyphs"_rel, i = "mid.glyphs"_rel, w = "new.glyphs"_rel;
    // As with subjects, a missing place is answered by the index path, while the accessors for
    // single places answer none.
    EXPECT_EQ(Path::renamedX(h, i).handle(Status::Area::workingTree), i);
    EXPECT_EQ(Path::renamedY(i, w).handle(Status::Area::head), i);
    EXPECT_EQ(Path::renamedY(i, w).head(), std::nullopt);
    EXPECT_EQ(Path::renamedX(h, i).workingTree(), std::nullopt);
    EXPECT_EQ(Path::renamedXY(h, i, w).handle(Status::Area::index), i);
    // A common path is the same in every place, so any area gives it.
    EXPECT_EQ(Path::common(h).handle(Status::Area::workingTree), h);
    EXPECT_EQ(Path::common(h).index(), h);
    // A rename onto the same name remains a rename and does not collapse into a common path.
    EXPECT_NE(Path::common(h), Path::renamedX(h, h));
    // Two values made separately: equal paths must hash alike to work as keys.
    EXPECT_EQ(std::hash<Path>{}(Path::renamedY(i, w)), std::hash<Path>{}(Path::renamedY(i, w)));
}

} // namespace
} // namespace quorvel::git
