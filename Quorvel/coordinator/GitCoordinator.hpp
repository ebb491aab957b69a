#pragma once

// The one service object of an opened repository: every read runs on its queue beside other reads, every change
// of the index or the history runs alone and is then announced on stateDidChange (on the main thread).
//
//     auto coordinator = GitCoordinator::make(git::Repository::open(folder));
//     QObject::connect(coordinator.get(), &GitCoordinator::stateDidChange, receiver, onChange);
//     auto records = coordinator->loadRecords("Font.glyphs"_rel, std::nullopt, 50).result();
//
// Operations are QFutures that hold the answer or the exception. A body running on the queue that needs a
// further read calls the static body form with the repository it was handed (or adds the read, which then runs
// at once on its thread), so a read never waits in line behind a write added after it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Quorvel/coordinator/StagingActions.hpp"
#include "Quorvel/coordinator/StagingDigest.hpp"
#include "Quorvel/coordinator/TemporaryFileStage.hpp"
#include "Quorvel/coordinator/UpdateScope.hpp"
#include "Quorvel/model/DiffDigest.hpp"
#include "Quorvel/model/DisplayDiff.hpp"
#include "Quorvel/model/Record.hpp"
#include "Quorvel/model/StatusEntry.hpp"
#include "diff-tree/DiffItem.hpp"
#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/AsyncCache.hpp"
#include "foundation/Cache.hpp"
#include "foundation/Hook.hpp"
#include "foundation/Immutable.hpp"
#include "foundation/RelativeFilePath.hpp"
#include "git/OID.hpp"
#include "git/Repository.hpp"
#include "glyphs-format/FontInfoSummary.hpp"
#include "plist/PropertyList.hpp"

#include <QFuture>
#include <QObject>

#include "Quorvel/coordinator/OperationQueue.hpp"

namespace quorvel {

namespace host {
class GSFont;
}
using host::GSFont;

namespace git {
class Blob;
}

/// A blob's bytes as a string (a copy).
std::string blobText(const git::Blob& blob);

/// Whether a display diff has anything to show: always for a cache match and for text, folder and virtualized
/// content; for an outline only when its difference is not `equal`.
bool showsChanges(const DisplayDiffResult& result);

class GitCoordinator : public QObject, public std::enable_shared_from_this<GitCoordinator> {
    Q_OBJECT

public:
    using Queue = OperationQueue<git::Repository>;
    using Path = DiffItem::Path;

    /// Failures of the coordinator's own checks.
    class Error : public std::exception {
    public:
        struct FileIsOutsideOfWorkingTree {
            AbsoluteFilePath filePath;
            AbsoluteFilePath workingTree;
        };
        struct UnreadableObject {
            git::OID oid;
            std::string sighting;
        };
        explicit Error(std::variant<FileIsOutsideOfWorkingTree, UnreadableObject> value);
        const std::variant<FileIsOutsideOfWorkingTree, UnreadableObject>& value() const { return value_; }
        /// The localized description ("The file … is not part of the Git repository …."), or the plain rendering.
        const char* what() const noexcept override { return description_.c_str(); }

    private:
        std::variant<FileIsOutsideOfWorkingTree, UnreadableObject> value_;
        std::string description_;
    };

    /// A commit or a path that a commit lacks; `Tag` tells the operations apart.
    template <class Tag> class MissingObjectError : public std::runtime_error {
    public:
        enum class Kind { noCommitWithOID, noEntryAtPath };
        explicit MissingObjectError(git::OID missing)
            : std::runtime_error("noCommitWithOID(" + missing.description() + ")"), kind(Kind::noCommitWithOID),
              oid(missing) {}
        explicit MissingObjectError(RelativeFilePath missing)
            : std::runtime_error("noEntryAtPath(" + missing.string() + ")"), kind(Kind::noEntryAtPath),
              path(std::move(missing)) {}
        Kind kind;
        std::optional<git::OID> oid;
        std::optional<RelativeFilePath> path;
    };
    /// exportFile: the commit or the path is missing.
    using FileExportError = MissingObjectError<struct FileExportTag>;
    /// loadFont: the commit (or its summary) or the path is missing.
    using LoadFontError = MissingObjectError<struct LoadFontTag>;
    /// Staging single changes of a part-staged file whose staging cannot be read back from its index blob (staged
    /// by another tool, then changed again): it would drop what is staged, unseen. Staging the whole file is not
    /// refused.
    class UnknownStagingError : public std::runtime_error {
    public:
        explicit UnknownStagingError(const RelativeFilePath& file)
            : std::runtime_error("The staged version of “" + file.string() +
                                 "” holds changes that cannot be shown here. Stage or unstage the whole file "
                                 "first."),
              path(file) {}
        RelativeFilePath path;
    };

