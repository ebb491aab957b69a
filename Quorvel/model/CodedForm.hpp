#pragma once

// Reading keyed coded forms (JSON objects) with the errors a structured decoder reports.

#include "foundation/DecodingError.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace quorvel::coded {

/// The value under `key`; throws typeMismatch when `json` is no keyed container, keyNotFound when the key is absent.
inline const nlohmann::json& member(const nlohmann::json& json, const char* key,
                                    const DecodingError::CodingPath& path) {
    if (!json.is_object()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, path, "Expected a keyed container.");
    }
    const auto it = json.find(key);
    if (it == json.end()) {
        throw DecodingError(DecodingError::Kind::keyNotFound, path,
                            std::string("No value associated with key \"") + key + "\".");
    }
    return *it;
}

} // namespace quorvel::coded
