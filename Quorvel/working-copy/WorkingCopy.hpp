#pragma once

// The model of the working-copy page: the tree of the working tree's changes, recomputed from the repository's
// status on the coordinator's queue, never on the GUI thread.
//
//     auto workingCopy = WorkingCopy::make(coordinator);
//     workingCopy->setRootItemsObserver(editor, [editor] { editor->rootItemsDidChange(); });
//     QFuture<void> update = workingCopy->updateStatus(false); // a running update starts its pass afresh
//
// An update runs passes on a worker thread: repository check, status, tree, HEAD corrections and ordering; only
// the last step, on the main thread, turns the plain tree into StatusItems, reusing the items of rows that stay.
// A refresh while an update runs cancels the running pass, which then starts afresh (at most 11 times); a joining
// request only waits. Every caller of one update gets its end or its error through the same future.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "Quorvel/model/StatusEntry.hpp"
#include "Quorvel/model/StatusItem.hpp"
#include "Quorvel/working-copy/StatusTreeRules.hpp"
#include "foundation/Mutex.hpp"
#include "git/StatusFile.hpp"

#include <QFuture>
#include <QPointer>

namespace quorvel::git {
class Repository;
}

namespace quorvel {

class GitCoordinator;
struct DisplayDiff;

class WorkingCopy : public std::enable_shared_from_this<WorkingCopy> {
public:
    using Items = std::vector<std::shared_ptr<StatusItem>>;

    /// A plain node of the status tree, built off the main thread.
    struct Prototype {
        StatusEntry entry;
        StatusContent<Prototype> content;

        friend bool operator==(const Prototype&, const Prototype&) = default;
        friend bool operator<(const Prototype& a, const Prototype& b) { return statusEntryLess(a.entry, b.entry); }
    };

    /// A folder whose status has a side other than "M", to be checked against HEAD.
    struct NontrivialStatusGroup {
        StatusEntry entry;
        std::size_t listingCount = 0;
    };
    using Groups = std::unordered_map<StatusEntry::View::ID, NontrivialStatusGroup>;
    using Corrections = std::unordered_map<StatusEntry::View::ID, git::StagingStatus>;

    /// The working tree is no valid repository any more.
    class StatusError : public std::exception {
    public:
        const char* what() const noexcept override { return "noRepository"; }
    };

    static std::shared_ptr<WorkingCopy> make(std::shared_ptr<GitCoordinator> coordinator);
    ~WorkingCopy();

    GitCoordinator& coordinator() const { return *coordinator_; }
    const std::shared_ptr<GitCoordinator>& sharedCoordinator() const { return coordinator_; }
    bool isRepository() const;

    /// The ordered top-level rows (main thread).
    const Items& rootStatusItems() const;

    /// Called on the main thread after every change of the root items, while `guard` lives.
    void setRootItemsObserver(QPointer<QObject> guard, std::function<void()> observer);

    /// Runs an update or joins the running one; the future ends with the update (its error included). With
    /// `joiningRunningUpdate` false a running update's pass is cancelled and started afresh. Never blocks.
    QFuture<void> updateStatus(bool joiningRunningUpdate);

    /// Passes started since the model was made (for tests of the restart rules).
    std::uint64_t passCount() const { return passCount_.load(); }

    // MARK: The rules of one pass, usable alone

    struct PassResult {
        std::vector<Prototype> tree;
        Corrections corrections;
    };
    /// Status, tree, HEAD corrections and order on the calling thread; none when paths conflict. Throws
    /// CancellationError when `isCancelled` answers true at a check, and the errors of the Git reads.
    std::optional<PassResult> computePass(const std::function<bool()>& isCancelled);

    /// The tree of status rows, ordered; none when paths conflict. `isCancelled` is checked in every folder.
    std::optional<std::vector<Prototype>> buildTree(const std::vector<git::StatusFile>& files, Groups& groups,
                                                    const std::function<bool()>& isCancelled);

    /// The virtual directory of a package's font-info row; none when the file is not cut.
    std::optional<Prototype> virtualizedPrototype(const git::StatusFile& file, const std::string& displayName,
                                                  std::int64_t sortIndex);

    /// The positions of `names` in the glyph order of a package's glyphs folder, merged with HEAD's when
    /// `includingHEAD`; none when there is no order.
    std::optional<std::vector<std::optional<std::size_t>>>
    glyphPositions(const RelativeFilePath& glyphsFolder, std::span<const std::string> names, bool includingHEAD);

    /// The number of direct entries of each group's folder in HEAD; none for a folder HEAD does not hold as one.
    using HeadEntryCounts = std::unordered_map<StatusEntry::View::ID, std::size_t>;
    static HeadEntryCounts headEntryCounts(git::Repository& repository, const Groups& groups);

    /// Statuses of folders corrected by their HEAD trees, from the leaves up: a folder adds up its children's
    /// corrected statuses before its own HEAD tree corrects it. Holds the folders whose status changed.
    static Corrections headAdjustedStatuses(const std::vector<Prototype>& tree, const HeadEntryCounts& counts);

    /// Staged keys of a font-info row from the coordinator's staged-paths cache; none when unknown.
    std::optional<StagedKeys> stagedTopLevelKeys(const git::StatusFile& file, const DisplayDiff& displayDiff,
                                                 const KeySet& changedKeys);

    /// The template that cuts a package's font-info file.
    static VirtualizationTemplate fontInfoTemplate();

    /// Applies a tree on the main thread, reusing the items of rows whose identity stays.
    void apply(const std::vector<Prototype>& prototypes, const Corrections& corrections);

private:
    struct Private {};

public:
    WorkingCopy(Private, std::shared_ptr<GitCoordinator> coordinator);

private:
    struct Pass {
        std::atomic<bool> cancelled = false;
    };
    struct Tasks {
        std::optional<QFuture<void>> main;
        std::shared_ptr<Pass> inner;
    };

    void runUpdate();
    void runPass(const Pass& pass);
    void notifyObserver();
    Prototype leaf(const git::StatusFile& file);
    Prototype directory(std::vector<Prototype> children, std::span<const std::string> components, Groups& groups,
                        const std::function<bool()>& isCancelled);

    const std::shared_ptr<GitCoordinator> coordinator_;
    Mutex<bool> isRepository_{true};
    Mutex<Tasks> statusUpdateTasks_{Tasks{}};
    Items rootStatusItems_;
    QPointer<QObject> observerGuard_;
    std::function<void()> observer_;
    std::atomic<std::uint64_t> passCount_ = 0;
};

} // namespace quorvel