    /// A staging write refused because another program staged, committed or stashed the file, or the working file
    /// changed, after its row was read: a write built on that row would undo what was done there, or stage what
    /// the row never showed. The lists are refreshed before it is thrown; nothing is written.
    class OutsideChangeError : public std::runtime_error {
    public:
        enum class Cause { staging, commit, changes, workingFile };
        /// Without a file: the index as a whole was written meanwhile. `commit` (with its summary) names the commit
        /// HEAD now is at, for `commit`.
        OutsideChangeError(std::optional<RelativeFilePath> file, Cause cause,
                           std::optional<git::OID> commit = std::nullopt, std::string_view commitSummary = {});
        std::optional<RelativeFilePath> path;
        Cause cause;
        std::optional<git::OID> commit;
    };

    /// Throws OutsideChangeError when HEAD's entry or the index entry of a row's file is no longer the one the
    /// row was built from, entries this coordinator wrote since aside (a row without object ids is not checked);
    /// a new HEAD entry is told as the commit it came with, whatever that commit did to the index. Throws Error
    /// for a failing read. On the queue, inside the write.
    void checkRowsAreCurrent(git::Repository& repository, const git::Index& index,
                             std::span<const StatusEntry* const> rows) const;
    /// Throws OutsideChangeError (workingFile, or changes when the file is back at HEAD's version) when the row's
    /// working file no longer holds the bytes the row read (its working-tree id, raw or through Git's filters; a
    /// row without one is not compared), or those a tree was built from (`treeSHA1`, when given). Reads the whole
    /// file; throws Error for a failing read. On the queue.
    void checkWorkingFileIsCurrent(git::Repository& repository, const StatusEntry& row,
                                   const std::optional<SHA1Hash>& treeSHA1) const;
    /// Writes the index and remembers the entries of `paths` it wrote for checkRowsAreCurrent; throws
    /// OutsideChangeError (naming `file` when given) when another program wrote it since it was read, Error for
    /// other failures. `before` are the entries of `paths` as read, before the changes.
    using IndexIDs = std::vector<std::pair<RelativeFilePath, git::OID>>;
    static IndexIDs indexIDs(const git::Index& index, std::span<const RelativeFilePath> paths);
    void writeIndex(git::Index& index, const IndexIDs& before,
                    const std::optional<RelativeFilePath>& file = std::nullopt);

    /// What the structural diff view supplies: item transformers and display mappings per kind of file (a glyph
    /// file, a font or a package's font info, any other property list). Until set, trees are built without
    /// transformers and outline diffs carry no mappings.
    struct DiffSchema {
        PathMapping<DiffItem::PathComponent, DiffItem::Transformer> glyphItemTransformers;
        PathMapping<DiffItem::PathComponent, DiffItem::Transformer> fontItemTransformers;
        std::shared_ptr<const DiffItemMappings> glyphMappings;
        std::shared_ptr<const DiffItemMappings> fontMappings;
        std::shared_ptr<const DiffItemMappings> emptyMappings;
    };
    /// Gives every coordinator the schema while the answer lasts (the plug-in's composition root; tests).
    [[nodiscard]] static HookInstallation installDiffSchema(DiffSchema schema);
    /// The schema installed last; an empty one without.
    static std::shared_ptr<const DiffSchema> diffSchema();
    /// The open documents' sessions, as the layers above the coordinator know them.
    class SessionDirectory {
    public:
        virtual ~SessionDirectory() = default;
        /// The session of the open font document that holds `path`, or none; asked on the main thread only.
        virtual std::shared_ptr<core::Session> sessionHolding(const AbsoluteFilePath& path) const = 0;
    };
    /// Lets every coordinator find open documents' sessions for its structural diffs while the answer lasts (none
    /// without).
    [[nodiscard]] static HookInstallation installSessionDirectory(std::shared_ptr<const SessionDirectory> directory);
    /// The outline diff of one glyph's property lists (source side first): matched by the glyph's array handlers,
    /// with the display names, the documents and the summaries as user info and the glyph's transformers and
    /// mappings of the current schema; no session, affinity or virtual file. Throws what the diff throws.
    [[nodiscard]] static OutlineDiff glyphOutlineDiff(const Delta<PropertyList>& sides, Delta<std::string> glyphNames,
                                                      std::optional<Delta<AbsoluteFilePath>> fontDocuments,
                                                      std::optional<Delta<FontInfoSummary>> summaries);

