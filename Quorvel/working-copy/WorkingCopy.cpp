/*
 * Turns git's flat list of changed files into the tree of status rows held for the main thread.
 * updateStatus keeps one background task at a time, and runUpdate repeats its pass when a newer
 * request cancels it. A pass reads the status, builds prototypes from the leaves up, gathers the
 * folders to check against HEAD and works out their corrections, all without touching the rows.
 * Then apply, on the main thread, merges prototypes and corrections into the existing items by ID
 * and calls the observer. The task slots and the repository flag are shared between threads behind
 * locks.
 */
#include "Quorvel/working-copy/WorkingCopy.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPromise>

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>

#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/model/DisplayDiff.hpp"
#include "Quorvel/model/HierarchicalOrder.hpp"
#include "Quorvel/model/OutlineDiff.hpp"
#include "Quorvel/platform/ApplicationThreadRelease.hpp"
#include "Quorvel/platform/BackgroundThreads.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "Quorvel/working-copy/WorkingCopyLogging.hpp"
#include "Quorvel/working-copy/WorkingCopyStrings.hpp"
#include "foundation/CancellationError.hpp"
#include "foundation/RegularFile.hpp"
#include "foundation/ThreadHandOver.hpp"
#include "foundation/WellKnownFileType.hpp"
#include "git/Commit.hpp"
#include "git/Repository.hpp"
#include "git/Tree.hpp"
#include "git/TreeEntry.hpp"

namespace quorvel {

using git::FileStatus;
using git::StagingStatus;
using git::StatusArea;

namespace {

// Glyph rows placed by the order file count up from here: position 0 gets the lowest 64-bit value,
// position 5 that value plus 5. They stay below 0, the index of a glyph that the order does not
// hold.
constexpr std::int64_t firstSortIndex = std::numeric_limits<std::int64_t>::min();
// Restarts are counted from 0, so 11 of them allow twelve passes in all.
constexpr int maximumRestarts = 11;

std::string tableText(std::string_view key) {
    return strings::text(strings::workingCopy(), key).toStdString();
}

// Runs the work on the main thread and waits for it; at once when already there (or when there is no application).
void onMainThreadAndWait(const std::function<void()>& work) {
    // A blocking queued call from the main thread to itself would deadlock, so there the work runs
    // in place.
    if (isMainThread() || !QCoreApplication::instance()) {
        work();
        return;
    }
    std::exception_ptr error;
    // The blocking call orders both ways through Qt's uninstrumented mutexes: told to ThreadSanitizer, with the
    // call's own error slot as the token.
    announceHandOver(&error);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            receiveHandOver(&error);
            // An exception must not escape into Qt's event loop. It is carried over in `error` and
            // rethrown on the waiting thread, which is how a cancellation thrown just before apply
            // still reaches runUpdate.
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            announceHandOver(&error);
        },
        Qt::BlockingQueuedConnection);
    receiveHandOver(&error);
    if (error) {
        std::rethrow_exception(error);
    }
}

// `failure` is written only when the read fails, so callers test the result and not the text.
std::optional<std::string> readOrderFile(const AbsoluteFilePath& path, std::string& failure) {
    RegularFile::Failure why{};
    auto bytes = RegularFile::read(path.string(), &why, {maximumGlyphOrderBytes, nullptr});
    if (!bytes) {
        failure = std::string(RegularFile::description(why)) + ": " + path.string();
    }
    return bytes;
}

// Enters the rows of all levels, including the parts under a cut file, so that apply finds an item
// wherever it stood before. Of two rows with one ID, the one visited last stays.
void index(const WorkingCopy::Items& items,
           std::unordered_map<StatusEntry::View::ID, std::shared_ptr<StatusItem>>& into) {
    for (const auto& item : items) {
        into.insert_or_assign(item->entry().id(), item);
        if (const auto* children = item->content().asListing()) {
            index(*children, into);
        }
    }
}

} // namespace

std::shared_ptr<WorkingCopy> WorkingCopy::make(std::shared_ptr<GitCoordinator> coordinator) {
    return std::make_shared<WorkingCopy>(Private{}, std::move(coordinator));
}

WorkingCopy::WorkingCopy(Private, std::shared_ptr<GitCoordinator> coordinator) : coordinator_(std::move(coordinator)) {}

WorkingCopy::~WorkingCopy() = default;

