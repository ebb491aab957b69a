/*
 * Places another glyph's outline in a layer. The component holds only a name and a placement in
 * its dictionary; drawing looks up the glyph in the font, picks its matching layer, takes that
 * layer's outline and maps it by the transform. Without a font, parent layer, glyph or matching
 * layer the outline is empty.
 */
#include "host/GSComponent.hpp"

#include "foundation/CheckedConversion.hpp"
#include "host/ComponentResolution.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"

namespace quorvel::host {

GSComponent::GSComponent(std::string_view componentName, QPointF position, int formatVersion)
    : GSShape(plist::makeDictionary(), formatVersion) {
    plist::setValueForKey(dict_, nameKey(), plist::makeString(componentName));
    // A component at the origin stores no placement; in format 2, transform() then answers the
    // identity.
    if (!position.isNull()) {
        if (formatVersion >= 3) {
            plist::setValueForKey(dict_, "pos", plist::makePoint(position.x(), position.y(), 3));
        } else {
            plist::setValueForKey(dict_, "transform",
                                  formats::transformText(QTransform::fromTranslate(position.x(), position.y())));
        }
    }
}

std::shared_ptr<GSComponent> GSComponent::copy() const {
    return std::shared_ptr<GSComponent>(new GSComponent(*this));
}

std::optional<std::string> GSComponent::componentName() const {
    return textForKey(nameKey());
}

void GSComponent::setComponentName(std::string_view name) {
    writeText(nameKey(), name);
}

std::shared_ptr<GSGlyph> GSComponent::component() const {
    auto name = componentName();
    auto font = this->font();
    // Looked up by name on each call, so the answer follows the font's present glyphs and is null
    // when none has the name.
    return name && font ? font->glyphForName(*name) : nullptr;
}

QTransform GSComponent::transform() const {
    if (formatVersion_ < 3) {
        auto values = plist::numbers(valueForKey("transform").value_or(plist::Value()));
        // Any count other than six numbers is read as the identity, not as a partial matrix.
        if (values.size() == 6) {
            return QTransform(values[0], values[1], values[2], values[3], values[4], values[5]);
        }
        return {};
    }
    return formats::transformFromParts(dict_);
}

QPointF GSComponent::position() const {
    const auto t = transform();
    return {t.dx(), t.dy()};
}

void GSComponent::setPosition(QPointF position) {
    if (formatVersion_ >= 3) {
        writeKey("pos",
                 position.isNull() ? std::nullopt : std::optional(plist::makePoint(position.x(), position.y(), 3)));
        return;
    }
    // The text holds the whole matrix, so its other four numbers are carried over: "{2, 0, 0, 2,
    // 10, 0}" moved to (30, 5) becomes "{2, 0, 0, 2, 30, 5}".
    const auto t = transform();
    writeKey("transform",
             formats::transformText(QTransform(t.m11(), t.m12(), t.m21(), t.m22(), position.x(), position.y())));
}

int GSComponent::alignment() const {
    return integralPart<int>(numberForKey("alignment").value_or(0)).value_or(0);
}

void GSComponent::setAlignment(int alignment) {
    writeNumber("alignment", alignment == 0 ? std::nullopt : std::optional<double>(alignment));
}

std::shared_ptr<GSLayer> GSComponent::componentLayer() const {
    auto glyph = component();
    auto layer = parent();
    if (!glyph || !layer) {
        return nullptr;
    }
    // The layer's own id is tried first, then its master's, for a layer whose id the other glyph
    // does not have. In a background both ids are the foreground's.
    if (auto same = glyph->layerForId(layer->layerId())) {
        return same;
    }
    return glyph->layerForId(layer->associatedMasterId());
}

namespace {

/// The component layer's outline drawn by `draw`, resolved or remembered for this request, then transformed.
QPainterPath resolvedOutline(const GSComponent& component, ComponentResolution::Outline outline,
                             QPainterPath (GSLayer::*draw)() const) {
    auto layer = component.componentLayer();
    if (!layer) {
        return {};
    }
    auto path = ComponentResolution::resolved<QPainterPath>(component.parent().get(), layer.get(), outline,
                                                            [&] { return (*layer.*draw)(); });
    // The transform is applied after resolving, so the resolved outline stays free of this
    // component's own placement.
    return path ? component.transform().map(*path) : QPainterPath();
}

} // namespace

QPainterPath GSComponent::bezierPath() const {
    return resolvedOutline(*this, ComponentResolution::Outline::closed, &GSLayer::bezierPath);
}

QPainterPath GSComponent::openBezierPath() const {
    return resolvedOutline(*this, ComponentResolution::Outline::open, &GSLayer::openBezierPath);
}

} // namespace quorvel::host
