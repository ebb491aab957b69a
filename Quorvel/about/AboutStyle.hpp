#pragma once

// The colours and fonts the About and What's New windows share. Sizes given in points are the platform's
// device-independent pixels, so the windows keep their proportions on every screen.

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

namespace quorvel::about {

/// "DisplayAccent" and "DisplayBackground" for the widget's appearance.
QColor accentColor(const QWidget& widget);
QColor backgroundColor(const QWidget& widget);
/// The widget's text colour, faded for secondary texts.
QColor secondaryColor(const QWidget& widget);
/// Sets the colour of the widget's texts.
void setTextColor(QWidget& widget, const QColor& color);
/// Paints the widget's background in "DisplayBackground" and its links and selection in "DisplayAccent".
void applyDisplayColors(QWidget& widget);

/// The base font at `factor` times its size, in the weight.
QFont scaledFont(const QFont& base, qreal factor, QFont::Weight weight = QFont::Normal);
/// The title text style.
QFont titleFont(const QFont& base);
/// The system's serif font at `size` points.
QFont serifFont(int size, QFont::Weight weight = QFont::Normal);
/// The system's font at `size` points.
QFont systemFont(int size, QFont::Weight weight = QFont::Normal);
/// The font with a family for the writing system of a language ("zh-Hans", "zh-Hant", "ja", "ko") after its own,
/// so that shared Han characters take that language's forms; the font unchanged for other languages or when no
/// family for the language is installed.
QFont fontForLanguage(const QFont& font, const QString& languageIdentifier);
/// Whether some installed font draws every character of `text` (the font or Qt's fallbacks), so that no letter
/// shows as a box.
bool isDrawable(const QString& text, const QFont& font);

} // namespace quorvel::about
