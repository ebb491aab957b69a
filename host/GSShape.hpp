#pragma once

// A shape of a layer: a path or a component.

#include <memory>

#include <QPainterPath>

#include "host/LayerElement.hpp"

namespace quorvel::host {

class GSShape : public LayerElement {
public:
    enum class Type { path, component };

    using LayerElement::LayerElement;

    virtual Type shapeType() const = 0;
    /// A detached copy (no layer).
    virtual std::shared_ptr<GSShape> copyShape() const = 0;
    /// The closed outlines the shape draws.
    virtual QPainterPath bezierPath() const = 0;
    /// The open outlines the shape draws.
    virtual QPainterPath openBezierPath() const = 0;

    /// The shape read from a layer's file value: a component when it names a glyph, else a path (also for a
    /// value that is no dictionary, which is kept as written).
    static std::shared_ptr<GSShape> fromPropertyList(const plist::Value& value, int formatVersion);

protected:
    GSShape(const GSShape& other) : LayerElement(other) {}
};

} // namespace quorvel::host
