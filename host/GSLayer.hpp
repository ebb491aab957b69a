#pragma once

// A layer of a glyph: its outlines (shapes), anchors, guides, hints, background and metrics, as a view over the
// layer's dictionary in the file. The content objects are made on first use (under a lock, so a font that no one
// edits can be read from several threads); the dictionary is kept up to date with every edit, so the layer's file
// representation is always at hand without further work.

#include <any>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include "host/GSMetricValue.hpp"
#include "host/PlistObject.hpp"
#include "host/TempData.hpp"

namespace quorvel::host {

class GSAnchor;
class GSBackgroundLayer;
class GSComponent;
class GSFont;
class GSFontMaster;
class GSGlyph;
class GSGuide;
class GSHint;
class GSPath;
class GSShape;
class LayerElement;

class GSLayer : public PlistObject {
public:
    /// A new empty layer (format 3 until it joins a glyph of another format).
    GSLayer();
    GSLayer(plist::Value dictionary, int formatVersion);
    ~GSLayer() override;

    // Identity

    virtual std::string layerId() const;
    /// The stored name; a master layer without one answers its master's name.
    std::optional<std::string> name() const;
    void setName(std::optional<std::string_view> name);
    /// The name shown to the user: the name, else the master's name, else the layer id.
    std::string nameUI() const;
    /// The master the layer belongs to: the stored association, else its own id (master layers).
    virtual std::string associatedMasterId() const;
    void setAssociatedMasterId(std::string_view masterId);
    std::shared_ptr<GSFontMaster> associatedFontMaster() const;
    bool isMasterLayer() const;
    /// Brace (intermediate) and bracket (alternate) layers.
    bool isSpecialLayer() const;
    bool isAnyColorLayer() const;
    virtual bool isBackground() const { return false; }

    std::shared_ptr<GSGlyph> glyph() const;
    std::shared_ptr<GSGlyph> parent() const { return glyph(); }
    /// Sets the glyph the layer resolves its components and font in; does not add it to the glyph.
    void setParent(const std::shared_ptr<GSGlyph>& glyph);
    std::shared_ptr<GSFont> font() const;

    /// When the layer was last changed (seconds since 2001-01-01 UTC); 0 when never.
    double lastUpdate() const { return lastUpdate_.load(std::memory_order_relaxed); }

    // Colour label

    /// The label colour number (0 to 11), when the colour is a label.
    std::optional<int> colorIndex() const;
    /// The colour: the label colour or the stored colour.
    std::optional<QColor> color() const;
    /// Sets a label colour; a number outside 0 to 11 removes the colour.
    void setColorIndex(int index);
    void setColor(std::optional<QColor> color);

    // Metrics

    double width() const;
    void setWidth(double width);
    std::optional<double> vertWidth() const;
    /// None takes the value away: the layer then has no vertical metric of its own.
    void setVertWidth(std::optional<double> width);
    std::optional<double> vertOrigin() const;
    void setVertOrigin(std::optional<double> origin);
    double ascender() const;
    double descender() const;
    /// The metric values of the layer's master.
    std::vector<GSMetricValue> metrics() const;

    // Content

    std::vector<std::shared_ptr<GSShape>> shapes() const;
    std::size_t countOfShapes() const;
    std::shared_ptr<GSShape> objectInShapesAtIndex(std::size_t index) const;
    void addShape(std::shared_ptr<GSShape> shape);
    void insertObject(std::shared_ptr<GSShape> shape, std::size_t index);
    void removeObjectFromShapesAtIndex(std::size_t index);
    /// Replaces every shape at once (one undo step).
    void setShapes(std::vector<std::shared_ptr<GSShape>> shapes);
    std::vector<std::shared_ptr<GSPath>> paths() const;
    std::vector<std::shared_ptr<GSComponent>> components() const;
    /// The glyph names the layer's components refer to, each once, in the order of the components.
    std::vector<std::string> componentNames() const;

    std::vector<std::shared_ptr<GSAnchor>> anchors() const;
    std::shared_ptr<GSAnchor> anchorForName(std::string_view name) const;
    /// Adds the anchor; an anchor of the same name is replaced.
    void addAnchor(std::shared_ptr<GSAnchor> anchor);
    void removeAnchorWithName(std::string_view name);
    /// Replaces every anchor at once (one undo step).
    void setAnchors(std::vector<std::shared_ptr<GSAnchor>> anchors);

