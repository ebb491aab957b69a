#include "Quorvel/coordinator/GitCoordinator.hpp"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaObject>
#include <QThread>

#include <QUuid>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <queue>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "Quorvel/coordinator/BuiltInIgnoreRules.hpp"
#include "Quorvel/coordinator/CoordinatorLogging.hpp"
#include "Quorvel/coordinator/GitCoordinatorState.hpp"
#include "Quorvel/platform/ApplicationThreadRelease.hpp"
#include "diff-tree/MainThread.hpp"
#include "foundation/BackgroundWork.hpp"
#include "foundation/FilePathCompareOptions.hpp"
#include "foundation/HashedLogValue.hpp"
#include "foundation/Mutex.hpp"
#include "foundation/WellKnownFileType.hpp"
#include "git/Blob.hpp"
#include "git/Commit.hpp"
#include "git/Error.hpp"
#include "git/Reference.hpp"
#include "git/RevisionWalker.hpp"
#include "git/Signature.hpp"
#include "git/Tree.hpp"
#include "git/TreeEntry.hpp"

namespace quorvel {

namespace {

std::string outsideDescription(const GitCoordinator::Error::FileIsOutsideOfWorkingTree& value) {
    return "The file " + value.filePath.string() + " is not part of the Git repository " + value.workingTree.string() +
           ".";
}

Hook<const GitCoordinator::DiffSchema>& diffSchemaHook() {
    static Hook<const GitCoordinator::DiffSchema> hook;
    return hook;
}

std::shared_ptr<git::Repository> openWithIgnoreRules(const AbsoluteFilePath& workingTree) {
    auto repository = git::Repository::open(workingTree);
    if (!repository) {
        throw git::Error(git::Error::Libgit2{git::ErrorKind::CannotOpenRepositoryAtPath{workingTree}, -3,
                                             "git_repository_open_ext", 0, "the repository is gone"});
    }
    try {
        repository->addInternalIgnoreRules(builtInIgnoreRules());
    } catch (const git::Error&) {
        // The repository's own ignore files still apply.
    }
    return repository;
}

} // namespace

GitCoordinator::Error::Error(std::variant<FileIsOutsideOfWorkingTree, UnreadableObject> value)
    : value_(std::move(value)) {
    if (const auto* outside = std::get_if<FileIsOutsideOfWorkingTree>(&value_)) {
        description_ = outsideDescription(*outside);
    } else {
        const auto& unreadable = std::get<UnreadableObject>(value_);
        description_ =
            "unreadableObject(oid: " + unreadable.oid.description() + ", sighting: \"" + unreadable.sighting + "\")";
    }
}

std::string blobText(const git::Blob& blob) {
    return blob.withBytes([](std::span<const std::byte> bytes) {
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    });
}

bool showsChanges(const DisplayDiffResult& result) {
    const DisplayDiff* diff = result.uncachedContent();
    if (!diff) {
        return true;
    }
    if (const auto* outline = std::get_if<OutlineDiff>(&diff->content)) {
        return outline->diff.isChange();
    }
    return true;
}

HookInstallation GitCoordinator::installDiffSchema(DiffSchema schema) {
    return diffSchemaHook().install(std::make_shared<const DiffSchema>(std::move(schema)));
}

std::shared_ptr<const GitCoordinator::DiffSchema> currentDiffSchema() {
    static const auto empty = std::make_shared<const GitCoordinator::DiffSchema>();
    auto installed = diffSchemaHook().get();
    return installed ? installed : empty;
}

std::shared_ptr<const GitCoordinator::DiffSchema> GitCoordinator::diffSchema() {
    return currentDiffSchema();
}

// MARK: Creation

std::shared_ptr<GitCoordinator> GitCoordinator::make(std::shared_ptr<git::Repository> repository,
                                                     int maximumConcurrentOperations) {
    // Repository::open answers none for a folder outside any repository; the constructor reads the handle.
    if (!repository) {
        throw std::invalid_argument("a Git coordinator needs a repository: none was opened");
    }
    // A worker may hold the last reference (a background load that outlived its session). A QObject ends on its own
    // thread, so there the ending is handed to the application's thread; if the application ends first, its
    // discarded event still releases the coordinator on that thread.
    return std::shared_ptr<GitCoordinator>(
        new GitCoordinator(Private{}, std::move(repository), maximumConcurrentOperations),
        [](GitCoordinator* coordinator) {
            QCoreApplication* application = QCoreApplication::instance();
            if (!application || coordinator->thread() != application->thread()) {
                delete coordinator;
                return;
            }
            const auto endOnApplicationThread = [coordinator, ending = BackgroundWork::shared().endingOutside()] {
                qt::releaseOnApplicationThread(
                    std::shared_ptr<GitCoordinator>(coordinator, [ending](GitCoordinator* ended) { delete ended; }));
            };
            if (QThread::currentThread() != coordinator->thread()) {
                endOnApplicationThread();
                return;
            }
            // The GUI thread never waits for operations still running (they may use the coordinator): it ends after
            // the last of them.
            if (!coordinator->queue_->callAfterOperations(endOnApplicationThread)) {
                delete coordinator;
            }
        });
}

GitCoordinator::GitCoordinator(Private, std::shared_ptr<git::Repository> repository, int maximumConcurrentOperations)
    : repository_(std::move(repository)), workingTree_(repository_->workingTree()), state_(std::make_unique<State>()) {
    try {
        repository_->addInternalIgnoreRules(builtInIgnoreRules());
    } catch (const git::Error&) {
        // Dropped: the repository works with its own ignore files.
    }
    // The handle given to us serves the first read; later handles are opened alike, each with the rules.
    auto first = std::make_shared<std::shared_ptr<git::Repository>>(repository_);
    auto firstTaken = std::make_shared<std::once_flag>();
    queue_ = std::make_unique<Queue>(
        [workingTree = workingTree_, first, firstTaken](bool forWrite) {
            std::shared_ptr<git::Repository> handle;
            if (!forWrite) {
                std::call_once(*firstTaken, [&] { handle = std::move(*first); });
            }
            return handle ? handle : openWithIgnoreRules(workingTree);
        },
        maximumConcurrentOperations);
    // An operation may hold the last reference to its coordinator: the process's end waits for each, while the
    // application is still there to end the coordinator on its thread.
    queue_->trackOperations([] { return BackgroundWork::shared().endingOutside(); });
}

GitCoordinator::~GitCoordinator() {
    queue_->waitUntilIdle();
}

Cache<StagingDigest, std::vector<GitCoordinator::Path>>& GitCoordinator::diffItemStagingCache() {
    return state_->diffItemStagingCache;
}

// MARK: Signals and locations

void GitCoordinator::signalStateChange(UpdateScope scope) {
    if (!QCoreApplication::instance() || MainThread::isCurrent()) {
        Q_EMIT stateDidChange(scope);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, scope] { Q_EMIT stateDidChange(scope); }, Qt::QueuedConnection);
}

