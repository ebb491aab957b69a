#pragma once

// The exact state under which the staged items of a partly staged file were recorded: the file's id in HEAD,
// its blob's id in the index and the SHA-1 of its working-tree bytes. Any change of one gives another key.

#include <string>

#include "Quorvel/model/SHA1Hash.hpp"
#include "foundation/HashCombine.hpp"
#include "git/OID.hpp"

namespace quorvel {

struct StagingDigest {
    git::OID headOID;
    git::OID indexOID;
    SHA1Hash workingTreeSHA1;

    friend bool operator==(const StagingDigest&, const StagingDigest&) = default;
    /// "head/index/working tree", each as hexadecimal digits.
    std::string description() const {
        return headOID.description() + "/" + indexOID.description() + "/" + workingTreeSHA1.description();
    }
};

} // namespace quorvel

template <> struct std::hash<quorvel::StagingDigest> {
    std::size_t operator()(const quorvel::StagingDigest& digest) const noexcept {
        std::size_t seed = std::hash<quorvel::git::OID>{}(digest.headOID);
        quorvel::detail::hashCombine(seed, std::hash<quorvel::git::OID>{}(digest.indexOID));
        quorvel::detail::hashCombine(seed, std::hash<quorvel::SHA1Hash>{}(digest.workingTreeSHA1));
        return seed;
    }
};
