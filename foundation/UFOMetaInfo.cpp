/*
 * Converts between a JSON dictionary and a MetaInfo, checking types by hand so that a bad value is
 * reported as a DecodingError that names its key. Decoding looks each key up through present,
 * which treats null like a missing key, and reads the numbers through unsignedInteger. Both
 * directions apply the same rule for the minor version: below major 3 it is neither read nor
 * written.
 */
#include "foundation/UFOMetaInfo.hpp"

#include <nlohmann/json.hpp>

#include "foundation/DecodingError.hpp"
#include "foundation/HashCombine.hpp"

namespace quorvel::UFO {
namespace {

// The value under key, or nothing when the key is missing or null.
const nlohmann::json* present(const nlohmann::json& object, const char* key) {
    // The pointer leads into object itself, so it is good only while that JSON value lives
    // unchanged.
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::uint64_t unsignedInteger(const nlohmann::json& value, const char* key) {
    // The library keeps signed and unsigned integers apart, and a value built from a plain int is
    // signed. A signed 3 is therefore accepted here, while -1 and 3.0 fall through to the throw
    // below.
    if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    if (!value.is_number_unsigned()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, {key},
                            std::string("Expected an unsigned integer for \"") + key + "\".");
    }
    return value.get<std::uint64_t>();
}

} // namespace

MetaInfo MetaInfo::decode(const nlohmann::json& coded) {
    if (!coded.is_object()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, "Expected a dictionary.");
    }
    MetaInfo info;
    const auto* major = present(coded, "formatVersion");
    if (!major) {
        throw DecodingError(DecodingError::Kind::keyNotFound, {"formatVersion"}, "No value for \"formatVersion\".");
    }
    info.formatVersion.major = unsignedInteger(*major, "formatVersion");
    // With major 2 the minor key is not even looked at, so a text there raises no error and minor
    // stays 0.
    if (info.formatVersion.major >= 3) {
        if (const auto* minor = present(coded, "formatVersionMinor")) {
            info.formatVersion.minor = unsignedInteger(*minor, "formatVersionMinor");
        }
    }
    if (const auto* creator = present(coded, "creator")) {
        if (!creator->is_string()) {
            throw DecodingError(DecodingError::Kind::typeMismatch, {"creator"}, "Expected a text for \"creator\".");
        }
        info.creator = creator->get<std::string>();
    }
    return info;
}

nlohmann::json MetaInfo::encode() const {
    nlohmann::json coded = nlohmann::json::object();
    coded["formatVersion"] = formatVersion.major;
    // A minor of 0 is left out because decode gives 0 for a missing key, so nothing is lost on the
    // way back.
    if (formatVersion.major >= 3 && formatVersion.minor != 0) {
        coded["formatVersionMinor"] = formatVersion.minor;
    }
    if (creator) {
        coded["creator"] = *creator;
    }
    return coded;
}

void from_json(const nlohmann::json& coded, MetaInfo& value) {
    value = MetaInfo::decode(coded);
}
void to_json(nlohmann::json& coded, const MetaInfo& value) {
    coded = value.encode();
}

} // namespace quorvel::UFO

std::size_t std::hash<quorvel::UFO::MetaInfo>::operator()(const quorvel::UFO::MetaInfo& value) const noexcept {
    std::size_t seed = std::hash<std::uint64_t>{}(value.formatVersion.major);
    quorvel::detail::hashCombine(seed, std::hash<std::uint64_t>{}(value.formatVersion.minor));
    // An absent creator mixes in a fixed number, so that equal values without one hash alike.
    quorvel::detail::hashCombine(seed, value.creator ? std::hash<std::string>{}(*value.creator) : 0x51ed27);
    return seed;
}