std::optional<RelativeFilePath>
GitCoordinator::relativeFilePath(const std::optional<std::string>& documentFilePath) const {
    if (!documentFilePath) {
        return std::nullopt;
    }
    // The file's own bytes, not its NFC form: Linux and Git keep a name as bytes, so a decomposed name
    // precomposed would name no entry of the index or the history. The working tree still matches either form.
    const auto filePath = AbsoluteFilePath::raw(*documentFilePath);
    if (!filePath) {
        return std::nullopt;
    }
    auto relative = filePath->removingPrefix(workingTree_, FilePathCompareOptions::unicodeEquality);
    if (!relative) {
        throw Error(Error::FileIsOutsideOfWorkingTree{*filePath, workingTree_});
    }
    return relative;
}

// MARK: HEAD readers

QFuture<std::optional<git::OID>> GitCoordinator::headOID(RelativeFilePath path) {
    return read([path = std::move(path)](git::Repository& repository) { return headOID(repository, path); });
}

QFuture<std::optional<GitCoordinator::HeadEntry>> GitCoordinator::headEntry(RelativeFilePath path) {
    return read([path = std::move(path)](git::Repository& repository) { return headEntry(repository, path); });
}

QFuture<std::optional<GitCoordinator::HeadData>> GitCoordinator::headData(RelativeFilePath path) {
    return read([path = std::move(path)](git::Repository& repository) { return headData(repository, path); });
}

