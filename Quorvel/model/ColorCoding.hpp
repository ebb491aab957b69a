#pragma once

// The stored text form of a colour: "#AARRGGBB" in sRGB, eight hexadecimal digits. "#RRGGBB" reads as opaque.

#include <QColor>
#include <QString>
#include <QStringView>

#include <optional>

namespace quorvel {

QString encodeColor(const QColor& color);
std::optional<QColor> decodeColor(QStringView text);

} // namespace quorvel
