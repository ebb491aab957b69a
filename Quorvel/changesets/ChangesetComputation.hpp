#pragma once

// Computes the changeset of one version of a font file from the repository: the glyphs and layers its commit
// added or modified, compared with the commit's first parent. Git objects are read in one concurrent read on
// the coordinator's queue; parsing and comparing run in the calling thread.
//
//     auto glyphs = ChangesetComputation::compute(record, coordinator, batchID);   // none: no changeset
//
// With a batch id, parsed file versions are kept in that batch's parse cache (costed by their size, bounded by
// the machine's memory), so walking one file's history parses each blob once; removeBatch drops the cache.

#include "Quorvel/changesets/ChangesetCoordinator.hpp"
#include "Quorvel/changesets/FontChangeset.hpp"
#include "Quorvel/model/Record.hpp"

#include <exception>
#include <optional>
#include <string>

namespace quorvel::ChangesetComputation {

/// The failure to load or parse one version of one file; `nested()` is the git::Error, the missing blob or the
/// PropertyList::DecodingError.
class FileError : public std::exception {
public:
    FileError(git::OID fileOID, std::exception_ptr nested, std::string message);
    const git::OID& fileOID() const noexcept { return fileOID_; }
    const std::exception_ptr& nested() const noexcept { return nested_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    git::OID fileOID_;
    std::exception_ptr nested_;
    std::string message_;
};

/// The repository has no blob with the id.
class MissingBlobContent : public std::exception {
public:
    explicit MissingBlobContent(git::OID oid);
    const git::OID& oid() const noexcept { return oid_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    git::OID oid_;
    std::string message_;
};

/// By the kind of the record's path: a `.glyphspackage`, a `.glyphs` document or a `.ufo` package; none for any
/// other kind. Throws git::Error and FileError.
[[nodiscard]] std::optional<FontChangeset> compute(const Record& record, ChangesetCoordinator& coordinator,
                                                   const std::optional<std::string>& batch);

/// None when the commit is unknown. Throws git::Error and FileError.
[[nodiscard]] std::optional<FontChangeset> glyphsPackageChangeset(const Record& record,
                                                                  ChangesetCoordinator& coordinator,
                                                                  const std::optional<std::string>& batch);
/// Empty when the commit is unknown or has no file at the path; none when its version is no font document.
[[nodiscard]] std::optional<FontChangeset> glyphsDocumentChangeset(const Record& record,
                                                                   ChangesetCoordinator& coordinator,
                                                                   const std::optional<std::string>& batch);
/// None when the commit is unknown. Glif files are not read; names come from the contents lists.
[[nodiscard]] std::optional<FontChangeset> ufoPackageChangeset(const Record& record, ChangesetCoordinator& coordinator);

/// Drops the batch's parse cache.
void removeBatch(const std::string& batch);
/// Whether the batch has a parse cache (for tests).
[[nodiscard]] bool hasBatch(const std::string& batch);

/// 1,000,000 per GiB of physical memory, at least 8,000,000.
[[nodiscard]] std::int64_t parseCacheCostLimit(std::uint64_t physicalMemoryBytes) noexcept;

} // namespace quorvel::ChangesetComputation