bool WorkingCopy::isRepository() const {
    // A pass writes the flag on a background thread while others may read it, hence the lock.
    return isRepository_.withLock([](const bool& value) { return value; });
}

const WorkingCopy::Items& WorkingCopy::rootStatusItems() const {
    return rootStatusItems_;
}

void WorkingCopy::setRootItemsObserver(QPointer<QObject> guard, std::function<void()> observer) {
    observerGuard_ = std::move(guard);
    observer_ = std::move(observer);
}

void WorkingCopy::notifyObserver() {
    // The QPointer turns null once the guard object is destroyed, and from then on the observer is
    // not called. A callback that uses the guard therefore does not run after the guard's end.
    if (observerGuard_ && observer_) {
        observer_();
    }
}

// MARK: Updates

QFuture<void> WorkingCopy::updateStatus(bool joiningRunningUpdate) {
    // Needs an instance owned by a shared_ptr, which `make` provides: the task holds its own
    // reference and can outlive the caller's.
    auto self = shared_from_this();
    return statusUpdateTasks_.withLock([&](Tasks& tasks) -> QFuture<void> {
        // A call during a running update starts no second task but gets the same future. Without
        // joining, it also cancels the current pass; runUpdate then begins another within the same
        // task, so the shared future waits for that one too. `inner` is null until the first pass
        // is entered: nothing has been read by then, so there is nothing to cancel.
        if (tasks.main) {
            if (!joiningRunningUpdate && tasks.inner) {
                tasks.inner->cancelled = true;
            }
            return *tasks.main;
        }
        auto promise = std::make_shared<QPromise<void>>();
        QFuture<void> future = promise->future();
        promise->start();
        tasks.main = future;
        // On the Git pool's threads, which quitting drains while the main thread serves the passes that wait for it.
        (void)qt::runInBackground(BackgroundPool::git, [self = std::move(self), promise]() mutable {
            std::exception_ptr error;
            try {
                self->runUpdate();
            } catch (...) {
                error = std::current_exception();
            }
            // The slots are emptied before the promise finishes. In the other order, someone woken
            // by the future could call updateStatus, find the old task still entered and be handed
            // a future that is already finished.
            self->statusUpdateTasks_.withLock([](Tasks& ended) {
                ended.main.reset();
                ended.inner.reset();
            });
            if (error) {
                promise->setException(error);
            }
            promise->finish();
            // The model belongs to the main thread: its last reference is not to end here.
            qt::releaseOnApplicationThread(std::move(self));
        });
        return future;
    });
}

void WorkingCopy::runUpdate() {
    for (int restarts = 0;; ++restarts) {
        // A set `cancelled` flag is not cleared again, so each round needs a new Pass. It is
        // entered under the lock before any reading starts, so that a request arriving during the
        // reading can cancel it.
        auto pass = std::make_shared<Pass>();
        statusUpdateTasks_.withLock([&](Tasks& tasks) { tasks.inner = pass; });
        try {
            runPass(*pass);
            return;
        } catch (const CancellationError&) {
            // When the twelfth pass is cancelled too (restarts == 11), the update ends without an
            // error: the future finishes normally and the rows of the last applied pass stay.
            if (restarts == maximumRestarts) {
                qCDebug(log::workingCopy, "status update gave up after %d restarts", restarts);
                return;
            }
        }
    }
}

void WorkingCopy::runPass(const Pass& pass) {
    ++passCount_;
    const auto checkCancellation = [&] {
        if (pass.cancelled) {
            throw CancellationError();
        }
    };
    // Validity is asked first and stored before the rows change, so an observer that calls
    // isRepository gets the new answer. For an invalid repository the rows are emptied, and
    // StatusError passes through runUpdate, which catches only cancellations, into the future.
    const bool valid = coordinator_->read([](git::Repository& repository) { return repository.isValid(); }).result();
    isRepository_.withLock([&](bool& value) { value = valid; });
    if (!valid) {
        onMainThreadAndWait([&] {
            rootStatusItems_.clear();
            notifyObserver();
        });
        throw StatusError();
    }
    auto result = computePass([&] { return pass.cancelled.load(); });
    // No tree could be built, which computePass has logged: the rows stay as they are and the
    // update ends normally.
    if (!result) {
        return;
    }
    onMainThreadAndWait([&] {
        // A cancellation may have come while this waited for the main thread. This is the last
        // point at which it counts: apply does not check, so a cancelled pass leaves no
        // half-changed rows.
        checkCancellation();
        apply(result->tree, result->corrections);
    });
}

