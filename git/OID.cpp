/*
 * Converts ids between raw bytes and hexadecimal text by letting libgit2 work directly on the id's
 * own array. JSON decoding takes the strict full-length parse, so an abbreviated id is refused
 * there.
 */
#include "git/OID.hpp"

#include "foundation/DebugText.hpp"

#include <git2/oid.h>

#include <nlohmann/json.hpp>

#include "foundation/DecodingError.hpp"

namespace quorvel::git {

namespace {

git_oid* raw(OID& oid) {
    return reinterpret_cast<git_oid*>(oid.bytes().data());
}
const git_oid* raw(const OID& oid) {
    return reinterpret_cast<const git_oid*>(oid.bytes().data());
}

// The casts above need a git_oid to be exactly these bytes; a larger one would make libgit2 reach
// past the array.
static_assert(sizeof(git_oid) == OID::size);

} // namespace

std::optional<OID> OID::parse(std::string_view text) {
    if (text.empty() || text.size() > 2 * size) {
        return std::nullopt;
    }
    OID oid;
    // An odd count fills the high half of the last byte: "abc" gives ab, c0, then zeros.
    if (git_oid_fromstrn(raw(oid), text.data(), text.size()) != 0) {
        return std::nullopt;
    }
    return oid;
}

std::optional<OID> OID::parseFull(std::string_view text) {
    if (text.size() != 2 * size) {
        return std::nullopt;
    }
    return parse(text);
}

std::string OID::description() const {
    // git_oid_fmt writes 40 characters and no terminator, so the string has its full length
    // beforehand.
    std::string text(2 * size, '0');
    git_oid_fmt(text.data(), raw(*this));
    return text;
}

std::string OID::displayCode() const {
    return description().substr(0, 7);
}

bool OID::isZero() const {
    return git_oid_is_zero(raw(*this)) != 0;
}

void to_json(nlohmann::json& json, const OID& oid) {
    json = oid.description();
}

void from_json(const nlohmann::json& json, OID& oid) {
    if (!json.is_string()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, {}, "Expected to decode String.");
    }
    const auto& text = json.get_ref<const std::string&>();
    const auto parsed = OID::parseFull(text);
    if (!parsed) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, {}, "Invalid OID " + debugQuoted(text));
    }
    // Assigned only after a successful parse, so a failed decode leaves the caller's id unchanged.
    oid = *parsed;
}

} // namespace quorvel::git
