#pragma once

// The base of what a layer holds as dictionaries: shapes, anchors, guides and hints. Edits are undoable through
// the layer's undo manager and stamp the layer (and its glyph).

#include <memory>

#include "host/PlistObject.hpp"

namespace quorvel::host {

class GSLayer;
class GSFont;

class LayerElement : public PlistObject {
public:
    using PlistObject::PlistObject;

    std::shared_ptr<GSLayer> parent() const { return parent_.lock(); }
    void setParent(const std::shared_ptr<GSLayer>& layer) { parent_ = layer; }
    std::shared_ptr<GSFont> font() const;

    UndoManager* undoManagerForEdits() const override;

    /// Rewrites the element in another file format version, for a layer of that version that it joins.
    virtual void adoptFormatVersion(int formatVersion) = 0;

protected:
    LayerElement(const LayerElement& other) : PlistObject(other) {}
    void didChange() override;

private:
    std::weak_ptr<GSLayer> parent_;
};

} // namespace quorvel::host