std::optional<WorkingCopy::PassResult> WorkingCopy::computePass(const std::function<bool()>& isCancelled) {
    const auto checkCancellation = [&] {
        if (isCancelled && isCancelled()) {
            throw CancellationError();
        }
    };
    auto files = coordinator_
                     ->read([](git::Repository& repository) {
                         return repository.status(git::Repository::StatusOptions{}).files;
                     })
                     .result();
    checkCancellation();
    Groups groups;
    auto tree = buildTree(files, groups, isCancelled);
    if (!tree) {
        qCCritical(log::workingCopy, "failed to create hierarchical order for files");
        return std::nullopt;
    }
    checkCancellation();
    Corrections corrections;
    // HEAD takes another repository access, which is skipped when no folder needs it. The lambda
    // may refer to `groups` because result() waits for it to end.
    if (!groups.empty()) {
        const auto counts =
            coordinator_->read([&groups](git::Repository& repository) { return headEntryCounts(repository, groups); })
                .result();
        corrections = headAdjustedStatuses(*tree, counts);
    }
    checkCancellation();
    return PassResult{std::move(*tree), std::move(corrections)};
}

// MARK: Tree

std::optional<std::vector<WorkingCopy::Prototype>> WorkingCopy::buildTree(const std::vector<git::StatusFile>& files,
                                                                          Groups& groups,
                                                                          const std::function<bool()>& isCancelled) {
    using Entry = HierarchicalOrderEntry<git::StatusFile, std::string>;
    std::vector<Entry> entries;
    entries.reserve(files.size());
    // A path deeper than the folders of a list can go (a runaway copy left in the working tree) is a row of its own
    // at the top, named by its path, so that every other row is listed and it can still be staged or discarded.
    std::vector<Prototype> tooDeep;
    for (const auto& file : files) {
        std::vector<std::string> components;
        for (const auto& component : file.path.handle(StatusArea::workingTree).components()) {
            components.emplace_back(component);
        }
        if (components.size() > HierarchicalOrderError::maximumDepth) {
            tooDeep.push_back(leaf(file));
            auto& name = tooDeep.back().entry.displayName;
            // The last component is the file itself, so a path of n components is nested n - 1
            // folders deep.
            name = components.front() + "/…/" + components.back() + " (nested " +
                   std::to_string(components.size() - 1) + " folders deep)";
            continue;
        }
        entries.push_back({file, std::move(components)});
    }
    auto tree = hierarchicalOrder<Prototype, git::StatusFile, std::string>(
        std::span<const Entry>(entries),
        [&](std::vector<Prototype> children, std::span<const std::string> components, const std::string&) {
            return directory(std::move(children), components, groups, isCancelled);
        },
        [&](const git::StatusFile& file, const std::string&) { return leaf(file); });
    // The deep rows are added before the sort, so they take their place among the top-level rows
    // instead of gathering at the end. Where the hierarchy failed, they are dropped with it and
    // the caller gets none.
    if (tree) {
        std::move(tooDeep.begin(), tooDeep.end(), std::back_inserter(*tree));
        std::stable_sort(tree->begin(), tree->end());
    }
    return tree;
}

// Makes the row of one file. In a glyphs package the negative indexes put font info (-3), the
// order file (-2) and the glyphs folder (-1, set in `directory`) before the other rows, which have
// 0. Font info is cut into virtual files where that works; otherwise it falls through to the plain
// row at the end.
WorkingCopy::Prototype WorkingCopy::leaf(const git::StatusFile& file) {
    const RelativeFilePath& path = file.path.handle(StatusArea::workingTree);
    std::string displayName;
    std::int64_t sortIndex = 0;
    if (path.describes(WellKnownFileType::glyphspackageFontInfo)) {
        displayName = tableText("listing.display-names.glyphspackage/fontinfo.plist");
        sortIndex = -3;
        try {
            if (auto cut = virtualizedPrototype(file, displayName, sortIndex)) {
                return std::move(*cut);
            }
        } catch (const CancellationError&) {
            // Passed on so that it ends the whole pass. Other errors are only logged and leave the
            // file as a plain row.
            throw;
        } catch (const std::exception& error) {
            qCCritical(log::workingCopy, "cannot virtualize file %s: %s", path.string().c_str(), error.what());
        }
    } else if (path.describes(WellKnownFileType::glyphspackageOrder)) {
        displayName = tableText("listing.display-names.glyphspackage/order.plist");
        sortIndex = -2;
    } else {
        displayName = std::string(path.lastComponent().value_or(""));
    }
    return {StatusEntry{StatusEntry::View::system(file.path), std::move(displayName), sortIndex, file.status,
                        StatusEntry::Role::leaf, file.oid},
            StatusContent<Prototype>::diff(file)};
}

