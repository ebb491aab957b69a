/*
 * Pairs an object id with a path as a plain value that can be compared, printed and used as a key
 * in unordered containers.
 */
#pragma once

#include <ostream>
#include <string>

#include "foundation/HashCombine.hpp"
#include "foundation/RelativeFilePath.hpp"
#include "git/OID.hpp"

namespace quorvel::git {

/// One side of a diff delta: the file's object id and its path.
struct DiffFile {
    OID oid;
    RelativeFilePath path;

    /// "a/b.glyphs (3f2a9c1)".
    std::string description() const { return path.string() + " (" + oid.displayCode() + ")"; }

    // Both fields count: the same id under two paths, as in a pure rename, compares unequal.
    friend bool operator==(const DiffFile&, const DiffFile&) = default;
    friend std::ostream& operator<<(std::ostream& out, const DiffFile& file) { return out << file.description(); }
};

} // namespace quorvel::git

template <> struct std::hash<quorvel::git::DiffFile> {
    std::size_t operator()(const quorvel::git::DiffFile& file) const noexcept {
        // Mix in only fields that operator== compares, or equal files could get different hashes.
        std::size_t seed = std::hash<quorvel::git::OID>{}(file.oid);
        quorvel::detail::hashCombine(seed, std::hash<quorvel::RelativeFilePath>{}(file.path));
        return seed;
    }
};
