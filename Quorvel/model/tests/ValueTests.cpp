/*
 * Checks small value types of the model, mostly at their edges: commit messages, values that are
 * common or mixed, values that may be unknown, GraphQL requests and replies, and names of
 * references. Most tests are tables of input and expected result, run through one loop. The
 * decoding tests expect a DecodingError of a given kind, and the reference test also captures the
 * log, since a name that cannot be parsed is reported there and not thrown.
 */
#include "testing/LogCapture.hpp"
#include "Quorvel/model/ActionSubject.hpp"
#include "Quorvel/model/CombinedValue.hpp"
#include "Quorvel/model/CommitMessage.hpp"
#include "Quorvel/model/DisplayReference.hpp"
#include "Quorvel/model/ExternalValue.hpp"
#include "Quorvel/model/GraphQLCoding.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace quorvel {
namespace {

// A form is trimmed on both parts and joined by a blank line, which is left out when the trimmed
// body is empty. A raw message keeps its spaces and line breaks as they are.
TEST(CommitMessage, RawValues) {
    struct Case {
        CommitMessage message;
        std::string raw;
    };
    const std::vector<Case> cases = {
        {CommitMessage::form("  Kern A and V  ", "\n"), "Kern A and V"},
        {CommitMessage::form("Kern A and V", "  Tighter by 10 units.  "), "Kern A and V\n\nTighter by 10 units."},
        {CommitMessage::form("\u00A0Subject\u2028", "\tdetails\r\n"), "Subject\n\ndetails"},
        {CommitMessage::form("", ""), ""},
        {CommitMessage::raw("  keep\n"), "  keep\n"},
        {CommitMessage::fromRawValue("Subject\n\nBody"), "Subject\n\nBody"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.message.rawValue(), c.raw);
    }
    // Text read back stays raw even when it looks like a subject and a body, so it has no form to
    // return.
    EXPECT_EQ(CommitMessage::fromRawValue("Subject\n\nBody").asForm(), nullptr);
}

TEST(CombinedValue, CodedForms) {
    const nlohmann::json common = CombinedValue<int>::common(5);
    // The value is coded as an object with one key that names the case, and its content sits under
    // "_0".
    EXPECT_EQ(common, nlohmann::json::parse(R"({"common":{"_0":5}})"));
    const nlohmann::json multiple = CombinedValue<int>::multiple();
    EXPECT_EQ(multiple, nlohmann::json::parse(R"({"multiple":{}})"));
    EXPECT_EQ(common.get<CombinedValue<int>>(), CombinedValue<int>::common(5));
    // Unknown keys are passed over, and so is whatever stands inside the object of "multiple". One
    // known key is left here, so the text decodes.
    EXPECT_EQ(nlohmann::json::parse(R"({"multiple":{"x":1},"other":2})").get<CombinedValue<int>>(),
              CombinedValue<int>::multiple());

    // Two known keys, no known key and no key at all give the same error, since what counts is the
    // number of known keys.
    for (const char* text : {R"({"common":{"_0":1},"multiple":{}})", R"({"other":{}})", R"({})"}) {
        try {
            (void)nlohmann::json::parse(text).get<CombinedValue<int>>();
            ADD_FAILURE() << text;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);
            EXPECT_EQ(error.debugDescription(), "Invalid number of keys found, expected one.");
        }
    }
    // The key count is right in both texts, but the content has the wrong type: a string where an
    // int belongs, and a number where an object does.
    EXPECT_THROW((void)nlohmann::json::parse(R"({"common":{"_0":"x"}})").get<CombinedValue<int>>(), DecodingError);
    EXPECT_THROW((void)nlohmann::json::parse(R"({"multiple":3})").get<CombinedValue<int>>(), DecodingError);
}

TEST(ExternalValue, Equality) {
    EXPECT_EQ(ExternalValue<int>::known(1), ExternalValue<int>::known(1));
    EXPECT_NE(ExternalValue<int>::known(1), ExternalValue<int>::unknown());
    EXPECT_EQ(ExternalValue<int>::unknown(), ExternalValue<int>::unknown());
    // Unequal values may share a hash in general; this pins that these two do not.
    EXPECT_NE(std::hash<ExternalValue<int>>{}(ExternalValue<int>::known(1)),
              std::hash<ExternalValue<int>>{}(ExternalValue<int>::unknown()));
    const auto subject = ActionSubject<int>::selection({1, 2});
    // Index 1 of the variant is the selection with its list of values.
    EXPECT_EQ(std::get<1>(subject.subject).size(), 2u);
}

struct Avatar {
    std::string url;
};
// Found by nlohmann/json through the namespace of Avatar, so that decodeResponse can read the
// type. A missing key or a value of the wrong type throws here, and the last case of the test
// below expects that to surface as a typeMismatch.
void from_json(const nlohmann::json& json, Avatar& avatar) {
    json.at("url").get_to(avatar.url);
}

