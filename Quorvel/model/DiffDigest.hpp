#pragma once

// Fingerprints of the inputs of a diff: where each input came from and a digest of its content. Equal digests
// mean equal inputs, so a result computed for one is valid for the other.

#include "Quorvel/model/SHA1Hash.hpp"
#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/RelativeFilePath.hpp"
#include "git/OID.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

namespace quorvel {

/// The SHA-1 of a working-tree file's bytes, or the Git id of a blob. The two never compare equal.
class BlobDigest {
public:
    static BlobDigest sha1(SHA1Hash hash) { return BlobDigest(hash); }
    static BlobDigest oid(git::OID oid) { return BlobDigest(oid); }

    const SHA1Hash* asSHA1() const { return std::get_if<SHA1Hash>(&value_); }
    const git::OID* asOID() const { return std::get_if<git::OID>(&value_); }
    /// "sha1(…)" or "oid(…)" with 40 hexadecimal digits.
    std::string description() const;

    friend bool operator==(const BlobDigest&, const BlobDigest&) = default;
    std::size_t hash() const noexcept;

private:
    explicit BlobDigest(std::variant<SHA1Hash, git::OID> value) : value_(value) {}
    std::variant<SHA1Hash, git::OID> value_;
};

struct DiffDigest {
    /// Where an input came from: the file in HEAD, in the working tree, or a side of a Git text diff.
    class Address {
    public:
        enum class Kind : std::uint8_t { head = 0, workingTree = 1, source = 2, target = 3 };
        static Address head(RelativeFilePath path) { return Address(Kind::head, std::move(path)); }
        static Address workingTree(AbsoluteFilePath path) { return Address(std::move(path)); }
        static Address source(RelativeFilePath path) { return Address(Kind::source, std::move(path)); }
        static Address target(RelativeFilePath path) { return Address(Kind::target, std::move(path)); }

        Kind kind() const { return kind_; }
        /// The stored path's bytes, for either kind of path.
        std::string_view pathBytes() const;

        friend bool operator==(const Address&, const Address&) = default;
        std::size_t hash() const noexcept;

    private:
        Address(Kind kind, RelativeFilePath path) : kind_(kind), path_(std::move(path)) {}
        explicit Address(AbsoluteFilePath path) : kind_(Kind::workingTree), path_(std::move(path)) {}
        Kind kind_;
        std::variant<RelativeFilePath, AbsoluteFilePath> path_;
    };

    struct AddressHash {
        std::size_t operator()(const Address& address) const noexcept { return address.hash(); }
    };
    struct BlobDigestHash {
        std::size_t operator()(const BlobDigest& digest) const noexcept { return digest.hash(); }
    };

    /// One entry per input that exists; none for a diff without file inputs (a folder, a virtualized file).
    std::unordered_map<Address, BlobDigest, AddressHash> resources;

    friend bool operator==(const DiffDigest&, const DiffDigest&) = default;
    /// Independent of the order of the entries.
    std::size_t hash() const noexcept;

    /// A structural diff, HEAD against the working tree: the HEAD blob id when the file is in HEAD, the SHA-1 of
    /// the working-tree bytes when they could be read.
    static DiffDigest structural(const RelativeFilePath& headPath, std::optional<git::OID> headOID,
                                 const AbsoluteFilePath& workingTreeFile, const std::optional<std::string>& bytes);

    /// A Git text diff of the file at `workingTreePath`. A side whose id is zero counts as missing, except the
    /// new side of a diff against the working tree: Git leaves its id zero when it did not hash the file, so the
    /// file's bytes (`readWorkingTreeFile`, none when unreadable or deleted) are digested instead; otherwise two
    /// different contents would look alike and a stale diff would stay on screen.
    static DiffDigest textDiff(const RelativeFilePath& workingTreePath, std::optional<git::OID> oldOID,
                               std::optional<git::OID> newOID, bool newSideIsWorkingTree,
                               const std::function<std::optional<std::string>()>& readWorkingTreeFile);

    /// The `sha1` entry under the working-tree address, when there is one.
    std::optional<SHA1Hash> workingTreeSHA1(const AbsoluteFilePath& workingTreeFile) const;
};

} // namespace quorvel

template <> struct std::hash<quorvel::BlobDigest> {
    std::size_t operator()(const quorvel::BlobDigest& digest) const noexcept { return digest.hash(); }
};
template <> struct std::hash<quorvel::DiffDigest::Address> {
    std::size_t operator()(const quorvel::DiffDigest::Address& address) const noexcept { return address.hash(); }
};
template <> struct std::hash<quorvel::DiffDigest> {
    std::size_t operator()(const quorvel::DiffDigest& digest) const noexcept { return digest.hash(); }
};