// Runs after the folder's children are made, so statuses and listings build up from the leaves.
// `children` must not be empty: aggregateStatus gives none for no rows, and its result is
// dereferenced here. Cancellation is checked once per folder, so a large tree need not be finished
// first.
WorkingCopy::Prototype WorkingCopy::directory(std::vector<Prototype> children, std::span<const std::string> components,
                                              Groups& groups, const std::function<bool()>& isCancelled) {
    if (isCancelled && isCancelled()) {
        throw CancellationError();
    }
    std::vector<StagingStatus> statuses;
    statuses.reserve(children.size());
    for (const auto& child : children) {
        statuses.push_back(child.entry.status);
    }
    const StagingStatus status = *aggregateStatus(statuses);
    const auto path = *RelativeFilePath::fromRelativeComponents(components);
    std::string displayName = components.back();
    std::int64_t sortIndex = 0;
    if (path.describes(WellKnownFileType::glyphspackageGlyphs)) {
        displayName = tableText("listing.display-names.glyphspackage/glyphs");
        sortIndex = -1;
        bool deleted = false;
        std::vector<std::string> glyphNames;
        glyphNames.reserve(children.size());
        for (auto& child : children) {
            // The order file lists glyph names and not file names, so the rows are renamed before
            // their positions are looked up. `glyphNames` has to match `children` index by index.
            if (const auto* system = child.entry.view.asSystem()) {
                const auto stem = system->handle(StatusArea::workingTree).stem();
                child.entry.displayName = glyphNameForGlyphFile(stem.value_or(""));
            }
            glyphNames.push_back(child.entry.displayName);
            // A deleted glyph may be gone from the working tree's order as well, so a single
            // deletion is enough to have HEAD's order read too.
            deleted = deleted || child.entry.status.resolve(StagingStatus::Side::x) == FileStatus::deleted;
        }
        if (const auto positions = glyphPositions(path, glyphNames, deleted)) {
            // Position 2 gives firstSortIndex + 2; a glyph without a position gets 0 and comes
            // after the placed ones. The children may be sorted only after this loop, since the
            // positions are paired with them by index.
            for (std::size_t index = 0; index < children.size(); ++index) {
                const auto& position = (*positions)[index];
                children[index].entry.sortIndex = position ? firstSortIndex + std::int64_t(*position) : 0;
            }
        }
    } else if (path.describes(WellKnownFileType::glyphspackage)) {
        displayName = std::string(path.stem().value_or(displayName));
    }
    std::stable_sort(children.begin(), children.end());
    StatusEntry entry{StatusEntry::View::system(git::StatusPath::common(path)),
                      std::move(displayName),
                      sortIndex,
                      status,
                      StatusEntry::Role::directory,
                      std::nullopt};
    // Judged by the status before correction. A folder left out here gets no HEAD count, and so
    // correctedWorkingCopyStatus leaves its added-up status alone.
    if (isNontrivialStatus(status)) {
        groups.insert_or_assign(entry.id(), NontrivialStatusGroup{entry, children.size()});
    }
    return {std::move(entry), StatusContent<Prototype>::listing(std::move(children))};
}

// MARK: Glyph order

