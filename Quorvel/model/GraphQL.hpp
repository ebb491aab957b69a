#pragma once

// The body of a GraphQL request and the envelope of a successful response, and the bearer token that
// authorises requests to the GitHub service. Reading a response is in Quorvel/model/GraphQLCoding.hpp.

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace quorvel::GraphQL {

struct Request {
    std::string query;
    std::map<std::string, std::string> variables;
    friend bool operator==(const Request&, const Request&) = default;
};

/// {"query": …, "variables": {…}}; "variables" is an object even when empty.
nlohmann::json encode(const Request& request);

template <typename Payload> struct SuccessfulResponse { Payload data; };

/// A user's access token. Its text appears only in the header value it is sent in; printing it shows no secret.
class BearerToken {
public:
    /// None for an empty (or blank) setting: without a token the GitHub lookup stays off.
    static std::optional<BearerToken> fromSetting(std::string_view setting);

    /// The value of the Authorization header: "Bearer " and the token.
    std::string authorizationHeaderValue() const { return "Bearer " + secret_; }

    friend std::ostream& operator<<(std::ostream& out, const BearerToken&) { return out << "BearerToken(<redacted>)"; }

private:
    explicit BearerToken(std::string secret) : secret_(std::move(secret)) {}
    std::string secret_;
};

} // namespace quorvel::GraphQL
