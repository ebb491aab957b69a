#pragma once

// A shape of a layer: a path or a component.

#include <memory>
#include <optional>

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

    /// The shape read from a layer's file value. Format 2 keeps paths and components in lists of their own, so
    /// `type` says which; in format 3 a shape that names a glyph is a component. Anything else is a path (also a
    /// value that is no dictionary, which is kept as written).
    static std::shared_ptr<GSShape> fromPropertyList(const plist::Value& value, int formatVersion,
                                                     std::optional<Type> type = std::nullopt);

protected:
    GSShape(const GSShape& other) : LayerElement(other) {}
};

} // namespace quorvel::host
