/*
 * Sets a letter with Qt's text layout, extracts the outline of its first glyph and draws two such
 * outlines against each other as a comparison. Both glyphPath overloads share the same layout step
 * and differ in axis direction and scaling. The cell sample chooses a letter by locale, outlines
 * it in two variants of the system font and hands both to the preview drawing, which places and
 * paints them. A letter that cannot be set travels up as an empty optional.
 */
#include "Quorvel/comparison/GlyphSample.hpp"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QTransform>

#include "Quorvel/comparison/ComparisonDrawing.hpp"
#include "Quorvel/comparison/LayerPlacement.hpp"
#include "Quorvel/ui-kit/FeaturedFont.hpp"

namespace quorvel {
namespace {

struct SetGlyph {
    QRawFont font;
    /// y down, baseline at 0, in pixels of `font`.
    QPainterPath outline;
};

// The first glyph of the first run of a single line, with the font the layout used for it.
std::optional<SetGlyph> firstGlyph(const QString& text, const QFont& font) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid()) {
        return std::nullopt;
    }
    const auto runs = line.glyphRuns(0, 1);
    if (runs.isEmpty() || runs.front().glyphIndexes().isEmpty()) {
        return std::nullopt;
    }
    const QGlyphRun& run = runs.front();
    // Glyph indexes are only meaningful in the font that produced them, so the run's own font is
    // used, which may be a fallback. The requested font steps in only when the run's font is
    // invalid.
    QRawFont used = run.rawFont();
    if (!used.isValid()) {
        used = QRawFont::fromFont(font);
    }
    QPainterPath outline = used.pathForGlyph(run.glyphIndexes().front());
    if (outline.isEmpty()) {
        return std::nullopt;
    }
    return SetGlyph{used, std::move(outline)};
}

QFont systemFontAtCellSize() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Sized in pixels, so that passing cellFontSize to glyphPath matches the font's real size and
    // the scale there reduces to rectangle height over x-height.
    font.setPixelSize(int(GlyphSample::cellFontSize));
    return font;
}

} // namespace

std::optional<QPainterPath> GlyphSample::glyphPath(const QString& text, const QFont& font) {
    const auto glyph = firstGlyph(text, font);
    if (!glyph) {
        return std::nullopt;
    }
    // Upright, the descender line (below the baseline by the descent) on y = 0.
    return QTransform(1, 0, 0, -1, 0, glyph->font.descent()).map(glyph->outline);
}

std::optional<QPainterPath> GlyphSample::glyphPath(const QString& text, const QFont& font, const QRectF& xHeightIn,
                                                   double fontSize, double baseline) {
    const auto glyph = firstGlyph(text, font);
    // Both values are divisors below. Written as !(x > 0), the tests reject NaN as well as zero
    // and negative values.
    if (!glyph || !(glyph->font.xHeight() > 0) || !(fontSize > 0)) {
        return std::nullopt;
    }
    // For a 52 pixel font with an x-height of 26, a fontSize of 52 and a rectangle 30 high, s is 2
    // * 30 / 52, about 1.154, which brings the x-height to 30.
    const double s = (glyph->font.pixelSize() / glyph->font.xHeight()) * (xHeightIn.height() / fontSize);
    // The layout's outline already points down.
    return QTransform(s, 0, 0, s, 0, baseline).map(glyph->outline);
}

void GlyphSample::drawComparisonPreview(QPainter& painter, const QPainterPath& base,
                                        const std::optional<QPainterPath>& comparison, const LayoutAlignment& alignment,
                                        LayoutDirection direction, const ComparisonTheme& theme, const QRectF& rect) {
    const std::optional<QRectF> comparisonBounds =
        comparison ? std::optional<QRectF>(comparison->boundingRect()) : std::nullopt;
    const PreviewPlacement placement =
        previewPlacement(alignment, direction, comparisonBounds, rect, base.boundingRect());
    std::optional<ComparisonOutline> placed;
    if (comparison) {
        QPainterPath moved = comparison->translated(placement.comparison);
        // An empty outline is treated like a missing one, so placed stays unset and the base is
        // drawn alone.
        if (!moved.isEmpty()) {
            placed = ComparisonOutline{std::move(moved), nullptr, 0, placement.comparison};
        }
    }
    // Save and restore keep the antialiasing hint from reaching whatever the caller paints next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    drawComparisonSections(painter, base.translated(placement.base), placed, theme, 1);
    painter.restore();
}

QString GlyphSample::sampleLetter(std::string_view scriptCode, std::string_view languageCode) {
    static const QString cyrillicYa = QStringLiteral("\u044F");
    static const QString greekSigma = QStringLiteral("\u03C3");
    static const QString latinO = QStringLiteral("o");
    // A script, when known, decides alone.
    if (!scriptCode.empty()) {
        // "Latn" together with "ru" therefore gives "o", although the language alone would give
        // the Cyrillic letter.
        return scriptCode == "Cyrl" ? cyrillicYa : scriptCode == "Grek" ? greekSigma : latinO;
    }
    return languageCode == "ru" ? cyrillicYa : languageCode == "el" ? greekSigma : latinO;
}

QString GlyphSample::sampleLetter(const QLocale& locale) {
    // AnyScript and AnyLanguage become empty strings, which the other overload reads as no code
    // given.
    const QString script = locale.script() == QLocale::AnyScript ? QString() : QLocale::scriptToCode(locale.script());
    const QString language =
        locale.language() == QLocale::AnyLanguage ? QString() : QLocale::languageToCode(locale.language());
    return sampleLetter(script.toStdString(), language.toStdString());
}

// Starts from the same system font and size as the comparison font, so the two differ only in the
// requested weight (870 against 700) and width (110 against 70).
QFont GlyphSample::cellBaseFont() {
    return FeaturedFont(systemFontAtCellSize()).addingVariations({{Tag("wght"), 870}, {Tag("wdth"), 110}}).font();
}

QFont GlyphSample::cellComparisonFont() {
    return FeaturedFont(systemFontAtCellSize()).addingVariations({{Tag("wght"), 700}, {Tag("wdth"), 70}}).font();
}

void GlyphSample::drawAnchorCellSample(QPainter& painter, QSizeF size, LayoutAnchor anchor,
                                       const ComparisonTheme& theme, const QLocale& locale) {
    // A 60 by 40 cell gives a 50 by 30 rectangle at (5, 5), so the letters are scaled to an
    // x-height of 30.
    const QRectF rect = QRectF(QPointF(0, 0), size).adjusted(cellInset, cellInset, -cellInset, -cellInset);
    const QString letter = sampleLetter(locale);
    // Baseline on the canvas's bottom edge; the preview placement lifts both letters by the inset.
    const auto base = glyphPath(letter, cellBaseFont(), rect, cellFontSize, size.height());
    if (!base) {
        return;
    }
    // May be empty without stopping the drawing: only the base outline is required.
    const auto comparison = glyphPath(letter, cellComparisonFont(), rect, cellFontSize, size.height());
    drawComparisonPreview(painter, *base, comparison, LayoutAlignment::anchor(anchor),
                          LayoutDirection::leftToRightTopToBottom, theme, rect);
}

} // namespace quorvel