TEST(GraphQL, RequestAndResponse) {
    const auto body = GraphQL::encode({"query($e: String!) { user(email: $e) { avatarUrl } }", {{"e", "a@b.c"}}});
    EXPECT_EQ(body["variables"]["e"], "a@b.c");
    // Without variables the request still carries an empty object, not null.
    EXPECT_TRUE(GraphQL::encode({"{ viewer { login } }", {}})["variables"].is_object());
    EXPECT_TRUE(GraphQL::encode({"{ viewer { login } }", {}})["variables"].empty());

    // Errors beside usable data do not make the reply fail: the data is returned.
    const auto response =
        GraphQL::decodeResponse<Avatar>(nlohmann::json::parse(R"({"data":{"url":"u"},"errors":[{"message":"m"}]})"));
    EXPECT_EQ(response.data.url, "u");
    struct Case {
        const char* text;
        DecodingError::Kind kind;
    };
    // The three texts separate a missing "data", a "data" that is null and a "data" of the wrong
    // shape, each with its own kind. The first one also shows that errors without data do not
    // pass.
    for (const auto& c : std::vector<Case>{{R"({"errors":[{"message":"m"}]})", DecodingError::Kind::keyNotFound},
                                           {R"({"data":null})", DecodingError::Kind::valueNotFound},
                                           {R"({"data":{"url":3}})", DecodingError::Kind::typeMismatch}}) {
        try {
            GraphQL::decodeResponse<Avatar>(nlohmann::json::parse(c.text));
            ADD_FAILURE() << c.text;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.text;
        }
    }
}

TEST(GraphQL, TheBearerTokenIsNeverPrinted) {
    EXPECT_EQ(GraphQL::BearerToken::fromSetting(""), std::nullopt);
    // White space alone counts as no token, just like the empty setting.
    EXPECT_EQ(GraphQL::BearerToken::fromSetting(" \n"), std::nullopt);
    const auto token = GraphQL::BearerToken::fromSetting("ghp_abc");
    ASSERT_TRUE(token);
    EXPECT_EQ(token->authorizationHeaderValue(), "Bearer ghp_abc");
    std::ostringstream out;
    out << *token;
    // The header value above carries the token in full, while the stream output must not contain
    // it, so that it cannot slip into a log.
    EXPECT_EQ(out.str().find("ghp_abc"), std::string::npos);
}

TEST(DisplayReference, ParsingNames) {
    using Category = DisplayReference::Category;
    struct Case {
        const char* name;
        Category category;
        const char* displayName;
        const char* logged; // the start of the logged message, or none
        QtMsgType level;
    };
    // The first segment after refs/remotes is the remote, and the rest, slashes included, is the
    // display name. A doubled slash is skipped. A name that does not parse keeps its full text as
    // display name under the category other and logs one message: at info level for an unknown
    // category, at critical level for a malformed name.
    const std::vector<Case> cases = {
        {"refs/heads/main", Category::head(), "main", nullptr, QtDebugMsg},
        {"refs/heads/feature/kerning", Category::head(), "feature/kerning", nullptr, QtDebugMsg},
        {"refs/remotes/origin/feature/kerning", Category::remote("origin"), "feature/kerning", nullptr, QtDebugMsg},
        {"refs/tags/release-2", Category::tag(), "release-2", nullptr, QtDebugMsg},
        {"refs//heads/main", Category::head(), "main", nullptr, QtDebugMsg},
        {"HEAD", Category::other(), "HEAD", "name without slash: HEAD;", QtCriticalMsg},
        {"refs/heads/", Category::other(), "refs/heads/", "name without slash in info:", QtCriticalMsg},
        {"refs/remotes/origin", Category::other(), "refs/remotes/origin",
         "remote name without slash in name:", QtCriticalMsg},
        {"refs/notes/commits", Category::other(), "refs/notes/commits", "name with unknown category:", QtInfoMsg},
        {"origin/main", Category::other(), "origin/main", "non-nominal name: origin/main;", QtCriticalMsg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogCapture log;
        const auto reference = parseReferenceName(c.name);
        // The original name is kept as given, even where a doubled slash was skipped in parsing.
        EXPECT_EQ(reference.name, c.name);
        EXPECT_EQ(reference.category, c.category);
        EXPECT_EQ(reference.displayName, c.displayName);
        // Rows without an expected message end here, since the checks below read the first
        // captured entry.
        if (!c.logged) {
            EXPECT_TRUE(log.captured().empty());
            continue;
        }
        ASSERT_EQ(log.captured().size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(log.captured()[0].message.rfind(c.logged, 0), 0u) << log.captured()[0].message;
        EXPECT_EQ(log.captured()[0].type, c.level);
        EXPECT_EQ(log.captured()[0].category, "org.quorvel.Quorvel.DisplayReference");
    }
    // Both display as x, so the remote in the category is what tells them apart.
    EXPECT_NE(parseReferenceName("refs/remotes/a/x"), parseReferenceName("refs/remotes/b/x"));
}

} // namespace
} // namespace quorvel