std::optional<std::vector<std::optional<std::size_t>>> WorkingCopy::glyphPositions(const RelativeFilePath& glyphsFolder,
                                                                                   std::span<const std::string> names,
                                                                                   bool includingHEAD) {
    // The answer has one position per name, in the order of `names`, as the caller pairs them by
    // index. The order file stands beside the glyphs folder: for "F.glyphspackage/glyphs" it is
    // "F.glyphspackage/order.plist".
    const RelativeFilePath orderPath = glyphsFolder.removingLastComponent().appending("order.plist");
    const auto logFailure = [](const std::string& failure) {
        if (failure == "cannot read glyph order as array") {
            qCCritical(log::workingCopy, "cannot read glyph order as array");
        } else {
            qCCritical(log::workingCopy, "cannot read glyph order data: %s", failure.c_str());
        }
    };
    const auto parse = [&](const std::optional<std::string>& bytes) -> std::optional<std::vector<std::string>> {
        if (!bytes) {
            return std::nullopt;
        }
        std::string failure;
        auto parsed = parseGlyphOrder(*bytes, &failure);
        if (!parsed) {
            logFailure(failure);
        }
        return parsed;
    };
    std::string failure;
    auto workingTreeBytes = readOrderFile(coordinator_->workingTree().appending(orderPath), failure);
    if (!workingTreeBytes) {
        qCCritical(log::workingCopy, "cannot read glyph order data: %s", failure.c_str());
    }
    // Without deletions the working tree's order is enough, and a failed read ends the lookup.
    // With them, a failed read is passed on as none and HEAD's order is still read.
    if (!includingHEAD) {
        if (!workingTreeBytes) {
            return std::nullopt;
        }
        auto positions = glyphOrderPositions(*workingTreeBytes, names, &failure);
        if (!positions) {
            logFailure(failure);
        }
        return positions;
    }
    const auto workingTree = parse(workingTreeBytes);
    std::optional<std::string> headBytes;
    try {
        // The blob's size is in its header: one beyond the bound is not inflated.
        auto data =
            coordinator_
                ->read([&orderPath](git::Repository& repository) -> std::optional<GitCoordinator::HeadData> {
                    const auto oid = GitCoordinator::headOID(repository, orderPath);
                    // An unknown size counts as 0 and goes on to headData. The throw comes out of
                    // result() and ends in the handler below, logged like other failures to read
                    // HEAD.
                    if (oid && repository.blobSize(*oid).value_or(0) > maximumGlyphOrderBytes) {
                        throw std::runtime_error(std::string(RegularFile::description(RegularFile::Failure::tooLarge)) +
                                                 " in HEAD: " + orderPath.string());
                    }
                    return GitCoordinator::headData(repository, orderPath);
                })
                .result();
        if (data) {
            headBytes = std::move(data->data);
        }
    } catch (const std::exception& error) {
        qCCritical(log::workingCopy, "cannot read glyph order data: %s", error.what());
    }
    // After a failed read `headBytes` is still empty and parse hands it on as none, so the merge
    // gets whichever orders could be read. With A, B, C in HEAD and A, C in the working tree, the
    // deleted B stands between its old neighbours and gets position 1.
    const auto order = mergeGlyphOrders(parse(headBytes), workingTree);
    if (!order) {
        return std::nullopt;
    }
    std::vector<std::optional<std::size_t>> positions;
    positions.reserve(names.size());
    for (const auto& name : names) {
        positions.push_back(order->position(name));
    }
    return positions;
}

// MARK: HEAD corrections

WorkingCopy::HeadEntryCounts WorkingCopy::headEntryCounts(git::Repository& repository, const Groups& groups) {
    // Counts are kept by row ID. Without a HEAD commit there are none and no folder is checked
    // against HEAD. A folder that HEAD lacks, or holds as something other than a tree, gets no
    // count either, so a folder that is really new stays untracked or added.
    HeadEntryCounts counts;
    const auto head = repository.headCommit();
    if (!head) {
        return counts;
    }
    const git::Tree tree = head->tree();
    for (const auto& [id, group] : groups) {
        const auto* system = group.entry.view.asSystem();
        if (!system) {
            continue;
        }
        const auto entry = tree.entry(system->handle(StatusArea::head));
        if (!entry || entry->contentType() != git::TreeEntry::ContentType::tree) {
            continue;
        }
        // A HEAD tree that cannot be loaded only happens in a damaged repository: the folder keeps its status.
        if (const auto folder = repository.tree(entry->oid())) {
            counts.insert_or_assign(id, folder->entryCount());
        }
    }
    return counts;
}