std::optional<GitCoordinator::HeadEntry> GitCoordinator::headEntry(git::Repository& repository,
                                                                   const RelativeFilePath& path) {
    const auto commit = repository.headCommit();
    if (!commit) {
        return std::nullopt;
    }
    const auto entry = commit->tree().entry(path);
    return entry ? std::optional(HeadEntry{commit->oid(), entry->oid()}) : std::nullopt;
}

std::optional<git::OID> GitCoordinator::headOID(git::Repository& repository, const RelativeFilePath& path) {
    const auto head = headEntry(repository, path);
    return head ? std::optional(head->entry) : std::nullopt;
}

std::optional<GitCoordinator::HeadData> GitCoordinator::headData(git::Repository& repository,
                                                                 const RelativeFilePath& path) {
    const auto oid = headOID(repository, path);
    if (!oid) {
        return std::nullopt;
    }
    const auto blob = repository.blob(*oid);
    if (!blob) {
        return std::nullopt;
    }
    return HeadData{*oid, blobText(*blob)};
}

// MARK: Record history

std::optional<Record::Commit> GitCoordinator::recordCommit(const git::Commit& commit) {
    const auto summary = commit.summary();
    const git::OID id = commit.oid();
    if (!summary) {
        qCCritical(gitCoordinatorLog, "no summary for commit %s", id.description().c_str());
        return std::nullopt;
    }
    const auto signature = [](const git::Signature& sign) {
        // The instant itself: the offset is kept apart and never added to it.
        return Record::Commit::Signature{sign.name(), sign.emailAddress(),
                                         std::chrono::floor<std::chrono::seconds>(sign.date()),
                                         sign.timeZoneOffsetMinutes()};
    };
    return Record::Commit{id, commit.withAuthor(signature), commit.withCommitter(signature), *summary};
}

QFuture<GitCoordinator::Records> GitCoordinator::loadRecords(RelativeFilePath path, std::optional<git::OID> start,
                                                             std::int64_t limit, git::OID end) {
    return read([path = std::move(path), start, limit, end](git::Repository& repository) {
        return walkRecords(repository, path, start, limit, end);
    });
}

QFuture<std::vector<Record>> GitCoordinator::loadRecords(RelativeFilePath path, std::optional<git::OID> start,
                                                         std::int64_t limit) {
    return read([path = std::move(path), start, limit](git::Repository& repository) {
        return walkRecords(repository, path, start, limit, std::nullopt).records;
    });
}

namespace {

/// Calls `body` with each commit id of the history from `start` that `hidden` does not reach, until it answers
/// false, in libgit2's order. libgit2 cannot walk a shallow clone past the commits whose parents it lacks, so
/// there the walk is done here in the same order (newest committer date first, ties in the order met) and leaves
/// the missing parents out.
template <class Body>
void forEachRevision(git::Repository& repository, const git::OID& start, const std::optional<git::OID>& hidden,
                     Body&& body) {
    auto walker = repository.revisionWalker(start); // throws for a start that names no commit
    if (!repository.isShallow()) {
        if (hidden) {
            walker.hide(*hidden);
        }
        for (const git::OID& id : walker.revisions()) {
            if (!body(id)) {
                return;
            }
        }
        return;
    }
    struct Pending {
        std::chrono::system_clock::time_point date;
        std::uint64_t order;
        git::OID id;
    };
    const auto popsLater = [](const Pending& a, const Pending& b) {
        return a.date != b.date ? a.date < b.date : a.order > b.order;
    };
    std::priority_queue<Pending, std::vector<Pending>, decltype(popsLater)> pending(popsLater);
    std::unordered_set<git::OID> met;
    const auto parentsOf = [&](const git::OID& id) {
        std::vector<git::Commit> parents;
        const auto commit = repository.commit(id);
        for (std::uint32_t position = 0; commit && position < commit->parentCount(); ++position) {
            if (auto parent = commit->parent(position)) {
                parents.push_back(std::move(*parent));
            }
        }
        return parents;
    };
    // What the hidden commit reaches counts as met; a shallow clone's history is short.
    for (std::vector<git::OID> reached{hidden ? std::vector{*hidden} : std::vector<git::OID>{}}; !reached.empty();) {
        const git::OID id = reached.back();
        reached.pop_back();
        if (met.insert(id).second) {
            for (const auto& parent : parentsOf(id)) {
                reached.push_back(parent.oid());
            }
        }
    }
    std::uint64_t order = 0;
    const auto meet = [&](const git::Commit& commit) {
        if (met.insert(commit.oid()).second) {
            const auto date = commit.withCommitter([](const git::Signature& signature) { return signature.date(); });
            pending.push({date, order++, commit.oid()});
        }
    };
    if (const auto first = repository.commit(start)) {
        meet(*first);
    }
    while (!pending.empty()) {
        const git::OID id = pending.top().id;
        pending.pop();
        if (!body(id)) {
            return;
        }
        for (const auto& parent : parentsOf(id)) {
            meet(parent);
        }
    }
}

} // namespace