    /// Takes over the repository and adds the built-in ignore rules to it (a refusal is dropped). Further
    /// handles on the same repository are opened for concurrent reads and for each write. Throws
    /// std::invalid_argument for a null repository (what Repository::open answers outside any repository).
    static std::shared_ptr<GitCoordinator> make(std::shared_ptr<git::Repository> repository,
                                                int maximumConcurrentOperations = 4);
    /// Waits for the operations added before: they use the coordinator, which outlives them this way (the last
    /// owner must therefore not let go of it from inside one of its operations).
    ~GitCoordinator() override;

    const AbsoluteFilePath& workingTree() const { return workingTree_; }
    Queue& queue() { return *queue_; }

    // MARK: Reads and writes

    /// Adds a read; the body receives a repository handle of its own for its duration.
    template <class Body> auto read(Body&& body) { return queue_->read(std::forward<Body>(body)); }

    /// Runs the write alone on the queue and waits for it; then, unless the scope is none, sends the scope on
    /// stateDidChange (at once on the main thread, else posted to it). Rethrows the write's error unsignalled.
    /// Must not be called from inside an operation of this coordinator.
    template <class Body> auto performWrite(std::optional<UpdateScope> scope, Body&& body) {
        auto future = queue_->write(std::forward<Body>(body));
        using Result = std::invoke_result_t<Body&, git::Repository&>;
        if constexpr (std::is_void_v<Result>) {
            future.waitForFinished(); // rethrows the write's error
            if (scope) {
                signalStateChange(*scope);
            }
        } else {
            auto value = future.result();
            if (scope) {
                signalStateChange(*scope);
            }
            return value;
        }
    }

    /// Sends the scope on stateDidChange on the main thread.
    void signalStateChange(UpdateScope scope);

    /// The document's path below the working tree, in the bytes of the document's path (the working tree's
    /// components are compared by canonical equivalence); none for a document without a file. Throws Error
    /// (fileIsOutsideOfWorkingTree) for a file elsewhere.
    std::optional<RelativeFilePath> relativeFilePath(const std::optional<std::string>& documentFilePath) const;

    // MARK: HEAD readers

    struct HeadData {
        git::OID oid;
        std::string data;
    };
    /// HEAD's commit and the entry at a path in it, read from one resolution of HEAD.
    struct HeadEntry {
        git::OID commit;
        git::OID entry;
    };
    QFuture<std::optional<git::OID>> headOID(RelativeFilePath path);
    QFuture<std::optional<HeadEntry>> headEntry(RelativeFilePath path);
    QFuture<std::optional<HeadData>> headData(RelativeFilePath path);
    /// The bodies: none for an unborn HEAD or a missing entry (and, for the data, an entry that is no blob).
    static std::optional<git::OID> headOID(git::Repository& repository, const RelativeFilePath& path);
    static std::optional<HeadEntry> headEntry(git::Repository& repository, const RelativeFilePath& path);
    static std::optional<HeadData> headData(git::Repository& repository, const RelativeFilePath& path);

    // MARK: Record history

    struct Records {
        std::vector<Record> records;
        bool didStopAtEnd = false;
    };
    /// The versions of a file from `start` (none: HEAD) back, at most `limit`. With an end commit that `start`
    /// reaches, only the versions of commits the end does not reach, and didStopAtEnd tells that all of them came.
    QFuture<Records> loadRecords(RelativeFilePath path, std::optional<git::OID> start, std::int64_t limit,
                                 git::OID end);
    QFuture<std::vector<Record>> loadRecords(RelativeFilePath path, std::optional<git::OID> start, std::int64_t limit);
    static Records walkRecords(git::Repository& repository, const RelativeFilePath& path, std::optional<git::OID> start,
                               std::int64_t limit, std::optional<git::OID> end);
    /// A commit as a record's commit; none (logged) for a commit without summary.
    static std::optional<Record::Commit> recordCommit(const git::Commit& commit);

    // MARK: Exports

    /// The record's file exported into a new stage folder of the user's own temporary folder. Cancelling the
    /// future stops the export at its next entry and removes the stage.
    QFuture<std::shared_ptr<TemporaryFileStage>> loadFile(Record record);
    static std::shared_ptr<TemporaryFileStage> loadFile(git::Repository& repository, const Record& record);
    /// Exports the entry at `path` of a commit to `destination`, which must not exist. Throws FileExportError, or
    /// std::system_error when the destination exists (it is left as it is).
    static void exportFile(git::Repository& repository, const RelativeFilePath& path, const git::OID& commitOID,
                           const AbsoluteFilePath& destination);