namespace {

/// The status a row shows: a folder's composed from its children's, then corrected by its HEAD tree.
StagingStatus correctedWorkingCopyStatus(const WorkingCopy::Prototype& node, const WorkingCopy::HeadEntryCounts& counts,
                                         WorkingCopy::Corrections& corrections) {
    const auto* children = node.content.asListing();
    // A file cut into virtual files has a listing too, but its role is virtualDirectory: its
    // status is git's own for the whole file and must not be added up from its parts.
    if (!children || node.entry.role != StatusEntry::Role::directory) {
        return node.entry.status;
    }
    // A folder that lost one file of a package would otherwise add up its uncorrected "D" child and be staged
    // as a removal of the whole tree.
    std::vector<StagingStatus> statuses;
    statuses.reserve(children->size());
    for (const auto& child : *children) {
        statuses.push_back(correctedWorkingCopyStatus(child, counts, corrections));
    }
    // Say HEAD holds 40 entries in a package's glyphs folder and one is deleted. Its only row adds
    // up to "D", 1 is less than 40, so the folder becomes "M", and the package above adds up that
    // "M". With all 40 deleted, the folder lists as many rows as HEAD holds and "D" stays.
    StagingStatus status = *aggregateStatus(statuses);
    const auto id = node.entry.id();
    if (isNontrivialStatus(status)) {
        if (const auto count = counts.find(id); count != counts.end()) {
            status = headAdjustedStatus(status, children->size(), count->second);
        }
    }
    // Only statuses that differ from the prototype's are noted; apply takes the others as they
    // are.
    if (status != node.entry.status) {
        corrections.insert_or_assign(id, status);
    }
    return status;
}

} // namespace

WorkingCopy::Corrections WorkingCopy::headAdjustedStatuses(const std::vector<Prototype>& tree,
                                                           const HeadEntryCounts& counts) {
    Corrections corrections;
    for (const auto& node : tree) {
        (void)correctedWorkingCopyStatus(node, counts, corrections);
    }
    return corrections;
}

// MARK: Font-info virtualization

VirtualizationTemplate WorkingCopy::fontInfoTemplate() {
    // Titles come from the text table while tags are fixed strings, so a part can be told by its
    // tag whatever its title says.
    const auto item = [](std::string_view key, std::string tag) {
        return VirtualizationTemplate::Item{tableText(key), VirtualFile::Tag{std::move(tag)}};
    };
    return VirtualizationTemplate{
        item("virtual-file.font.title", "font"),
        {
            {item("virtual-file.masters.title", "masters"), {"fontMaster"}},
            {item("virtual-file.exports.title", "exports"), {"instances"}},
            {item("virtual-file.layout-prefixes.title", "layout-prefixes"), {"featurePrefixes"}},
            {item("virtual-file.layout-classes.title", "layout-classes"), {"classes"}},
            {item("virtual-file.layout-features.title", "layout-features"), {"features"}},
            {item("virtual-file.kerning.title", "kerning"), {"kerningLTR", "kerningRTL", "kerningVertical"}},
            {item("virtual-file.document.title", "document"), {"settings"}},
            {item("virtual-file.notes.title", "note"), {"note"}},
        },
    };
}

// Tries to cut a file into parts by the top-level keys of its property list. Each step that yields
// nothing (no diff content, no outline, no keys, no cut) returns none, and `leaf` then makes the
// plain row. The entry `plain` serves only to ask for the diff, which is waited for here.
std::optional<WorkingCopy::Prototype>
WorkingCopy::virtualizedPrototype(const git::StatusFile& file, const std::string& displayName, std::int64_t sortIndex) {
    const StatusEntry plain{
        StatusEntry::View::system(file.path), displayName, sortIndex, file.status, StatusEntry::Role::leaf, file.oid};
    const auto result = coordinator_->displayDiff(plain, StagingStatus::Side::x, std::nullopt).result();
    if (!result || !result->uncachedContent()) {
        return std::nullopt;
    }
    const DisplayDiff& displayDiff = *result->uncachedContent();
    const auto* outline = std::get_if<OutlineDiff>(&displayDiff.content);
    if (!outline) {
        return std::nullopt;
    }
    const auto keys = VirtualizationTemplate::topLevelKeys(outline->diff);
    if (!keys) {
        return std::nullopt;
    }
    const auto fontInfo = fontInfoTemplate();
    const auto parts = fontInfo.cut(outline->diff);
    if (!parts) {
        return std::nullopt;
    }
    // None means that nothing is known of the staged keys, and virtualFileStatus then answers with
    // the base status. An empty map is different: it says that no key is staged.
    const auto stagedKeys = stagedTopLevelKeys(file, displayDiff, keys->changed);
    const auto baseStatus = virtualFileBaseStatus(file.status);
    std::vector<Prototype> listing;
    listing.reserve(parts->size());
    for (const auto& part : *parts) {
        // If kerningLTR and kerningRTL have changed and only kerningLTR is staged whole, the
        // kerning part is mixed. That state is kept in the VirtualFile alone; the StatusEntry
        // around it carries the status and object IDs of the whole file.
        VirtualFile virtualFile{file.path, virtualFileStatus(part.keySet, stagedKeys, baseStatus, keys->changed),
                                part.item.tag, part.keySet};
        listing.push_back({StatusEntry{StatusEntry::View::virtualFile(std::move(virtualFile)), part.item.displayName,
                                       part.sortIndex, file.status, StatusEntry::Role::leaf, file.oid},
                           StatusContent<Prototype>::diff(file)});
    }
    return Prototype{StatusEntry{StatusEntry::View::system(file.path), displayName, sortIndex, file.status,
                                 StatusEntry::Role::virtualDirectory, file.oid},
                     StatusContent<Prototype>::listing(std::move(listing))};
}

