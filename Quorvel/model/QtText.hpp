#pragma once

// The one crossing between the engine's UTF-8 strings and Qt's UTF-16 strings.

#include <QString>

#include <string>
#include <string_view>

namespace quorvel {

inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string toStdString(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace quorvel
