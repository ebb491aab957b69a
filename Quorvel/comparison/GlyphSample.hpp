#pragma once

// Small glyph samples for the plug-in's own controls: the outline of one letter as the text layout sets it, and
// a comparison of two such outlines drawn like the edit view's comparison (added, deleted and unchanged areas,
// both outlines), placed against each other at a layout anchor.
//
//     QPainter painter(&image);                              // y down, in points
//     GlyphSample::drawAnchorCellSample(painter, image.size(), LayoutAnchor::trailing, theme.comparison);
//
// Main thread only (text layout). Nothing is cached: every call sets its text anew.

#include <optional>
#include <string_view>

#include <QFont>
#include <QLocale>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "Quorvel/model/ComparisonTheme.hpp"
#include "Quorvel/model/LayerAlignment.hpp"

class QPainter;

namespace quorvel {

struct GlyphSample {
    /// Inset of the drawing rectangle inside an anchor picker cell, on each side.
    static constexpr double cellInset = 5;
    /// Nominal size of the cell's sample letter.
    static constexpr double cellFontSize = 52;

    /// The outline of the first glyph the text layout sets for `text` in `font` (a fallback font's when `font`
    /// lacks the character), y up, the font's descender line at y = 0, in pixels of the font used. None when
    /// nothing is set or the glyph has no outline (a space).
    [[nodiscard]] static std::optional<QPainterPath> glyphPath(const QString& text, const QFont& font);

    /// The same outline for a drawing space whose y axis points down, its baseline at y = `baseline`, scaled so
    /// that the x-height spans `xHeightIn`'s height when the font is `fontSize` pixels large (only the rectangle's
    /// height counts). None also for a font without an x-height.
    [[nodiscard]] static std::optional<QPainterPath>
    glyphPath(const QString& text, const QFont& font, const QRectF& xHeightIn, double fontSize, double baseline);

    /// Draws both outlines placed in `rect` by the preview placement: the wider centred, the narrower at the
    /// alignment's anchor inside it, coloured by `theme` with outline widths in the painter's units. No or an
    /// empty comparison outline shows the base outline wholly added.
    static void drawComparisonPreview(QPainter& painter, const QPainterPath& base,
                                      const std::optional<QPainterPath>& comparison, const LayoutAlignment& alignment,
                                      LayoutDirection direction, const ComparisonTheme& theme, const QRectF& rect);

    /// The letter a sample shows for a script or, without one, a language: Cyrillic ya for "Cyrl" or "ru",
    /// Greek sigma for "Grek" or "el", "o" for the rest. Empty codes stand for none.
    [[nodiscard]] static QString sampleLetter(std::string_view scriptCode, std::string_view languageCode);
    /// The letter for a locale.
    [[nodiscard]] static QString sampleLetter(const QLocale& locale);

    /// The current (base) and compared fonts of the cell sample: the system font at the nominal size, heavy and
    /// wide, and lighter and narrow.
    [[nodiscard]] static QFont cellBaseFont();
    [[nodiscard]] static QFont cellComparisonFont();

    /// The picture of one anchor picker cell of `size`: the locale's letter in the two cell fonts, the x-height
    /// band filling the inset rectangle, aligned at `anchor` in left-to-right text. Draws nothing when the base
    /// letter cannot be set.
    static void drawAnchorCellSample(QPainter& painter, QSizeF size, LayoutAnchor anchor, const ComparisonTheme& theme,
                                     const QLocale& locale = QLocale());
};

} // namespace quorvel
