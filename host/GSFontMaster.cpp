#include "host/GSFontMaster.hpp"

#include <QPainter>
#include <QPainterPath>

#include "host/GSLayer.hpp"

#include "host/GSGlyph.hpp"

#include "host/AxisValues.hpp"
#include "host/GSFont.hpp"
#include "host/GSMetric.hpp"

namespace quorvel::host {

std::string GSFontMaster::name() const {
    if (auto stored = textForKey("name")) {
        return *stored;
    }
    std::string name;
    for (const char* key : {"weight", "width", "custom"}) {
        auto part = textForKey(key);
        if (part && !part->empty() && *part != "Regular") {
            name += (name.empty() ? "" : " ") + *part;
        }
    }
    return name.empty() ? "Regular" : name;
}

QImage GSFontMaster::icon(int size) const {
    auto font = this->font();
    if (!font || size <= 0) {
        return {};
    }
    std::shared_ptr<GSLayer> layer;
    auto outlineOf = [&](const std::shared_ptr<GSGlyph>& glyph) {
        layer = glyph ? glyph->layerForId(id()) : nullptr;
        return layer ? layer->bezierPath() : QPainterPath();
    };
    QPainterPath outline = outlineOf(font->glyphForName("n"));
    if (outline.isEmpty()) {
        outline = outlineOf(font->glyphForName("H"));
    }
    for (std::size_t i = 0; outline.isEmpty() && i < font->countOfGlyphs(); ++i) {
        outline = outlineOf(font->glyphAtIndex(i));
    }
    if (outline.isEmpty()) {
        return {};
    }
    const double ascender = ascenderForLayer(layer.get());
    const double descender = descenderForLayer(layer.get());
    const double em = ascender - descender > 0 ? ascender - descender : font->unitsPerEm();
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Font units have y up; the glyph is centred on its advance width.
    const double scale = size / em;
    painter.translate(size / 2.0, 0);
    painter.scale(scale, -scale);
    painter.translate(-layer->width() / 2, -(ascender - descender > 0 ? ascender : em * 0.8));
    painter.fillPath(outline, Qt::black);
    return image;
}

std::optional<double> GSFontMaster::axisValueValueForId(std::string_view axisId) const {
    return axisValueForId(font().get(), dict_, formatVersion_, axisId);
}

std::vector<GSMetricValue> GSFontMaster::metricValues() const {
    std::vector<GSMetricValue> values;
    auto font = this->font();
    if (formatVersion_ >= 3) {
        const auto stored = plist::elementsForKey(dict_, "metricValues");
        const auto metrics = font ? font->metrics().value_or(std::vector<std::shared_ptr<GSMetric>>{})
                                  : std::vector<std::shared_ptr<GSMetric>>{};
        for (std::size_t i = 0; i < stored.size(); ++i) {
            GSMetricValue value;
            value.position = plist::numberForKey(stored[i], "pos").value_or(0);
            value.overshoot = plist::numberForKey(stored[i], "over").value_or(0);
            if (i < metrics.size()) {
                value.title = metrics[i]->name().value_or(metrics[i]->typeName());
            }
            values.push_back(std::move(value));
        }
        return values;
    }
    // Format 2: the metrics are keys of the master; overshoots come from the alignment zones at their height.
    std::vector<std::pair<double, double>> zones;
    for (const auto& zone : plist::elementsForKey(dict_, "alignmentZones")) {
        if (auto point = plist::point(zone)) {
            zones.push_back(*point);
        }
    }
    auto overshoot = [&](double position) {
        for (const auto& [at, size] : zones) {
            if (at == position) {
                return size;
            }
        }
        return 0.0;
    };
    const std::pair<const char*, const char*> keys[] = {{"ascender", "ascender"},
                                                        {"capHeight", "cap height"},
                                                        {"xHeight", "x-height"},
                                                        {"", "baseline"},
                                                        {"descender", "descender"}};
    const double defaults[] = {800, 700, 500, 0, -200};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        GSMetricValue value;
        value.position = *keys[i].first ? numberForKey(keys[i].first).value_or(defaults[i]) : 0;
        value.overshoot = overshoot(value.position);
        value.title = keys[i].second;
        values.push_back(std::move(value));
    }
    return values;
}

std::optional<double> GSFontMaster::metric(std::string_view type) const {
    if (formatVersion_ < 3) {
        for (const auto& value : metricValues()) {
            if (value.title == type) {
                return value.position;
            }
        }
        return std::nullopt;
    }
    auto font = this->font();
    if (!font) {
        return std::nullopt;
    }
    const auto metrics = font->metrics().value_or(std::vector<std::shared_ptr<GSMetric>>{});
    const auto stored = plist::elementsForKey(dict_, "metricValues");
    for (std::size_t i = 0; i < metrics.size() && i < stored.size(); ++i) {
        if (metrics[i]->typeName() == type && !metrics[i]->hasFilter()) {
            return plist::numberForKey(stored[i], "pos").value_or(0);
        }
    }
    return std::nullopt;
}

double GSFontMaster::ascenderForLayer(const GSLayer*) const {
    return metric("ascender").value_or(800);
}
double GSFontMaster::descenderForLayer(const GSLayer*) const {
    return metric("descender").value_or(-200);
}
double GSFontMaster::xHeightForLayer(const GSLayer*) const {
    return metric("x-height").value_or(500);
}
double GSFontMaster::capHeightForLayer(const GSLayer*) const {
    return metric("cap height").value_or(700);
}

double GSFontMaster::italicAngleForLayer(const GSLayer*) const {
    if (formatVersion_ < 3) {
        return numberForKey("italicAngle").value_or(0);
    }
    return metric("italic angle").value_or(0);
}

} // namespace quorvel::host
