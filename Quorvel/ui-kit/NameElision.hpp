#pragma once

// Names cut to a width so that two names of one family still look different: cut at their ends, the names
// "JetBrainsMono-Italic.glyphs" and "JetBrainsMono.glyphs", or "Acircumflexhookabove" and its ".001", looked alike.
// The middle goes; the end and a suffix after the last dot stay.
//
//     elidedName(QStringLiteral("JetBrainsMono-Italic.glyphs"), metrics, 90); // "Jet…lic.glyphs", say

#include <QFontMetrics>
#include <QString>

class QStyleOptionViewItem;

namespace quorvel {

/// `name` whole where it fits `width`, else cut in the middle of its part before the suffix (".glyphs", ".001"),
/// or in its middle where the suffix alone is too wide.
[[nodiscard]] QString elidedName(const QString& name, const QFontMetrics& metrics, int width);
/// Cuts the text of an item view cell with elidedName to the room its style gives the text (delegates call it from
/// initStyleOption).
void elideNameInCell(QStyleOptionViewItem& option);

} // namespace quorvel
