/*
 * Answers a request for a changeset from its cache file or by computing it, and keeps each result
 * in a process-wide memory cache. beginIndexing adds a batch to its session's progress reporter
 * and queues it; cacheChangesets then passes over records already in memory, fetches the others
 * and writes a file for those it had to compute. The registry of reporters is shared by callers
 * and background batches and is touched only under its lock. When quitting, stopIndexing has to
 * come before waitForIndexing, or the wait lasts until the queued batches have run.
 */
#include "Quorvel/changesets/ChangesetStore.hpp"

#include "Quorvel/changesets/ChangesetCacheFile.hpp"
#include "Quorvel/changesets/ChangesetComputation.hpp"
#include "Quorvel/changesets/ChangesetLogging.hpp"
#include "foundation/BackgroundWork.hpp"
#include "foundation/Mutex.hpp"

#include <QCoreApplication>
#include <QUuid>

#include <system_error>
#include <unordered_map>

namespace quorvel::ChangesetStore {

namespace {

// Reporters by session id. An entry goes away when a batch ends and finds the session's count
// complete, or when stopIndexing clears the map.
Mutex<std::unordered_map<std::uint64_t, std::shared_ptr<ProgressReporter>>>& indexingRegistry() {
    static Mutex<std::unordered_map<std::uint64_t, std::shared_ptr<ProgressReporter>>> registry{std::in_place};
    return registry;
}

// A total of 0 is not finished, so a reporter without any records never passes for a completed
// one.
bool isFinished(const ProgressReporter::State& state) noexcept {
    return state.totalCount >= 1 && state.completedCount == state.totalCount;
}

/// The font file's absolute path, as log lines show it.
std::string loggedFontPath(const ChangesetCoordinator& coordinator, const Record& record) {
    return log::hashed(coordinator.workingTree().appending(record.filePath).string());
}

std::string loggedCommit(const Record& record) {
    return log::hashed(record.commit.id.displayCode());
}

/// On the indexing pool (half the cores), so that indexing yields to the work a person waits for. A cancel
/// stops the batches begun so far; later batches run.
BackgroundGroup& indexingWork() {
    static BackgroundGroup* group = [] {
        auto* made = new BackgroundGroup(BackgroundPool::indexing);
        // A batch still running at exit would outlive the repository handles and documents it reads; waiting for
        // every queued one took a minute for a thousand versions, so quitting stops them at a record's end.
        qAddPostRoutine([] {
            // Cancelling first is what keeps the wait short: it then covers only the records being
            // worked on.
            stopIndexing();
            waitForIndexing();
        });
        // The group is never deleted, so no static destructor can take it away from a worker at
        // exit.
        return made;
    }();
    return *group;
}

} // namespace

Cache<FontChangeset::ID, FontChangeset>& memoryCache() {
    static Cache<FontChangeset::ID, FontChangeset> cache(memoryCacheCostLimit);
    return cache;
}

void insert(const FontChangeset::ID& id, FontChangeset changeset) {
    // Measured before the call below, because the order in which arguments are evaluated is
    // unspecified and a changeset already moved from would report too small a cost.
    const auto cost = changeset.memoryCost();
    memoryCache().insert(std::move(changeset), id, cost);
}

FontChangeset::ID key(const Record& record) {
    return {record.commit.id, record.filePath};
}

// Does not look in the memory cache: a caller that wants to avoid the file read asks memoryCache()
// first, as cacheChangesets does. A file that fails to decode falls through to the computation;
// without a coordinator the answer is then empty, and the file is gone all the same.
Answer changeset(const Record& record, const std::optional<AbsoluteFilePath>& file,
                 const std::optional<std::string>& batch, ChangesetCoordinator* coordinator) {
    const auto id = key(record);
    const auto path = file ? *file : ChangesetCacheFile::path(id);
    const auto loggedPath = log::hashed(record.filePath.string());
    const auto commitText = loggedCommit(record);
    const log::Interval interval("changeset", "record " + loggedPath + " in " + commitText);
    if (const auto bytes = ChangesetCacheFile::read(path)) {
        try {
            auto decoded = FontChangeset::decode(*bytes);
            insert(id, decoded);
            return {std::move(decoded), true};
        } catch (const FontChangeset::DecodingError& error) {
            if (error.kind() == FontChangeset::DecodingError::Kind::outdatedVersion) {
                qCInfo(log::fontChangeset, "outdated version %hhu stored for %s in %s", error.byte(),
                       loggedPath.c_str(), commitText.c_str());
            } else {
                qCCritical(log::fontChangeset, "failed to decode changeset for %s in %s: %s", loggedPath.c_str(),
                           commitText.c_str(), error.what());
            }
            // A damaged file would otherwise be met again on every request.
            ChangesetCacheFile::remove(path);
        }
    }
    if (!coordinator) {
        return {};
    }
    qCInfo(log::fontChangeset, "%s: caching font changeset of %s in %s", batch ? batch->c_str() : "<without batching>",
           loggedFontPath(*coordinator, record).c_str(), commitText.c_str());
    auto computed = ChangesetComputation::compute(record, *coordinator, batch);
    // A computation without a result leaves no trace in the memory cache, so the next request
    // computes again.
    if (computed) {
        insert(id, *computed);
    }
    return {std::move(computed), false};
}

std::optional<FontChangeset> load(const Record& record, ChangesetCoordinator* coordinator) {
    return changeset(record, std::nullopt, std::nullopt, coordinator).changeset;
}

std::future<std::optional<FontChangeset>> loadAsync(Record record, std::shared_ptr<ChangesetCoordinator> coordinator,
                                                    std::stop_token stop) {
    // The task owns the record and a share of the coordinator, so both outlive the caller; load()
    // itself only borrows them.
    return runInBackground(
        BackgroundPool::parsing,
        [record = std::move(record), coordinator = std::move(coordinator)] { return load(record, coordinator.get()); },
        std::move(stop));
}

void cacheChangesets(const std::vector<Record>& records, std::uint64_t sessionID, ChangesetCoordinator& coordinator,
                     ProgressReporter& reporter, std::stop_token stop) {
    // One id per call ties together the log lines and the computations of this batch, until
    // removeBatch is called with it at the end.
    const auto batch = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    qCInfo(log::fontChangeset, "caching %ld font changesets: %s", static_cast<long>(records.size()), batch.c_str());
    for (const auto& record : records) {
        if (stop.stop_requested()) {
            qCInfo(log::fontChangeset, "%s: stopped", batch.c_str());
            break;
        }
        const auto id = key(record);
        if (!memoryCache().value(id)) {
            const auto path = ChangesetCacheFile::path(id);
            try {
                const auto answer = changeset(record, path, batch, &coordinator);
                // A changeset decoded from its file is already on disk; only a computed one needs
                // writing. Either way changeset() has put it into the memory cache, so a refused
                // or failed write below costs a later computation, not this session's result.
                if (answer.changeset && !answer.fromFile) {
                    if (!answer.changeset->isEncodable()) {
                        qCWarning(log::fontChangeset, "not writing changeset for %s in %s: a name cannot be stored",
                                  loggedFontPath(coordinator, record).c_str(), loggedCommit(record).c_str());
                    } else {
                        // Caught here and not by the outer handler, so that a full disk, say, is
                        // logged as a failed write and not as a failed computation.
                        try {
                            ChangesetCacheFile::write(path, answer.changeset->encode());
                        } catch (const std::exception& error) {
                            // A file-system error names the path; the line shows only its reason.
                            const auto* system = dynamic_cast<const std::system_error*>(&error);
                            const auto reason = system ? system->code().message() : std::string(error.what());
                            qCCritical(log::fontChangeset, "failed to write changeset for %s in %s to %s: %s",
                                       loggedFontPath(coordinator, record).c_str(), loggedCommit(record).c_str(),
                                       log::hashed(path.string()).c_str(), reason.c_str());
                        }
                    }
                }
            } catch (const std::exception& error) {
                qCCritical(log::fontChangeset, "%s: failed to cache glyph layer changeset for %s in %s: %s",
                           batch.c_str(), loggedFontPath(coordinator, record).c_str(), loggedCommit(record).c_str(),
                           error.what());
            }
        }
        // Reached after a memory hit, a success and a failure alike. A record passed over here
        // would keep the session's reporter below its total for good.
        reporter.completeOne();
    }
    // The loop is left with break, not return, so a stopped batch gets this cleanup too.
    ChangesetComputation::removeBatch(batch);
    // The session may have further batches queued. With totals of 3 and 2 added up to 5, the first
    // batch ends at 3 of 5 and leaves the reporter for the second, which ends at 5 of 5 and
    // removes it.
    indexingRegistry().withLock([&](auto& registry) {
        const auto found = registry.find(sessionID);
        if (found != registry.end() && isFinished(found->second->state())) {
            registry.erase(found);
        }
    });
    qCInfo(log::fontChangeset, "%s: batch done", batch.c_str());
}

void beginIndexing(std::vector<Record> records, std::uint64_t sessionID,
                   std::shared_ptr<ChangesetCoordinator> coordinator) {
    if (records.empty()) {
        return;
    }
    const auto count = static_cast<std::int64_t>(records.size());
    // Finding the reporter and raising its total happen under one lock, the same one that guards
    // the removal at a batch's end. A batch therefore either joins a reporter before it is judged
    // finished or gets a new one.
    auto reporter = indexingRegistry().withLock([&](auto& registry) {
        auto& entry = registry[sessionID];
        if (entry) {
            entry->addToTotal(count);
        } else {
            entry = ProgressReporter::make({count, 0});
        }
        return entry;
    });
    // Started only after the reporter is registered, since the batch looks it up when it ends. The
    // task owns all it uses, because this function returns at once.
    indexingWork().start([records = std::move(records), sessionID, coordinator = std::move(coordinator),
                          reporter = std::move(reporter)](std::stop_token stop) {
        cacheChangesets(records, sessionID, *coordinator, *reporter, std::move(stop));
    });
}

void stopIndexing() {
    indexingWork().cancel();
    // The stopped records are never counted: no reporter would finish.
    indexingRegistry().withLock([](auto& registry) { registry.clear(); });
}

void waitForIndexing() {
    indexingWork().waitForDone();
}

std::shared_ptr<ProgressReporter> runningIndexingProgress(std::uint64_t sessionID) {
    auto reporter = indexingRegistry().withLock([&](auto& registry) -> std::shared_ptr<ProgressReporter> {
        const auto found = registry.find(sessionID);
        return found == registry.end() ? nullptr : found->second;
    });
    // Between the last record's count and the removal at the batch's end, the registry still holds
    // a finished reporter; it is not shown as running.
    if (!reporter || isFinished(reporter->state())) {
        return nullptr;
    }
    return reporter;
}

} // namespace quorvel::ChangesetStore
