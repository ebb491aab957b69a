#pragma once

// The coded form of a delta (Delta's toJson and fromJson, nlohmann's serializer): included by the code that encodes
// or decodes one, so that the vocabulary header stays free of the JSON library.
//
//     nlohmann::json coded = Delta<int>::transition(1, 2).toJson();   // {"A":1,"B":2}
//     auto delta = Delta<int>::fromJson(coded);                       // throws DecodingError

#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "foundation/DecodingError.hpp"
#include "foundation/Delta.hpp"
#include "foundation/JSONInteger.hpp"

namespace quorvel {

namespace detail {

/// The plain coded form of a value; an optional codes its absence as null.
template <class T> nlohmann::json encodeValue(const T& value) {
    if constexpr (codesNull<T> && !std::same_as<T, nlohmann::json>) {
        return value ? encodeValue(*value) : nlohmann::json(nullptr);
    } else {
        return nlohmann::json(value);
    }
}
template <class T> T decodeValue(const nlohmann::json& json) {
    if constexpr (codesNull<T> && !std::same_as<T, nlohmann::json>) {
        if (json.is_null()) {
            return T();
        }
        return T(decodeValue<typename OptionalPayload<T>::type>(json));
    } else if constexpr (std::integral<T> && !std::same_as<T, bool>) {
        return decodeJSONInteger<T>(json);
    } else {
        return json.get<T>();
    }
}

} // namespace detail

template <class Value> nlohmann::json Delta<Value>::toJson() const {
    return toJson([](const Value& value) { return detail::encodeValue(value); });
}

template <class Value> template <class Encode> nlohmann::json Delta<Value>::toJson(Encode&& encodeValue) const {
    nlohmann::json object = nlohmann::json::object();
    if (source_) {
        object["A"] = std::invoke(encodeValue, *source_);
    }
    if (target_) {
        object["B"] = std::invoke(encodeValue, *target_);
    }
    return object;
}

template <class Value>
Delta<Value> Delta<Value>::fromJson(const nlohmann::json& json, const DecodingError::CodingPath& codingPath) {
    return fromJson(
        json, [](const nlohmann::json& value) { return detail::decodeValue<Value>(value); }, codingPath);
}

template <class Value>
template <class Decode>
Delta<Value> Delta<Value>::fromJson(const nlohmann::json& json, Decode&& decodeValue,
                                    const DecodingError::CodingPath& codingPath) {
    if (!json.is_object()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, codingPath,
                            std::string("Expected to decode a keyed container but found ") + json.type_name() +
                                " instead.");
    }
    auto read = [&](const char* key) -> std::optional<Value> {
        const auto found = json.find(key);
        if (found == json.end() || (found->is_null() && !detail::codesNull<Value>)) {
            return std::nullopt;
        }
        // Every failure of a value's decoding is a DecodingError at the key, whatever the decoder threw.
        DecodingError::CodingPath path = codingPath;
        path.emplace_back(key);
        try {
            return std::optional<Value>(std::invoke(decodeValue, *found));
        } catch (const DecodingError& error) {
            path.insert(path.end(), error.codingPath().begin(), error.codingPath().end());
            throw DecodingError(error.kind(), std::move(path), error.debugDescription());
        } catch (const nlohmann::json::exception& error) {
            throw DecodingError(DecodingError::Kind::typeMismatch, std::move(path), error.what());
        }
    };
    auto source = read("A");
    auto target = read("B");
    if (!source && !target) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, codingPath, "No source or target value.");
    }
    return Delta(std::move(source), std::move(target));
}

} // namespace quorvel

namespace nlohmann {

template <class Value> struct adl_serializer<quorvel::Delta<Value>> {
    static quorvel::Delta<Value> from_json(const json& json) { return quorvel::Delta<Value>::fromJson(json); }
    static void to_json(json& json, const quorvel::Delta<Value>& delta) { json = delta.toJson(); }
};

} // namespace nlohmann
