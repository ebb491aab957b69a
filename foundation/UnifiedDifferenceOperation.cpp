/*
 * Converts one difference step to JSON, printed text and a hash, and reads it back from JSON.
 * Decoding goes from the outside in: the outer object must name one case, the payload under it
 * must be an object, and the indexes are then read from that payload. The coding path grows along
 * the way, so a thrown DecodingError tells where the input failed. Encoding omits an absent move
 * index and decoding reads a missing one as none, so a step survives the round trip unchanged.
 */
#include "foundation/UnifiedDifferenceOperation.hpp"

#include "foundation/HashCombine.hpp"

#include <array>
#include <string>

#include <nlohmann/json.hpp>

namespace quorvel {

namespace {

using json = nlohmann::json;
using Operation = UnifiedDifferenceOperation;

// Works on its own copy of the path, so the caller can extend the same path again for another key.
DecodingError::CodingPath appending(DecodingError::CodingPath path, std::string key) {
    path.push_back(std::move(key));
    return path;
}

std::int64_t requiredIndex(const json& container, const char* key, const DecodingError::CodingPath& path) {
    const auto found = container.find(key);
    // A missing key is reported at the container's path, since no value exists to point at; the
    // null and wrong-type errors below add the key to the path.
    if (found == container.end()) {
        throw DecodingError(DecodingError::Kind::keyNotFound, path,
                            std::string("No value associated with key \"") + key + "\".");
    }
    if (found->is_null()) {
        throw DecodingError(DecodingError::Kind::valueNotFound, appending(path, key),
                            "Expected an integer but found null instead.");
    }
    // The test looks at how the number is stored, not at its value: 3 passes, while 3.0 is held as
    // floating point and is a type mismatch.
    if (!found->is_number_integer()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, appending(path, key),
                            std::string("Expected an integer but found ") + found->type_name() + " instead.");
    }
    return found->get<std::int64_t>();
}

std::optional<std::int64_t> optionalIndex(const json& container, const char* key,
                                          const DecodingError::CodingPath& path) {
    const auto found = container.find(key);
    // Null counts as absent here, whereas requiredIndex rejects it. A value that is present still
    // goes through requiredIndex, so a text such as "5" throws instead of being dropped.
    if (found == container.end() || found->is_null()) {
        return std::nullopt;
    }
    return requiredIndex(container, key, path);
}

// Hands back the reference it was given, not a copy, so the result lives only as long as the
// caller's JSON value.
const json& keyedContainer(const json& value, const DecodingError::CodingPath& path) {
    if (!value.is_object()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, path,
                            std::string("Expected to decode a keyed container but found ") + value.type_name() +
                                " instead.");
    }
    return value;
}

} // namespace

json UnifiedDifferenceOperation::toJson() const {
    json payload = json::object();
    if (const auto* removal = asRemove()) {
        payload["sourceIndex"] = removal->sourceIndex;
        if (removal->moveTargetIndex) {
            payload["moveTargetIndex"] = *removal->moveTargetIndex;
        }
        // The inner braces hold a text and a value, which nlohmann::json reads as one key with its
        // value, giving an object and not an array.
        return json{{"remove", std::move(payload)}};
    }
    if (const auto* insertion = asInsert()) {
        payload["targetIndex"] = insertion->targetIndex;
        if (insertion->moveSourceIndex) {
            payload["moveSourceIndex"] = *insertion->moveSourceIndex;
        }
        return json{{"insert", std::move(payload)}};
    }
    // With the other two alternatives ruled out the step holds a Maintain, so the pointer is not
    // null.
    const auto& maintained = *asMaintain();
    payload["sourceIndex"] = maintained.sourceIndex;
    payload["targetIndex"] = maintained.targetIndex;
    return json{{"maintain", std::move(payload)}};
}

