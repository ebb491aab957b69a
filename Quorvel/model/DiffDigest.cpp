/*
 * Builds the digests that tell whether the inputs of a diff have changed, and the hashes that go
 * with their equality. The two factories turn Git ids and file bytes into map entries and leave
 * out an absent input, so a missing side is a missing key. Hashing works from the bottom up: kind
 * and payload are mixed per address and per blob, then the entries are folded into one value.
 */
#include "Quorvel/model/DiffDigest.hpp"

namespace quorvel {

namespace {

// The shifted seed makes argument order count, so swapping kind and payload gives another hash;
// with seed 0 the result is simply `value` plus the constant.
std::size_t combine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

} // namespace

std::string BlobDigest::description() const {
    if (const auto* sha1 = asSHA1()) {
        return "sha1(" + sha1->description() + ")";
    }
    return "oid(" + asOID()->description() + ")";
}

std::size_t BlobDigest::hash() const noexcept {
    const std::size_t kind = value_.index();
    // With no SHA-1 present the variant must hold an OID, hence the unchecked dereference.
    const std::size_t payload = asSHA1() ? std::hash<SHA1Hash>{}(*asSHA1()) : std::hash<git::OID>{}(*asOID());
    return combine(std::hash<std::size_t>{}(kind), payload);
}

std::string_view DiffDigest::Address::pathBytes() const {
    return std::visit([](const auto& path) { return path.bytes(); }, path_);
}

std::size_t DiffDigest::Address::hash() const noexcept {
    return combine(static_cast<std::size_t>(kind_), std::hash<std::string_view>{}(pathBytes()));
}

std::size_t DiffDigest::hash() const noexcept {
    std::size_t entries = 0;
    for (const auto& [address, digest] : resources) {
        // XOR makes the unordered map's iteration order irrelevant: equal maps may list their
        // entries differently.
        entries ^= combine(address.hash(), digest.hash());
    }
    return std::hash<std::size_t>{}(entries);
}

DiffDigest DiffDigest::structural(const RelativeFilePath& headPath, std::optional<git::OID> headOID,
                                  const AbsoluteFilePath& workingTreeFile, const std::optional<std::string>& bytes) {
    DiffDigest digest;
    if (headOID && !headOID->isZero()) {
        digest.resources.emplace(Address::head(headPath), BlobDigest::oid(*headOID));
    }
    // An empty file still gets an entry; only bytes that are absent leave the key out.
    if (bytes) {
        digest.resources.emplace(Address::workingTree(workingTreeFile), BlobDigest::sha1(SHA1Hash::of(*bytes)));
    }
    return digest;
}

DiffDigest DiffDigest::textDiff(const RelativeFilePath& workingTreePath, std::optional<git::OID> oldOID,
                                std::optional<git::OID> newOID, bool newSideIsWorkingTree,
                                const std::function<std::optional<std::string>()>& readWorkingTreeFile) {
    DiffDigest digest;
    if (oldOID && !oldOID->isZero()) {
        // Both sides are keyed by the working-tree path, so an old path that differs after a
        // rename takes no part in the digest.
        digest.resources.emplace(Address::source(workingTreePath), BlobDigest::oid(*oldOID));
    }
    if (newOID && !newOID->isZero()) {
        digest.resources.emplace(Address::target(workingTreePath), BlobDigest::oid(*newOID));
    } else if (newSideIsWorkingTree && readWorkingTreeFile) {
        // Reached only when the new id is missing or zero, so a file that Git has already hashed
        // is not read again.
        if (const auto bytes = readWorkingTreeFile()) {
            digest.resources.emplace(Address::target(workingTreePath), BlobDigest::sha1(SHA1Hash::of(*bytes)));
        }
    }
    return digest;
}

std::optional<SHA1Hash> DiffDigest::workingTreeSHA1(const AbsoluteFilePath& workingTreeFile) const {
    const auto it = resources.find(Address::workingTree(workingTreeFile));
    // An entry holding a Git id also yields none. So does a digest from textDiff, whose keys are
    // source and target addresses.
    if (it == resources.end() || !it->second.asSHA1()) {
        return std::nullopt;
    }
    return *it->second.asSHA1();
}

} // namespace quorvel
