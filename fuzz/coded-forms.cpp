// The coded forms read from JSON (caches and stored state). The first byte picks the form, the rest is the JSON
// text (or, for a layer id, its tagged bytes; for a colour, its stored text). Oracle: a form is refused only
// with DecodingError (LayerID::DecodingError for the byte form), and what reads writes back to a form that
// reads as an equal value.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/DeltaCoding.hpp"
#include "foundation/UnifiedDifferenceOperation.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "git/OID.hpp"
#include "git/StatusSubjectCoding.hpp"
#include "Quorvel/model/ColorCoding.hpp"
#include "Quorvel/model/CombinedValue.hpp"
#include "Quorvel/model/DocumentDigest.hpp"
#include "Quorvel/model/LayerID.hpp"
#include "Quorvel/model/Record.hpp"

using namespace quorvel;

namespace {

/// Decodes, and when that works, encodes, decodes again and compares.
template <class Decode, class Encode, class Equal>
void roundTrip(const nlohmann::json& json, Decode&& decode, Encode&& encode, Equal&& equal) {
    // Only the two decoding errors count as a refusal. An exception of another type, such as one
    // thrown by the JSON library itself, passes through and ends the run.
    try {
        const auto value = decode(json);
        const nlohmann::json written = encode(value);
        const auto again = decode(written);
        // The values are compared, not the JSON, so an input may be written back in another
        // spelling as long as it reads as the same value.
        QUORVEL_FUZZ_CHECK(equal(value, again), "a coded form reads back as another value");
    } catch (const DecodingError&) {
    } catch (const LayerID::DecodingError&) {
    }
}

// For types that have their own equality. The fourth argument selects the overload above, so this
// does not call itself.
template <class Decode, class Encode> void roundTrip(const nlohmann::json& json, Decode&& decode, Encode&& encode) {
    roundTrip(json, decode, encode, [](const auto& a, const auto& b) { return a == b; });
}

template <class T> void delta(const nlohmann::json& json) {
    roundTrip(
        json, [](const nlohmann::json& j) { return Delta<T>::fromJson(j); },
        [](const Delta<T>& d) { return d.toJson(); });
}

template <class T> void statusSubject(const nlohmann::json& json) {
    // git::to_json fills a value passed to it, so the encoder wraps it to return the JSON that
    // roundTrip expects.
    roundTrip(
        json, [](const nlohmann::json& j) { return git::decodeStatusSubject<T>(j); },
        [](const git::StatusSubject<T>& s) {
            nlohmann::json j;
            git::to_json(j, s);
            return j;
        });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a first byte there is no form to pick, data may be null, and size - 1 below would
    // wrap around.
    if (size == 0) {
        return 0;
    }
    const auto body = fuzz::text(data + 1, size - 1);
    // The remainder gives every byte a form: '7' is 55, and 55 % 12 is 7, the commit. A changed
    // divisor would send saved inputs to other forms; with 13, the same byte picks form 3.
    const unsigned form = data[0] % 12;
    // Forms 10 and 11 are finished before the parser below, because their bodies are not JSON.
    if (form == 10) {
        try {
            const auto id = LayerID::decode(std::span<const std::uint8_t>(data + 1, size - 1));
            QUORVEL_FUZZ_CHECK(LayerID::decode(id.encode()) == id, "a layer id reads back as another");
        } catch (const LayerID::DecodingError&) {
        }
        return 0;
    }
    if (form == 11) {
        // The length is passed along, so a NUL byte does not cut the text short.
        const auto color = decodeColor(QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size())));
        if (color) {
            QUORVEL_FUZZ_CHECK(decodeColor(encodeColor(*color)) == color, "a colour reads back as another");
        }
        return 0;
    }
    // With exceptions turned off, malformed text gives a discarded value instead of a parse error
    // that nothing here would catch.
    const auto json = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_discarded()) {
        return 0;
    }
    switch (form) {
    case 0:
        delta<int>(json);
        break;
    case 1:
        delta<std::string>(json);
        break;
    case 2:
        delta<std::optional<std::int64_t>>(json);
        break;
    case 3:
        delta<std::uint8_t>(json);
        break;
    case 4:
        statusSubject<git::OID>(json);
        break;
    case 5:
        statusSubject<std::string>(json);
        break;
    case 6:
        roundTrip(
            json, [](const nlohmann::json& j) { return UnifiedDifferenceOperation::fromJson(j); },
            [](const UnifiedDifferenceOperation& o) { return o.toJson(); });
        break;
    case 7:
        // Equality means these four fields, so a difference in another field of the commit would
        // go unnoticed.
        roundTrip(
            json, [](const nlohmann::json& j) { return decodeCommit(j); },
            [](const Record::Commit& c) { return encode(c); },
            [](const Record::Commit& a, const Record::Commit& b) {
                return a.id == b.id && a.author == b.author && a.committer == b.committer && a.summary == b.summary;
            });
        break;
    case 8:
        // Two digests count as equal when they encode to the same JSON.
        roundTrip(
            json, [](const nlohmann::json& j) { return decodeDocumentDigest(j); },
            [](const DocumentDigest& d) { return encode(d); },
            [](const DocumentDigest& a, const DocumentDigest& b) { return encode(a) == encode(b); });
        break;
    case 9:
        roundTrip(
            json, [](const nlohmann::json& j) { return decodeCombinedValue<int>(j); },
            [](const CombinedValue<int>& v) { return encodeCombinedValue(v); });
        break;
    // Not reached, since 10 and 11 have returned above.
    default:
        break;
    }
    return 0;
}
