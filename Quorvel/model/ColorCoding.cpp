/*
 * Writes a colour as upper-case hexadecimal text after converting it to RGB, and reads such text
 * back, yielding nothing for a wrong prefix, length or digit.
 */
#include "Quorvel/model/ColorCoding.hpp"

namespace quorvel {

QString encodeColor(const QColor& color) {
    return color.toRgb().name(QColor::HexArgb).toUpper();
}

std::optional<QColor> decodeColor(QStringView text) {
    if (!text.startsWith(u'#') || (text.size() != 7 && text.size() != 9)) {
        return std::nullopt;
    }
    bool ok = false;
    const uint value = text.mid(1).toUInt(&ok, 16);
    if (!ok) {
        return std::nullopt;
    }
    // "#336699" becomes 0xFF336699.
    if (text.size() == 7) {
        return QColor::fromRgb(value | 0xFF000000u);
    }
    return QColor::fromRgba(value);
}

} // namespace quorvel