std::optional<StagedKeys> WorkingCopy::stagedTopLevelKeys(const git::StatusFile& file, const DisplayDiff& displayDiff,
                                                          const KeySet& changedKeys) {
    const RelativeFilePath& path = file.path.handle(StatusArea::workingTree);
    const auto found = displayDiff.info.digest.resources.find(
        DiffDigest::Address::workingTree(coordinator_->workingTree().appending(path)));
    // The hash of the working-tree file is taken from the digest of the diff, so the staged keys
    // are looked up for the same contents that were cut into parts.
    const SHA1Hash* sha1 = found == displayDiff.info.digest.resources.end() ? nullptr : found->second.asSHA1();
    if (!sha1) {
        qCCritical(log::workingCopy, "expected SHA-1 working tree digest for file %s; cannot look up staging paths",
                   path.string().c_str());
        return std::nullopt;
    }
    // The cache is asked by the file's state in HEAD, index and working tree together. When one of
    // them changes, the digest differs, and paths remembered for the earlier contents are not
    // taken for the new ones.
    const StagingDigest digest{file.oid.handle(StatusArea::head), file.oid.handle(StatusArea::index), *sha1};
    const auto paths = coordinator_->diffItemStagingCache().value(digest);
    if (!paths) {
        return std::nullopt;
    }
    return quorvel::stagedTopLevelKeys(*paths, changedKeys);
}

// MARK: Applying

void WorkingCopy::apply(const std::vector<Prototype>& prototypes, const Corrections& corrections) {
    std::unordered_map<StatusEntry::View::ID, std::shared_ptr<StatusItem>> current;
    // Old items are found by ID at any level and reused, so whoever holds a row keeps the same
    // StatusItem across updates. The map also keeps the old items alive while contents are
    // replaced; without it, replacing one folder's listing could free an item that is still to be
    // placed elsewhere.
    index(rootStatusItems_, current);
    // A std::function, because the lambda has to call itself for children. These are made first,
    // and then the row's entry and content are replaced together.
    const std::function<std::shared_ptr<StatusItem>(const Prototype&)> make =
        [&](const Prototype& prototype) -> std::shared_ptr<StatusItem> {
        StatusEntry entry = prototype.entry;
        const auto id = entry.id();
        // Prototypes still carry the status from before the HEAD check; a row without a correction
        // keeps it.
        if (const auto correction = corrections.find(id); correction != corrections.end()) {
            entry.status = correction->second;
        }
        auto content = [&]() -> StatusItem::Content {
            if (const auto* file = prototype.content.asDiff()) {
                return StatusItem::Content::diff(*file);
            }
            Items children;
            for (const auto& child : *prototype.content.asListing()) {
                children.push_back(make(child));
            }
            return StatusItem::Content::listing(std::move(children));
        }();
        if (const auto found = current.find(id); found != current.end()) {
            found->second->replace(std::move(entry), std::move(content));
            return found->second;
        }
        return std::make_shared<StatusItem>(std::move(entry), std::move(content));
    };
    Items items;
    items.reserve(prototypes.size());
    for (const auto& prototype : prototypes) {
        items.push_back(make(prototype));
    }
    // The new list is in place before the observer is called, so it reads the new rows. Old items
    // that found no place in it are let go when `current` ends, unless someone else holds them.
    rootStatusItems_ = std::move(items);
    notifyObserver();
}

} // namespace quorvel