GitCoordinator::Records GitCoordinator::walkRecords(git::Repository& repository, const RelativeFilePath& path,
                                                    std::optional<git::OID> start, std::int64_t limit,
                                                    std::optional<git::OID> end) {
    Records result;
    if (!start) {
        const auto head = repository.head();
        if (!head) {
            return result;
        }
        start = head->oid();
        if (!start) {
            return result;
        }
    }
    // The versions since the end commit are those of the commits it does not reach (git log end..start): a merged
    // branch's commit may be older than the end and still new. An end that is no ancestor bounds nothing, and
    // neither does one whose ancestry cannot be told (unknown here, or beyond a shallow clone's end): the walk then
    // answers the whole history, which its caller takes instead of its list.
    const auto reachesEnd = [&] {
        if (*end == *start) {
            return true;
        }
        if (!repository.commit(*end)) {
            return false;
        }
        try {
            return repository.isDescendant(*start, *end);
        } catch (const git::Error&) {
            return false;
        }
    };
    const bool bounded = end && reachesEnd();
    bool exhausted = true;
    forEachRevision(repository, *start, bounded ? end : std::nullopt, [&](const git::OID& id) {
        if (static_cast<std::int64_t>(result.records.size()) >= limit) {
            exhausted = false;
            return false;
        }
        const auto commit = repository.commit(id);
        if (!commit) {
            qCCritical(gitCoordinatorLog, "cannot read commit for revision walker provided revision OID %s",
                       id.description().c_str());
            return true;
        }
        const auto entry = commit->tree().entry(path);
        if (!entry) {
            return true;
        }
        // Git's trees are content-addressed: the path changed exactly when its id or mode differs from the first
        // parent's (a tree diff restricted to the path answers the same, at far greater cost). A parent beyond a
        // shallow clone's end counts as none, as git log counts it.
        if (const auto parent = commit->parent(0)) {
            const auto before = parent->tree().entry(path);
            if (before && before->oid() == entry->oid() && before->fileMode() == entry->fileMode()) {
                return true;
            }
        }
        if (auto recorded = recordCommit(*commit)) {
            result.records.push_back(Record{std::move(*recorded), path, entry->oid()});
        }
        return true;
    });
    result.didStopAtEnd = bounded && exhausted;
    return result;
}

// MARK: Exports