UnifiedDifferenceOperation UnifiedDifferenceOperation::fromJson(const json& value,
                                                                const DecodingError::CodingPath& codingPath) {
    const json& outer = keyedContainer(value, codingPath);
    static constexpr std::array<const char*, 3> cases{"remove", "insert", "maintain"};
    const char* found = nullptr;
    int count = 0;
    for (const char* name : cases) {
        if (outer.contains(name)) {
            found = name;
            ++count;
        }
    }
    // Both {} (count 0) and an object with "remove" and "insert" (count 2) stop here, so found is
    // set below. Keys outside the three cases are not counted and do not cause an error.
    if (count != 1) {
        throw DecodingError(DecodingError::Kind::typeMismatch, codingPath,
                            "Invalid number of keys found, expected one.");
    }
    const auto path = appending(codingPath, found);
    const json& payload = keyedContainer(outer.at(found), path);
    // Compares pointers, not characters. This works because found was copied from an element of
    // cases; a pointer taken from the JSON key would not match.
    if (found == cases[0]) {
        const auto sourceIndex = requiredIndex(payload, "sourceIndex", path);
        return remove(sourceIndex, optionalIndex(payload, "moveTargetIndex", path));
    }
    if (found == cases[1]) {
        const auto targetIndex = requiredIndex(payload, "targetIndex", path);
        return insert(targetIndex, optionalIndex(payload, "moveSourceIndex", path));
    }
    // Read into a local first because the order in which function arguments are evaluated is
    // unspecified; when both indexes are bad, the error is always about sourceIndex.
    const auto sourceIndex = requiredIndex(payload, "sourceIndex", path);
    return maintain(sourceIndex, requiredIndex(payload, "targetIndex", path));
}

std::ostream& operator<<(std::ostream& out, const UnifiedDifferenceOperation& operation) {
    // Prints nothing for an absent index, so the output is either remove(sourceIndex: 3) or
    // remove(sourceIndex: 3, moveTargetIndex: 5).
    auto move = [&](const std::optional<std::int64_t>& index, const char* label) {
        if (index) {
            out << ", " << label << ": " << *index;
        }
    };
    if (const auto* removal = operation.asRemove()) {
        out << "remove(sourceIndex: " << removal->sourceIndex;
        move(removal->moveTargetIndex, "moveTargetIndex");
    } else if (const auto* insertion = operation.asInsert()) {
        out << "insert(targetIndex: " << insertion->targetIndex;
        move(insertion->moveSourceIndex, "moveSourceIndex");
    } else {
        const auto& maintained = *operation.asMaintain();
        out << "maintain(sourceIndex: " << maintained.sourceIndex << ", targetIndex: " << maintained.targetIndex;
    }
    return out << ")";
}

void to_json(json& value, const UnifiedDifferenceOperation& operation) {
    value = operation.toJson();
}

void from_json(const json& value, UnifiedDifferenceOperation& operation) {
    // Decodes with an empty coding path, so error paths start at this operation. If decoding
    // throws, the assignment is not reached and the target keeps its old value.
    operation = UnifiedDifferenceOperation::fromJson(value);
}

} // namespace quorvel

std::size_t std::hash<quorvel::UnifiedDifferenceOperation>::operator()(
    const quorvel::UnifiedDifferenceOperation& operation) const noexcept {
    // Starting from the alternative's index separates kinds that carry equal numbers: remove(3)
    // starts from 0 and insert(3) from 1.
    std::size_t seed = operation.step.index();
    auto mix = [&seed](std::int64_t value) { quorvel::detail::hashCombine(seed, std::hash<std::int64_t>{}(value)); };
    auto mixOptional = [&](const std::optional<std::int64_t>& value) {
        // The presence flag goes in before the value, so an absent move index (0 alone) and a move
        // index of 0 (1, then the hash of 0) feed different sequences into the seed.
        quorvel::detail::hashCombine(seed, value ? 1 : 0);
        if (value) {
            mix(*value);
        }
    };
    if (const auto* removal = operation.asRemove()) {
        mix(removal->sourceIndex);
        mixOptional(removal->moveTargetIndex);
    } else if (const auto* insertion = operation.asInsert()) {
        mix(insertion->targetIndex);
        mixOptional(insertion->moveSourceIndex);
    } else {
        mix(operation.asMaintain()->sourceIndex);
        mix(operation.asMaintain()->targetIndex);
    }
    return seed;
}
