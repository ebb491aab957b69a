/*
 * Turns a request into its JSON body and a token setting into a bearer token, if there is one.
 */
#include "Quorvel/model/GraphQL.hpp"

#include <nlohmann/json.hpp>

#include "Quorvel/model/CommitMessage.hpp"

namespace quorvel::GraphQL {

nlohmann::json encode(const Request& request) {
    // A default-constructed json is null, so an empty map would otherwise be sent as null.
    nlohmann::json variables = nlohmann::json::object();
    for (const auto& [name, value] : request.variables) {
        variables[name] = value;
    }
    return nlohmann::json{{"query", request.query}, {"variables", std::move(variables)}};
}

std::optional<BearerToken> BearerToken::fromSetting(std::string_view setting) {
    const auto token = trimmingWhitespace(setting);
    if (token.empty()) {
        return std::nullopt;
    }
    return BearerToken(std::string(token));
}

} // namespace quorvel::GraphQL
