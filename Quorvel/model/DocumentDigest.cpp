/*
 * Compares glyph digests, converts document digests to and from JSON, and keeps the host build
 * number that Version::current() reports as the writer. Encoding and decoding must stay mirror
 * images: binary data travels as Base64, and each glyph's layers form one flat array. Time stamps
 * are not written, so they play no part in the stored form. Where a check here finds a wrong
 * shape, decoding throws with the coding path of the value.
 */
#include "Quorvel/model/DocumentDigest.hpp"

#include "Quorvel/model/CodedForm.hpp"
#include "foundation/DecodingError.hpp"

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <atomic>

namespace quorvel {

namespace {

// One value for the whole process; atomic because it may be set on one thread while another asks
// for the current version.
std::atomic<std::int64_t> hostBuildNumber{0};

std::string base64(std::span<const std::uint8_t> bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toBase64().toStdString();
}

std::vector<std::uint8_t> data(const nlohmann::json& json, const DecodingError::CodingPath& path) {
    if (!json.is_string()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, path, "Expected to decode Data.");
    }
    const auto& text = json.get_ref<const std::string&>();
    // By default Qt skips invalid characters; the abort option turns them into an error, so
    // damaged text cannot quietly decode to different bytes.
    const auto result =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    if (!result) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, path, "Invalid Base64 data.");
    }
    return {result.decoded.begin(), result.decoded.end()};
}

bool sameBytes(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    return a == b;
}

} // namespace

DocumentDigest::Version DocumentDigest::Version::current() {
    return Version{0, hostBuildNumber.load()};
}

void DocumentDigest::Version::setHostBuildNumber(std::int64_t buildNumber) {
    hostBuildNumber.store(buildNumber);
}

bool DocumentDigest::Glyph::hasSameContent(const Glyph& other) const {
    // Comparing the sizes first lets the loop check one direction only: with equal counts and
    // every id of this glyph found in the other, neither can have an extra layer. Without it,
    // layers A and B would match A, B and C.
    if (!sameBytes(restHash, other.restHash) || layers.size() != other.layers.size()) {
        return false;
    }
    for (const auto& [id, layer] : layers) {
        const auto it = other.layers.find(id);
        if (it == other.layers.end() || !sameBytes(layer.hash, it->second.hash)) {
            return false;
        }
    }
    return true;
}

nlohmann::json encode(const DocumentDigest& digest) {
    // Created explicitly as an object because a default JSON value is null, which the decoder's
    // is_object check would refuse for a digest without glyphs. The layers array below is created
    // explicitly for the same reason.
    nlohmann::json glyphs = nlohmann::json::object();
    for (const auto& [name, glyph] : digest.glyphs) {
        nlohmann::json layers = nlohmann::json::array();
        // Two layers become [id, hash, id, hash]. The order of the pairs follows the unordered
        // map, so equal digests may encode to different texts; compare them decoded.
        for (const auto& [id, layer] : glyph.layers) {
            layers.push_back(base64(id.encode()));
            layers.push_back(base64(layer.hash));
        }
        glyphs[name] = {{"layers", std::move(layers)}, {"restHash", base64(glyph.restHash)}};
    }
    return {{"version", {{"format", digest.version.format}, {"writer", digest.version.writer}}},
            {"fileOID", digest.fileOID},
            {"glyphs", std::move(glyphs)}};
}

DocumentDigest decodeDocumentDigest(const nlohmann::json& json) {
    DocumentDigest digest;
    const auto& version = coded::member(json, "version", {});
    const auto& format = coded::member(version, "format", {"version"});
    const auto& writer = coded::member(version, "writer", {"version"});
    // The range is checked before the narrowing cast below: 256 would otherwise become 0. A
    // negative or fractional number fails the first test.
    if (!format.is_number_unsigned() || format.get<std::uint64_t>() > 255) {
        throw DecodingError(DecodingError::Kind::typeMismatch, {"version", "format"}, "Expected to decode UInt8.");
    }
    if (!writer.is_number_integer()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, {"version", "writer"}, "Expected to decode Int.");
    }
    digest.version = {static_cast<std::uint8_t>(format.get<std::uint64_t>()), writer.get<std::int64_t>()};
    digest.fileOID = coded::member(json, "fileOID", {}).get<git::OID>();
    const auto& glyphs = coded::member(json, "glyphs", {});
    if (!glyphs.is_object()) {
        throw DecodingError(DecodingError::Kind::typeMismatch, {"glyphs"}, "Expected a keyed container.");
    }
    for (const auto& [name, coded] : glyphs.items()) {
        DocumentDigest::Glyph glyph;
        const auto& layers = coded::member(coded, "layers", {"glyphs", name});
        // An even count also keeps `i + 1` in range in the loop below.
        if (!layers.is_array() || layers.size() % 2 != 0) {
            throw DecodingError(DecodingError::Kind::dataCorrupted, {"glyphs", name, "layers"},
                                "Expected alternating layer ids and layers.");
        }
        for (std::size_t i = 0; i < layers.size(); i += 2) {
            const auto id = LayerID::decode(data(layers[i], {"glyphs", name, "layers"}));
            // The 0 is the time stamp, which the coded form lacks. If an id occurs twice, the
            // later hash replaces the earlier one.
            glyph.layers[id] = {0, data(layers[i + 1], {"glyphs", name, "layers"})};
        }
        glyph.restHash = data(coded::member(coded, "restHash", {"glyphs", name}), {"glyphs", name, "restHash"});
        digest.glyphs.emplace(name, std::move(glyph));
    }
    return digest;
}

std::string FontSnapshotState::description() const {
    if (const auto* loading = std::get_if<Loading>(&value)) {
        return "loading(" + loading->documentFileOID.description() + ")";
    }
    if (std::holds_alternative<Available>(value)) {
        return "available";
    }
    if (std::holds_alternative<Unavailable>(value)) {
        return "unavailable";
    }
    // Zero is the only alternative left after the three tests, so a state added to the variant
    // needs its own branch above.
    return "zero";
}

} // namespace quorvel
