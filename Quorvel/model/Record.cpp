/*
 * Gives file versions, commits and profiles their text form, orders versions by date, and converts
 * commits to and from JSON. Encoding nests both signatures inside the commit; decoding takes the
 * same path back, carrying the keys passed so far so that an error names the exact place. Times
 * are held as seconds since 1970 but written as seconds since 2001, so both directions must apply
 * the same offset.
 */
#include "Quorvel/model/Record.hpp"

#include "foundation/DebugText.hpp"

#include "Quorvel/model/CodedForm.hpp"
#include "foundation/DecodingError.hpp"
#include "foundation/JSONInteger.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace quorvel {

namespace {

// Seconds between 1 January 1970 and 1 January 2001, both UTC.
constexpr std::int64_t referenceDateOffset = 978307200;

std::string shortHex(const git::OID& oid) {
    return oid.description().substr(0, 7);
}

} // namespace

std::string Record::ID::description() const {
    return filePath.string() + " @ " + commitOID.displayCode();
}

std::string Record::Commit::description() const {
    return "[" + shortHex(id) + "] " + debugQuoted(summary);
}

std::string Record::debugDescription() const {
    return filePath.string() + " (" + fileOID.displayCode() + ") @ " + commit.description();
}

// Take a with committer time 5 and author time 9, and b with 8 and 2. a is before b by committer,
// yet b is also before a by author, since 2 < 9.
bool Record::isBefore(const Record& a, const Record& b) {
    if (a.commit.committer.time < b.commit.committer.time) {
        return true;
    }
    return a.commit.author.time < b.commit.author.time;
}

// The author time counts only when the committer times are equal, so the pair (5, 9) comes before
// (8, 2) and not the other way round.
bool Record::dateKeyLess(const Record& a, const Record& b) {
    return std::tie(a.commit.committer.time, a.commit.author.time) <
           std::tie(b.commit.committer.time, b.commit.author.time);
}

void Record::sortByDate(std::span<Record> records) {
    std::stable_sort(records.begin(), records.end(), &Record::dateKeyLess);
}

// Presence is tested, not content: an empty address still prints as "name <>".
std::string Profile::description() const {
    return emailAddress ? name + " <" + *emailAddress + ">" : name;
}

// The instant 978307260 is written as 60, and instants before 2001 become negative. The zone
// offset is stored beside the date and not added to it.
nlohmann::json encode(const Record::Commit::Signature& signature) {
    return nlohmann::json{
        {"name", signature.name},
        {"emailAddress", signature.emailAddress},
        {"date", static_cast<double>(signature.time.time_since_epoch().count() - referenceDateOffset)},
        {"timeZoneOffset", signature.offsetMinutes},
    };
}

nlohmann::json encode(const Record::Commit& commit) {
    return nlohmann::json{
        {"id", commit.id},
        {"author", encode(commit.author)},
        {"committer", encode(commit.committer)},
        {"summary", commit.summary},
    };
}

namespace {

// Reads one required member. The path is taken by value, so appending the key leaves the caller's
// path unchanged. Failures of either kind are thrown again with the full path, and a null value is
// reported as valueNotFound rather than as a wrong type.
template <typename T> T read(const nlohmann::json& json, const char* key, std::vector<std::string> path) {
    const auto& value = coded::member(json, key, path);
    path.emplace_back(key);
    try {
        if constexpr (std::is_integral_v<T>) {
            return decodeJSONInteger<T>(value);
        }
        return value.get<T>();
    } catch (const DecodingError& error) {
        throw DecodingError(value.is_null() ? DecodingError::Kind::valueNotFound : error.kind(), path,
                            error.debugDescription());
    } catch (const nlohmann::json::exception& error) {
        throw DecodingError(value.is_null() ? DecodingError::Kind::valueNotFound : DecodingError::Kind::typeMismatch,
                            path, error.what());
    }
}

} // namespace

Record::Commit::Signature decodeSignature(const nlohmann::json& json, std::vector<std::string> codingPath) {
    Record::Commit::Signature signature;
    signature.name = read<std::string>(json, "name", codingPath);
    signature.emailAddress = read<std::string>(json, "emailAddress", codingPath);
    const auto& date = coded::member(json, "date", codingPath);
    if (!date.is_number()) {
        codingPath.emplace_back("date");
        throw DecodingError(DecodingError::Kind::typeMismatch, codingPath, "Expected a number of seconds.");
    }
    const double seconds = date.get<double>();
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // bounds also keep the cast to a 64-bit integer and the added offset from overflowing.
    if (!(seconds > -1e15 && seconds < 1e15)) {
        codingPath.emplace_back("date");
        throw DecodingError(DecodingError::Kind::dataCorrupted, codingPath, "Date out of range.");
    }
    // The cast drops fractions toward zero: 60.9 becomes 60, and then 978307260 after the offset.
    signature.time =
        std::chrono::sys_seconds(std::chrono::seconds(static_cast<std::int64_t>(seconds) + referenceDateOffset));
    // An absent offset leaves the default of 0.
    if (json.contains("timeZoneOffset")) {
        signature.offsetMinutes = read<int>(json, "timeZoneOffset", codingPath);
    }
    return signature;
}

Record::Commit decodeCommit(const nlohmann::json& json) {
    Record::Commit commit;
    const auto& id = coded::member(json, "id", {});
    try {
        commit.id = id.get<git::OID>();
    } catch (const DecodingError&) {
        // A DecodingError from the id itself passes through unchanged; other exceptions are turned
        // into one that carries the path "id".
        throw;
    } catch (const std::exception& error) {
        throw DecodingError(DecodingError::Kind::typeMismatch, {"id"}, error.what());
    }
    // Each signature starts its path with its own key, so a bad name is reported under "author",
    // "name" and can be told from the committer's.
    commit.author = decodeSignature(coded::member(json, "author", {}), {"author"});
    commit.committer = decodeSignature(coded::member(json, "committer", {}), {"committer"});
    commit.summary = read<std::string>(json, "summary", {});
    return commit;
}

} // namespace quorvel
