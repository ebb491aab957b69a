#pragma once

// One version of one file in the repository's history: its commit, its path in that commit and its blob.

#include "foundation/RelativeFilePath.hpp"
#include "git/OID.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvel {

struct Record {
    struct ID {
        git::OID commitOID;
        RelativeFilePath filePath;
        friend bool operator==(const ID&, const ID&) = default;
        /// "path @ 1234567".
        std::string description() const;
    };

    struct Commit {
        struct Signature {
            std::string name;
            std::string emailAddress;
            /// The point in time of the signature.
            std::chrono::sys_seconds time;
            /// The signer's time-zone offset, kept apart from the instant so that it is applied at most once.
            int offsetMinutes = 0;
            friend bool operator==(const Signature&, const Signature&) = default;
        };

        git::OID id;
        Signature author;
        Signature committer;
        std::string summary;

        /// Commits are the same when their ids are.
        friend bool operator==(const Commit& a, const Commit& b) { return a.id == b.id; }
        /// "[1234567] \"summary\"".
        std::string description() const;
    };

    Commit commit;
    RelativeFilePath filePath;
    git::OID fileOID;

    ID id() const { return {commit.id, filePath}; }
    /// Records are the same version when commit and path agree; the blob id is not compared.
    friend bool operator==(const Record& a, const Record& b) { return a.id() == b.id(); }
    /// "path (1234567) @ [1234567] \"summary\"".
    std::string debugDescription() const;

    /// The pairwise order of the versions palette: a is before b when its committer date is earlier, or else when
    /// its author date is earlier. Rebased and amended commits make it answer true both ways, so it must not be
    /// handed to a sort; use `sortByDate`.
    static bool isBefore(const Record& a, const Record& b);
    /// A strict weak order: committer date, then author date.
    static bool dateKeyLess(const Record& a, const Record& b);
    /// Ascending by committer date, then author date; records with equal dates keep their given order.
    static void sortByDate(std::span<Record> records);
};

/// The author of a commit; key of the profile-picture cache. An empty address differs from none.
struct Profile {
    std::string name;
    std::optional<std::string> emailAddress;
    friend bool operator==(const Profile&, const Profile&) = default;
    /// "name <address>" or "name".
    std::string description() const;
};

// Coded forms: {"id", "author", "committer", "summary"} and {"name", "emailAddress", "date", "timeZoneOffset"};
// "date" is the instant in seconds since 1 January 2001 UTC. Decoding throws DecodingError; every key but
// "timeZoneOffset" is required and unknown keys are ignored.
nlohmann::json encode(const Record::Commit::Signature& signature);
nlohmann::json encode(const Record::Commit& commit);
Record::Commit::Signature decodeSignature(const nlohmann::json& json, std::vector<std::string> codingPath = {});
Record::Commit decodeCommit(const nlohmann::json& json);

} // namespace quorvel

template <> struct std::hash<quorvel::Record::ID> {
    std::size_t operator()(const quorvel::Record::ID& id) const noexcept {
        return std::hash<quorvel::git::OID>{}(id.commitOID) * 31 + std::hash<quorvel::RelativeFilePath>{}(id.filePath);
    }
};

template <> struct std::hash<quorvel::Record> {
    std::size_t operator()(const quorvel::Record& record) const noexcept {
        return std::hash<quorvel::Record::ID>{}(record.id());
    }
};

template <> struct std::hash<quorvel::Record::Commit> {
    std::size_t operator()(const quorvel::Record::Commit& commit) const noexcept {
        return std::hash<quorvel::git::OID>{}(commit.id);
    }
};

template <> struct std::hash<quorvel::Profile> {
    std::size_t operator()(const quorvel::Profile& profile) const noexcept {
        std::size_t h = std::hash<std::string>{}(profile.name) * 31;
        return profile.emailAddress ? (h + 1) * 31 + std::hash<std::string>{}(*profile.emailAddress) : h;
    }
};
