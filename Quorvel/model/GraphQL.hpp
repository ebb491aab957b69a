#pragma once

// The body of a GraphQL request and the envelope of a successful response, and the bearer token that
// authorises requests to the GitHub service.

#include "foundation/DecodingError.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace quorvel::GraphQL {

struct Request {
    std::string query;
    std::map<std::string, std::string> variables;
    friend bool operator==(const Request&, const Request&) = default;
};

/// {"query": …, "variables": {…}}; "variables" is an object even when empty.
nlohmann::json encode(const Request& request);

template <typename Payload> struct SuccessfulResponse { Payload data; };

/// Reads "data" with nlohmann's from_json of the payload and ignores every other member (such as "errors").
template <typename Payload> SuccessfulResponse<Payload> decodeResponse(const nlohmann::json& json) {
    if (!json.is_object()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, "Expected a keyed container for the response.");
    }
    const auto data = json.find("data");
    if (data == json.end()) {
        throw DecodingError(DecodingError::Kind::keyNotFound, {}, "No value associated with key \"data\".");
    }
    try {
        return {data->template get<Payload>()};
    } catch (const nlohmann::json::exception& error) {
        throw DecodingError(data->is_null() ? DecodingError::Kind::valueNotFound : DecodingError::Kind::typeMismatch,
                            {"data"}, error.what());
    }
}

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
