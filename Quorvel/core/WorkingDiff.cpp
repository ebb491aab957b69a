#include "Quorvel/core/WorkingDiff.hpp"

#include <QtConcurrent/QtConcurrentMap>

#include <numeric>
#include <vector>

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

} // namespace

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
}

FontSnapshotState WorkingDiff::headSnapshotState() const {
    return headSnapshotState_.withLock([](const FontSnapshotState& state) { return state; });
}

void WorkingDiff::settleHeadSnapshotState(FontSnapshotState state) {
    const bool posts = !std::holds_alternative<FontSnapshotState::Loading>(state.value);
    headSnapshotState_.withLock([&](FontSnapshotState& stored) {
        if (auto* loading = std::get_if<FontSnapshotState::Loading>(&stored.value); loading && loading->task) {
            const auto* next = std::get_if<FontSnapshotState::Loading>(&state.value);
            if (!next || next->task != loading->task) {
                loading->task->cancel();
            }
        }
        stored = std::move(state);
    });
    if (posts) {
        emit HeadArchiveNotifications::shared().headArchiveDidChange(this);
    }
}

std::optional<DocumentDigest::Glyph> WorkingDiff::liveDigest(const host::GSGlyph& glyph, const std::string& name) {
    auto cached = liveGlyphDigests_.withLock([&](const auto& digests) -> std::optional<DocumentDigest::Glyph> {
        if (auto found = digests.find(name); found != digests.end()) {
            return found->second;
        }
        return std::nullopt;
    });
    const auto url = documentFileURL();
    if (!url) {
        return std::nullopt;
    }
    auto [digest, computedNow] = glyphDigest(glyph, url->string(), cached ? &*cached : nullptr);
    if (digest && computedNow) {
        liveGlyphDigests_.withLock([&](auto& digests) { digests.insert_or_assign(name, *digest); });
    }
    return digest;
}

WorkingDiff::HeadDifference WorkingDiff::headDifference(const host::GSGlyph& glyph) {
    // Hosts that cannot digest would make every glyph look added; they get no answer instead.
    if (!BuildVersions::hostCanDigest()) {
        return HeadDifference::unknown;
    }
    const auto snapshot = availableSnapshot(headSnapshotState());
    const auto name = glyph.name();
    if (!snapshot || !name) {
        return HeadDifference::unknown;
    }
    const auto head = snapshot->digest.glyphs.find(*name);
    if (head == snapshot->digest.glyphs.end()) {
        return HeadDifference::added;
    }
    const auto live = liveDigest(glyph, *name);
    if (!live) {
        return HeadDifference::unknown;
    }
    return live->hasSameContent(head->second) ? HeadDifference::unmodified : HeadDifference::modified;
}

WorkingDiff::HeadDifference WorkingDiff::headDifference(const host::GSLayer& layer) {
    // Hosts that cannot digest would make every glyph look added; they get no answer instead.
    if (!BuildVersions::hostCanDigest()) {
        return HeadDifference::unknown;
    }
    const auto snapshot = availableSnapshot(headSnapshotState());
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
    const auto headLayer = head->second.layers.find(id);
    if (headLayer == head->second.layers.end()) {
        return HeadDifference::added;
    }
    const auto live = liveDigest(*glyph, *name);
    if (!live) {
        return HeadDifference::unknown;
    }
    const auto liveLayer = live->layers.find(id);
    if (liveLayer == live->layers.end()) {
        qCCritical(log::workingDiff).noquote()
            << "no layer digest in glyph digest created for layer with ID" << toQString(layer.layerId());
        return HeadDifference::unknown;
    }
    return liveLayer->second.hash == headLayer->second.hash ? HeadDifference::unmodified : HeadDifference::modified;
}

std::optional<DocumentDigest> WorkingDiff::makeHeadDigest(const host::GSFont& font, const git::OID& fileOID,
                                                          std::string_view documentPath,
                                                          const std::function<bool()>& isCancelled) {
    const auto& glyphs = font.glyphs();
    std::vector<std::size_t> indices(glyphs.size());
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    Mutex<std::map<std::string, DocumentDigest::Glyph>> digests{{}};
    const std::string path(documentPath);
    QtConcurrent::blockingMap(indices, [&](std::size_t index) {
        const auto& glyph = glyphs[index];
        const auto name = glyph->name();
        if (!name) {
            return;
        }
        if (auto result = glyphDigest(*glyph, path, nullptr); result.digest) {
            digests.withLock([&](auto& table) { table.insert_or_assign(*name, std::move(*result.digest)); });
        }
    });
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
