#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QTransform>

#include "host/FormatConversion.hpp"
#include "host/GSShape.hpp"

namespace quorvel::host {

class GSGlyph;
class GSLayer;

/// A shape that draws another glyph of the font, by name, transformed. Format 3 stores "ref", "pos", "scale" and
/// "angle"; format 2 "name" and a "transform" text "{a, b, c, d, tx, ty}".
class GSComponent final : public GSShape {
public:
    GSComponent(plist::Value dictionary, int formatVersion) : GSShape(std::move(dictionary), formatVersion) {}
    GSComponent(std::string_view componentName, QPointF position, int formatVersion = 3);

    Type shapeType() const override { return Type::component; }
    std::shared_ptr<GSShape> copyShape() const override { return copy(); }
    std::shared_ptr<GSComponent> copy() const;

    std::optional<std::string> componentName() const;
    void setComponentName(std::string_view name);
    /// The glyph of the font that the component draws.
    std::shared_ptr<GSGlyph> component() const;

    QTransform transform() const;
    QPointF position() const;
    void setPosition(QPointF position);
    int alignment() const;
    void setAlignment(int alignment);

    /// The layer of the component glyph that this component draws in its layer's master.
    std::shared_ptr<GSLayer> componentLayer() const;
    QPainterPath bezierPath() const override;
    QPainterPath openBezierPath() const override;

    void adoptFormatVersion(int formatVersion) override {
        dict_ = formats::component(dict_, formatVersion_, formatVersion);
        formatVersion_ = formatVersion;
    }

private:
    GSComponent(const GSComponent& other) : GSShape(other) {}
    const char* nameKey() const { return formatVersion_ >= 3 ? "ref" : "name"; }
};

} // namespace quorvel::host