    std::vector<std::shared_ptr<GSGuide>> guides() const;
    std::vector<std::shared_ptr<GSHint>> hints() const;
    void removeHint(const std::shared_ptr<GSHint>& hint);
    void setHints(std::vector<std::shared_ptr<GSHint>> hints);

    /// The background, when the layer has one.
    std::shared_ptr<GSBackgroundLayer> background() const;
    /// Makes (the content of) `layer` the background; none removes it.
    void setBackground(const std::shared_ptr<GSLayer>& layer);

    // Geometry

    /// Closed outlines, components resolved and transformed, non-zero winding.
    QPainterPath bezierPath() const;
    /// Open outlines, components resolved.
    QPainterPath openBezierPath() const;
    QPainterPath drawBezierPath() const { return bezierPath(); }
    QPainterPath drawOpenBezierPath() const { return openBezierPath(); }
    QRectF bounds() const;
    /// A detached copy whose components are replaced by their outlines.
    std::shared_ptr<GSLayer> copyDecomposedLayer() const;
    /// Replaces every component by its outlines (nested components included).
    void decomposeComponents();
    /// Merges every corner component into its path (`GSPath::decomposeCorner`) and removes its hint; corner
    /// components that cannot be placed (no glyph of that name) stay as they are.
    void decomposeCorners();
    /// Removes the overlaps of the closed outlines.
    void flattenOutlines();
    void stopUpdates() { ++updatesStopped_; }
    void startUpdates() { --updatesStopped_; }

    // Data

    template <class T> std::optional<T> tempDataForKey(std::string_view key) const { return tempData_.get<T>(key); }
    void setTempData(std::string_view key, std::any value) { tempData_.set(key, std::move(value)); }

    /// A detached deep copy: no glyph, no temporary data.
    std::shared_ptr<GSLayer> copy() const;
    /// Rewrites the layer and all it holds in another file format version, for a glyph of that version that it
    /// joins. Objects already read from it stay its objects.
    void adoptFormatVersion(int formatVersion);

    // File representation

    /// Writes the entries of the layer as the file stores them, without the braces around them (option 0). Fails
    /// when asked for another format version than the layer's.
    bool saveToFile(std::FILE* file, int formatVersion, int options, std::string* error) const;
    /// The bytes saveToFile writes.
    std::string representation() const { return plist::dictionaryBody(dict_); }

    /// The undo manager of the layer's glyph; none for a layer that only borrows its glyph (not among its layers).
    UndoManager* undoManagerForEdits() const override;
    /// The undo manager of the layer's glyph.
    UndoManager* undoManager() const { return undoManagerForEdits(); }
    std::string description() const;

protected:
    friend class GSGlyph;
    friend class LayerElement;
    friend class GSBackgroundLayer;

    GSLayer(const GSLayer& other);
    void didChange() override;
    void elementDidChange(LayerElement& element);
    void backgroundDidChange();
    /// Stamps the layer (and its glyph, with the same instant) without other changes.
    void stamp(double time);

    struct Content {
        std::vector<std::shared_ptr<GSShape>> shapes;
        std::vector<std::shared_ptr<GSAnchor>> anchors;
        std::vector<std::shared_ptr<GSGuide>> guides;
        std::vector<std::shared_ptr<GSHint>> hints;
        std::shared_ptr<GSBackgroundLayer> background;
    };
    Content& content() const;

    const char* guidesKey() const { return formatVersion_ >= 3 ? "guides" : "guideLines"; }
    void syncShapes();
    void syncAnchors();
    void syncHints();
    void registerUndo(std::function<void()> action);
    /// Replaces one list of elements in one undoable step and writes it into the dictionary.
    template <class T>
    void replaceElements(std::vector<std::shared_ptr<T>> Content::*member, std::vector<std::shared_ptr<T>> next,
                         void (GSLayer::*sync)());
    void adoptElement(LayerElement& element);

    std::weak_ptr<GSGlyph> parent_;
    std::atomic<double> lastUpdate_{0};
    int updatesStopped_ = 0;
    TempData tempData_;

    mutable std::mutex contentMutex_;
    mutable std::atomic<bool> contentReady_{false};
    mutable Content content_;
};

} // namespace quorvel::host
