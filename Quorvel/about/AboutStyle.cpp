/*
 * Derives the colours and fonts of the About windows from a widget's palette, a base font or a
 * pixel size. The functions keep no state: each one reads its arguments and returns a new value,
 * or changes a copy of the widget's palette and sets it back. Views call the display colours first
 * and build faded or accented texts from the resulting palette.
 */
#include "Quorvel/about/AboutStyle.hpp"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QTextLayout>

#include <QWidget>
#include <optional>

#include "Quorvel/ui-kit/Assets.hpp"

namespace quorvel::about {

QColor accentColor(const QWidget& widget) {
    return Assets::color(Assets::ColorName::displayAccent, widget.palette());
}

QColor backgroundColor(const QWidget& widget) {
    return Assets::color(Assets::ColorName::displayBackground, widget.palette());
}

// Keeps the palette's text colour and lowers only its opacity to 55 percent, so the result follows
// light and dark palettes alike.
QColor secondaryColor(const QWidget& widget) {
    QColor color = widget.palette().color(QPalette::WindowText);
    color.setAlphaF(0.55);
    return color;
}

void setTextColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    // Both roles are set because widgets differ in the one they draw text with: labels use
    // WindowText, entry fields use Text.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

void applyDisplayColors(QWidget& widget) {
    widget.setAutoFillBackground(true);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, backgroundColor(widget));
    palette.setColor(QPalette::Highlight, accentColor(widget));
    palette.setColor(QPalette::Link, accentColor(widget));
    widget.setPalette(palette);
}

QFont scaledFont(const QFont& base, qreal factor, QFont::Weight weight) {
    QFont font = base;
    // A QFont carries its size either in pixels or in points, and the unused one reads -1, so the
    // unit in use is the one to scale. A 13 pixel base at factor 2.0 becomes 26 pixels.
    if (base.pixelSize() > 0) {
        font.setPixelSize(qRound(base.pixelSize() * factor));
    } else {
        font.setPointSizeF(base.pointSizeF() * factor);
    }
    font.setWeight(weight);
    return font;
}

QFont titleFont(const QFont& base) {
    return scaledFont(base, 2.0);
}

QFont serifFont(int size, QFont::Weight weight) {
    QFont font(QStringLiteral("serif"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

QFont systemFont(int size, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

QFont fontForLanguage(const QFont& font, const QString& languageIdentifier) {
    const QString identifier = languageIdentifier.toLower().replace(u'_', u'-');
    std::optional<QFontDatabase::WritingSystem> system;
    // Traditional Chinese is tested before the general "zh-" prefix, which would otherwise claim
    // it. "zh_TW" is normalised to "zh-tw" and gives Traditional, while "zh-Hans" or a bare "zh"
    // falls through to Simplified.
    if (identifier == u"zh-hant" || identifier.startsWith(u"zh-hant-") || identifier == u"zh-tw" ||
        identifier == u"zh-hk" || identifier == u"zh-mo") {
        system = QFontDatabase::TraditionalChinese;
    } else if (identifier == u"zh" || identifier.startsWith(u"zh-")) {
        system = QFontDatabase::SimplifiedChinese;
    } else if (identifier == u"ja" || identifier.startsWith(u"ja-")) {
        system = QFontDatabase::Japanese;
    } else if (identifier == u"ko" || identifier.startsWith(u"ko-")) {
        system = QFontDatabase::Korean;
    }
    if (!system) {
        return font;
    }
    const QStringList families = QFontDatabase::families(*system);
    if (families.isEmpty()) {
        return font;
    }
    QFont typeset = font;
    // The font's own family stays first, so letters it has keep their look and the language's
    // family fills in the rest.
    typeset.setFamilies({font.family(), families.front()});
    return typeset;
}

bool isDrawable(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    // Glyph runs come only from laid-out lines; without this line the loop would see none and
    // every text would pass. An empty text has no glyphs and counts as drawable.
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        for (const quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0) { // the font's missing-glyph box
                return false;
            }
        }
    }
    return true;
}

} // namespace quorvel::about
