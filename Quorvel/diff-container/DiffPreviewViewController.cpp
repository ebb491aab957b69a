/*
 * Feeds the layer view with the HEAD version and the open version of the glyph a diff is about,
 * and collapses the preview when there is none to show. updatePreview reads the owner's
 * presentation, takes the source glyph from the HEAD snapshot and the target glyph from the live
 * font, and puts a fallback layer index into the shared state. While the snapshot loads, the
 * source is shown as loading and the update runs again once the working diff announces a change.
 */
#include "Quorvel/diff-container/DiffPreviewViewController.hpp"

#include "Quorvel/core/Session.hpp"
#include "Quorvel/core/WorkingDiff.hpp"
#include "Quorvel/diff-container/DiffVisualViewController.hpp"
#include "Quorvel/diff-container/LayerDiffView.hpp"
#include "Quorvel/diff-view/DiffItemMappings.hpp"
#include "diff-tree/ArrayDiffItem.hpp"
#include "diff-tree/DictionaryDiffItem.hpp"
#include "diff-tree/StringDiffItem.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/shell/GSDocument.hpp"

#include <QVBoxLayout>

namespace quorvel {

namespace {

using Index = DiffPreviewState::Index;

/// The target value of an item's "layerId" element when it is a dictionary with a single string there.
std::optional<std::string> layerIdOf(DiffItem& item) {
    auto dictionary = item.asItem<DictionaryDiffItem>();
    if (!dictionary) {
        return std::nullopt;
    }
    auto identifier = dictionary->nonReplacementItem<StringDiffItem>("layerId");
    if (!identifier) {
        return std::nullopt;
    }
    return std::string(identifier->value(DeltaSide::target).value());
}

// An item whose path is empty or ends in something other than an index has no position in an
// array, hence the empty result.
std::optional<Index> lastIndexOf(const DiffItem& item) {
    const auto path = item.path();
    if (path.empty() || !path.back().indexValue()) {
        return std::nullopt;
    }
    return *path.back().indexValue();
}

} // namespace

// The layer view receives the state, so state_ must be initialised first, which the order of the
// members in the class decides. The view is made without a parent; adding it to the layout hands
// it to this widget.
DiffPreviewViewController::DiffPreviewViewController(DiffVisualViewController* owner)
    : QWidget(owner), owner_(owner), state_(new DiffPreviewState(this)), layerDiffView_(new LayerDiffView(state_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(layerDiffView_);
}

DiffPreviewViewController::~DiffPreviewViewController() {
    // Ends the wait before the members are destroyed, as the connected callback uses them.
    disconnect(snapshotWait_);
}

// Picks the layer to show while nothing is selected. It tries the layer of the presentation
// affinity, then the first changed item listed with a layer id, then the default master of the
// live font. An index that lacks one side is completed from the listed items. The result is empty
// when the diff has no layers array.
std::optional<Index> DiffPreviewViewController::fallbackLayerIndex(const std::shared_ptr<DiffItem>& root,
                                                                   const OutlineDiff::Environment& environment,
                                                                   const host::GSFont& liveFont) {
    auto dictionary = root ? root->asItem<DictionaryDiffItem>() : nullptr;
    auto layers = dictionary ? dictionary->nonReplacementItem<ArrayDiffItem>("layers") : nullptr;
    if (!layers) {
        return std::nullopt;
    }
    // The layers as the outline lists them.
    auto mode = ArrayDiffItem::ItemsDisplayMode::changed();
    if (environment.mappings) {
        if (auto listed = environment.mappings->childItemsDisplayModes.match(layers->symbolicPath())) {
            mode = *listed;
        }
    }
    std::vector<std::shared_ptr<DiffItem>> displayed;
    for (const auto& item : layers->items(mode, environment.itemContext.userInfo)) {
        displayed.push_back(item);
    }
    // Searches the array's own items rather than the displayed ones, so the search does not depend
    // on the outline's display mode.
    const auto indexOfLayer = [&](const std::string& id) -> std::optional<Index> {
        for (const auto& item : layers->items()) {
            if (item && layerIdOf(*item) == id) {
                if (const auto index = lastIndexOf(*item)) {
                    return index;
                }
            }
        }
        return std::nullopt;
    };

    std::optional<Index> start;
    if (environment.presentationAffinity) {
        start = indexOfLayer(environment.presentationAffinity->layerID);
    }
    if (!start) {
        for (const auto& item : displayed) {
            if (item->status() == DiffItem::Status::equal) {
                continue;
            }
            // An item without a layer id is passed over; the first one with an id ends the search,
            // whether or not an index is found for it.
            if (const auto id = layerIdOf(*item)) {
                start = indexOfLayer(*id);
                break;
            }
        }
    }
    if (!start) {
        if (const auto master = liveFont.defaultFontMaster(0)) {
            start = indexOfLayer(master->id());
        }
    }

    std::optional<std::int64_t> source = start ? start->sourcePosition() : std::nullopt;
    std::optional<std::int64_t> target = start ? start->targetPosition() : std::nullopt;
    if (start && source && target) {
        return start;
    }
    // Fills the side that the chosen layer lacks. A layer found only in the target at position 3
    // keeps target 3 and takes its source from the first listed item that has one, say 0. With no
    // chosen layer both sides are filled this way, possibly from different items.
    for (const auto& item : displayed) {
        const auto index = lastIndexOf(*item);
        if (!index) {
            continue;
        }
        if (!source && (!start || start->kind() == Index::Kind::target)) {
            source = index->sourcePosition();
        }
        if (!target && (!start || start->kind() == Index::Kind::source)) {
            target = index->targetPosition();
        }
        if (source && target) {
            break;
        }
    }
    return Index::make(source, target);
}

void DiffPreviewViewController::collapse(DiffVisualViewController::NoPreviewReason reason) {
    // The glyphs are dropped as well, so that the collapsed view does not hold on to those of the
    // previous diff.
    layerDiffView_->setGlyphs(GlyphResource::none(), GlyphResource::none());
    if (owner_) {
        owner_->setPreviewCollapsed(true, reason);
    }
}

void DiffPreviewViewController::waitForHeadSnapshot(const void* workingDiff) {
    if (snapshotWait_) {
        return; // one wait serves every update made while the same snapshot loads
    }
    snapshotWait_ =
        connect(&core::HeadArchiveNotifications::shared(), &core::HeadArchiveNotifications::headArchiveDidChange, this,
                [this, workingDiff](const core::WorkingDiff* changed) {
                    if (changed != workingDiff) {
                        return;
                    }
                    // The wait is cleared before the update, because the update may find a
                    // snapshot loading again and waitForHeadSnapshot returns early while a
                    // connection is held.
                    disconnect(snapshotWait_);
                    snapshotWait_ = {};
                    updatePreview();
                });
}

void DiffPreviewViewController::updatePreview() {
    if (!owner_ || !owner_->presentation()) {
        collapse();
        return;
    }
    const auto& environment = owner_->presentation()->content.environment;
    const auto& session = environment.session;
    const auto document = session ? session->document() : nullptr;
    const auto liveFont = document ? document->font() : nullptr;
    // Tested ahead of the font, so a diff that is not about a glyph collapses with the default
    // reason even when no font is open.
    if (environment.baseLocation.kind != DiffBaseLocation::Kind::glyph || !environment.baseLocation.glyphNames) {
        collapse();
        return;
    }
    if (!liveFont) {
        collapse(DiffVisualViewController::NoPreviewReason::fontNotOpen);
        return;
    }
    const auto& names = *environment.baseLocation.glyphNames;

    auto source = GlyphResource::none();
    if (names.source()) {
        // The session is set here, since the live font was reached through it. The working diff
        // may still be null, and the default state then stands in for its own.
        const auto& workingDiff = session->workingDiff();
        const auto snapshotState = workingDiff ? workingDiff->headSnapshotState() : FontSnapshotState{};
        if (std::holds_alternative<FontSnapshotState::Loading>(snapshotState.value)) {
            source = GlyphResource::loading();
            waitForHeadSnapshot(workingDiff.get());
        } else if (const auto* available = std::get_if<FontSnapshotState::Available>(&snapshotState.value);
                   available && available->snapshot && available->snapshot->font) {
            const auto glyph = available->snapshot->font->part<host::GSGlyph>(
                [&](const host::GSFont& font) { return font.glyphForName(*names.source()).get(); });
            if (glyph) {
                source = GlyphResource::available(*glyph);
            }
        }
    }
    auto target = GlyphResource::none();
    if (names.target()) {
        if (auto glyph = liveFont->glyphForName(*names.target())) {
            target = GlyphResource::available(Immutable<host::GSGlyph>(std::shared_ptr<const host::GSGlyph>(glyph)));
        }
    }
    // The index goes into the shared state first, so that it already belongs to this diff when the
    // layer view gets the new glyphs.
    state_->setFallbackLayerIndex(fallbackLayerIndex(owner_->rootDiffItem(), environment, *liveFont));
    layerDiffView_->setGlyphs(std::move(source), std::move(target));
    owner_->setPreviewCollapsed(false);
}

} // namespace quorvel
