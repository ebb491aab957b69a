/*
 * Decides whether a glyph cell gets a status badge and paints it. A registered callback hands the
 * host's draw arguments to the shared reporter, which goes from layer to glyph to font to status
 * source and turns the resulting difference into an image. A missing link on that path, or a
 * difference without an image, ends the call with nothing painted.
 */
#include "Quorvel/repository-window/FontViewCellReporter.hpp"

#include <QPainter>

#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/ui-kit/MainActor.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/shell/GSCallbackHandler.hpp"

namespace quorvel {

FontViewCellReporter& FontViewCellReporter::shared() {
    static FontViewCellReporter reporter;
    return reporter;
}

std::optional<Assets::ImageName> FontViewCellReporter::badgeImage(HeadDifference difference) {
    switch (difference) {
    case HeadDifference::added:
        return Assets::ImageName::addedStatus;
    case HeadDifference::modified:
        return Assets::ImageName::modifiedStatus;
    case HeadDifference::unknown:
    case HeadDifference::unmodified:
        break;
    }
    return std::nullopt;
}

// Assumes y grows towards the maximum-y edge. A cell with left 100, top 50 and height 80 gives x =
// 94 and y = 50 + 80 - 32 + 6 = 104, so the badge ends at y = 136, 6 past the cell's edge at 130.
QRectF FontViewCellReporter::badgeRect(const QRectF& cell) {
    constexpr double overhang = 6;
    return {cell.left() - overhang, cell.top() + cell.height() - badgeSide + overhang, badgeSide, badgeSide};
}

void FontViewCellReporter::drawFontViewForeground(const host::GSCallbackArguments& arguments) const {
    Q_ASSERT(isMainThread());
    if (!Preferences::shared().showStatusIndicatorsInFontView() || !arguments.painter) {
        return;
    }
    // The badge speaks of the whole glyph; the cell's layer is only the way to it.
    std::shared_ptr<host::GSGlyph> owner = arguments.layer ? arguments.layer->glyph() : nullptr;
    // A layer without a glyph falls back to the glyph passed in. The raw pointer may borrow from
    // owner, so owner must stay in scope until drawing is done.
    const host::GSGlyph* glyph = owner ? owner.get() : arguments.glyph;
    if (!glyph) {
        return;
    }
    const auto font = glyph->font();
    if (!font) {
        return;
    }
    const auto source = statusSource(*font);
    if (!source) {
        return;
    }
    const auto image = badgeImage(source->headDifference(*glyph));
    if (!image) {
        return;
    }
    const QRectF target = badgeRect(arguments.rect);
    // A painter without a device counts as ratio 1.
    const qreal ratio = arguments.painter->device() ? arguments.painter->device()->devicePixelRatioF() : 1.0;
    // The painter belongs to the caller: save and restore keep the mode and opacity set here from
    // leaking into later drawing.
    arguments.painter->save();
    arguments.painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    arguments.painter->setOpacity(1.0);
    arguments.painter->drawImage(target, Assets::image(*image, static_cast<int>(badgeSide), ratio));
    arguments.painter->restore();
}

bool registerFontViewCellReporter(long hostVersion) {
    if (hostVersion < minimumHostVersionForFontViewBadges) {
        return false;
    }
    host::GSCallbackHandler::addCallback(
        [](const host::GSCallbackArguments& arguments) {
            FontViewCellReporter::shared().drawFontViewForeground(arguments);
        },
        host::GSDrawFontViewCallbackName);
    return true;
}

} // namespace quorvel
