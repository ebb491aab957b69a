#pragma once

// How each glyph and layer of an open font stands against the document's file in HEAD: the HEAD snapshot (the
// HEAD font with a digest of each glyph) compared with digests of the live glyphs, which are cached and
// validated by the host's change stamps.
//
//     auto diff = WorkingDiff::make();
//     diff->setDocumentFileURL(path);
//     diff->settleHeadSnapshotState({FontSnapshotState::Available{snapshot}});
//     if (diff->headDifference(glyph) == WorkingDiff::HeadDifference::modified) { ... }

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>

#include <QObject>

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
    /// name. Computes the live digest on the calling thread, outside every lock.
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
    /// The live digest of a glyph that HEAD has, computed or taken from the cache; nothing without file URL or
    /// digest.
    std::shared_ptr<const DocumentDigest::Glyph> liveDigest(const host::GSGlyph& glyph, const std::string& name);

    Mutex<std::optional<std::filesystem::path>> documentFileURL_{std::nullopt};
    Mutex<FontSnapshotState> headSnapshotState_{FontSnapshotState{}};
    Mutex<std::unordered_map<std::string, std::shared_ptr<const DocumentDigest::Glyph>>> liveGlyphDigests_{{}};
};

} // namespace quorvel::core
