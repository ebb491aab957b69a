/*
 * Turns a glyph and the outline's selection into a picture and a caption for each of two sides,
 * and lays the sides out next to each other. A new glyph or a changed selection goes through
 * changeUnitMayHaveChanged(), which keeps the pair in resolvedUnit_ and calls resolve() only when
 * it differs from the last one. There layerInfo() picks a layer, resolveLayer() snapshots it, and
 * the result goes to the canvas and the caption. Both sides read the same preview state but
 * resolve on their own, so one can fail or still be loading while the other shows its layer.
 */
#include "Quorvel/diff-container/LayerDiffView.hpp"

#include "Quorvel/diff-container/LayerView.hpp"
#include "Quorvel/ui-kit/Assets.hpp"
#include "Quorvel/ui-kit/Logging.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <map>

namespace quorvel {

namespace {

using Index = PropertyList::Diff::PathComponent::Index;

// Empty when the index has no position on that side; layerInfo() then ignores the index instead of
// borrowing the other side's position.
std::optional<std::int64_t> positionOn(const Index& index, DeltaSide side) {
    return side == DeltaSide::source ? index.sourcePosition() : index.targetPosition();
}

const char* errorText(LayerDiffSideView::ResolveLayerError::Kind kind) {
    switch (kind) {
    case LayerDiffSideView::ResolveLayerError::Kind::noGlyphFont:
        return "noGlyphFont";
    case LayerDiffSideView::ResolveLayerError::Kind::layerIndexOutOfRange:
        return "layerIndexOutOfRange";
    case LayerDiffSideView::ResolveLayerError::Kind::missingDefaultLayer:
        return "missingDefaultLayer";
    }
    return "unknown";
}

} // namespace

LayerDiffSideView::ResolveLayerError::ResolveLayerError(Kind kind) : std::runtime_error(errorText(kind)), kind(kind) {}

LayerDiffSideView::LayerInfo LayerDiffSideView::LayerInfo::make(const host::GSLayer& layer, std::size_t index,
                                                                PropertyList::PathSet selectedPaths) {
    LayerInfo info{{}, index, layer.layerId(), std::move(selectedPaths)};
    const auto font = layer.font();
    const auto masterId = layer.associatedMasterId();
    // Stays null without a font or a master id, which leads to the plain, non-bold name below
    // unless the layer is itself a master layer.
    const auto master = font && !masterId.empty() ? font->fontMasterForId(masterId) : nullptr;
    if (layer.isMasterLayer()) {
        info.displayName = {{layer.nameUI(), true}};
    } else if (master) {
        // The space belongs to the second part, so master "Bold" with an ordinary layer "Alt"
        // becomes "<b>Bold</b> Alt" in displayNameHTML().
        info.displayName = {{master->name(), true},
                            {" " + layer.nameUI(), layer.isSpecialLayer() || layer.isAnyColorLayer()}};
    } else {
        info.displayName = {{layer.nameUI(), false}};
    }
    return info;
}

QString LayerDiffSideView::LayerInfo::displayNameHTML() const {
    QString html;
    for (const auto& part : displayName) {
        // The caption label renders rich text, so a name such as "A<B" has to be escaped before
        // the bold tags go around it.
        const QString text = QString::fromStdString(part.text).toHtmlEscaped();
        html += part.bold ? QStringLiteral("<b>%1</b>").arg(text) : text;
    }
    return html;
}

std::optional<LayerDiffSideView::LayerInfo>
LayerDiffSideView::layerInfo(const host::GSGlyph& glyph, DeltaSide side,
                             const std::vector<PropertyList::Diff::Path>& selection,
                             const std::optional<PropertyList::Diff::PathComponent::Index>& fallback) {
    // The selected paths below "layers"/position, grouped by the position on this side.
    std::map<std::int64_t, std::vector<PropertyList::Diff::Path>> remainders;
    for (const auto& path : selection) {
        if (path.size() < 2 || !path[0].keyValue() || path[0].keyValue()->value() != "layers" ||
            !path[1].indexValue()) {
            continue;
        }
        // Only what follows the layer's index is kept: "layers"/3/"shapes"/0 is filed under 3 as
        // "shapes"/0. The canvas looks up keys such as "shapes" at the top of the set, so the
        // first two steps must go.
        if (const auto position = positionOn(*path[1].indexValue(), side)) {
            remainders[*position].emplace_back(path.begin() + 2, path.end());
        }
    }
    const auto count = glyph.countOfLayers();
    // The fallback counts only when no selected path has a layer position on this side. If there
    // are such positions but all lie out of range, the result is empty and resolveLayer() turns to
    // the default master's layer.
    if (remainders.empty()) {
        const auto position = fallback ? positionOn(*fallback, side) : std::nullopt;
        if (!position || *position < 0 || std::uint64_t(*position) >= count) {
            return std::nullopt;
        }
        const auto layer = glyph.objectInLayersAtIndex(std::size_t(*position));
        return layer ? std::optional(LayerInfo::make(*layer, std::size_t(*position), {})) : std::nullopt;
    }
    // The host's sorted list yields layers, not positions, so ids link the two. emplace() keeps
    // the first entry and the map runs in ascending order, so the lowest position wins if two
    // layers share an id.
    std::map<std::string, std::int64_t> positionsById;
    for (const auto& [position, paths] : remainders) {
        if (position < 0 || std::uint64_t(position) >= count) {
            qCCritical(log::common, "layer index %lld outside range for layer count %lld; skipping",
                       static_cast<long long>(position), static_cast<long long>(count));
            continue;
        }
        if (const auto layer = glyph.objectInLayersAtIndex(std::size_t(position))) {
            positionsById.emplace(layer->layerId(), position);
        }
    }
    // When several layers are touched, the host's sort order decides, not the position. With 2 and
    // 5 selected and layer 5 sorted first, 5 is shown, with only the paths below 5 highlighted.
    for (const auto& layer : glyph.sortedLayers()) {
        if (!layer) {
            continue;
        }
        const auto found = positionsById.find(layer->layerId());
        if (found != positionsById.end()) {
            const auto& paths = remainders[found->second];
            return LayerInfo::make(*layer, std::size_t(found->second), PropertyList::PathSet(paths, side));
        }
    }
    return std::nullopt;
}

// Throws ResolveLayerError when there is no font, no default layer, or nothing at the given index;
// resolve() catches it. A missing master is no error, as GlyphsUI::Layer::make() takes a null one.
GlyphsUI::Layer LayerDiffSideView::resolveLayer(const host::GSGlyph& glyph, const std::optional<LayerInfo>& info) {
    const auto font = glyph.font();
    if (!font) {
        throw ResolveLayerError(ResolveLayerError::Kind::noGlyphFont);
    }
    if (!info) {
        const auto master = font->defaultFontMaster(0);
        const auto layer = glyph.layerForId(master ? master->id() : std::string());
        if (!layer) {
            throw ResolveLayerError(ResolveLayerError::Kind::missingDefaultLayer);
        }
        return GlyphsUI::Layer::make(*font, master.get(), *layer);
    }
    if (glyph.countOfLayers() <= info->index) {
        throw ResolveLayerError(ResolveLayerError::Kind::layerIndexOutOfRange);
    }
    const auto layer = glyph.objectInLayersAtIndex(info->index);
    if (!layer) {
        throw ResolveLayerError(ResolveLayerError::Kind::layerIndexOutOfRange);
    }
    return GlyphsUI::Layer::make(*font, layer->associatedFontMaster().get(), *layer);
}

LayerDiffSideView::LayerDiffSideView(DeltaSide side, DiffPreviewState* state, QWidget* parent)
    : QWidget(parent), side_(side), state_(state), canvas_(new LayerView(side)), caption_(new QLabel),
      sideTitle_(new QLabel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Set apart by name and size so that it reads as a heading for the canvas below.
    layout->setSpacing(0);
    // The layer captions of both sides are often the same name: the title tells the sides apart.
    sideTitle_->setObjectName(QStringLiteral("layerDiffSideTitle"));
    sideTitle_->setText(side == DeltaSide::source ? tr("Committed Version") : tr("Working File"));
    sideTitle_->setAlignment(Qt::AlignCenter);
    sideTitle_->setContentsMargins(8, 4, 8, 0);
    sideTitle_->setForegroundRole(QPalette::PlaceholderText);
    QFont titleFont = sideTitle_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 0.9);
    sideTitle_->setFont(titleFont);
    layout->addWidget(sideTitle_);
    layout->addWidget(canvas_, 1);
    caption_->setTextFormat(Qt::RichText);
    caption_->setAlignment(Qt::AlignCenter);
    // A fixed height gives an empty caption the same room as a filled one, so the canvas does not
    // change its size when a layer name comes or goes.
    caption_->setFixedHeight(30);
    caption_->setContentsMargins(8, 0, 8, 0);
    caption_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(caption_);
    setMinimumWidth(0);
    if (state_) {
        connect(state_, &DiffPreviewState::selectedHandlePathsDidChange, this, [this] { changeUnitMayHaveChanged(); });
    }
    // resolvedUnit_ is still empty here, so this first call always resolves and brings canvas and
    // caption into a defined state before any glyph is set.
    changeUnitMayHaveChanged();
}

