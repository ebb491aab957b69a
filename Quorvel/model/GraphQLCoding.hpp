#pragma once

// Reading the response of a GraphQL request, for the code that decodes one:
//
//     auto avatar = GraphQL::decodeResponse<Avatar>(nlohmann::json::parse(body)).data;   // throws DecodingError

#include <nlohmann/json.hpp>

#include "Quorvel/model/GraphQL.hpp"
#include "foundation/DecodingError.hpp"

namespace quorvel::GraphQL {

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

} // namespace quorvel::GraphQL
