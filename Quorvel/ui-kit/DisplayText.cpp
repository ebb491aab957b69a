/*
 * Shortens and quotes text for display with Qt string operations, taking the quote pattern from
 * the standard string table.
 */
#include "Quorvel/ui-kit/DisplayText.hpp"

#include "Quorvel/ui-kit/StringTables.hpp"

#include "Quorvel/model/QtText.hpp"

namespace quorvel {

QString localizedQuoted(const QString& text) {
    return toQString(strings::formatted(strings::standard().text("string.quoted", "“%@”"), toStdString(text)));
}

QString displayString(const QUrl& url) {
    if (url.isLocalFile()) {
        QString path = url.path();
        // Without this loop "/a/b/" would end in an empty section instead of "b"; the size check
        // keeps a lone "/" as it is.
        while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
            path.chop(1);
        }
        return path == QLatin1String("/") ? path : path.section(QLatin1Char('/'), -1);
    }
    const QString text = QString::fromUtf8(url.toEncoded());
    // QUrl stores schemes in lower case, so a case-sensitive match is enough.
    for (const auto scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (text.startsWith(scheme, Qt::CaseSensitive)) {
            return text.mid(scheme.size());
        }
    }
    return text;
}

const QRegularExpression& lineFeedExpression() {
    static const QRegularExpression expression(QStringLiteral("\\n"));
    return expression;
}

QString joiningLines(const QString& text) {
    QString result = text;
    return result.replace(lineFeedExpression(), QStringLiteral(" "));
}

} // namespace quorvel