namespace {

std::string stageDateText(std::chrono::sys_seconds time) {
    return QDateTime::fromSecsSinceEpoch(time.time_since_epoch().count())
        .toLocalTime()
        .toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"))
        .toStdString();
}

std::string blobBytes(git::Repository& repository, const git::OID& oid, std::string_view sighting) {
    const auto blob = repository.blob(oid);
    if (!blob) {
        throw GitCoordinator::Error(GitCoordinator::Error::UnreadableObject{oid, std::string(sighting)});
    }
    return blobText(*blob);
}

/// A tree entry's name as one path component: never empty, ".", ".." or holding "/" or NUL.
std::string checkedComponent(const git::TreeEntry& entry) {
    std::string name = entry.fileName();
    if (!RelativeFilePath::checked(name) || name.find('/') != std::string::npos) {
        throw std::runtime_error("the repository holds a tree entry with an unusable name");
    }
    return name;
}

void exportEntry(git::Repository& repository, const git::TreeEntry& entry, const std::filesystem::path& destination) {
    namespace fs = std::filesystem;
    switch (entry.contentType()) {
    case git::TreeEntry::ContentType::submodule:
        return;
    case git::TreeEntry::ContentType::blob: {
        // A symbolic link is written as a plain file holding its target, like any blob.
        const std::string bytes = blobBytes(repository, entry.oid(), "subject blob");
        const fs::path temporary =
            destination.parent_path() /
            (".quorvel-export-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
        writeNewFile(temporary, bytes);
        try {
            moveWithoutReplacing(temporary, destination);
        } catch (...) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw;
        }
        return;
    }
    case git::TreeEntry::ContentType::tree: {
        const auto tree = repository.tree(entry.oid());
        if (!tree) {
            throw GitCoordinator::Error(GitCoordinator::Error::UnreadableObject{entry.oid(), "subject tree"});
        }
        const fs::path transit = makeStageFolder({"Transit"}).string();
        qCInfo(gitCoordinatorLog, "exporting tree %s", entry.oid().description().c_str());
        try {
            tree->walk([&](const RelativeFilePath& folder, const git::TreeEntry& child) {
                GitCoordinator::Queue::checkCancellation();
                // Folder names were checked when their own entries were visited.
                const fs::path target = transit / folder.string() / checkedComponent(child);
                switch (child.contentType()) {
                case git::TreeEntry::ContentType::tree:
                    if (mkdir(target.c_str(), 0755) != 0) {
                        throw std::system_error(errno, std::generic_category(), "cannot create " + target.string());
                    }
                    break;
                case git::TreeEntry::ContentType::blob:
                    writeNewFile(target, blobBytes(repository, child.oid(), "subject blob"));
                    break;
                case git::TreeEntry::ContentType::submodule:
                    break;
                }
                return git::Tree::WalkPolicy::continueWalk;
            });
            moveWithoutReplacing(transit, destination);
        } catch (...) {
            std::error_code ignored;
            fs::remove_all(transit, ignored);
            throw;
        }
        return;
    }
    }
}

} // namespace

void GitCoordinator::exportFile(git::Repository& repository, const RelativeFilePath& path, const git::OID& commitOID,
                                const AbsoluteFilePath& destination) {
    qCInfo(gitCoordinatorLog, "export %s at %s", log::hashed(path.string()).c_str(), commitOID.description().c_str());
    const auto commit = repository.commit(commitOID);
    if (!commit) {
        throw FileExportError(commitOID);
    }
    const auto entry = commit->tree().entry(path);
    if (!entry) {
        throw FileExportError(path);
    }
    exportEntry(repository, *entry, destination.string());
}

QFuture<std::shared_ptr<TemporaryFileStage>> GitCoordinator::loadFile(Record record) {
    return read([record = std::move(record)](git::Repository& repository) { return loadFile(repository, record); });
}

std::shared_ptr<TemporaryFileStage> GitCoordinator::loadFile(git::Repository& repository, const Record& record) {
    std::string name = stageDateText(record.commit.committer.time);
    if (const auto extension = record.filePath.extension()) {
        name += "." + std::string(*extension);
    }
    const AbsoluteFilePath container = makeStageFolder({"Records", "Git"});
    // From here on the stage owns the folder: any failure removes it.
    auto stage = std::make_shared<TemporaryFileStage>(container.appending(name), container);
    Queue::checkCancellation();
    qCInfo(gitCoordinatorLog, "exporting to stage");
    exportFile(repository, record.filePath, record.commit.id, stage->filePath());
    Queue::checkCancellation();
    if (stage->filePath().describes(WellKnownFileType::glyphspackage)) {
        std::error_code error;
        const auto glyphs = std::filesystem::path(stage->filePath().string()) / "glyphs";
        if (std::filesystem::is_directory(stage->filePath().string(), error)) {
            std::filesystem::create_directory(glyphs, error);
            if (error) {
                throw std::system_error(error, "cannot create " + glyphs.string());
            }
        }
    }
    qCInfo(gitCoordinatorLog, "did export");
    return stage;
}

} // namespace quorvel