    // MARK: Fonts for records

    using RecordFontCache = AsyncCache<Record::ID, Immutable<GSFont>>;
    /// The fonts of versions, shared by every coordinator; a budget of 135000 layers.
    static RecordFontCache& recordFontCache();
    /// The font of a version, through the shared cache: one loading per id at a time. Blocks; call it from a
    /// worker thread or the queue's callers, not from inside an operation of this coordinator.
    Immutable<GSFont> cachedFont(const Record::ID& id);
    /// The same without blocking (for the GUI thread): a future every waiter copies. A stop requested before
    /// the loading starts leaves CancellationError in it.
    std::shared_future<Immutable<GSFont>> cachedFontAsync(const Record::ID& id, std::stop_token stop = {});
    /// Loads a version's font (never saved: it carries the working-tree path only as temporary data).
    /// Cancelling the future stops the loading at its next check.
    QFuture<Immutable<GSFont>> loadFont(Record::ID id);
    Immutable<GSFont> loadFont(git::Repository& repository, const Record::ID& id) const;

    // MARK: Display diffs

    /// The diff of a status row; a folder row is answered at once. With a cached digest equal to the digest of
    /// the inputs, only the new info.
    QFuture<std::optional<DisplayDiffResult>> displayDiff(StatusEntry entry, git::StagingStatus::Side favoring,
                                                          std::optional<DiffDigest> cachedDigest);
    /// The body of the display diff of a leaf row; `session` is the open document's for its structural diffs.
    std::optional<DisplayDiffResult> dispatchFileDiff(git::Repository& repository, const StatusEntry& entry,
                                                      git::StagingStatus::Side favoring,
                                                      const std::optional<DiffDigest>& cachedDigest,
                                                      const std::weak_ptr<core::Session>& session);

    /// Font-info summaries of a package's font-info file at HEAD and in the working tree; records the digests of
    /// the sides it read in `resources`.
    std::optional<Delta<FontInfoSummary>>
    fontInfoSummaries(git::Repository& repository, const RelativeFilePath& workingTreePath,
                      const RelativeFilePath& headPath,
                      std::unordered_map<DiffDigest::Address, BlobDigest, DiffDigest::AddressHash>& resources);

    // MARK: Diff item trees and staging (main thread)

    /// The tree of a row's file diff, reused while the digest of its inputs is unchanged; a new tree takes over
    /// the stored staging of the row's index blob (see carryStagingOver).
    std::shared_ptr<DiffItem> rootDiffItem(const StatusEntry& entry, const PropertyList::Diff& diff,
                                           const DiffItem::Context& context, const DiffDigest& digest);
    /// The same without blocking the main thread (call it there): a cached tree at once, else one built on the
    /// thread pool; the future finishes on the main thread once the tree is stored as rootDiffItem stores it. A
    /// request for a path and digest whose tree is being built shares that build. `diff` is read on the pool
    /// (keep it unchanged) and copied there.
    QFuture<std::shared_ptr<DiffItem>> rootDiffItemAsync(StatusEntry entry,
                                                         std::shared_ptr<const PropertyList::Diff> diff,
                                                         DiffItem::Context context, DiffDigest digest);
    /// Writes a part-staged tree's staging into the index as the file's staged version, in line with every other
    /// write (a later call's write runs after an earlier one's). The staged text is written from `stagedPaths`
    /// (the tree's staging when the change was made) off the main thread, on a private copy of a tree this
    /// coordinator built; a tree built elsewhere is written at once (call it on the main thread). The write first
    /// checks that the row is current (OutsideChangeError). Answers the file's index entry after the write.
    QFuture<std::optional<git::OID>> writeStagedTree(const std::shared_ptr<DiffItem>& root,
                                                     std::vector<Path> stagedPaths, RelativeFilePath path,
                                                     StatusEntry row);
    /// The text a tree writes for its staged version, with a final line feed (main thread or a confinement).
    static std::string stagedText(const DiffItem& root);
    /// The current info of a row's diff and the tree of its whole file; none for a missing or text diff.
    std::optional<std::pair<DisplayDiff::Info, std::shared_ptr<DiffItem>>> resolveDiffItem(const StatusEntry& entry);
    /// Gives a tree, which may still hold the staging of an earlier index, the staging a row's index holds: all of
    /// it for a file staged whole, none for one not staged, `stored` for one staged in part. False, with nothing
    /// staged, where the staging of a part-staged file is not stored.
    static bool restoreStagingState(DiffItem& root, const StatusEntry& entry,
                                    const std::optional<std::vector<Path>>& stored);
    /// The staging of a part-staged row's file without blocking the main thread (call it there): as stored, else
    /// read back from its index blob (a staging written by an earlier run or by another tool), kept only where
    /// `root` staged so writes that blob or its value; none for other rows and where neither works. Finished at once
    /// when the staging is stored or known not to be readable, else read (and, for a tree this coordinator built,
    /// picked) on the queue and finished from the main thread's event loop once stored, never inside the call.
    /// Keeps `root` until then.
    QFuture<std::optional<std::vector<Path>>>
    partialStagingAsync(const StatusEntry& entry, std::shared_ptr<DiffItem> root, const SHA1Hash& workingTreeSHA1);

