#pragma once

#include <memory>

#include "host/GSLayer.hpp"

namespace quorvel::host {

/// The background of a layer: outlines and anchors stored under the layer's "background" key. It shares its
/// foreground's identity (id, master, glyph); its edits are edits of the foreground.
class GSBackgroundLayer final : public GSLayer {
public:
    GSBackgroundLayer(plist::Value dictionary, int formatVersion, const std::shared_ptr<GSLayer>& foreground)
        : GSLayer(std::move(dictionary), formatVersion), foreground_(foreground) {
        if (foreground) {
            parent_ = foreground->glyph();
        }
    }

    bool isBackground() const override { return true; }
    std::string layerId() const override {
        auto layer = foreground();
        return layer ? layer->layerId() : std::string();
    }
    std::string associatedMasterId() const override {
        auto layer = foreground();
        return layer ? layer->associatedMasterId() : std::string();
    }
    std::shared_ptr<GSLayer> foreground() const { return foreground_.lock(); }
    void setForeground(const std::shared_ptr<GSLayer>& layer) { foreground_ = layer; }

    UndoManager* undoManagerForEdits() const override {
        auto layer = foreground();
        return layer ? layer->undoManagerForEdits() : nullptr;
    }

    /// A layer's dictionary as a background stores it: without the keys that only a layer has.
    static plist::Value backgroundDictionary(plist::Value layer);

protected:
    void didChange() override;

private:
    std::weak_ptr<GSLayer> foreground_;
};

} // namespace quorvel::host
