#pragma once

// The preview of a glyph diff: the source version's glyph beside the target version's. Each side chooses which
// layer to show (the layer the outline's selection touches, else the fallback layer of the preview state, else
// the layer of the font's default master), snapshots it and draws it with the selected parts highlighted, its
// name underneath. A side resolves its layer again only when its glyph object or the selection changes.

#include "Quorvel/diff-container/DiffPreviewState.hpp"
#include "Quorvel/diff-container/GlyphsUI.hpp"
#include "Quorvel/diff-container/Resource.hpp"
#include "foundation/Delta.hpp"
#include "foundation/Immutable.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "plist/PropertyListPathSet.hpp"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QLabel;

namespace quorvel {

class LayerView;

using GlyphResource = Resource<Immutable<host::GSGlyph>>;

class LayerDiffSideView final : public QWidget {
    Q_OBJECT

public:
    /// The layer a side shows and what of it is selected.
    struct LayerInfo {
        struct NamePart {
            std::string text;
            bool bold;
            friend bool operator==(const NamePart&, const NamePart&) = default;
        };
        /// The caption: a master layer's name in bold; another layer of a master the master's name in bold, a
        /// space and its own name (bold for special and colour layers); any other layer its name.
        std::vector<NamePart> displayName;
        /// The layer's position in the glyph's layers (what the index components of "layers" carry).
        std::size_t index;
        std::string layerId;
        PropertyList::PathSet selectedPaths;

        static LayerInfo make(const host::GSLayer& layer, std::size_t index, PropertyList::PathSet selectedPaths);
        QString displayNameHTML() const;
    };

    class ResolveLayerError : public std::runtime_error {
    public:
        enum class Kind { noGlyphFont, layerIndexOutOfRange, missingDefaultLayer };
        explicit ResolveLayerError(Kind kind);
        Kind kind;
    };

    LayerDiffSideView(DeltaSide side, DiffPreviewState* state, QWidget* parent = nullptr);

    /// A new glyph; resolves again when it is another host glyph or the resource's case changed.
    void setGlyph(GlyphResource glyph);

    DeltaSide side() const { return side_; }
    const GlyphResource& glyph() const { return glyph_; }
    const std::optional<LayerInfo>& layerInfo() const { return layerInfo_; }
    const Resource<GlyphsUI::Layer>& layer() const { return layer_; }
    LayerView* canvas() const { return canvas_; }
    QLabel* caption() const { return caption_; }
    /// Which side this is, above the canvas: the committed version (source) or the working file (target).
    QLabel* sideTitle() const { return sideTitle_; }
    /// How many times the side resolved its layer.
    int resolutionCount() const { return resolutions_; }

    /// The layer information for a glyph, the selection of the outline and the fallback position, on a side.
    static std::optional<LayerInfo> layerInfo(const host::GSGlyph& glyph, DeltaSide side,
                                              const std::vector<PropertyList::Diff::Path>& selection,
                                              const std::optional<PropertyList::Diff::PathComponent::Index>& fallback);
    /// The snapshot of the layer the information names, or of the default master's layer without information.
    static GlyphsUI::Layer resolveLayer(const host::GSGlyph& glyph, const std::optional<LayerInfo>& info);

private:
    void changeUnitMayHaveChanged();
    void resolve();

    DeltaSide side_;
    QPointer<DiffPreviewState> state_;
    GlyphResource glyph_ = GlyphResource::none();
    std::optional<std::pair<GlyphResource, std::vector<PropertyList::Diff::Path>>> resolvedUnit_;
    std::optional<LayerInfo> layerInfo_;
    Resource<GlyphsUI::Layer> layer_ = Resource<GlyphsUI::Layer>::none();
    LayerView* canvas_;
    QLabel* caption_;
    QLabel* sideTitle_;
    int resolutions_ = 0;
};

class LayerDiffView final : public QWidget {
    Q_OBJECT

public:
    explicit LayerDiffView(DiffPreviewState* state, QWidget* parent = nullptr);

    void setGlyphs(GlyphResource source, GlyphResource target);
    LayerDiffSideView* sourceView() const { return source_; }
    LayerDiffSideView* targetView() const { return target_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LayerDiffSideView* source_;
    LayerDiffSideView* target_;
};

} // namespace quorvel
