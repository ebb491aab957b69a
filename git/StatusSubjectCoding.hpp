#pragma once

// The coded form of a status subject, for the code that encodes or decodes one:
// {"<case>": {"head": …, "index": …, "workingTree": …}} with only the case's places present.
//
//     nlohmann::json coded = subject;   // through nlohmann's serializer below
//     auto read = coded.get<git::StatusSubject<std::string>>();   // throws DecodingError

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/DecodingError.hpp"
#include "git/StatusSubject.hpp"

namespace quorvel::git {

template <class Value> void to_json(nlohmann::json& json, const StatusSubject<Value>& subject) {
    nlohmann::json places = nlohmann::json::object();
    if (auto v = subject.head()) {
        places["head"] = *v;
    }
    if (auto v = subject.index()) {
        places["index"] = *v;
    }
    if (auto v = subject.workingTree()) {
        places["workingTree"] = *v;
    }
    json = nlohmann::json::object();
    json[std::string(StatusSubject<Value>::caseKeys[static_cast<std::size_t>(subject.kind())])] = std::move(places);
}

template <class Value> StatusSubject<Value> decodeStatusSubject(const nlohmann::json& json) {
    using Subject = StatusSubject<Value>;
    if (!json.is_object()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, "Expected to decode a keyed container.");
    }
    std::optional<std::size_t> found;
    std::size_t count = 0;
    for (std::size_t i = 0; i < Subject::caseKeys.size(); ++i) {
        if (json.contains(Subject::caseKeys[i])) {
            found = i;
            ++count;
        }
    }
    if (count != 1) {
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, "Invalid number of keys found, expected one.");
    }
    const std::string key(Subject::caseKeys[*found]);
    const nlohmann::json& places = json.at(key);
    const auto value = [&](const char* place) -> Value {
        if (!places.is_object()) {
            throw DecodingError(DecodingError::Kind::typeMismatch, {key}, "Expected to decode a keyed container.");
        }
        if (!places.contains(place)) {
            throw DecodingError(DecodingError::Kind::keyNotFound, {key},
                                std::string("No value associated with key \"") + place + "\".");
        }
        // The value's own reader may throw the JSON library's errors: they become a DecodingError at the place.
        try {
            return places.at(place).template get<Value>();
        } catch (const DecodingError& error) {
            throw DecodingError(error.kind(), {key, place}, error.debugDescription());
        } catch (const nlohmann::json::exception& error) {
            throw DecodingError(DecodingError::Kind::typeMismatch, {key, place}, error.what());
        }
    };
    switch (static_cast<typename Subject::Case>(*found)) {
    case Subject::Case::w:
        return Subject::w(value("workingTree"));
    case Subject::Case::iw:
        return Subject::iw(value("index"), value("workingTree"));
    case Subject::Case::hiw:
        return Subject::hiw(value("head"), value("index"), value("workingTree"));
    case Subject::Case::hi:
        return Subject::hi(value("head"), value("index"));
    case Subject::Case::h:
        break;
    }
    return Subject::h(value("head"));
}

} // namespace quorvel::git

namespace nlohmann {
// StatusSubject has no default constructor, so decoding goes through a serializer that builds the value.
template <class Value> struct adl_serializer<quorvel::git::StatusSubject<Value>> {
    static quorvel::git::StatusSubject<Value> from_json(const json& j) {
        return quorvel::git::decodeStatusSubject<Value>(j);
    }
    static void to_json(json& j, const quorvel::git::StatusSubject<Value>& subject) {
        quorvel::git::to_json(j, subject);
    }
};
} // namespace nlohmann
