/*
 * Collects what a restoration needs: the glyph, layer and font to be changed, their counterparts
 * in the other version, and the session and record they come from. The info is made either from a
 * finished comparison or from a single layer, in which case the session's active version supplies
 * the counterparts and the result goes through the same checks. Both ways give null when a
 * required part is absent.
 */
#include "Quorvel/restoration/RestorationInfo.hpp"

#include "Quorvel/core/FontExtensions.hpp"
#include "Quorvel/core/LayerLookups.hpp"
#include "host/GSBackgroundLayer.hpp"

namespace quorvel {

// The base font is held weakly by the comparison, so it is locked first and the info then keeps it
// alive. Both names are checked before they are dereferenced below.
std::shared_ptr<RestorationInfo> RestorationInfo::make(const core::ComparisonInfo& comparison) {
    auto baseFont = comparison.baseFont.lock();
    if (!baseFont || !comparison.baseGlyph || !comparison.baseLayer || !comparison.compGlyph || !comparison.compLayer) {
        return nullptr;
    }
    auto baseName = comparison.baseGlyph->name();
    auto restorationName = comparison.compGlyph->name();
    auto restorationFont = comparison.compGlyph->font();
    if (!baseName || !restorationName || !restorationFont) {
        return nullptr;
    }
    auto info = std::make_shared<RestorationInfo>();
    info->session = comparison.session;
    info->record = comparison.record;
    info->baseGlyph_ = comparison.baseGlyph;
    info->baseGlyphName_ = *baseName;
    info->baseLayer_ = comparison.baseLayer;
    info->baseFont_ = std::move(baseFont);
    info->restorationGlyph_ = comparison.compGlyph;
    info->restorationGlyphName_ = *restorationName;
    info->restorationLayer_ = comparison.compLayer;
    info->restorationFont_ = std::move(restorationFont);
    return info;
}

// Uses the committer's time, read as seconds since the epoch, not the author's.
QDateTime RestorationInfo::versionDate() const {
    return QDateTime::fromSecsSinceEpoch(record.commit.committer.time.time_since_epoch().count());
}

std::shared_ptr<RestorationInfo> RestorationInfo::forLayer(const std::shared_ptr<host::GSLayer>& layer) {
    std::shared_ptr<host::GSLayer> base = layer;
    // A background stands for its foreground layer, so the lookups below work on that one; a
    // background without a foreground is used as it is.
    if (auto background = std::dynamic_pointer_cast<host::GSBackgroundLayer>(layer)) {
        if (auto foreground = background->foreground()) {
            base = foreground;
        }
    }
    auto glyph = base ? base->glyph() : nullptr;
    auto font = glyph ? glyph->font() : nullptr;
    if (!glyph || !glyph->name() || !font) {
        return nullptr;
    }
    auto session = core::sessionOfFont(*font);
    auto version = session ? session->activeVersion().value() : std::nullopt;
    if (!version) {
        return nullptr;
    }
    // The version's font is reached only inside withValue, and the matching glyph is handed out as
    // the result.
    auto restorationGlyph = version->font.withValue(
        [&](const host::GSFont& versionFont) { return core::matchingGlyph(versionFont, *glyph); });
    // One check covers both lookups, because a glyph that was not found leaves the layer null too.
    auto restorationLayer = restorationGlyph ? core::matchingLayer(*restorationGlyph, *base) : nullptr;
    if (!restorationLayer) {
        return nullptr;
    }
    core::ComparisonInfo comparison{session,          version->record, font, glyph, base, version->font,
                                    restorationGlyph, restorationLayer};
    return make(comparison);
}

} // namespace quorvel