    /// Writes the decisions into the index (one write), stores the staged item paths of partly staged files,
    /// then sends 2, without blocking the caller: the future finishes after the signal, or holds the first error
    /// (none is written then). Empty actions give a finished future. A partial entry whose row has no structural
    /// diff, no object ids or no working-tree digest, or whose file would be staged in part from an unknown staging
    /// (UnknownStagingError), fails the whole update before anything is written. Partial entries are prepared on
    /// the main thread once their display diffs are read, so they need its event loop: call it there, and keep the
    /// coordinator until the future finishes.
    QFuture<void> updateIndexAsync(StagingActions actions);

    /// Adds a part-staged file's contents, written by its tree with line feeds, to `index` on the line breaks of
    /// the version they replace there: CRLF lines for a file stored with them, whose sides were read with line
    /// feeds. The index is not written.
    static void addStagedContents(git::Repository& repository, git::Index& index, const RelativeFilePath& path,
                                  std::string_view contents);

    Cache<StagingDigest, std::vector<Path>>& diffItemStagingCache();

Q_SIGNALS:
    void stateDidChange(quorvel::UpdateScope scope);

private:
    struct Private {};

public:
    GitCoordinator(Private, std::shared_ptr<git::Repository> repository, int maximumConcurrentOperations);

private:
    /// The caches and bookkeeping only the coordinator's own sources touch.
    struct State;
    /// What a tree was built from, so that a private copy can be built to write its staging off the main thread.
    struct TreeSource;
    struct PartialStagingDetails;
    /// A part-staged file's value in the index and its difference from HEAD's.
    struct IndexChanges;
    /// None for a file without a structural diff or an unreadable index blob; throws for one that does not parse.
    static std::optional<IndexChanges> indexChanges(git::Repository& repository, const StatusEntry& entry);
    /// What partialStagingAsync answers without a read: the stored staging, or none for other rows and states whose
    /// blob no staging writes. Unset when the index blob must be read (main thread).
    std::optional<std::optional<std::vector<Path>>> knownPartialStaging(const StatusEntry& entry,
                                                                        const SHA1Hash& workingTreeSHA1) const;
    /// The changes of a part-staged row's index blob as paths to stage.
    struct IndexStaging;
    /// The body of the read of partialStagingAsync; picks the staging on a private copy of `source`'s tree when given.
    static std::optional<IndexStaging> readIndexStaging(git::Repository& repository, const StatusEntry& entry,
                                                        const std::shared_ptr<const TreeSource>& source);
    /// Stores the staging read from the index blob, or that it cannot be picked (main thread); picks it on `root`
    /// where the read did not.
    std::optional<std::vector<Path>> storeIndexStaging(const StagingDigest& digest, DiffItem& root,
                                                       std::optional<IndexStaging> staging);
    using PendingDiff = std::pair<QFuture<std::optional<DisplayDiffResult>>, std::shared_ptr<DiffItem>>;
    /// Starts the display-diff read of a row; the cached tree it is compared with goes along.
    PendingDiff requestDiffItem(const StatusEntry& entry);
    /// The tree of an answered request (main thread).
    std::optional<std::pair<DisplayDiff::Info, std::shared_ptr<DiffItem>>>
    resolvedDiffItem(const StatusEntry& entry, const std::optional<DisplayDiffResult>& result,
                     const std::shared_ptr<DiffItem>& cached);
    /// A partial entry's tree and the state its staging is stored under.
    struct ResolvedPartial;
    /// The bytes each partial entry's tree is built from, by the answered display diffs.
    std::vector<std::optional<SHA1Hash>>
    partialTreeSHA1s(const StagingActions& actions, const std::vector<std::optional<DisplayDiffResult>>& results) const;
    /// A read that throws OutsideChangeError when a partial entry's row or working file is no longer current.
    QFuture<void> checkPartials(std::shared_ptr<const StagingActions> actions,
                                std::vector<std::optional<SHA1Hash>> treeSHA1s);
    /// The partial entries' trees with the bytes they are built from (main thread); throws for an entry without.
    std::vector<ResolvedPartial> resolvePartials(const StagingActions& actions,
                                                 const std::vector<std::shared_ptr<DiffItem>>& trees,
                                                 const std::vector<std::optional<SHA1Hash>>& treeSHA1s);
    /// The tree of an answered display diff without blocking (main thread): the cached one, none for a missing or
    /// text diff, else one built off the main thread. `result` is kept until then.
    QFuture<std::shared_ptr<DiffItem>> resolvedTreeAsync(const StatusEntry& entry,
                                                         std::shared_ptr<const std::optional<DisplayDiffResult>> result,
                                                         const std::shared_ptr<DiffItem>& cached);
    /// Gives each tree its staging (`staged`, as partialStagingAsync answers it) and the entry's actions (main thread).
    std::vector<PartialStagingDetails> partialDetails(const StagingActions& actions,
                                                      const std::vector<ResolvedPartial>& resolved,
                                                      const std::vector<std::optional<std::vector<Path>>>& staged);
    void storeStagedPathsThenSignal(const std::vector<std::pair<PartialStagingDetails, git::OID>>& answered);
    /// Keeps the stored staging of a part-staged file across a change of its working-tree bytes alone (a discard
    /// of another change): stored again for `root`, the new tree, when it writes exactly the `index` blob.
    void carryStagingOver(const RelativeFilePath& path, const DiffDigest& previous, const DiffDigest& current,
                          const git::OID& index, DiffItem& root);
    /// Stores a new tree of a row in the cache, carrying over the stored staging (main thread).
    void storeTree(const StatusEntry& entry, const DiffDigest& digest, const std::shared_ptr<DiffItem>& root);
    /// Drops the cached tree of the row when it has another digest, freeing it off the main thread.
    void releaseMismatchedTree(const RelativeFilePath& path, const DiffDigest& digest);
    void rememberTreeSource(const std::shared_ptr<DiffItem>& root, std::shared_ptr<const PropertyList::Diff> diff,
                            const DiffItem::Context& context);
    std::shared_ptr<TreeSource> treeSource(const std::shared_ptr<DiffItem>& root) const;
    /// The staged text of `paths` on the source's copy (inside a write).
    std::string stagedText(TreeSource& source, const std::vector<Path>& paths);
    /// Whether the row's working-tree file no longer holds the bytes the row was read from (main thread).
    bool workingTreeChangedSince(const StatusEntry& row) const;
    std::vector<std::pair<PartialStagingDetails, git::OID>>
    applyStagingToIndex(git::Repository& repository, const StagingActions& actions,
                        std::vector<PartialStagingDetails> details);

