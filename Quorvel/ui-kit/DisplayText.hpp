#pragma once

// Small texts the windows show: quotes, short forms of addresses, one-line forms of messages.

#include <QRegularExpression>
#include <QString>
#include <QUrl>

namespace quorvel {

/// The text between the localized quotes: “text” in English.
QString localizedQuoted(const QString& text);

/// A file address's last component; a web address without "http://" or "https://"; any other address whole.
QString displayString(const QUrl& url);

/// One line feed; shared by every thread once made.
const QRegularExpression& lineFeedExpression();
/// The text with every line feed replaced by one space.
QString joiningLines(const QString& text);

} // namespace quorvel
