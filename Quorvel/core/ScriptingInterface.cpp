/*
 * Answers script queries about a font by finding its session on the main thread and reading state,
 * versions or records from it. Results are handed out as new wrappers, so callers hold copies
 * rather than the session's own values. Loading a version is the one asynchronous path: it is
 * queued on the main thread, fetches the font on a background pool and reports back on the main
 * thread. The two changeset calls share one start, which takes a cached changeset and the
 * document's file, and then match its names with the live glyphs and layers.
 */
#include "Quorvel/core/ScriptingInterface.hpp"

#include <QCoreApplication>
#include <QPointer>

#include "Quorvel/changesets/ChangesetStore.hpp"
#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/core/LayerLookups.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/model/TaskFailure.hpp"
#include "Quorvel/platform/BackgroundThreads.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "foundation/Precondition.hpp"
#include "host/shell/FontScripting.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSScripting.hpp"

namespace quorvel::core::QuorvelInterface {

namespace {

// Every query in this file reaches its session through here, so this one assertion covers the main
// thread rule for them.
std::shared_ptr<Session> sessionOf(const host::GSFont& font) {
    QUORVEL_ASSERT_MAIN_THREAD();
    return sessionOfFont(font);
}

// Copies status and colour and leaves the live objects null, since those depend on the open font
// and are filled in by the caller.
RawChangeInfo rawInfo(const FontChangeset::Info& info) {
    RawChangeInfo raw;
    raw.status = static_cast<int>(info.status);
    // A raw value that is not a label colour is no usable index, so the field stays empty.
    if (info.sourceColor.isLabel()) {
        raw.sourceColorIndex = info.sourceColor.rawValue;
    }
    return raw;
}

// The record's changeset and the document's file: what both changeset calls start from.
struct ChangesetStart {
    FontChangeset changeset;
    // Needed to compute a live layer's storage name, which is what the changeset's layer keys are
    // compared with.
    std::filesystem::path file;
};
std::optional<ChangesetStart> changesetStart(const QuorvelRecord& record, const host::GSFont& font) {
    const auto session = sessionOf(font);
    const auto document = session ? session->document() : nullptr;
    // Each step guards the next, so a missing session, document or file ends here with nothing.
    const auto file = document ? document->fileURL() : std::nullopt;
    if (!file) {
        return std::nullopt;
    }
    // A cache miss is not followed by a computation, which keeps the call short on the main
    // thread. A script may thus get nothing for a record whose changeset has not been cached yet.
    auto changeset = ChangesetStore::memoryCache().value(ChangesetStore::key(record.record()));
    if (!changeset) {
        return std::nullopt;
    }
    return ChangesetStart{*std::move(changeset), *file};
}

} // namespace

std::int64_t documentStateOfFont(const host::GSFont& font) {
    const auto session = sessionOf(font);
    // The enumerator's number is passed to scripts as it is, so the order of the state kinds is
    // part of the scripting interface.
    return session ? static_cast<std::int64_t>(session->documentState().kind) : 0;
}

std::shared_ptr<QuorvelVersion> activeVersionOfFont(const host::GSFont& font) {
    const auto session = sessionOf(font);
    const auto version = session ? session->activeVersion().value() : std::nullopt;
    return version ? std::make_shared<QuorvelVersion>(*version) : nullptr;
}

std::optional<std::vector<std::shared_ptr<QuorvelRecord>>> availableRecordsForFont(const host::GSFont& font) {
    const auto session = sessionOf(font);
    if (!session) {
        return std::nullopt;
    }
    std::vector<std::shared_ptr<QuorvelRecord>> records;
    for (const auto& record : session->records()) {
        records.push_back(std::make_shared<QuorvelRecord>(record));
    }
    return records;
}

// Returns before the completion can run, even when the failure is known at once, because the work
// is queued. The font is not captured; the coordinator, the record and the completion are all that
// the later steps use.
bool loadVersionForRecord(const host::GSFont& font, const QuorvelRecord& record, LoadCompletion completion) {
    const auto session = sessionOf(font);
    if (!session) {
        return false;
    }
    // Started on a later turn, as a task of its own; the completion always runs on the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [coordinator = session->coordinator(), record = record.record(), completion = std::move(completion)] {
            // A session can exist without a coordinator. This is reported through the completion,
            // since true has already been returned.
            if (!coordinator) {
                completion(nullptr, std::make_exception_ptr(Session::NoRepositoryError()));
                return;
            }
            // The background step gets just the record's id. The continuation uses the application
            // object as context, which brings it back to the main thread, and it takes the future
            // itself so that it also runs after a failed load.
            qt::runInBackground(BackgroundPool::git, [coordinator, id = record.id()] {
                return coordinator->cachedFont(id);
            }).then(QCoreApplication::instance(), [record, completion](QFuture<Immutable<host::GSFont>> loaded) {
                try {
                    // result() rethrows an exception from the background step, which leads to the
                    // handler below.
                    completion(std::make_shared<QuorvelVersion>(Version{record, loaded.result()}), nullptr);
                } catch (...) {
                    // The load's own failure, not the wrapper it crossed threads in.
                    completion(nullptr, TaskFailure::unwrapped(std::current_exception()));
                }
            });
        },
        Qt::QueuedConnection);
    return true;
}