    std::optional<DisplayDiffResult> glyphFileDiff(git::Repository& repository, const StatusEntry& entry,
                                                   const std::optional<DiffDigest>& cachedDigest,
                                                   const std::weak_ptr<core::Session>& session);
    enum class PlistKind { fontInfo, document, order };
    std::optional<DisplayDiffResult> plistBranch(git::Repository& repository, PlistKind kind, const StatusEntry& entry,
                                                 const std::optional<DiffDigest>& cachedDigest,
                                                 const RelativeFilePath& headPath,
                                                 const RelativeFilePath& workingTreePath,
                                                 const std::weak_ptr<core::Session>& session);
    std::optional<DisplayDiffResult> textDiff(git::Repository& repository, const StatusEntry& entry,
                                              git::StagingStatus::Side favoring,
                                              const std::optional<DiffDigest>& cachedDigest);
    std::optional<std::pair<BlobDigest, FontInfoSummary>>
    fontInfoSummary(const BlobDigest& digest, const std::function<std::optional<std::string>()>& load);
    std::optional<PropertyList> fontInfo(const BlobDigest& digest, const std::string& bytes);

    const std::shared_ptr<git::Repository> repository_;
    const AbsoluteFilePath workingTree_;
    std::unique_ptr<Queue> queue_;
    const std::unique_ptr<State> state_;
};

} // namespace quorvel

Q_DECLARE_METATYPE(quorvel::UpdateScope)
