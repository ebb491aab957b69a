/*
 * Derives a font master's display name, preview image and vertical metrics from its stored values,
 * and draws icons for style names. The metric getters go through metric(), which in format 2
 * searches the list that metricValues() builds from the master's own keys, and in format 3 pairs
 * the master's stored values with the font's metrics by index. Format 3 lookups therefore need the
 * owning font. icon() uses the ascender and descender found this way to fit a glyph into the
 * image, while namedIcon() needs no master data.
 */
#include "host/GSFontMaster.hpp"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "host/GSLayer.hpp"

#include "host/GSGlyph.hpp"

#include "host/AxisValues.hpp"
#include "host/GSFont.hpp"
#include "host/GSMetric.hpp"

namespace quorvel::host {

// A stored name wins as it is, even when empty. Otherwise the name is joined from the parts,
// leaving out empty ones and "Regular": weight "Bold" with width "Condensed" gives "Bold
// Condensed", and no remaining part gives "Regular".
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

// Draws "n", else "H", else the first glyph with an outline in this master's layer. Answers a null
// image without a font, with a size of zero or less, or when no glyph has an outline.
QImage GSFontMaster::icon(int size) const {
    auto font = this->font();
    if (!font || size <= 0) {
        return {};
    }
    // Set by each outlineOf call, so after the search it is the layer the outline came from; its
    // advance width is needed for centring below.
    std::shared_ptr<GSLayer> layer;
    auto outlineOf = [&](const std::shared_ptr<GSGlyph>& glyph) {
        layer = glyph ? glyph->layerForId(id()) : nullptr;
        return layer ? layer->bezierPath() : QPainterPath();
    };
    QPainterPath outline = outlineOf(font->glyphForName("n"));
    if (outline.isEmpty()) {
        outline = outlineOf(font->glyphForName("H"));
    }
    // The test for an empty outline comes before each step, so the search stops at the first hit
    // and `layer` is not replaced by a later glyph's.
    for (std::size_t i = 0; outline.isEmpty() && i < font->countOfGlyphs(); ++i) {
        outline = outlineOf(font->glyphAtIndex(i));
    }
    if (outline.isEmpty()) {
        return {};
    }
    const double ascender = ascenderForLayer(layer.get());
    const double descender = descenderForLayer(layer.get());
    // A height of zero or less cannot give a scale, so the em size stands in, with the top then
    // placed at 0.8 em.
    const double em = ascender - descender > 0 ? ascender - descender : font->unitsPerEm();
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Font units have y up; the glyph is centred on its advance width.
    const double scale = size / em;
    painter.translate(size / 2.0, 0);
    painter.scale(scale, -scale);
    // Brings the ascender to the top edge and the descender to the bottom. With size 32, ascender
    // 800 and descender -200 the scale is 0.032 and the baseline lands at y = 25.6.
    painter.translate(-layer->width() / 2, -(ascender - descender > 0 ? ascender : em * 0.8));
    painter.fillPath(outline, Qt::black);
    return image;
}

// The name is split at underscores and spaces, and each part must match a word exactly, including
// case; one unknown part gives a null image. "Bold_Condensed" gives weight 700 and stretch 75. Of
// several weights or widths the last one counts.
QImage GSFontMaster::namedIcon(std::string_view iconName, int size) {
    struct Word {
        std::string_view text;
        int weight;  // 0: leaves the weight
        int stretch; // 0: leaves the width
    };
    static constexpr Word words[] = {
        {"Hairline", 100, 0},  {"Thin", 100, 0},     {"ExtraLight", 200, 0}, {"UltraLight", 200, 0},
        {"Light", 300, 0},     {"Regular", 400, 0},  {"Book", 400, 0},       {"Medium", 500, 0},
        {"SemiBold", 600, 0},  {"DemiBold", 600, 0}, {"Bold", 700, 0},       {"ExtraBold", 800, 0},
        {"UltraBold", 800, 0}, {"Black", 900, 0},    {"Heavy", 900, 0},      {"Condensed", 0, 75},
        {"Compressed", 0, 62}, {"Narrow", 0, 75},    {"Extended", 0, 125},   {"Expanded", 0, 125},
        {"Wide", 0, 125},      {"Italic", 0, 0},     {"Oblique", 0, 0},
    };
    if (iconName.empty() || size <= 0) {
        return {};
    }
    int weight = 400;
    int stretch = 100;
    bool italic = false;
    std::size_t start = 0;
    // The bound includes the size itself, so a trailing separator yields one more, empty part,
    // which matches no word and rejects the name.
    while (start <= iconName.size()) {
        const auto end = std::min(iconName.find_first_of("_ ", start), iconName.size());
        const std::string_view part = iconName.substr(start, end - start);
        const auto found =
            std::find_if(std::begin(words), std::end(words), [&](const Word& w) { return w.text == part; });
        if (found == std::end(words)) {
            return {};
        }
        weight = found->weight ? found->weight : weight;
        stretch = found->stretch ? found->stretch : stretch;
        italic = italic || part == "Italic" || part == "Oblique";
        start = end + 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setPixelSize(std::max(1, size * 3 / 4));
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setStretch(stretch);
    font.setItalic(italic);
    QPainterPath letter;
    letter.addText(0, 0, font, QStringLiteral("n"));
    // A font without the weight or width still shows it: heavier outlines are stroked thicker, and the letter is
    // scaled narrower or wider about its centre.
    const QRectF bounds = letter.boundingRect();
    QTransform shape;
    // The calls apply to the letter in reverse: it is centred on the origin, scaled, slanted, then
    // moved to the middle of the image. Reordering them would shift the letter off centre.
    shape.translate(size / 2.0, size / 2.0);
    if (italic) {
        shape.shear(-0.2, 0);
    }
    shape.scale(stretch / 100.0, 1);
    shape.translate(-bounds.center().x(), -bounds.center().y());
    painter.setTransform(shape);
    painter.fillPath(letter, Qt::black);
    if (weight > 400) {
        // The pen grows with weight and image size: at size 32, weight 700 gives a width of 1.5
        // and weight 900 gives 2.5, before the transform's scaling.
        painter.strokePath(letter, QPen(Qt::black, (weight - 400) / 200.0 * size / 32.0));
    }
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
        // Stored values carry no title of their own; the index links them to the font's metrics,
        // so both lists must keep the same order. Values without a matching metric, or without a
        // font, are still returned, but get no title here.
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
    // Heights are compared exactly and the first matching zone counts: a zone of (700, 10) gives a
    // cap height of 700 an overshoot of 10, but does nothing for 701.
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
    // Parallel to `keys`: an entry added there needs its default at the same index here.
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

// Format 2 matches on the titles set in metricValues(), so changing one there also breaks the
// getters below. Format 3 takes the first metric of the type that has no filter.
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
            // A stored entry without a position counts as 0, not as missing, so the callers'
            // fallbacks do not apply to it.
            return plist::numberForKey(stored[i], "pos").value_or(0);
        }
    }
    return std::nullopt;
}

// The layer does not affect the result. The fallback serves a format 3 master that has no font, no
// unfiltered metric of this type or no stored value for it.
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
    // The format 2 list from metricValues() has no italic angle, so metric() would find none; the
    // key is read directly.
    if (formatVersion_ < 3) {
        return numberForKey("italicAngle").value_or(0);
    }
    return metric("italic angle").value_or(0);
}

} // namespace quorvel::host
