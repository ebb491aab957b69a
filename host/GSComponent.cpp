#include "host/GSComponent.hpp"

#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"

namespace quorvel::host {

namespace {
// Nested components deeper than this are treated as a cycle.
thread_local int resolutionDepth = 0;
constexpr int maximumResolutionDepth = 32;
} // namespace

GSComponent::GSComponent(std::string_view componentName, QPointF position, int formatVersion)
    : GSShape(plist::makeDictionary(), formatVersion) {
    plist::setValueForKey(dict_, nameKey(), plist::makeString(componentName));
    if (!position.isNull()) {
        if (formatVersion >= 3) {
            plist::setValueForKey(dict_, "pos", plist::makePoint(position.x(), position.y(), 3));
        } else {
            plist::setValueForKey(dict_, "transform",
                                  plist::Value(std::string_view("{1, 0, 0, 1, " + plist::numberText(position.x()) +
                                                                ", " + plist::numberText(position.y()) + "}")));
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
    return name && font ? font->glyphForName(*name) : nullptr;
}

QTransform GSComponent::transform() const {
    if (formatVersion_ < 3) {
        auto values = plist::numbers(valueForKey("transform").value_or(plist::Value()));
        if (values.size() == 6) {
            return QTransform(values[0], values[1], values[2], values[3], values[4], values[5]);
        }
        return {};
    }
    QTransform transform;
    if (auto pos = valueForKey("pos")) {
        if (auto point = plist::point(*pos)) {
            transform.translate(point->first, point->second);
        }
    }
    if (auto angle = numberForKey("angle")) {
        transform.rotate(*angle);
    }
    if (auto scale = valueForKey("scale")) {
        if (auto factors = plist::point(*scale)) {
            transform.scale(factors->first, factors->second);
        }
    }
    return transform;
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
    const auto t = transform();
    std::string text = "{" + plist::numberText(t.m11()) + ", " + plist::numberText(t.m12()) + ", " +
                       plist::numberText(t.m21()) + ", " + plist::numberText(t.m22()) + ", " +
                       plist::numberText(position.x()) + ", " + plist::numberText(position.y()) + "}";
    writeKey("transform", plist::Value(std::string_view(text)));
}

int GSComponent::alignment() const {
    return static_cast<int>(numberForKey("alignment").value_or(0));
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
    if (auto same = glyph->layerForId(layer->layerId())) {
        return same;
    }
    return glyph->layerForId(layer->associatedMasterId());
}

QPainterPath GSComponent::bezierPath() const {
    auto layer = componentLayer();
    if (!layer || resolutionDepth >= maximumResolutionDepth) {
        return {};
    }
    ++resolutionDepth;
    QPainterPath path = transform().map(layer->bezierPath());
    --resolutionDepth;
    return path;
}

QPainterPath GSComponent::openBezierPath() const {
    auto layer = componentLayer();
    if (!layer || resolutionDepth >= maximumResolutionDepth) {
        return {};
    }
    ++resolutionDepth;
    QPainterPath path = transform().map(layer->openBezierPath());
    --resolutionDepth;
    return path;
}

} // namespace quorvel::host
