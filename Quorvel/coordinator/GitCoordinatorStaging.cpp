// Diff item trees of partly staged files and the index update that carries staging decisions into the index.

#include "Quorvel/coordinator/GitCoordinator.hpp"

#include "Quorvel/coordinator/CoordinatorLogging.hpp"
#include "Quorvel/coordinator/FutureCallback.hpp"
#include "Quorvel/coordinator/GitCoordinatorState.hpp"
#include "Quorvel/platform/BackgroundThreads.hpp"
#include "diff-tree/MainThread.hpp"
#include "foundation/CancellationError.hpp"
#include "foundation/Digest.hpp"
#include "foundation/LineBreaks.hpp"
#include "foundation/RegularFile.hpp"
#include "git/Blob.hpp"
#include "git/Diff.hpp"
#include "git/Error.hpp"
#include "git/Index.hpp"

#include <QCoreApplication>
#include <QPromise>

#include <algorithm>

namespace quorvel {

using git::StatusArea;

namespace {

const RelativeFilePath& workingTreeFilePath(const StatusEntry& entry) {
    const git::StatusPath& statusPath =
        entry.view.asVirtual() ? entry.view.asVirtual()->baseFilePath : *entry.view.asSystem();
    return statusPath.handle(StatusArea::workingTree);
}

} // namespace

namespace {

std::string outsideChangeMessage(const std::optional<RelativeFilePath>& file,
                                 GitCoordinator::OutsideChangeError::Cause cause, const std::optional<git::OID>& commit,
                                 std::string_view commitSummary) {
    using Cause = GitCoordinator::OutsideChangeError::Cause;
    const std::string name = file ? "“" + file->string() + "”" : std::string();
    switch (cause) {
    case Cause::staging:
        return (file ? "The staging of " + name : std::string("The staging area")) +
               " changed in another program; the list was refreshed.";
    case Cause::commit: {
        std::string named;
        if (commit) {
            named = " (" + commit->displayCode() +
                    (commitSummary.empty() ? std::string() : " “" + std::string(commitSummary) + "”") + ")";
        }
        return "A new version of " + (file ? name : std::string("the file")) + " was committed in another program" +
               named + "; the list was refreshed.";
    }
    case Cause::workingFile:
        return (file ? name : std::string("The file")) +
               " changed on disk after the list was read; nothing was staged, and the list was refreshed.";
    case Cause::changes:
        break;
    }
    return (file ? name : std::string("The file")) +
           " changed in another program (a commit, a stash or a discard there); the list was refreshed.";
}

/// The id of the file's entry of stage 0; zero for none.
git::OID stagedEntryID(const git::Index& index, const RelativeFilePath& path) {
    return index.withEntry(path, 0, [](const git::Index::Entry& entry) { return entry.oid(); }).value_or(git::OID());
}

} // namespace

GitCoordinator::OutsideChangeError::OutsideChangeError(std::optional<RelativeFilePath> file, Cause cause,
                                                       std::optional<git::OID> commit, std::string_view commitSummary)
    : std::runtime_error(outsideChangeMessage(file, cause, commit, commitSummary)), path(std::move(file)), cause(cause),
      commit(commit) {}

void GitCoordinator::checkRowsAreCurrent(git::Repository& repository, const git::Index& index,
                                         std::span<const StatusEntry* const> rows) const {
    const auto headCommit = repository.headCommit();
    std::optional<git::Tree> head;
    if (headCommit) {
        head = headCommit->tree();
    }
    for (const StatusEntry* row : rows) {
        const git::StatusPath* path =
            row->view.asVirtual() ? &row->view.asVirtual()->baseFilePath : row->view.asSystem();
        const bool unmerged =
            row->status.x() == git::FileStatus::unmerged || row->status.y() == git::FileStatus::unmerged;
        // An unmerged file has no entry of stage 0 to compare.
        if (!path || !row->oid || unmerged) {
            continue;
        }
        const RelativeFilePath& file = path->handle(StatusArea::workingTree);
        // First, since a commit of the file (`git commit -a`) also rewrites its index entry.
        const auto headEntry = head ? head->entry(path->handle(StatusArea::head)) : std::nullopt;
        if ((headEntry ? headEntry->oid() : git::OID()) != row->oid->handle(StatusArea::head)) {
            if (!headCommit) {
                throw OutsideChangeError(file, OutsideChangeError::Cause::commit);
            }
            throw OutsideChangeError(file, OutsideChangeError::Cause::commit, headCommit->oid(),
                                     headCommit->summary().value_or(""));
        }
        const RelativeFilePath& indexPath = path->handle(StatusArea::index);
        const git::OID current = stagedEntryID(index, indexPath);
        const bool ownWritesLeadThere = state_->ownIndexWrites.withLock([&](const auto& writes) {
            git::OID at = row->oid->handle(StatusArea::index);
            const auto found = writes.find(indexPath);
            if (found == writes.end()) {
                return at == current;
            }
            // Each step is a later write of ours, from the id the previous one left.
            for (std::size_t step = 0; at != current && step < found->second.size(); ++step) {
                const auto next = std::find_if(found->second.rbegin(), found->second.rend(),
                                               [&](const auto& write) { return write.first == at; });
                if (next == found->second.rend()) {
                    break;
                }
                at = next->second;
            }
            return at == current;
        });
        if (!ownWritesLeadThere) {
            throw OutsideChangeError(file, OutsideChangeError::Cause::staging);
        }
    }
}

void GitCoordinator::checkWorkingFileIsCurrent(git::Repository& repository, const StatusEntry& row,
                                               const std::optional<SHA1Hash>& treeSHA1) const {
    const RelativeFilePath& path = workingTreeFilePath(row);
    // The working-tree id of a row with changes there; a row without them reads its file as its index entry, which
    // filters may store in other bytes.
    const auto recorded = row.oid && row.status.y() && row.status.y() != git::FileStatus::unmerged
                              ? row.oid->workingTree()
                              : std::nullopt;
    if (!recorded && !treeSHA1) {
        return;
    }
    // A pipe or a device in the file's place is not the file the row read: it is changed, and never waited on.
    // The tree's digest is taken while each block is in the processor's cache.
    Digest hashing(Digest::Algorithm::sha1);
    RegularFile::Options options;
    if (treeSHA1) {
        options.eachBlock = [&hashing](std::string_view block) { hashing.update(block); };
    }
    const auto bytes = RegularFile::readBytes(workingTree_.appending(path).string(), nullptr, options);
    const git::OID id = bytes ? git::Blob::idOf(std::as_bytes(std::span(*bytes))) : git::OID();
    const auto gitID = [&] {
        // The id Git gives the file through its filters (line endings), as the row may hold it.
        std::optional<git::OID> found;
        repository
            .diff(git::Repository::DiffSubject::index(repository.index()), git::Repository::DiffSubject::workingTree(),
                  path)
            .forEachDelta([&](const git::Diff::Delta& delta) {
                if (const auto target = delta.targetFile(); target && target->path == path) {
                    found = target->oid;
                }
            });
        return found;
    };
    const bool rowCurrent = !recorded || id == *recorded || (bytes && gitID() == *recorded);
    const auto sha1 = [&hashing] {
        SHA1Hash hash;
        const auto digest = hashing.finish();
        std::copy_n(digest.begin(), std::min(digest.size(), hash.bytes.size()), hash.bytes.begin());
        return hash;
    };
    const bool treeCurrent = !treeSHA1 || (bytes && sha1() == *treeSHA1);
    if (rowCurrent && treeCurrent) {
        return;
    }
    // Back at HEAD's version, the changes the row showed are gone: stashed or discarded there.
    const bool atHead = row.oid && id == row.oid->handle(StatusArea::head);
    throw OutsideChangeError(path,
                             atHead ? OutsideChangeError::Cause::changes : OutsideChangeError::Cause::workingFile);
}

bool GitCoordinator::workingTreeChangedSince(const StatusEntry& row) const {
    const git::StatusPath* path = row.view.asVirtual() ? &row.view.asVirtual()->baseFilePath : row.view.asSystem();
    if (!path || !row.oid) {
        return false;
    }
    const auto recorded = row.oid->workingTree();
    const auto bytes = RegularFile::readBytes(workingTree_.appending(path->handle(StatusArea::workingTree)).string());
    if (!bytes) {
        return recorded.has_value() && !recorded->isZero();
    }
    return !recorded || git::Blob::idOf(std::as_bytes(std::span(*bytes))) != *recorded;
}

GitCoordinator::IndexIDs GitCoordinator::indexIDs(const git::Index& index, std::span<const RelativeFilePath> paths) {
    IndexIDs ids;
    for (const auto& path : paths) {
        ids.emplace_back(path, stagedEntryID(index, path));
    }
    return ids;
}

void GitCoordinator::writeIndex(git::Index& index, const IndexIDs& before,
                                const std::optional<RelativeFilePath>& file) {
    try {
        index.write();
    } catch (const git::Error& error) {
        if (error.as<git::Error::IndexChangedOnDisk>()) {
            throw OutsideChangeError(file, OutsideChangeError::Cause::staging);
        }
        throw;
    }
    state_->ownIndexWrites.withLock([&](auto& writes) {
        if (writes.size() > 1000) {
            writes.clear();
        }
        for (const auto& [path, id] : before) {
            auto& steps = writes[path];
            steps.emplace_back(id, stagedEntryID(index, path));
            if (steps.size() > 64) {
                steps.erase(steps.begin());
            }
        }
    });
}

std::shared_ptr<DiffItem> GitCoordinator::rootDiffItem(const StatusEntry& entry, const PropertyList::Diff& diff,
                                                       const DiffItem::Context& context, const DiffDigest& digest) {
    const RelativeFilePath& path = workingTreeFilePath(entry);
    releaseMismatchedTree(path, digest);
    if (auto cached = state_->rootDiffItemCache.value(path, digest, true)) {
        qCDebug(processingLog, "reuse cached tree");
        return *cached;
    }
    qCDebug(processingLog, "diff item: create concurrent");
    auto shared = std::make_shared<const PropertyList::Diff>(diff);
    auto root = DiffItem::createConcurrent(shared, context).get();
    storeTree(entry, digest, root);
    rememberTreeSource(root, std::move(shared), context);
    return root;
}

void GitCoordinator::storeTree(const StatusEntry& entry, const DiffDigest& digest,
                               const std::shared_ptr<DiffItem>& root) {
    const RelativeFilePath& path = workingTreeFilePath(entry);
    const auto previous = state_->rootDiffItemCache.entry(path);
    state_->rootDiffItemCache.insert(root, path, digest, 1);
    // The row's index blob keys the stored staging, as everywhere else.
    if (previous && previous->value != root && entry.oid) {
        carryStagingOver(path, previous->digest, digest, entry.oid->handle(StatusArea::index), *root);
    }
    if (previous) {
        qt::releaseInBackground(BackgroundPool::parsing, std::move(previous->value));
    }
}

void GitCoordinator::releaseMismatchedTree(const RelativeFilePath& path, const DiffDigest& digest) {
    // The cache drops a tree of another digest when asked; the copy taken here makes that drop free it on the pool.
    if (auto stored = state_->rootDiffItemCache.entry(path); stored && !(stored->digest == digest)) {
        (void)state_->rootDiffItemCache.value(path, digest, true);
        qt::releaseInBackground(BackgroundPool::parsing, std::move(stored->value));
    }
}

QFuture<std::shared_ptr<DiffItem>> GitCoordinator::rootDiffItemAsync(StatusEntry entry,
                                                                     std::shared_ptr<const PropertyList::Diff> diff,
                                                                     DiffItem::Context context, DiffDigest digest) {
    QUORVEL_PRECONDITION(MainThread::isCurrent(), "trees are asked for on the main thread");
    const RelativeFilePath path = workingTreeFilePath(entry);
    releaseMismatchedTree(path, digest);
    if (auto cached = state_->rootDiffItemCache.value(path, digest, true)) {
        qCDebug(processingLog, "reuse cached tree");
        return QtFuture::makeReadyFuture(std::move(*cached));
    }
    if (const auto pending = state_->pendingTrees.find(path);
        pending != state_->pendingTrees.end() && pending->second.first == digest) {
        return pending->second.second;
    }
    qCDebug(processingLog, "diff item: create in the background");
    using Built = std::pair<std::shared_ptr<DiffItem>, std::shared_ptr<const PropertyList::Diff>>;
    auto building = qt::runInBackground(BackgroundPool::parsing, [diff = std::move(diff), context]() -> Built {
        // A copy of its own: the caller's diff may belong to a presentation, which must not live on here.
        auto own = std::make_shared<const PropertyList::Diff>(*diff);
        auto root = DiffItem::create(*own, context);
        return {std::move(root), std::move(own)};
    });
    auto stored = building.then(
        QCoreApplication::instance(), [weak = weak_from_this(), entry, path, context, digest](QFuture<Built> built) {
            auto self = weak.lock();
            if (self) {
                if (const auto pending = self->state_->pendingTrees.find(path);
                    pending != self->state_->pendingTrees.end() && pending->second.first == digest) {
                    self->state_->pendingTrees.erase(pending);
                }
            }
            auto [root, own] = built.result(); // rethrows the build's error
            if (self) {
                self->storeTree(entry, digest, root);
                self->rememberTreeSource(root, std::move(own), context);
            }
            return root;
        });
    state_->pendingTrees.insert_or_assign(path, std::pair(digest, stored));
    return stored;
}

std::string GitCoordinator::stagedText(const DiffItem& root) {
    DiffItem::OpenStepWriteOptions options;
    options.rawValue = DiffItem::OpenStepWriteOptions::includeTerminatingLineFeed;
    return root.openStepPropertyList(DiffItem::CodingRepresentation::staged, options);
}

void GitCoordinator::rememberTreeSource(const std::shared_ptr<DiffItem>& root,
                                        std::shared_ptr<const PropertyList::Diff> diff,
                                        const DiffItem::Context& context) {
    // As many as the tree cache holds; a tree whose source was dropped is written on the main thread.
    constexpr std::size_t kept = 5;
    auto source = std::make_shared<TreeSource>(TreeSource{root, std::move(diff), context, nullptr});
    std::vector<std::shared_ptr<TreeSource>> dropped;
    state_->treeSources.withLock([&](auto& sources) {
        for (auto& known : sources) {
            if (known->root.expired() || sources.size() - dropped.size() >= kept) {
                dropped.push_back(std::move(known));
            }
        }
        std::erase(sources, nullptr);
        sources.push_back(std::move(source));
    });
    if (!dropped.empty()) {
        // A diff and a writing copy as large as the font: freed on the pool, not on the main thread.
        (void)qt::runInBackground(BackgroundPool::parsing, [dropped = std::move(dropped)] {});
    }
}

std::shared_ptr<GitCoordinator::TreeSource> GitCoordinator::treeSource(const std::shared_ptr<DiffItem>& root) const {
    return state_->treeSources.withLock([&](const auto& sources) -> std::shared_ptr<TreeSource> {
        for (const auto& source : sources) {
            if (source->root.lock() == root) {
                return source;
            }
        }
        return nullptr;
    });
}

std::string GitCoordinator::stagedText(TreeSource& source, const std::vector<Path>& paths) {
    // Only writes touch the copies, one write at a time, and no other thread sees them.
    const MainThread::Confinement confinement;
    if (!source.writer) {
        qCDebug(processingLog, "diff item: create the writing copy");
        // One copy at a time: it is as large as the tree. Dropped after the lock, which the main thread takes.
        std::vector<std::shared_ptr<DiffItem>> dropped;
        state_->treeSources.withLock([&](auto& sources) {
            for (const auto& other : sources) {
                if (other.get() != &source && other->writer) {
                    dropped.push_back(std::move(other->writer));
                }
            }
        });
        dropped.clear();
        source.writer = DiffItem::create(*source.diff, source.context);
    }
    source.writer->stage(paths, false);
    return stagedText(*source.writer);
}

QFuture<std::optional<git::OID>> GitCoordinator::writeStagedTree(const std::shared_ptr<DiffItem>& root,
                                                                 std::vector<Path> stagedPaths, RelativeFilePath path,
                                                                 StatusEntry row) {
    auto source = treeSource(root);
    std::shared_ptr<const std::string> contents;
    if (!source) {
        qCDebug(orchestrationLog, "encode a tree built elsewhere on the main thread");
        contents = std::make_shared<const std::string>(stagedText(*root));
    }
    auto paths = std::make_shared<const std::vector<Path>>(std::move(stagedPaths));
    // The bytes the tree was built from, when this coordinator holds it.
    std::optional<SHA1Hash> treeSHA1;
    if (const auto stored = state_->rootDiffItemCache.entry(workingTreeFilePath(row));
        stored && stored->value == root) {
        treeSHA1 = stored->digest.workingTreeSHA1(workingTree_.appending(workingTreeFilePath(row)));
    }
    return queue_->write([this, source, contents, paths, treeSHA1, path = std::move(path),
                          row = std::move(row)](git::Repository& repository) {
        auto index = repository.index();
        const StatusEntry* rows[] = {&row};
        checkRowsAreCurrent(repository, index, rows);
        checkWorkingFileIsCurrent(repository, row, treeSHA1);
        const auto before = indexIDs(index, std::span(&path, 1));
        addStagedContents(repository, index, path, contents ? *contents : stagedText(*source, *paths));
        writeIndex(index, before, path);
        return index.withEntry(path, 0, [](const git::Index::Entry& entry) { return entry.oid(); });
    });
}

namespace {

std::optional<git::OID> headBlob(const DiffDigest& digest) {
    for (const auto& [address, blob] : digest.resources) {
        if (address.kind() == DiffDigest::Address::Kind::head && blob.asOID()) {
            return *blob.asOID();
        }
    }
    return std::nullopt;
}

/// Where an element sits in HEAD's file: at its HEAD position (rank none), or, for one HEAD lacks, after that many
/// of HEAD's elements, ranked among the elements inserted there. Unlike a position in the new version it does not
/// move with insertions and deletions before it that only one of the two versions holds.
struct HeadPlace {
    std::int64_t position;
    std::optional<std::int64_t> rank;
    friend bool operator==(const HeadPlace&, const HeadPlace&) = default;
};

/// A path with the HEAD place of each element on it; none for a key. The target-only last component of a staged
/// move (see DiffItem::stagedPaths) carries the place the element is moved to.
using PlacedPath = std::vector<std::pair<DiffItem::PathComponent, std::optional<HeadPlace>>>;

struct PlacedChild {
    std::shared_ptr<DiffItem> item;
    std::optional<HeadPlace> place;
    /// The place a moved element's target half is written at.
    std::optional<HeadPlace> newPlace;
};

/// The changed children of an item, in display order (the order they are written in), with their HEAD places.
std::vector<PlacedChild> placedChildren(const DiffItem& item) {
    std::vector<PlacedChild> placed;
    std::int64_t inserted = 0;
    std::int64_t removed = 0;
    std::optional<HeadPlace> previous;
    for (const auto& child : item.changedChildItems()) {
        const auto path = child->path();
        const auto* index = path.empty() ? nullptr : path.back().indexValue();
        const auto move = child->hasLiveMove() ? child->moveSide() : std::nullopt;
        if (!index) {
            placed.push_back({child, std::nullopt, std::nullopt});
            continue;
        }
        std::optional<HeadPlace> place;
        if (const auto source = index->sourcePosition()) {
            place = HeadPlace{*source, std::nullopt};
        }
        if (!index->targetPosition() || move == DeltaSide::source) {
            ++removed;
            placed.push_back({child, place, std::nullopt});
            continue;
        }
        if (place && !move) {
            placed.push_back({child, place, std::nullopt});
            continue;
        }
        // Written where HEAD has no element: before it stand the target's elements less those HEAD lacks, and
        // HEAD's elements the target lacks.
        const std::int64_t position = *index->targetPosition() - inserted + removed;
        const std::int64_t rank = previous && previous->position == position ? *previous->rank + 1 : 0;
        previous = HeadPlace{position, rank};
        ++inserted;
        placed.push_back(move ? PlacedChild{child, place, previous} : PlacedChild{child, previous, std::nullopt});
    }
    return placed;
}

/// The path in the tree below `item` of the changed item at the HEAD places of `stored`; none when it has none.
std::optional<DiffItem::Path> pathAtHeadPlaces(const DiffItem& item, const PlacedPath& stored) {
    for (const auto& [child, place, newPlace] : placedChildren(item)) {
        auto path = child->path();
        if (path.empty() || path.size() > stored.size()) {
            continue;
        }
        const auto& [component, storedPlace] = stored[path.size() - 1];
        const auto* storedIndex = component.indexValue();
        if (newPlace && path.size() == stored.size() && storedIndex &&
            storedIndex->kind() == DiffItem::PathComponent::Index::Kind::target) {
            // A staged move: its place, given as the new position.
            if (storedPlace == newPlace) {
                path.back() = DiffItem::PathComponent::Index::target(*path.back().indexValue()->targetPosition());
                return path;
            }
            continue;
        }
        if (place && storedPlace ? *place != *storedPlace : path.back() != component) {
            continue;
        }
        if (path.size() == stored.size()) {
            return path;
        }
        if (auto found = pathAtHeadPlaces(*child, stored)) {
            return found;
        }
    }
    return std::nullopt;
}

/// A stored path with the HEAD positions its components name; an element HEAD lacks is matched by its component.
PlacedPath placedByHeadPositions(const DiffItem::Path& path) {
    PlacedPath placed;
    for (const auto& component : path) {
        const auto* index = component.indexValue();
        const auto source = index ? index->sourcePosition() : std::nullopt;
        placed.emplace_back(component, source ? std::optional(HeadPlace{*source, std::nullopt}) : std::nullopt);
    }
    return placed;
}

/// The staging of `root` that writes the index blob `index` (or, given `indexValue`, the same value written
/// otherwise): `paths` as they are, else the changes at their `placed` HEAD places, since a path may name another
/// change in this tree. None where neither does. Signals nothing; `root` keeps the last staging tried.
std::optional<std::vector<DiffItem::Path>>
stagingThatWritesIndex(DiffItem& root, const std::vector<DiffItem::Path>& paths, const std::vector<PlacedPath>& placed,
                       const git::OID& index, const PropertyList* indexValue) {
    DiffItem::OpenStepWriteOptions options;
    options.rawValue = DiffItem::OpenStepWriteOptions::includeTerminatingLineFeed;
    const auto writesIndex = [&](const std::vector<DiffItem::Path>& candidate) {
        root.stage(candidate, false);
        const auto staged = root.openStepPropertyList(DiffItem::CodingRepresentation::staged, options);
        if (git::Blob::idOf(std::as_bytes(std::span(staged))) == index) {
            return true;
        }
        // Written on CRLF lines where the index holds a file stored with them (addStagedContents).
        if (const auto crlf = lineBreaks::toCRLF(staged); git::Blob::idOf(std::as_bytes(std::span(crlf))) == index) {
            return true;
        }
        if (!indexValue) {
            return false;
        }
        try {
            const auto value = PropertyList::decode(std::string_view(staged));
            return !PropertyList::Diff::compute(Delta<PropertyList>::transition(value, *indexValue),
                                                *PropertyList::Diff::Context::empty())
                        .isChange();
        } catch (const std::exception&) {
            return false;
        }
    };
    if (writesIndex(paths)) {
        return paths;
    }
    // Searched only now: each path is looked for among its level's changes.
    std::vector<DiffItem::Path> moved;
    for (std::size_t position = 0; position < paths.size(); ++position) {
        moved.push_back(pathAtHeadPlaces(root, placed[position]).value_or(paths[position]));
    }
    if (moved != paths && writesIndex(moved)) {
        return moved;
    }
    return std::nullopt;
}

} // namespace

void GitCoordinator::carryStagingOver(const RelativeFilePath& path, const DiffDigest& previous,
                                      const DiffDigest& current, const git::OID& index, DiffItem& root) {
    const auto file = workingTree_.appending(path);
    const auto before = previous.workingTreeSHA1(file);
    const auto after = current.workingTreeSHA1(file);
    const auto head = headBlob(current);
    if (!before || !after || *before == *after || !head || headBlob(previous) != head) {
        return;
    }
    if (index == *head || state_->diffItemStagingCache.value(StagingDigest{*head, index, *after})) {
        return;
    }
    auto stored = state_->diffItemStagingCache.value(StagingDigest{*head, index, *before});
    if (!stored) {
        return;
    }
    std::vector<PlacedPath> placed;
    for (const auto& stagedPath : *stored) {
        placed.push_back(placedByHeadPositions(stagedPath));
    }
    if (const auto paths = stagingThatWritesIndex(root, *stored, placed, index, nullptr)) {
        qCDebug(orchestrationLog, "staged paths carried over a working tree change; count: %zu", paths->size());
        state_->diffItemStagingCache.insert(*paths, StagingDigest{*head, index, *after},
                                            static_cast<std::int64_t>(paths->size()));
    }
}

namespace {

/// One path per change an index blob holds, as finely as staging can pick them: each move, and each added,
/// deleted or replaced value below the modified containers. `at` is the item's own path.
void collectChangePaths(const DiffItem& item, PlacedPath& at, std::vector<PlacedPath>& paths,
                        const std::optional<HeadPlace>& newPlace = std::nullopt) {
    if (item.hasLiveMove()) {
        // The target half stands for the element, as in stored staging.
        if (*item.moveSide() == DeltaSide::source) {
            return;
        }
        auto path = at;
        path.back() = {DiffItem::PathComponent::Index::target(*at.back().first.indexValue()->targetPosition()),
                       newPlace};
        paths.push_back(std::move(path));
    }
    if (item.status() == DiffItem::Status::equal) {
        return;
    }
    if (item.status() != DiffItem::Status::modified || item.isAtomic()) {
        paths.push_back(at);
        return;
    }
    for (const auto& [child, place, newPlace] : placedChildren(item)) {
        at.emplace_back(child->path().back(), place);
        collectChangePaths(*child, at, paths, newPlace);
        at.pop_back();
    }
}

} // namespace

struct GitCoordinator::IndexStaging {
    /// A path per change of the index blob against HEAD's, with the HEAD places of its elements.
    std::vector<Path> paths;
    std::vector<PlacedPath> placed;
    PropertyList index;
    /// The staging that writes the blob, picked on a private copy of the tree; unset where no copy was made.
    std::optional<std::optional<std::vector<Path>>> picked;
};

std::optional<std::optional<std::vector<GitCoordinator::Path>>>
GitCoordinator::knownPartialStaging(const StatusEntry& entry, const SHA1Hash& workingTreeSHA1) const {
    if (entry.status.kind() != git::StagingStatus::Case::xy || !entry.oid) {
        return std::optional<std::vector<Path>>();
    }
    const StagingDigest digest{entry.oid->handle(StatusArea::head), entry.oid->handle(StatusArea::index),
                               workingTreeSHA1};
    if (auto stored = state_->diffItemStagingCache.value(digest)) {
        return stored;
    }
    if (state_->unpickableStaging.contains(digest)) {
        return std::optional<std::vector<Path>>();
    }
    return std::nullopt;
}

std::optional<GitCoordinator::IndexStaging>
GitCoordinator::readIndexStaging(git::Repository& repository, const StatusEntry& entry,
                                 const std::shared_ptr<const TreeSource>& source) {
    auto changes = indexChanges(repository, entry);
    if (!changes) {
        return std::nullopt;
    }
    // Both trees are this body's own.
    const MainThread::Confinement confinement;
    IndexStaging staging{{}, {}, std::move(changes->index), std::nullopt};
    PlacedPath top;
    collectChangePaths(*DiffItem::create(changes->diff), top, staging.placed);
    for (const auto& path : staging.placed) {
        Path components;
        for (const auto& [component, place] : path) {
            components.push_back(component);
        }
        staging.paths.push_back(std::move(components));
    }
    if (source) {
        // A tree built like the shown one names its changes by the same paths.
        const auto copy = DiffItem::create(*source->diff, source->context);
        staging.picked = stagingThatWritesIndex(*copy, staging.paths, staging.placed,
                                                entry.oid->handle(StatusArea::index), &staging.index);
    }
    return staging;
}

std::optional<std::vector<GitCoordinator::Path>>
GitCoordinator::storeIndexStaging(const StagingDigest& digest, DiffItem& root, std::optional<IndexStaging> staging) {
    if (!staging) {
        return std::nullopt;
    }
    const git::OID& index = digest.indexOID;
    const auto recovered = staging->picked ? std::move(*staging->picked) : root.withoutSignaling([&] {
        return stagingThatWritesIndex(root, staging->paths, staging->placed, index, &staging->index);
    });
    if (!recovered) {
        qCWarning(orchestrationLog, "staging of the index blob %s cannot be picked from the working tree's changes",
                  index.description().c_str());
        if (state_->unpickableStaging.size() >= 1000) {
            state_->unpickableStaging.clear();
        }
        state_->unpickableStaging.insert(digest);
        return std::nullopt;
    }
    qCDebug(orchestrationLog, "staging read from the index blob; count: %zu", recovered->size());
    state_->diffItemStagingCache.insert(*recovered, digest, static_cast<std::int64_t>(recovered->size()));
    return recovered;
}

QFuture<std::optional<std::vector<GitCoordinator::Path>>>
GitCoordinator::partialStagingAsync(const StatusEntry& entry, std::shared_ptr<DiffItem> root,
                                    const SHA1Hash& workingTreeSHA1) {
    QUORVEL_PRECONDITION(MainThread::isCurrent(), "staging is asked for on the main thread");
    if (auto known = knownPartialStaging(entry, workingTreeSHA1)) {
        return QtFuture::makeReadyFuture(std::move(*known));
    }
    const git::OID index = entry.oid->handle(StatusArea::index);
    const StagingDigest digest{entry.oid->handle(StatusArea::head), index, workingTreeSHA1};
    // Without a source, the staging is picked on the main thread, on the tree itself.
    std::shared_ptr<const TreeSource> source = treeSource(root);
    using Read = std::optional<IndexStaging>;
    auto reading = read([entry, source = std::move(source)](git::Repository& repository) {
        return readIndexStaging(repository, entry, source);
    });
    // Posted even when the read has already answered, so a read never finishes the future inside this call.
    auto answer = std::make_shared<QPromise<std::optional<std::vector<Path>>>>();
    answer->start();
    auto answered = answer->future();
    whenFinished<Read>(QCoreApplication::instance(), std::move(reading),
                       [weak = weak_from_this(), root = std::move(root), digest, answer](QFuture<Read>& read) {
                           std::optional<std::vector<Path>> staged;
                           try {
                               auto staging = read.result();
                               if (const auto self = weak.lock()) {
                                   staged = self->storeIndexStaging(digest, *root, std::move(staging));
                               }
                           } catch (const std::exception& error) {
                               qCWarning(orchestrationLog, "staging cannot be read from the index blob %s: %s",
                                         digest.indexOID.description().c_str(), error.what());
                           }
                           answer->addResult(std::move(staged));
                           answer->finish();
                       });
    return answered;
}

GitCoordinator::PendingDiff GitCoordinator::requestDiffItem(const StatusEntry& entry) {
    const auto cached = state_->rootDiffItemCache.entry(workingTreeFilePath(entry));
    auto future =
        displayDiff(entry, git::StagingStatus::Side::y, cached ? std::optional(cached->digest) : std::nullopt);
    return {std::move(future), cached ? cached->value : nullptr};
}

std::optional<std::pair<DisplayDiff::Info, std::shared_ptr<DiffItem>>>
GitCoordinator::resolvedDiffItem(const StatusEntry& entry, const std::optional<DisplayDiffResult>& result,
                                 const std::shared_ptr<DiffItem>& cached) {
    if (!result) {
        return std::nullopt;
    }
    if (const DisplayDiff::Info* info = result->contentMatchesCache()) {
        qCDebug(orchestrationLog, "cached digest matches");
        return std::pair(*info, cached);
    }
    qCDebug(orchestrationLog, "cached digest does not match");
    const DisplayDiff& diff = *result->uncachedContent();
    const auto* outline = std::get_if<OutlineDiff>(&diff.content);
    if (!outline) {
        qCDebug(orchestrationLog, "non-outline; skipping");
        return std::nullopt;
    }
    auto root = rootDiffItem(entry, outline->diff, outline->environment.itemContext, diff.info.digest);
    return std::pair(diff.info, std::move(root));
}

std::optional<std::pair<DisplayDiff::Info, std::shared_ptr<DiffItem>>>
GitCoordinator::resolveDiffItem(const StatusEntry& entry) {
    auto [future, cached] = requestDiffItem(entry);
    // A read never needs the main thread, so waiting for it here cannot deadlock.
    return resolvedDiffItem(entry, future.result(), cached);
}

bool GitCoordinator::restoreStagingState(DiffItem& root, const StatusEntry& entry,
                                         const std::optional<std::vector<Path>>& stored) {
    switch (entry.status.kind()) {
    case git::StagingStatus::Case::x:
        root.updateStagingState(true, false);
        return true;
    case git::StagingStatus::Case::y:
        root.stage({});
        return true;
    case git::StagingStatus::Case::xy:
        break;
    }
    root.stage(stored ? std::span<const Path>(*stored) : std::span<const Path>());
    return stored.has_value();
}

std::vector<std::optional<SHA1Hash>>
GitCoordinator::partialTreeSHA1s(const StagingActions& actions,
                                 const std::vector<std::optional<DisplayDiffResult>>& results) const {
    // The bytes each tree is built from: those the row read, or it would stage values the row never showed.
    std::vector<std::optional<SHA1Hash>> treeSHA1s;
    for (std::size_t position = 0; const auto& [path, partial] : actions.partial) {
        const auto& result = results[position++];
        const DisplayDiff::Info* info = !result                         ? nullptr
                                        : result->contentMatchesCache() ? result->contentMatchesCache()
                                                                        : &result->uncachedContent()->info;
        treeSHA1s.push_back(info ? info->digest.workingTreeSHA1(workingTree_.appending(path)) : std::nullopt);
    }
    return treeSHA1s;
}

QFuture<void> GitCoordinator::checkPartials(std::shared_ptr<const StagingActions> actions,
                                            std::vector<std::optional<SHA1Hash>> treeSHA1s) {
    return read([this, actions, treeSHA1s = std::move(treeSHA1s)](git::Repository& repository) {
        std::vector<const StatusEntry*> rows;
        for (const auto& [path, partial] : actions->partial) {
            rows.push_back(&partial.statusEntry);
        }
        checkRowsAreCurrent(repository, repository.index(), rows);
        for (std::size_t position = 0; const auto& [path, partial] : actions->partial) {
            checkWorkingFileIsCurrent(repository, partial.statusEntry, treeSHA1s[position++]);
        }
    });
}

std::vector<GitCoordinator::ResolvedPartial>
GitCoordinator::resolvePartials(const StagingActions& actions, const std::vector<std::shared_ptr<DiffItem>>& trees,
                                const std::vector<std::optional<SHA1Hash>>& treeSHA1s) {
    qCDebug(orchestrationLog, "process partials");
    std::vector<ResolvedPartial> resolvedPartials;
    std::size_t position = 0;
    for (const auto& [path, partial] : actions.partial) {
        qCDebug(orchestrationLog, "partial: %s", path.string().c_str());
        const auto& root = trees[position];
        const auto& workingTreeSHA1 = treeSHA1s[position];
        ++position;
        const auto& oids = partial.statusEntry.oid;
        // Callers make partial entries only for such rows; a row that changed meanwhile fails the whole update
        // before anything is written.
        if (!root || !oids || !workingTreeSHA1) {
            if (workingTreeChangedSince(partial.statusEntry)) {
                // A change the row showed is gone: stashed, committed or discarded elsewhere.
                throw OutsideChangeError(path, OutsideChangeError::Cause::changes);
            }
            throw std::runtime_error("cannot stage parts of " + path.string() +
                                     ": the file no longer has a structural diff against HEAD");
        }
        resolvedPartials.push_back({path, root, oids->handle(StatusArea::head), *workingTreeSHA1});
    }
    return resolvedPartials;
}

QFuture<std::shared_ptr<DiffItem>>
GitCoordinator::resolvedTreeAsync(const StatusEntry& entry,
                                  std::shared_ptr<const std::optional<DisplayDiffResult>> result,
                                  const std::shared_ptr<DiffItem>& cached) {
    if (!*result) {
        return QtFuture::makeReadyFuture(std::shared_ptr<DiffItem>());
    }
    if ((*result)->contentMatchesCache()) {
        return QtFuture::makeReadyFuture(cached);
    }
    const DisplayDiff& diff = *(*result)->uncachedContent();
    const auto* outline = std::get_if<OutlineDiff>(&diff.content);
    if (!outline) {
        return QtFuture::makeReadyFuture(std::shared_ptr<DiffItem>());
    }
    // The diff is read on the pool, in the result that holds it.
    return rootDiffItemAsync(entry, std::shared_ptr<const PropertyList::Diff>(result, &outline->diff),
                             outline->environment.itemContext, diff.info.digest);
}

std::vector<GitCoordinator::PartialStagingDetails>
GitCoordinator::partialDetails(const StagingActions& actions, const std::vector<ResolvedPartial>& resolved,
                               const std::vector<std::optional<std::vector<Path>>>& staged) {
    std::vector<PartialStagingDetails> details;
    for (std::size_t position = 0; position < resolved.size(); ++position) {
        const auto& [path, root, headOID, workingTreeSHA1] = resolved[position];
        const auto& partial = actions.partial.at(path);
        // The staging as stored or as the index blob holds it.
        qCDebug(orchestrationLog, "restore staging state");
        const bool known = restoreStagingState(*root, partial.statusEntry, staged[position]);
        qCDebug(orchestrationLog, "update staging state");
        root->updateStagingState(std::span<const DiffItem::StagingAction>(partial.actions));
        if (!known && !root->isStaged()) {
            throw UnknownStagingError(path);
        }
        PartialStagingDetails detail{path, headOID, workingTreeSHA1, {}, root->stagedPaths(), std::nullopt, nullptr};
        // All or nothing staged: the file's own bytes, whatever its line breaks and its end.
        if (root->isStaged()) {
            detail.wholeFile = root->status() == DiffItem::Status::deleted ? git::Index::Action::remove(false)
                                                                           : git::Index::Action::addBlob();
        } else if (!root->containsStagedDescendants()) {
            detail.wholeFile = git::Index::Action::resetBlob();
        } else if (auto source = treeSource(root)) {
            // A whole font's text: encoded by the write, off the main thread.
            detail.source = std::move(source);
        } else {
            qCDebug(orchestrationLog, "encode plist");
            DiffItem::OpenStepWriteOptions options;
            options.rawValue = DiffItem::OpenStepWriteOptions::includeTerminatingLineFeed;
            detail.stagedFileContents = root->openStepPropertyList(DiffItem::CodingRepresentation::staged, options);
        }
        details.push_back(std::move(detail));
    }
    return details;
}

void GitCoordinator::storeStagedPathsThenSignal(
    const std::vector<std::pair<PartialStagingDetails, git::OID>>& answered) {
    // The staged paths are stored first, so a receiver of the signal finds them.
    for (const auto& [detail, indexOID] : answered) {
        const StagingDigest digest{detail.headOID, indexOID, detail.workingTreeSHA1};
        qCDebug(orchestrationLog, "cache staged paths; count: %zu; digest: %s", detail.stagedPaths.size(),
                digest.description().c_str());
        state_->diffItemStagingCache.insert(detail.stagedPaths, digest,
                                            static_cast<std::int64_t>(detail.stagedPaths.size()));
    }
    signalStateChange(UpdateScope::index());
}

namespace {

/// The values of finished futures; rethrows the first error, and CancellationError for a cancelled one.
template <class T> std::vector<T> finishedResults(const QList<QFuture<T>>& futures) {
    std::vector<T> results;
    for (const auto& future : futures) {
        if (future.isCanceled()) {
            throw CancellationError();
        }
        results.push_back(future.result()); // rethrows the work's error
    }
    return results;
}

} // namespace

QFuture<void> GitCoordinator::updateIndexAsync(StagingActions actions) {
    if (actions.isEmpty()) {
        return QtFuture::makeReadyFuture();
    }
    qCDebug(orchestrationLog, "update index: total: %zu, partial: %zu", actions.total.size(), actions.partial.size());
    auto shared = std::make_shared<const StagingActions>(std::move(actions));
    // After the write, on the thread that ran it.
    const auto written = [this](const std::vector<std::pair<PartialStagingDetails, git::OID>>& answered) {
        storeStagedPathsThenSignal(answered);
    };
    // Refused writes refresh the lists.
    const auto refused =
        [this](const OutsideChangeError& error) -> std::vector<std::pair<PartialStagingDetails, git::OID>> {
        signalStateChange(UpdateScope::commit());
        throw error;
    };
    if (shared->partial.empty()) {
        return queue_
            ->write(
                [this, shared](git::Repository& repository) { return applyStagingToIndex(repository, *shared, {}); })
            .onFailed(refused)
            .then(written);
    }
    QUORVEL_PRECONDITION(MainThread::isCurrent(), "partial staging starts on the main thread");
    QList<QFuture<std::optional<DisplayDiffResult>>> reads;
    auto cachedTrees = std::make_shared<std::vector<std::shared_ptr<DiffItem>>>();
    for (const auto& [path, partial] : shared->partial) {
        auto [future, cached] = requestDiffItem(partial.statusEntry);
        reads.append(std::move(future));
        cachedTrees->push_back(std::move(cached));
    }
    // The trees live on the main thread: each step below runs there once the reads before it have answered, so it
    // never waits. The rows are checked before any tree takes the new staging, so that a refused write leaves the
    // trees as the index has them; then the trees are built where none is cached, then their staging is read where
    // it is not stored.
    using Result = std::optional<DisplayDiffResult>;
    using Staged = std::optional<std::vector<Path>>;
    using Tree = std::shared_ptr<DiffItem>;
    auto results = std::make_shared<std::vector<std::shared_ptr<const Result>>>();
    auto treeSHA1s = std::make_shared<std::vector<std::optional<SHA1Hash>>>();
    auto resolved = std::make_shared<std::vector<ResolvedPartial>>();
    return QtFuture::whenAll(reads.begin(), reads.end())
        .then(this,
              [this, shared, results, treeSHA1s](const QList<QFuture<Result>>& answered) {
                  auto read = finishedResults(answered);
                  *treeSHA1s = partialTreeSHA1s(*shared, read);
                  for (auto& result : read) {
                      results->push_back(std::make_shared<const Result>(std::move(result)));
                  }
                  return checkPartials(shared, *treeSHA1s);
              })
        .unwrap()
        .then(this,
              [this, shared, results, cachedTrees](QFuture<void> checked) {
                  checked.waitForFinished(); // finished; rethrows the check's error
                  QList<QFuture<Tree>> trees;
                  for (std::size_t position = 0; const auto& [path, partial] : shared->partial) {
                      trees.append(
                          resolvedTreeAsync(partial.statusEntry, (*results)[position], (*cachedTrees)[position]));
                      ++position;
                  }
                  return QtFuture::whenAll(trees.begin(), trees.end());
              })
        .unwrap()
        .then(this,
              [this, shared, treeSHA1s, resolved](const QList<QFuture<Tree>>& built) {
                  auto trees = finishedResults(built);
                  *resolved = resolvePartials(*shared, trees, *treeSHA1s);
                  QList<QFuture<Staged>> staging;
                  for (const auto& [path, root, headOID, workingTreeSHA1] : *resolved) {
                      staging.append(partialStagingAsync(shared->partial.at(path).statusEntry, root, workingTreeSHA1));
                  }
                  return QtFuture::whenAll(staging.begin(), staging.end());
              })
        .unwrap()
        .then(this,
              [this, shared, resolved](const QList<QFuture<Staged>>& read) {
                  auto staged = finishedResults(read);
                  auto details =
                      std::make_shared<std::vector<PartialStagingDetails>>(partialDetails(*shared, *resolved, staged));
                  return queue_->write([this, shared, details](git::Repository& repository) {
                      return applyStagingToIndex(repository, *shared, std::move(*details));
                  });
              })
        .unwrap()
        .onFailed(refused)
        .then(written);
}

namespace {

/// Whether every line break of a blob is CRLF. A bare line feed near the start decides, so that a font is not
/// inflated whole for it.
bool blobStoresCRLF(const git::Repository& repository, const git::OID& oid) {
    constexpr std::size_t prefixLength = 1 << 16;
    const auto prefix = repository.blobPrefix(oid, prefixLength);
    if (!prefix) {
        return false;
    }
    if (prefix->size() < prefixLength) {
        return lineBreaks::areCRLF(*prefix); // the whole blob
    }
    if (prefix->find('\n') != std::string::npos && !lineBreaks::areCRLF(*prefix)) {
        return false;
    }
    const auto blob = repository.blob(oid);
    return blob && blob->withBytes([](std::span<const std::byte> bytes) {
        return lineBreaks::areCRLF(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    });
}

} // namespace

void GitCoordinator::addStagedContents(git::Repository& repository, git::Index& index, const RelativeFilePath& path,
                                       std::string_view contents) {
    const auto replaced = index.withEntry(path, 0, [](const git::Index::Entry& entry) { return entry.oid(); });
    const bool crlf = replaced && blobStoresCRLF(repository, *replaced);
    if (crlf) {
        const auto text = lineBreaks::toCRLF(contents);
        index.add(std::as_bytes(std::span(text)), path);
    } else {
        index.add(std::as_bytes(std::span(contents)), path);
    }
}

std::vector<std::pair<GitCoordinator::PartialStagingDetails, git::OID>>
GitCoordinator::applyStagingToIndex(git::Repository& repository, const StagingActions& actions,
                                    std::vector<PartialStagingDetails> details) {
    auto index = repository.index();
    std::vector<RelativeFilePath> paths;
    for (const auto& [path, action] : actions.total) {
        paths.push_back(path);
    }
    for (const auto& detail : details) {
        paths.push_back(detail.handleFilePath);
    }
    const IndexIDs before = indexIDs(index, paths);
    std::vector<const StatusEntry*> rows;
    for (const auto& row : actions.rows) {
        rows.push_back(&row);
    }
    for (const auto& [path, partial] : actions.partial) {
        rows.push_back(&partial.statusEntry);
    }
    checkRowsAreCurrent(repository, index, rows);
    for (const auto& detail : details) {
        checkWorkingFileIsCurrent(repository, actions.partial.at(detail.handleFilePath).statusEntry,
                                  detail.workingTreeSHA1);
    }
    if (!actions.total.empty()) {
        qCDebug(orchestrationLog, "apply total");
        index.apply(actions.total, repository);
    }
    for (const auto& detail : details) {
        qCDebug(orchestrationLog, "apply partial at %s", detail.handleFilePath.string().c_str());
        if (detail.wholeFile) {
            index.apply({{detail.handleFilePath, *detail.wholeFile}}, repository);
        } else {
            addStagedContents(repository, index, detail.handleFilePath,
                              detail.source ? stagedText(*detail.source, detail.stagedPaths)
                                            : detail.stagedFileContents);
        }
    }
    qCDebug(orchestrationLog, "write");
    writeIndex(index, before);
    std::vector<std::pair<PartialStagingDetails, git::OID>> answered;
    for (auto& detail : details) {
        const auto oid = index.withEntry(detail.handleFilePath, 0, [](const auto& entry) { return entry.oid(); });
        if (!oid) {
            qCCritical(gitCoordinatorLog,
                       "expected index entry at file path %s after adding blob to index and writing index; new "
                       "staging paths cannot be saved",
                       detail.handleFilePath.string().c_str());
            continue;
        }
        answered.emplace_back(std::move(detail), *oid);
    }
    return answered;
}

} // namespace quorvel