void LayerDiffSideView::setGlyph(GlyphResource glyph) {
    glyph_ = std::move(glyph);
    changeUnitMayHaveChanged();
}

void LayerDiffSideView::changeUnitMayHaveChanged() {
    // Without a state object, or once it has been destroyed and the QPointer has become null, the
    // selection counts as empty.
    auto unit =
        std::make_pair(glyph_, state_ ? state_->selectedHandlePaths() : std::vector<PropertyList::Diff::Path>{});
    if (resolvedUnit_ && *resolvedUnit_ == unit) {
        return;
    }
    // Must be stored before resolve() runs, which reads the selection from resolvedUnit_.
    resolvedUnit_ = std::move(unit);
    resolve();
}

void LayerDiffSideView::resolve() {
    ++resolutions_;
    const auto* glyph = glyph_.value();
    if (!glyph) {
        // Clearing the information empties the caption and the highlights too, so nothing of the
        // previous glyph stays visible while the next one loads.
        layerInfo_ = std::nullopt;
        layer_ = glyph_.isLoading() ? Resource<GlyphsUI::Layer>::loading() : Resource<GlyphsUI::Layer>::none();
    } else {
        const auto& selection = resolvedUnit_->second;
        const auto fallback = state_ ? state_->fallbackLayerIndex() : std::nullopt;
        layerInfo_ = glyph->withValue(
            [&](const host::GSGlyph& hostGlyph) { return layerInfo(hostGlyph, side_, selection, fallback); });
        try {
            layer_ = Resource<GlyphsUI::Layer>::available(
                glyph->withValue([&](const host::GSGlyph& hostGlyph) { return resolveLayer(hostGlyph, layerInfo_); }));
        } catch (const ResolveLayerError& error) {
            const std::string name = glyph->withValue(
                [](const host::GSGlyph& hostGlyph) { return hostGlyph.name().value_or(hostGlyph.description()); });
            qCCritical(log::common, "cannot resolve layer for glyph %s: %s", ("Resource(" + name + ")").c_str(),
                       error.what());
            // layerInfo_ is left as it is, so the caption can still name a layer whose drawing
            // failed. Exceptions of other types are not caught here.
            layer_ = Resource<GlyphsUI::Layer>::none();
        }
    }
    canvas_->setSubject(layer_);
    canvas_->setSelection(layerInfo_ ? layerInfo_->selectedPaths : PropertyList::PathSet());
    caption_->setText(layerInfo_ ? layerInfo_->displayNameHTML() : QString());
}

LayerDiffView::LayerDiffView(DiffPreviewState* state, QWidget* parent)
    : QWidget(parent), source_(new LayerDiffSideView(DeltaSide::source, state)),
      target_(new LayerDiffSideView(DeltaSide::target, state)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Equal stretch factors share out the width evenly between the sides.
    layout->addWidget(source_, 1);
    layout->addWidget(target_, 1);
}

void LayerDiffView::setGlyphs(GlyphResource source, GlyphResource target) {
    source_->setGlyph(std::move(source));
    target_->setGlyph(std::move(target));
}

// Painted once behind both sides, since the canvases draw only the layer itself and leave the area
// around it untouched.
void LayerDiffView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Assets::color(Assets::ColorName::previewCanvasBackground, palette()));
}

} // namespace quorvel
