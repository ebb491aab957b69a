/*
 * Builds one regular expression and hands out the same compiled object on each call. pattern()
 * takes its text from patternText(); both keep their result in a function-local static, whose
 * initialization C++ makes safe across threads.
 */
#include "Quorvel/ui-kit/CommitMessageFormatter.hpp"

#include <QStringList>

#include <cstdlib>

namespace quorvel::CommitMessageFormatter {

const QString& patternText() {
    // Joined by line feeds because a # comment in free-spacing mode runs to the end of its line:
    // on a single line, the first comment would swallow the rest of the pattern.
    static const QString text =
        QStringList{
            QStringLiteral(R"((?x)(?:)"),
            QStringLiteral(R"(    # glyph name)"),
            QStringLiteral(R"(    (?<![\w/]) # ignore glyph name if preceded by a word character or slash)"),
            QStringLiteral(R"(    (/)()"),
            QStringLiteral(R"(        [a-zA-Z_.\-] # no digits for initial character)"),
            QStringLiteral(R"(        [a-zA-Z0-9_.\-]*)"),
            QStringLiteral(R"(        (?!\w) # do not match if followed by a word character)"),
            QStringLiteral(R"(    ))"),
            QStringLiteral(R"(    # Unicode)"),
            QStringLiteral(R"(    |\b(U\+[a-fA-F0-9]+))"),
            QStringLiteral(R"(    # code voice)"),
            QStringLiteral(R"(    |(`)(.+?)(`))"),
            QStringLiteral(R"())"),
        }
            .join(QLatin1Char('\n'));
    return text;
}

const QRegularExpression& pattern() {
    static const QRegularExpression expression = [] {
        QRegularExpression compiled(patternText(), QRegularExpression::UseUnicodePropertiesOption);
        if (!compiled.isValid()) {
            // qFatal ends the program, so no caller is handed an invalid expression.
            qFatal("commit message pattern does not compile: %s", qPrintable(compiled.errorString()));
        }
        return compiled;
    }();
    return expression;
}

} // namespace quorvel::CommitMessageFormatter
