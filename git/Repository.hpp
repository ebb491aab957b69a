#pragma once

// An open Git repository with a working tree: the start of every Git operation. Every handle it hands out
// (commit, tree, blob, reference, index, walker, configuration, diff) must not outlive it. Not thread-safe:
// callers serialise the use of one repository.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/RelativeFilePath.hpp"
#include "git/Blob.hpp"
#include "git/Commit.hpp"
#include "git/Configuration.hpp"
#include "git/Diff.hpp"
#include "git/Handle.hpp"
#include "git/Index.hpp"
#include "git/OID.hpp"
#include "git/Object.hpp"
#include "git/Reference.hpp"
#include "git/RevisionWalker.hpp"
#include "git/Status.hpp"
#include "git/StatusList.hpp"
#include "git/Tree.hpp"

namespace quorvel::git {

namespace detail {
class WholeIndexReader;
}

class Repository : public std::enable_shared_from_this<Repository> {
    struct Private {};

public:
    enum class ResetType { soft = 1, mixed = 2, hard = 3 };

    /// Options of the working-copy status.
    struct StatusOptions {
        /// Also detect renames between the index and the working tree.
        bool renamesIndexToWorkingTree = false;
        /// Also hash untracked files, whose working-tree id is otherwise the zero id (as `git status`, which never
        /// reads them).
        bool hashUntracked = false;
    };

    /// One side of a diff. A subject owns its tree or index; a diff consumes its two subjects.
    struct DiffSubject {
        struct WorkingTree {};
        /// HEAD's tree; the empty tree when there is no commit yet.
        struct Head {};
        std::variant<Tree, Index, WorkingTree, Head> value;

        static DiffSubject tree(Tree tree) { return {std::move(tree)}; }
        static DiffSubject index(Index index) { return {std::move(index)}; }
        static DiffSubject workingTree() { return {WorkingTree{}}; }
        static DiffSubject head() { return {Head{}}; }
    };

    struct FileDiffOptions {
        std::uint32_t contextLinesCount = 0;
        static FileDiffOptions standard() { return {}; }
    };

    Repository(Private, detail::Owned<detail::RepositoryTag> handle, AbsoluteFilePath workingTree);
    ~Repository();

    // Each function throws Error for a libgit2 failure unless it says otherwise; a lookup that finds nothing
    // answers none. Handles it returns are owned by the caller and must not outlive this repository.

    /// The repository at or above `path`, shared by its callers; null when there is none. Throws Error
    /// (CannotOpenRepositoryAtPath) for a folder that cannot be opened, NoWorkingTreeAtPath for a bare one,
    /// DamagedRepository for a file read on open (.git, gitdir, commondir, config, an include) that is no regular
    /// file.
    [[nodiscard]] static std::shared_ptr<Repository> open(const AbsoluteFilePath& path);
    /// Creates (or re-initialises) a repository in the existing folder `path`, with HEAD on "main"; throws Error.
    [[nodiscard]] static std::shared_ptr<Repository> initialize(const AbsoluteFilePath& path);

    /// The top folder of the working tree; lives as long as this repository.
    const AbsoluteFilePath& workingTree() const { return workingTree_; }

    /// HEAD, owned; none when it names a branch without commits; throws Error.
    [[nodiscard]] std::optional<Reference> head() const;
    /// HEAD's commit, owned (a tag or tree HEAD is peeled); none when there is no commit yet; throws Error.
    [[nodiscard]] std::optional<Commit> headCommit() const;
    /// Throws what reading HEAD throws; a branch without commits is valid.
    void validate() const;
    /// False only when the repository's Git folder has gone since it was opened; never throws.
    [[nodiscard]] bool isValid() const;
    /// Whether the repository is a shallow clone: its history ends at commits whose parents it lacks.
    [[nodiscard]] bool isShallow() const;

    /// Calls `body` with each reference's full name, borrowed for the call; throws Error or what `body` throws.
    void iterateReferenceNames(const std::function<void(std::string_view)>& body) const;
    /// The object of that id and type, owned; none when there is none; throws Error for a damaged store.
    [[nodiscard]] std::optional<Tree> tree(const OID& oid) const;
    [[nodiscard]] std::optional<Commit> commit(const OID& oid) const;
    [[nodiscard]] std::optional<Blob> blob(const OID& oid) const;
    /// The first `length` bytes of a blob (all of a shorter one), inflating no more of a loose object than that;
    /// none when there is no such blob; throws Error for a damaged store.
    [[nodiscard]] std::optional<std::string> blobPrefix(const OID& oid, std::size_t length) const;
    /// The size of a blob from its object's header, inflating none of its content; none when there is no such
    /// blob. Never throws.
    [[nodiscard]] std::optional<std::uint64_t> blobSize(const OID& oid) const;
    [[nodiscard]] std::optional<Object> object(const OID& oid) const;
    /// Whether `commit` reaches `ancestor` through its parents (a commit is not its own descendant); throws Error.
    [[nodiscard]] bool isDescendant(const OID& commit, const OID& ancestor) const;
    /// A new walker, owned, starting at `push`; throws Error.
    [[nodiscard]] RevisionWalker revisionWalker(const OID& push) const;
    /// The repository's live configuration, owned; throws Error.
    [[nodiscard]] Configuration<ConfigurationAccess::Live> configuration() const;
    /// The size above which Git shows a file as binary without reading it (core.bigFileThreshold, 512 MiB when
    /// unset or no size); never throws.
    [[nodiscard]] std::uint64_t bigFileThreshold() const;

