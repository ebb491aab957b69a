/*
 * Compares the glyphs and layers of an open font with the same file at HEAD. updateHeadSnapshot
 * finds the blob HEAD has for the document's file and, unless it is already loaded or loading,
 * starts a load on the Git pool that digests the font and settles the state. headDifference looks
 * for a known verdict in the lock-free cache, then in the locked table of live glyphs, and only
 * then compares digests. Storing a snapshot state or a document file forgets the verdicts, and a
 * generation number keeps one begun earlier from being filed afterwards.
 */
#include "Quorvel/core/WorkingDiff.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <future>
#include <numeric>
#include <vector>

#include "foundation/BackgroundWork.hpp"
#include "foundation/CancellationError.hpp"
#include "foundation/ParallelFor.hpp"
#include "git/Commit.hpp"
#include "git/Tree.hpp"
#include "host/NotificationCenter.hpp"

#include "Quorvel/changesets/ChangesetLogging.hpp"
#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/core/BuildVersions.hpp"
#include "Quorvel/core/GlyphDigest.hpp"
#include "Quorvel/core/Logging.hpp"
#include "Quorvel/model/QtText.hpp"

namespace quorvel::core {

namespace {

// The available snapshot, kept alive by the copy; null in every other state.
std::shared_ptr<const FontSnapshot> availableSnapshot(const FontSnapshotState& state) {
    if (const auto* available = std::get_if<FontSnapshotState::Available>(&state.value)) {
        return available->snapshot;
    }
    return nullptr;
}

// HEAD updates and loads wait on each other and on the coordinator; the loads' digest loops use the global pool.
// The Git pool, apart from those loops, keeps those waits from starving them.
BackgroundGroup& headLoads() {
    // Made on first use and never destroyed, so no static destructor can take the group away from
    // a running load.
    static BackgroundGroup* const group = [] {
        auto* made = new BackgroundGroup(BackgroundPool::git);
        // Loads end before the application does: a load still running at exit would outlive what it uses.
        qAddPostRoutine([] { headLoads().waitForDone(); });
        return made;
    }();
    return *group;
}

} // namespace

// Links one load with those who replace it or wait for it. Cancelling only sets a flag that the
// load polls; waiters are released by finish, which must run exactly once because a promise can be
// fulfilled only once.
class WorkingDiff::LoadingTask : public SnapshotLoadingTask {
public:
    void cancel() override { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }
    void finish() { finished_.set_value(); }
    void waitUntilFinished() const { done_.wait(); }

private:
    std::atomic<bool> cancelled_{false};
    std::promise<void> finished_;
    // Must be declared after the promise it is taken from. Being shared, it serves several
    // waiters, and a wait begun after the finish returns at once.
    std::shared_future<void> done_ = finished_.get_future().share();
};

HeadArchiveNotifications& HeadArchiveNotifications::shared() {
    static HeadArchiveNotifications notifications;
    return notifications;
}

std::shared_ptr<WorkingDiff> WorkingDiff::make() {
    return std::shared_ptr<WorkingDiff>(new WorkingDiff());
}

std::optional<std::filesystem::path> WorkingDiff::documentFileURL() const {
    return documentFileURL_.withLock([](const auto& url) { return url; });
}

void WorkingDiff::setDocumentFileURL(std::optional<std::filesystem::path> url) {
    documentFileURL_.withLock([&](auto& stored) { stored = std::move(url); });
    forgetVerdicts();
}

FontSnapshotState WorkingDiff::headSnapshotState() const {
    return headSnapshotState_.withLock([](const FontSnapshotState& state) { return state; });
}

// An empty stop token never reports a stop, so this stores the state in every case.
void WorkingDiff::settleHeadSnapshotState(FontSnapshotState state) {
    (void)settleUnlessStopped(std::move(state), {});
}

bool WorkingDiff::settleUnlessStopped(FontSnapshotState state, const std::stop_token& stop) {
    // Read before the state is moved into the store. Beginning a load is stored silently;
    // observers hear of the settled outcomes.
    const bool posts = !std::holds_alternative<FontSnapshotState::Loading>(state.value);
    // Checked under the lock: whoever stops a re-read and then settles the state has the last word.
    const bool stored = headSnapshotState_.withLock([&](FontSnapshotState& stored) {
        if (stop.stop_requested()) {
            return false;
        }
        // A load that the new state does not name is cancelled, since its result could no longer
        // be stored. Storing the same task again leaves it running.
        if (auto* loading = std::get_if<FontSnapshotState::Loading>(&stored.value); loading && loading->task) {
            const auto* next = std::get_if<FontSnapshotState::Loading>(&state.value);
            if (!next || next->task != loading->task) {
                loading->task->cancel();
            }
        }
        stored = std::move(state);
        return true;
    });
    // Done once the lock is released, as observers may read the state and so take it again. The
    // verdicts go before the post, so that an observer asking at once is not given an old one.
    if (stored) {
        forgetVerdicts();
    }
    if (stored && posts) {
        post();
    }
    return stored;
}

// Runs on the thread that settled the state, which for a finished load is a pool thread.
void WorkingDiff::post() {
    Q_EMIT HeadArchiveNotifications::shared().headArchiveDidChange(this);
    host::NotificationCenter::defaultCenter().post(headArchiveDidChangeNotification,
                                                   static_cast<const WorkingDiff*>(this));
}

bool WorkingDiff::settleIfLoading(const SnapshotLoadingTask& task, FontSnapshotState state) {
    const bool stored = headSnapshotState_.withLock([&](FontSnapshotState& current) {
        const auto* loading = std::get_if<FontSnapshotState::Loading>(&current.value);
        // The task's identity decides: once another state has replaced the load, its late result
        // is refused and nothing is posted.
        if (!loading || loading->task.get() != &task) {
            return false;
        }
        current = std::move(state);
        return true;
    });
    if (stored) {
        forgetVerdicts();
        post();
    }
    return stored;
}

// Blocks its caller while the coordinator answers, and also while a load of the same blob is
// running. A load it starts itself is not waited for.
void WorkingDiff::updateHeadSnapshot(const std::shared_ptr<GitCoordinator>& coordinator, std::stop_token stop) {
    const auto url = documentFileURL();
    std::optional<RelativeFilePath> relative;
    if (url) {
        try {
            relative = coordinator->relativeFilePath(url->string());
        } catch (const GitCoordinator::Error&) {
            // A file outside the working tree has no HEAD version.
        }
    }
    // Reached without a document file as well as for one outside the working tree.
    if (!relative) {
        (void)settleUnlessStopped({FontSnapshotState::Unavailable{}}, stop);
        return;
    }
    const auto head = coordinator->headEntry(*relative).result();
    // The file lies in the working tree but HEAD has no entry for it. This state has no snapshot
    // either, so headDifference answers unknown.
    if (!head) {
        (void)settleUnlessStopped({FontSnapshotState::Zero{}}, stop);
        return;
    }
    const auto state = headSnapshotState();
    // The wanted blob is already being loaded, so this call waits for that load instead of
    // starting a second one. A loading state that carries another kind of task, or none, cannot be
    // waited for and is left as it is.
    if (const auto* loading = std::get_if<FontSnapshotState::Loading>(&state.value);
        loading && loading->documentFileOID == head->entry) {
        if (const auto task = std::dynamic_pointer_cast<LoadingTask>(loading->task)) {
            task->waitUntilFinished();
        }
        return;
    }
    // Compares blobs, not commits: a new commit that leaves the font file unchanged keeps the
    // snapshot.
    if (const auto snapshot = availableSnapshot(state); snapshot && snapshot->digest.fileOID == head->entry) {
        return;
    }
    auto task = std::make_shared<LoadingTask>();
    // The state names the load before the load can settle it.
    if (!settleUnlessStopped({FontSnapshotState::Loading{head->entry, task}}, stop)) {
        return;
    }
    // Finished when the pool lets go of the load, run or cancelled at quit, so that no waiter is left behind.
    std::shared_ptr<void> finishing(nullptr, [task](void*) { task->finish(); });
    // The closure owns the finishing guard, whose deleter runs although its pointer is null, and
    // it keeps this object alive for as long as the load exists.
    headLoads().start([self = shared_from_this(), coordinator, task, record = Record::ID{head->commit, *relative},
                       entry = head->entry, path = url->string(), finishing = std::move(finishing)] {
        self->loadHeadSnapshot(coordinator, task, record, entry, path);
    });
}

void WorkingDiff::loadHeadSnapshot(const std::shared_ptr<GitCoordinator>& coordinator,
                                   const std::shared_ptr<LoadingTask>& task, const Record::ID& record,
                                   const git::OID& entry, const std::string& documentPath) {
    // The file's path appears hashed, as in every log line of the plug-in.
    const auto recordText = log::hashed(record.filePath.string()) + " @ " + record.commitOID.displayCode();
    try {
        auto font = std::make_shared<const Immutable<host::GSFont>>(coordinator->cachedFont(record));
        // The coordinator is not given the task, so a cancellation during the opening of the font
        // takes effect here.
        if (task->isCancelled()) {
            throw CancellationError();
        }
        auto digest = font->withValue([&](const host::GSFont& headFont) {
            return makeHeadDigest(headFont, entry, documentPath, [&] { return task->isCancelled(); });
        });
        if (!digest) {
            throw CancellationError();
        }
        auto snapshot = std::make_shared<const FontSnapshot>(FontSnapshot{std::move(font), *std::move(digest)});
        // A newer state can replace the load after the last look at the flag; the refused store
        // then counts as a cancellation.
        if (!settleIfLoading(*task, {FontSnapshotState::Available{std::move(snapshot)}})) {
            throw CancellationError();
        }
    } catch (const CancellationError&) {
        qCCritical(log::workingDiff).noquote() << "canceled updating HEAD status for record" << toQString(recordText);
    } catch (const std::exception& error) {
        qCCritical(log::workingDiff).noquote()
            << "updating HEAD status for record" << toQString(recordText) << "failed:" << error.what();
        // A load that a newer one replaced leaves the newer one's state alone.
        settleIfLoading(*task, {FontSnapshotState::Unavailable{}});
    }
}

std::shared_ptr<const FontSnapshot> WorkingDiff::currentSnapshot() const {
    // The copied pointer keeps the snapshot alive for the caller even if the state is replaced
    // right after the lock is released.
    return headSnapshotState_.withLock([](const FontSnapshotState& state) { return availableSnapshot(state); });
}

void WorkingDiff::forgetVerdicts() {
    // The generation moves under the same lock that rememberVerdict holds, so a verdict is either
    // filed before this and outdated by it, or refused. Table entries keep their digests; their
    // verdicts no longer match the generation.
    liveGlyphs_.withLock([&](LiveGlyphs&) {
        verdictGeneration_.fetch_add(1, std::memory_order_release);
        verdicts_.clear();
    });
}

// The caller must hold the lock of the live glyphs, and the reference is good only while it does.
WorkingDiff::LiveGlyph& WorkingDiff::entryFor(LiveGlyphs& live, const host::GSGlyph& glyph, std::uint64_t changeCount) {
    auto [found, inserted] = live.byGlyph.try_emplace(&glyph);
    // A changed glyph starts over: its old digest and verdict go together, so neither can be taken
    // for the new change count.
    if (inserted || found->second.changeCount != changeCount) {
        found->second = LiveGlyph{glyph.weak_from_this(), changeCount, nullptr, 0, HeadDifference::unknown};
    }
    if (inserted && live.byGlyph.size() > live.pruneAt) {
        // Drops entries of glyphs that have ended. The entry just made is spared whatever its
        // owner says, because it is returned below.
        std::erase_if(live.byGlyph,
                      [&](const auto& entry) { return entry.first != &glyph && entry.second.owner.expired(); });
        // The table has to double before the next sweep, which keeps sweeps rare: 100 survivors
        // give a limit of 200, while 20 give the minimum of 64.
        live.pruneAt = std::max<std::size_t>(64, 2 * live.byGlyph.size());
    }
    if (inserted) {
        verdicts_.reserve(live.byGlyph.size());
    }
    return found->second;
}

// Returns null when there is no document file or no digest can be made, which both headDifference
// overloads answer with unknown.
std::shared_ptr<const DocumentDigest::Glyph> WorkingDiff::liveDigest(const host::GSGlyph& glyph,
                                                                     std::uint64_t changeCount) {
    std::shared_ptr<const DocumentDigest::Glyph> cached;
    bool current = false;
    liveGlyphs_.withLock([&](const LiveGlyphs& live) {
        const auto found = live.byGlyph.find(&glyph);
        if (found == live.byGlyph.end() || !found->second.digest) {
            return;
        }
        current = found->second.changeCount == changeCount;
        // An older state's layers may be reused only when the entry is this very glyph's, still alive.
        if (current || !found->second.owner.expired()) {
            cached = found->second.digest;
        }
    });
    const auto url = documentFileURL();
    if (!url) {
        return nullptr;
    }
    // An unchanged glyph is answered with the cached digest itself, not a copy.
    if (current && glyph.font()) {
        return cached;
    }
    // Runs outside the lock, so other threads can use the table meanwhile. Two threads may digest
    // the same glyph at once; the later store stands. A digest of an older change count is passed
    // along for its layers.
    auto [digest, computedNow] = glyphDigest(glyph, url->string(), cached.get());
    if (!digest) {
        return nullptr;
    }
    // With nothing computed anew, the cached object is kept and shared instead of being replaced
    // by an equal copy.
    auto live = computedNow || !cached ? std::make_shared<const DocumentDigest::Glyph>(*std::move(digest)) : cached;
    liveGlyphs_.withLock([&](LiveGlyphs& glyphs) { entryFor(glyphs, glyph, changeCount).digest = live; });
    return live;
}

void WorkingDiff::rememberVerdict(const host::GSGlyph& glyph, std::uint64_t changeCount, std::uint64_t generation,
                                  HeadDifference verdict) {
    liveGlyphs_.withLock([&](LiveGlyphs& live) {
        // A verdict made from a state that has changed since is not kept.
        if (generation != verdictGeneration_.load(std::memory_order_relaxed)) {
            return;
        }
        auto& entry = entryFor(live, glyph, changeCount);
        entry.verdictGeneration = generation;
        entry.verdict = verdict;
        verdicts_.store(&glyph, changeCount, static_cast<std::uint8_t>(verdict));
    });
}

WorkingDiff::HeadDifference WorkingDiff::headDifference(const host::GSGlyph& glyph) {
    // Hosts that cannot digest would make every glyph look added; they get no answer instead.
    if (!BuildVersions::hostCanDigest()) {
        return HeadDifference::unknown;
    }
    const auto changeCount = glyph.changeCount();
    // Zero stands for a miss, so a verdict filed in this cache must have a nonzero value. Unknown
    // is returned below without being filed, and the next call tries again.
    if (const auto verdict = verdicts_.find(&glyph, changeCount)) {
        return static_cast<HeadDifference>(verdict);
    }
    // Read before the state: a verdict made from a state that changes meanwhile is not kept.
    const auto generation = verdictGeneration_.load(std::memory_order_acquire);
    const auto remembered = liveGlyphs_.withLock([&](const LiveGlyphs& live) -> std::optional<HeadDifference> {
        const auto found = live.byGlyph.find(&glyph);
        // Both must match: the change count covers edits to the glyph, the generation covers a new
        // HEAD state or document file.
        if (found != live.byGlyph.end() && found->second.changeCount == changeCount &&
            found->second.verdictGeneration == verdictGeneration_.load(std::memory_order_relaxed)) {
            // Filed again where a full bucket of the lock-free cache lost it.
            verdicts_.store(&glyph, changeCount, static_cast<std::uint8_t>(found->second.verdict));
            return found->second.verdict;
        }
        return std::nullopt;
    });
    if (remembered) {
        return *remembered;
    }
    const auto snapshot = currentSnapshot();
    const auto name = glyph.name();
    if (!snapshot || !name) {
        return HeadDifference::unknown;
    }
    // Glyphs are matched by name, so one renamed to a name that HEAD lacks counts as added, and no
    // live digest is needed to tell.
    auto verdict = HeadDifference::added;
    if (const auto head = snapshot->digest.glyphs.find(*name); head != snapshot->digest.glyphs.end()) {
        const auto live = liveDigest(glyph, changeCount);
        if (!live) {
            return HeadDifference::unknown;
        }
        verdict = live->hasSameContent(head->second) ? HeadDifference::unmodified : HeadDifference::modified;
    }
    rememberVerdict(glyph, changeCount, generation, verdict);
    return verdict;
}

// Keeps no verdict per layer; repeated calls are served by the glyph digest that liveDigest
// caches.
WorkingDiff::HeadDifference WorkingDiff::headDifference(const host::GSLayer& layer) {
    // Hosts that cannot digest would make every glyph look added; they get no answer instead.
    if (!BuildVersions::hostCanDigest()) {
        return HeadDifference::unknown;
    }
    const auto snapshot = currentSnapshot();
    const auto glyph = layer.glyph();
    const auto name = glyph ? glyph->name() : std::nullopt;
    if (!snapshot || !name) {
        return HeadDifference::unknown;
    }
    const auto head = snapshot->digest.glyphs.find(*name);
    if (head == snapshot->digest.glyphs.end()) {
        return HeadDifference::added;
    }
    const LayerID id(layer.layerId());
    // Looked up before the live digest is made, so a layer that HEAD lacks is answered without
    // digesting the glyph.
    const auto headLayer = head->second.layers.find(id);
    if (headLayer == head->second.layers.end()) {
        return HeadDifference::added;
    }
    const auto live = liveDigest(*glyph, glyph->changeCount());
    if (!live) {
        return HeadDifference::unknown;
    }
    const auto liveLayer = live->layers.find(id);
    if (liveLayer == live->layers.end()) {
        qCCritical(log::workingDiff).noquote()
            << "no layer digest in glyph digest created for layer with ID" << toQString(layer.layerId());
        return HeadDifference::unknown;
    }
    // Compares this layer's hashes alone, where the glyph overload asks about the content of the
    // whole glyph digest.
    return liveLayer->second.hash == headLayer->second.hash ? HeadDifference::unmodified : HeadDifference::modified;
}

std::optional<DocumentDigest> WorkingDiff::makeHeadDigest(const host::GSFont& font, const git::OID& fileOID,
                                                          std::string_view documentPath,
                                                          const std::function<bool()>& isCancelled) {
    const auto& glyphs = font.glyphs();
    // Shared by the parallel loop. Each digest is made outside the lock, which is held only to
    // file it.
    Mutex<std::unordered_map<std::string, DocumentDigest::Glyph>> digests{{}};
    const std::string path(documentPath);
    parallelFor(BackgroundPool::parsing, glyphs.size(), [&](std::size_t index) {
        const auto& glyph = glyphs[index];
        // The table is keyed by name, so a glyph without one is left out. Should two glyphs share
        // a name, the one filed last stays.
        const auto name = glyph->name();
        if (!name) {
            return;
        }
        if (auto result = glyphDigest(*glyph, path, nullptr); result.digest) {
            digests.withLock([&](auto& table) { table.insert_or_assign(*name, std::move(*result.digest)); });
        }
    });
    // Asked once, after the loop: a cancellation does not cut the digesting short, but its result
    // is dropped.
    if (isCancelled && isCancelled()) {
        return std::nullopt;
    }
    DocumentDigest digest;
    digest.version = currentDigestVersion();
    digest.fileOID = fileOID;
    digest.glyphs = digests.withLock([](auto& table) { return std::move(table); });
    return digest;
}

} // namespace quorvel::core
