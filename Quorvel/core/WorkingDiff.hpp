#pragma once

// How each glyph and layer of an open font stands against the document's file in HEAD: the HEAD snapshot (the
// HEAD font with a digest of each glyph) compared with digests of the live glyphs. Each live glyph's digest and
// verdict are remembered by its change count: after an edit only the edited glyph is digested and compared again.
//
//     auto diff = WorkingDiff::make();
//     diff->setDocumentFileURL(path);
//     diff->settleHeadSnapshotState({FontSnapshotState::Available{snapshot}});
//     if (diff->headDifference(glyph) == WorkingDiff::HeadDifference::modified) { ... }

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>

#include <QObject>

#include "Quorvel/core/WorkingDiffVerdicts.hpp"
#include "Quorvel/model/DocumentDigest.hpp"
#include "Quorvel/model/Record.hpp"
#include "foundation/Mutex.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"

namespace quorvel {
class GitCoordinator;
}

namespace quorvel::core {

class WorkingDiff;

/// The name of the notification posted on the host's notification centre, with the working diff as object (a
/// `const WorkingDiff*`), each time a HEAD snapshot state becomes available, unavailable or zero.
inline constexpr std::string_view headArchiveDidChangeNotification = "QuorvelHeadArchiveDidChange";

/// Where the same change is signalled in-process: whatever working diff changed, on the thread that changed it.
/// Observers connect with a queued connection to receive it on their own thread.
class HeadArchiveNotifications : public QObject {
    Q_OBJECT
public:
    static HeadArchiveNotifications& shared();
Q_SIGNALS:
    void headArchiveDidChange(const quorvel::core::WorkingDiff* workingDiff);
};

class WorkingDiff : public std::enable_shared_from_this<WorkingDiff> {
public:
    /// The number is what scripts read as a glyph's or layer's status.
    enum class HeadDifference { unknown = 0, unmodified = 1, added = 2, modified = 3 };

    [[nodiscard]] static std::shared_ptr<WorkingDiff> make();

    std::optional<std::filesystem::path> documentFileURL() const;
    void setDocumentFileURL(std::optional<std::filesystem::path> url);

    /// A copy of the state taken under its lock.
    FontSnapshotState headSnapshotState() const;

    /// Sets the state; a running load of another entry is cancelled first. Every state but `loading` posts
    /// the notification, also when it was that state already.
    void settleHeadSnapshotState(FontSnapshotState state);

    /// Brings the HEAD snapshot in step with the repository: unavailable without a file URL or for a file outside
    /// the working tree, zero without a HEAD commit or entry, else a load of the entry's font and digests (a load
    /// of another entry is cancelled). Returns once the state is settled or the load started; waits only for a
    /// running load of the very entry found. Blocks on the coordinator's queue: call it off the main thread.
    /// Throws the git::Error of the HEAD lookup and then leaves the state as it was.
    /// Once `stop` is requested it settles nothing more (a state settled after the request stands).
    void updateHeadSnapshot(const std::shared_ptr<GitCoordinator>& coordinator, std::stop_token stop = {});

    /// Unknown without an available snapshot, a name, a file URL or a live digest; added when HEAD lacks the
    /// name. Computes the live digest on the calling thread, outside every lock. The answer is remembered until
    /// the glyph's change count, the snapshot state or the file URL changes.
    [[nodiscard]] HeadDifference headDifference(const host::GSGlyph& glyph);
    /// As for the glyph, compared layer hash with layer hash; added when HEAD's glyph lacks the layer id.
    [[nodiscard]] HeadDifference headDifference(const host::GSLayer& layer);

    /// The HEAD digest of a font loaded from HEAD, glyphs digested in parallel on the worker threads; unnamed
    /// glyphs and glyphs without digest are left out. Nothing when `isCancelled` answers true after the loop.
    [[nodiscard]] static std::optional<DocumentDigest> makeHeadDigest(const host::GSFont& font, const git::OID& fileOID,
                                                                      std::string_view documentPath,
                                                                      const std::function<bool()>& isCancelled = {});

private:
    class LoadingTask;
    WorkingDiff() = default;
    void loadHeadSnapshot(const std::shared_ptr<GitCoordinator>& coordinator, const std::shared_ptr<LoadingTask>& task,
                          const Record::ID& record, const git::OID& entry, const std::string& documentPath);
    /// Stores the state (as settleHeadSnapshotState) unless `stop` was requested; posts when stored.
    bool settleUnlessStopped(FontSnapshotState state, const std::stop_token& stop);
    /// Stores the state only while the given load is the state's own; posts when stored.
    bool settleIfLoading(const SnapshotLoadingTask& task, FontSnapshotState state);
    void post();
    /// The available snapshot, without copying the rest of the state; null in every other state.
    std::shared_ptr<const FontSnapshot> currentSnapshot() const;
    /// The live digest of a glyph in the state `changeCount`, computed or taken from the cache; nothing without
    /// file URL or digest.
    std::shared_ptr<const DocumentDigest::Glyph> liveDigest(const host::GSGlyph& glyph, std::uint64_t changeCount);
    /// Remembers the verdict for the glyph in the state `changeCount`, unless the snapshot state or file URL
    /// changed after `generation` was read.
    void rememberVerdict(const host::GSGlyph& glyph, std::uint64_t changeCount, std::uint64_t generation,
                         HeadDifference verdict);
    /// Makes every remembered verdict stale; called after the state or the file URL changed.
    void forgetVerdicts();
    struct LiveGlyph;
    struct LiveGlyphs;
    /// The glyph's entry, emptied when it described another state; drops entries of freed glyphs now and then.
    /// Called under the lock of `live`.
    LiveGlyph& entryFor(LiveGlyphs& live, const host::GSGlyph& glyph, std::uint64_t changeCount);

    /// What is known of one live glyph object in the state its change count names.
    struct LiveGlyph {
        /// Tells whether the glyph at the entry's address is still the one described (its digest layers may be
        /// reused after an edit); empty for glyphs not held by a shared pointer.
        std::weak_ptr<const host::PlistObject> owner;
        std::uint64_t changeCount = 0;
        std::shared_ptr<const DocumentDigest::Glyph> digest;
        /// The verdict holds while `verdictGeneration` is the working diff's; 0 for none.
        std::uint64_t verdictGeneration = 0;
        HeadDifference verdict = HeadDifference::unknown;
    };
    struct LiveGlyphs {
        // By address: no name is read or copied to find an unchanged glyph. A glyph made later at the address of
        // a freed one has another change count, so it never meets the old entry's digest or verdict.
        // Pooled nodes lie side by side in the order the glyphs were first asked for, the order the font view
        // asks again in: a pass over every glyph walks memory forward instead of jumping through the heap.
        std::pmr::unsynchronized_pool_resource pool;
        std::pmr::unordered_map<const host::GSGlyph*, LiveGlyph> byGlyph{&pool};
        /// Entries of freed glyphs are dropped once the table grows past this size.
        std::size_t pruneAt = 64;
    };

    Mutex<std::optional<std::filesystem::path>> documentFileURL_{std::nullopt};
    Mutex<FontSnapshotState> headSnapshotState_{FontSnapshotState{}};
    Mutex<LiveGlyphs> liveGlyphs_{std::in_place};
    /// Moves, under the lock of `liveGlyphs_`, with every change of the state or the file URL.
    std::atomic<std::uint64_t> verdictGeneration_{1};
    /// The current verdicts of `liveGlyphs_`, read without a lock; written under its lock.
    VerdictCache verdicts_;
};

} // namespace quorvel::core