    /// Ignore rules kept in memory for this handle only, one per line as in an ignore file; throws Error.
    void addInternalIgnoreRules(std::string_view rules);
    /// Drops the in-memory rules; throws Error.
    void clearInternalIgnoreRules();

    /// A copy of a working-tree file's bytes in the form `git add` stores them: through the clean filters that the
    /// attributes and configuration choose for `path` (line endings, ident); the bytes themselves when none
    /// applies. Throws Error.
    [[nodiscard]] std::string storedForm(const RelativeFilePath& path, std::string_view bytes) const;
    /// Whether `git add` stores a working-tree file at `path` as its bytes are, no clean filter applying: then its
    /// storedForm is those bytes, and need not be copied. Throws Error as storedForm does.
    [[nodiscard]] bool storesAsIs(const RelativeFilePath& path) const;

    /// Resets `paths` (all when empty, matched literally) to `target`; throws Error.
    void reset(ResetType type, const Object& target, const std::unordered_set<RelativeFilePath>& paths);

    // Index and commits.

    /// The repository's index, owned, read again from disk when another program changed it; throws Error. A split or
    /// sparse index is read whole and refuses every change (Error::UnsupportedIndex).
    [[nodiscard]] Index index() const;
    /// The index on disk becomes HEAD's tree, or empty when there is no commit yet; throws Error.
    void indexResetAll();
    /// Commits the index as it is on disk, holding Git's index lock meanwhile; none when nothing is staged; throws
    /// Error (code GIT_ELOCKED, naming the lock file, while another process holds the lock).
    [[nodiscard]] std::optional<OID> commitStagedChanges(std::string_view message);

    // Status.

    /// libgit2's status list, owned; throws Error.
    [[nodiscard]] StatusList statusList(const StatusList::Options& options) const;
    /// The working-copy status, one row per changed path in path order, as `git status --porcelain -uall` has
    /// them (an untracked file is " ?", a file only intended to be added " A"). A changed tracked file is hashed
    /// once per change of its stat data, an untracked one only when asked for. A pipe, socket or device in a tracked
    /// file's place is that file changed (type-changed in a link's place), never read: its working-tree id is the
    /// zero id; one the index does not hold is not listed. Throws CancellationError when
    /// `stop` is requested before every row is built, and Error when a changed working-tree file cannot be read.
    [[nodiscard]] Status status(StatusOptions options, std::stop_token stop = {}) const;
    [[nodiscard]] Status status() const;

    // Diffs.

    struct EffectiveSubject {
        /// A tree, none standing for the empty tree; an index; or the working tree.
        std::variant<std::optional<Tree>, Index, DiffSubject::WorkingTree> value;
    };
    /// The subject with HEAD read; throws Error.
    [[nodiscard]] EffectiveSubject resolve(DiffSubject subject) const;
    /// A diff between the two subjects, owned (it takes over their trees and indexes); throws Error.
    [[nodiscard]] Diff diff(DiffSubject from, DiffSubject to, Diff::Options& options) const;
    /// A diff restricted to `path`, including unmodified and untracked files; throws Error (DamagedRepository when
    /// the diff reads the working tree and a pipe, socket or device stands at `path`, which Git cannot read).
    [[nodiscard]] Diff diff(DiffSubject from, DiffSubject to, const RelativeFilePath& path,
                            FileDiffOptions options) const;
    [[nodiscard]] Diff diff(DiffSubject from, DiffSubject to, const RelativeFilePath& path) const;

    detail::Opaque<detail::RepositoryTag>* handle() const { return handle_.get(); }

private:
    detail::WorkingTreeAccess workingTreeAccess() const;

    detail::Owned<detail::RepositoryTag> handle_;
    AbsoluteFilePath workingTree_;
    // The ids of working-tree files hashed for earlier statuses and diffs, by their stat data.
    std::unique_ptr<detail::WorkingTreeHashes> hashes_;
    // The index as the last status or whole-index check parsed it.
    std::unique_ptr<detail::IndexCache> indexCache_;
    // The rules given to addInternalIgnoreRules, which libgit2 does not hand back.
    std::string internalIgnoreRules_;
    // A split or sparse index handed to libgit2 whole, to read.
    std::unique_ptr<detail::WholeIndexReader> wholeIndex_;
};

/// Collects every value an iterating operation hands its body, in order.
template <class Value, class Iterate> std::vector<Value> collect(Iterate&& iterate) {
    std::vector<Value> values;
    std::forward<Iterate>(iterate)(
        [&values](auto&& value) { values.emplace_back(std::forward<decltype(value)>(value)); });
    return values;
}

} // namespace quorvel::git
