/*
 * Holds either one value or the mark that several differ, and converts that state to and from
 * JSON. The class keeps the state in a single optional; the two free functions do the coding and
 * need T to have its own nlohmann conversion. The serializer and hash specialisations at the end
 * let the type be used directly in JSON expressions and as a key in unordered containers.
 */
#pragma once

// The one value that several selected items share, or the fact that they disagree; with its keyed coded form.

#include "foundation/DecodingError.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>

namespace quorvel {

template <typename T> class CombinedValue {
public:
    static CombinedValue common(T value) { return CombinedValue(std::move(value)); }
    static CombinedValue multiple() { return CombinedValue(std::nullopt); }

    // The pointer refers into this object, so it must not outlive it; null means the items
    // disagree.
    const T* commonValue() const { return value_ ? &*value_ : nullptr; }
    bool isMultiple() const { return !value_; }

    friend bool operator==(const CombinedValue&, const CombinedValue&) = default;

private:
    explicit CombinedValue(std::optional<T> value) : value_(std::move(value)) {}
    // Empty stands for "multiple", so two such objects compare equal.
    std::optional<T> value_;
};

// {"common": {"_0": value}} or {"multiple": {}}; the payload goes through nlohmann's serializer of T.
template <typename T> nlohmann::json encodeCombinedValue(const CombinedValue<T>& value) {
    if (const T* common = value.commonValue()) {
        return nlohmann::json{{"common", nlohmann::json{{"_0", *common}}}};
    }
    return nlohmann::json{{"multiple", nlohmann::json::object()}};
}

/// Throws DecodingError; keys other than "common" and "multiple" are ignored.
template <typename T> CombinedValue<T> decodeCombinedValue(const nlohmann::json& json) {
    if (!json.is_object()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, "Expected a keyed container for CombinedValue.");
    }
    const bool common = json.contains("common");
    const bool multiple = json.contains("multiple");
    // Equal flags mean that both keys are present or neither is; exactly one must be there to
    // choose a case.
    if (common == multiple) {
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, "Invalid number of keys found, expected one.");
    }
    const char* key = common ? "common" : "multiple";
    const auto& nested = json.at(key);
    if (!nested.is_object()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, {key}, "Expected a keyed container.");
    }
    // The payload of "multiple" must be an object, but its members are not looked at.
    if (multiple) {
        return CombinedValue<T>::multiple();
    }
    if (!nested.contains("_0")) {
        throw DecodingError(DecodingError::Kind::keyNotFound, {key}, "No value associated with key \"_0\".");
    }
    // A failed conversion of the payload is reported with the path to "_0", so callers need not
    // handle nlohmann's own exception for it.
    try {
        return CombinedValue<T>::common(nested.at("_0").template get<T>());
    } catch (const nlohmann::json::exception& error) {
        throw DecodingError(DecodingError::Kind::typeMismatch, {key, "_0"}, error.what());
    }
}

} // namespace quorvel

template <typename T> struct nlohmann::adl_serializer<quorvel::CombinedValue<T>> {
    static void to_json(nlohmann::json& json, const quorvel::CombinedValue<T>& value) {
        json = quorvel::encodeCombinedValue(value);
    }
    // Returning the result, rather than filling a reference, is what nlohmann needs for a type
    // without a default constructor.
    static quorvel::CombinedValue<T> from_json(const nlohmann::json& json) {
        return quorvel::decodeCombinedValue<T>(json);
    }
};

template <typename T> struct std::hash<quorvel::CombinedValue<T>> {
    std::size_t operator()(const quorvel::CombinedValue<T>& value) const {
        if (const T* common = value.commonValue()) {
            return std::hash<T>{}(*common) * 31;
        }
        // A common value may also hash to 1; equality still tells the two apart.
        return 1;
    }
};
