#pragma once

// The front of the font changesets: the changeset of one version of a font file from the process-wide memory
// cache, from its cache file, or computed; and the caching of whole batches of versions in the background, as
// the versions palette loads them, with one progress reporter per session.
//
//     if (auto known = ChangesetStore::memoryCache().value(ChangesetStore::key(record))) { ... }
//     auto changeset = ChangesetStore::load(record, coordinator.get());         // may compute; throws
//     auto later = ChangesetStore::loadAsync(record, coordinator);               // the same, on the parsing pool
//     ChangesetStore::beginIndexing(records, session.id(), coordinator);          // returns at once
//     if (auto progress = ChangesetStore::runningIndexingProgress(session.id())) { show(progress); }
//     ChangesetStore::stopIndexing(); ChangesetStore::waitForIndexing();          // at quit (done after main)
//
// A cache file that fails to decode is a miss: it is removed and the changeset computed again. Files are only
// ever written whole (a temporary file renamed into place), and never when they could not be read back.

#include "Quorvel/changesets/ChangesetCoordinator.hpp"
#include "Quorvel/changesets/FontChangeset.hpp"
#include "Quorvel/model/ProgressReporter.hpp"
#include "Quorvel/model/Record.hpp"
#include "foundation/AbsoluteFilePath.hpp"
#include "foundation/Cache.hpp"

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quorvel::ChangesetStore {

/// The memory cache's bound, in bytes of changeset data (see FontChangeset::memoryCost).
inline constexpr std::int64_t memoryCacheCostLimit = 214'000'000;

/// Process-wide; use insert() to add, so that the cost is the value's size.
[[nodiscard]] Cache<FontChangeset::ID, FontChangeset>& memoryCache();
void insert(const FontChangeset::ID& id, FontChangeset changeset);
[[nodiscard]] FontChangeset::ID key(const Record& record);

struct Answer {
    std::optional<FontChangeset> changeset;
    /// True exactly when the changeset was decoded from its cache file.
    bool fromFile = false;
};

/// From the cache file (the record's own unless `file` is given), else computed with the coordinator (none
/// without one). An answer is put into the memory cache; no file is written. Throws what the computation throws.
[[nodiscard]] Answer changeset(const Record& record, const std::optional<AbsoluteFilePath>& file,
                               const std::optional<std::string>& batch, ChangesetCoordinator* coordinator);
/// changeset() with the record's own file and no batch.
[[nodiscard]] std::optional<FontChangeset> load(const Record& record, ChangesetCoordinator* coordinator);
/// load() on the parsing pool, for callers that must not wait (the main thread): the future holds the answer
/// or what load() threw, or CancellationError when `stop` was requested before the work started.
[[nodiscard]] std::future<std::optional<FontChangeset>>
loadAsync(Record record, std::shared_ptr<ChangesetCoordinator> coordinator, std::stop_token stop = {});

/// Brings every record's changeset into the memory cache, one record after another, writing the cache file of
/// each one computed. Counts every record on the reporter whatever happens to it; throws nothing. Once `stop` is
/// requested it ends before the next record, leaving the rest uncounted.
void cacheChangesets(const std::vector<Record>& records, std::uint64_t sessionID, ChangesetCoordinator& coordinator,
                     ProgressReporter& reporter, std::stop_token stop = {});

/// Registers the batch on the session's reporter (made on the first batch) and caches it on a low-priority
/// background thread; returns at once. An empty batch does nothing.
void beginIndexing(std::vector<Record> records, std::uint64_t sessionID,
                   std::shared_ptr<ChangesetCoordinator> coordinator);
/// The session's reporter while its indexing has records left to count; none otherwise.
[[nodiscard]] std::shared_ptr<ProgressReporter> runningIndexingProgress(std::uint64_t sessionID);
/// Stops every batch begun so far and returns at once: a running batch ends when its current record ends (its cache
/// file written whole), a queued one never starts, and no session's indexing is running any more. Batches begun
/// afterwards run. Done at quit, after the event loop ends.
void stopIndexing();
/// Waits until no batch runs.
void waitForIndexing();

} // namespace quorvel::ChangesetStore
