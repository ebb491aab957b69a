#pragma once

// The one error type of the Git layer. A libgit2 failure carries what the operation was doing (its kind),
// libgit2's return code, the name of the failing libgit2 function and libgit2's last error class and message.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <variant>

#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/RelativeFilePath.hpp"
#include "git/OID.hpp"

namespace quorvel::git {

/// What a failing operation was trying to do, as far as it knows.
class ErrorKind {
public:
    struct CannotOpenRepositoryAtPath {
        AbsoluteFilePath path;
        friend bool operator==(const CannotOpenRepositoryAtPath&, const CannotOpenRepositoryAtPath&) = default;
    };
    struct NoTreeEntryForPath {
        RelativeFilePath path;
        friend bool operator==(const NoTreeEntryForPath&, const NoTreeEntryForPath&) = default;
    };
    struct FileNotFound {
        RelativeFilePath path;
        friend bool operator==(const FileNotFound&, const FileNotFound&) = default;
    };
    struct Unknown {
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };
    using Variant = std::variant<CannotOpenRepositoryAtPath, NoTreeEntryForPath, FileNotFound, Unknown>;

    ErrorKind() : value_(Unknown{}) {}
    ErrorKind(CannotOpenRepositoryAtPath value) : value_(std::move(value)) {}
    ErrorKind(NoTreeEntryForPath value) : value_(std::move(value)) {}
    ErrorKind(FileNotFound value) : value_(std::move(value)) {}
    ErrorKind(Unknown value) : value_(value) {}

    const Variant& value() const { return value_; }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value_); }

    friend bool operator==(const ErrorKind&, const ErrorKind&) = default;

private:
    Variant value_;
};

class Error : public std::exception {
public:
    /// A repository was found but it has no working tree (a bare repository).
    struct NoWorkingTreeAtPath {
        AbsoluteFilePath path;
        friend bool operator==(const NoWorkingTreeAtPath&, const NoWorkingTreeAtPath&) = default;
    };
    /// A diff line origin character that the file-diff reader does not know.
    struct UnknownLineOrigin {
        std::int8_t origin;
        friend bool operator==(const UnknownLineOrigin&, const UnknownLineOrigin&) = default;
    };
    /// A known diff line origin in a place where it is not allowed.
    struct UnexpectedLineOrigin {
        std::int8_t origin;
        friend bool operator==(const UnexpectedLineOrigin&, const UnexpectedLineOrigin&) = default;
    };
    struct MissingBlobContent {
        OID oid;
        friend bool operator==(const MissingBlobContent&, const MissingBlobContent&) = default;
    };
    struct Libgit2 {
        ErrorKind kind;
        std::int32_t code = 0;
        std::string sighting;        ///< the failing libgit2 function, e.g. "git_repository_open_ext"
        std::int32_t errorClass = 0; ///< libgit2's error class (4 is GIT_ERROR_REFERENCE)
        std::string message;
        friend bool operator==(const Libgit2&, const Libgit2&) = default;
    };
    /// A one-file diff turned out to cover more than one file.
    struct UnexpectedNonBlobDiff {
        friend bool operator==(const UnexpectedNonBlobDiff&, const UnexpectedNonBlobDiff&) = default;
    };
    /// A path stored in the repository (a tree or index entry) that is absolute or leaves the working tree
    /// through "." or ".." or holds a NUL: never used as a path. `bytes` as stored.
    struct UnsafePath {
        std::string bytes;
        friend bool operator==(const UnsafePath&, const UnsafePath&) = default;
    };
    /// Repository content that libgit2 1.5.1 would hang or overflow on; refused before libgit2 reads it.
    struct DamagedRepository {
        std::string file; ///< the damaged file: relative to the .git folder, or to the working tree for a file of
                          ///< it (`.gitignore`), else in full
        std::string reason;
        friend bool operator==(const DamagedRepository&, const DamagedRepository&) = default;
    };
    /// Another program wrote the index after it was read here: a write would drop what it staged.
    struct IndexChangedOnDisk {
        friend bool operator==(const IndexChangedOnDisk&, const IndexChangedOnDisk&) = default;
    };
    /// A file whose attributes name a filter driver (a clean command, a process, or marked required, as Git LFS is):
    /// Git stores what the driver makes of it, which only Git can run.
    struct ExternalFilter {
        std::string path;
        std::string driver;
        /// Refused for staging the whole file (otherwise for staging part of it).
        bool wholeFile = false;
        friend bool operator==(const ExternalFilter&, const ExternalFilter&) = default;
    };
    /// An index that libgit2 cannot read or write, though Git can (a split or a sparse index): `form` names it,
    /// `remedy` is the Git command that makes it an ordinary index again.
    struct UnsupportedIndex {
        std::string form;
        std::string remedy;
        friend bool operator==(const UnsupportedIndex&, const UnsupportedIndex&) = default;
    };
    using Variant = std::variant<NoWorkingTreeAtPath, UnknownLineOrigin, UnexpectedLineOrigin, MissingBlobContent,
                                 Libgit2, UnexpectedNonBlobDiff, UnsafePath, DamagedRepository, IndexChangedOnDisk,
                                 ExternalFilter, UnsupportedIndex>;

    /// Placeholder message when libgit2 recorded no error for a failing call.
    static constexpr std::string_view noErrorRecordMessage = "no error message";

    Error(Variant value);

    /// The failure of the libgit2 call `sighting` that just returned `code`, with libgit2's last error record of
    /// this thread. Call it right after the failing call, before any other libgit2 call on this thread.
    static Error libgit2(ErrorKind kind, int code, std::string_view sighting);

    const Variant& value() const { return value_; }
    template <class Case> const Case* as() const { return std::get_if<Case>(&value_); }

    const char* what() const noexcept override { return what_.c_str(); }

    friend bool operator==(const Error& a, const Error& b) { return a.value_ == b.value_; }

private:
    Variant value_;
    std::string what_;
};

} // namespace quorvel::git