std::optional<RawChangeset> rawGlyphChangesetOfRecord(const QuorvelRecord& record, const host::GSFont& font) {
    const auto start = changesetStart(record, font);
    if (!start) {
        return std::nullopt;
    }
    RawChangeset result;
    for (const auto& [name, change] : start->changeset.glyphs) {
        RawGlyphChange entry{rawInfo(change.info), {}};
        // Null when the open font no longer has the glyph. The entry is kept all the same, with
        // its layers but without live objects.
        entry.info.liveGlyph = font.glyphForName(name);
        // Indexing the live layers by storage name once spares a search through all of them for
        // each changed layer. If two layers share a storage name, the later one is used.
        std::map<std::string, std::shared_ptr<host::GSLayer>> liveLayers;
        if (entry.info.liveGlyph) {
            for (const auto& layer : entry.info.liveGlyph->layers()) {
                liveLayers.insert_or_assign(storageLayerName(*layer, start->file), layer);
            }
        }
        for (const auto& [key, info] : change.layers) {
            auto layerEntry = rawInfo(info);
            if (const auto live = liveLayers.find(key.rawValue()); live != liveLayers.end()) {
                layerEntry.liveLayer = live->second;
            }
            entry.layers.emplace(key.rawValue(), std::move(layerEntry));
        }
        result.emplace(name, std::move(entry));
    }
    return result;
}

std::optional<GlyphChangeset> glyphChangesetOfRecord(const QuorvelRecord& record, const host::GSFont& font) {
    const auto start = changesetStart(record, font);
    if (!start) {
        return std::nullopt;
    }
    GlyphChangeset result;
    for (const auto& [name, change] : start->changeset.glyphs) {
        const auto glyph = font.glyphForName(name);
        // Unlike the raw changeset, this one is keyed by live glyphs, so a name the font does not
        // have is dropped.
        if (!glyph) {
            continue;
        }
        // Two changeset names may resolve to the same glyph object. The first one met supplies the
        // layers and later ones are skipped, which keeps every glyph to a single pair.
        const bool seen =
            std::any_of(result.begin(), result.end(), [&](const auto& pair) { return pair.first == glyph; });
        if (seen) {
            continue;
        }
        std::vector<std::shared_ptr<host::GSLayer>> layers;
        // Walking the glyph's sorted layers, not the changeset's, gives the result their order.
        // Changed layers the font lacks drop out, so the list can be empty while the glyph is
        // still reported.
        for (const auto& layer : glyph->sortedLayers()) {
            if (change.layers.contains(LayerID(storageLayerName(*layer, start->file)))) {
                layers.push_back(layer);
            }
        }
        result.emplace_back(glyph, std::move(layers));
    }
    return result;
}

} // namespace quorvel::core::QuorvelInterface
