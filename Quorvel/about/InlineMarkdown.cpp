/*
 * Turns a small inline Markdown into runs of equally styled text, and those runs into rich text.
 * One left-to-right scan gathers literal text until a construct with a matching end turns up; code
 * spans and autolinks then become runs at once, while link labels and emphasised stretches are
 * scanned again with the surrounding attributes plus their own. All levels append to one list, so
 * the runs come out in reading order. The paragraph function splits at blank lines first and sends
 * each paragraph down this path by itself.
 */
#include "Quorvel/about/InlineMarkdown.hpp"

#include <QRegularExpression>

#include <optional>

namespace quorvel::about {

namespace {

// The styling in force at one nesting level. Each construct changes a copy, so the text after its
// end goes on with the outer values.
struct Attributes {
    bool emphasis = false;
    bool strong = false;
    bool code = false;
    QString link;
};

class Parser {
public:
    std::vector<MarkdownRun> runs;

    // Calls itself on slices of the text. Indexes are relative to the slice, an inner scan sees
    // nothing outside it, and each slice is shorter than its parent, which ends the recursion.
    void parse(QStringView text, const Attributes& attributes) {
        QString plain;
        // Must run before a styled run is appended, or the literal text read earlier would land
        // after it.
        const auto flush = [&] {
            if (!plain.isEmpty()) {
                append(plain, attributes);
                plain.clear();
            }
        };
        qsizetype i = 0;
        while (i < text.size()) {
            const QChar c = text[i];
            // An escaped character goes straight to the literal text and is not looked at as a
            // marker. A backslash before a letter, a space or the end stays as written.
            if (c == u'\\' && i + 1 < text.size() && isEscapable(text[i + 1])) {
                plain += text[i + 1];
                i += 2;
                continue;
            }
            if (c == u'`') {
                const qsizetype length = runLength(text, i);
                const qsizetype close = closingBackticks(text, i + length, length);
                // An unmatched run is taken literally as a whole. In "``a`", stepping past a
                // single backtick would let the second one open a span around the a.
                if (close < 0) {
                    plain += text.mid(i, length);
                    i += length;
                    continue;
                }
                flush();
                Attributes code = attributes;
                code.code = true;
                append(codeContent(text.mid(i + length, close - i - length)), code);
                i = close + length;
                continue;
            }
            if (c == u'<') {
                // Needs a scheme of 2 to 32 characters and a colon, so "a<b" stays text. The
                // address doubles as the visible text.
                static const QRegularExpression autolink(
                    QStringLiteral("^<([A-Za-z][A-Za-z0-9+.\\-]{1,31}:[^\\s<>]*)>"));
                const auto match = autolink.match(text.mid(i));
                if (match.hasMatch()) {
                    flush();
                    Attributes linked = attributes;
                    linked.link = match.captured(1);
                    append(linked.link, linked);
                    i += match.capturedLength(0);
                    continue;
                }
            }
            if (c == u'[') {
                if (const auto link = inlineLink(text, i)) {
                    flush();
                    Attributes linked = attributes;
                    linked.link = link->address;
                    // Code or emphasis inside the label keeps the address: "[a *b*](u)" gives two
                    // runs, both linked to u.
                    parse(text.mid(i + 1, link->labelLength), linked);
                    i = link->end;
                    continue;
                }
            }
            if (c == u'*' || c == u'_') {
                // At most two markers are taken, so longer runs nest: "***a***" opens strong at 0,
                // finds its close at 5 and leaves "*a*" to the inner scan, which adds emphasis.
                const qsizetype length = std::min<qsizetype>(runLength(text, i), 2);
                const QStringView delimiter = text.mid(i, length);
                if (canOpen(text, i, length)) {
                    const qsizetype close = closingDelimiter(text, i + length, delimiter);
                    // Turns away empty content as well as a missing close: in "****" the close is
                    // found at 2, equal to i + length, so the markers stay text.
                    if (close > i + length) {
                        flush();
                        Attributes inner = attributes;
                        (length == 2 ? inner.strong : inner.emphasis) = true;
                        parse(text.mid(i + length, close - i - length), inner);
                        i = close + length;
                        continue;
                    }
                }
                plain += delimiter;
                i += length;
                continue;
            }
            plain += c;
            ++i;
        }
        flush();
    }

private:
    struct Link {
        qsizetype labelLength;
        QString address;
        qsizetype end;
    };

    void append(const QString& text, const Attributes& attributes) {
        // Merging keeps neighbouring runs distinct in their attributes: "*a*_b_" becomes one
        // emphasised run, "ab".
        if (!runs.empty()) {
            auto& last = runs.back();
            if (last.emphasis == attributes.emphasis && last.strong == attributes.strong &&
                last.code == attributes.code && last.link == attributes.link) {
                last.text += text;
                return;
            }
        }
        runs.push_back({text, attributes.emphasis, attributes.strong, attributes.code, attributes.link});
    }

    // ASCII punctuation and symbols, as Markdown escapes them.
    static bool isEscapable(QChar c) { return c.unicode() < 128 && (c.isPunct() || c.isSymbol()); }

    static qsizetype runLength(QStringView text, qsizetype start) {
        qsizetype end = start;
        while (end < text.size() && text[end] == text[start]) {
            ++end;
        }
        return end - start;
    }

    // The start of the next run of exactly `length` backticks; -1 when there is none.
    static qsizetype closingBackticks(QStringView text, qsizetype from, qsizetype length) {
        for (qsizetype i = from; i < text.size();) {
            if (text[i] != u'`') {
                ++i;
                continue;
            }
            const qsizetype run = runLength(text, i);
            if (run == length) {
                return i;
            }
            i += run;
        }
        return -1;
    }

    // Drops one space from each end when both are there, so that a span can begin or end with a
    // backtick: "`` ` ``" yields "`". Content made of spaces alone is kept.
    static QString codeContent(QStringView content) {
        QString code = content.toString();
        code.replace(u'\n', u' ');
        if (code.size() >= 2 && code.front() == u' ' && code.back() == u' ' && !code.trimmed().isEmpty()) {
            code = code.mid(1, code.size() - 2);
        }
        return code;
    }

    static bool isWordCharacter(QChar c) { return c.isLetterOrNumber(); }

    static bool canOpen(QStringView text, qsizetype start, qsizetype length) {
        const qsizetype after = start + length;
        if (after >= text.size() || text[after].isSpace()) {
            return false;
        }
        // Underscores inside words (snake_case names) are letters, not markers.
        return text[start] != u'_' || start == 0 || !isWordCharacter(text[start - 1]);
    }

    // The start of the delimiter that closes one opened just before `from`; -1 when there is none. Code spans and
    // escapes in between are skipped.
    static qsizetype closingDelimiter(QStringView text, qsizetype from, QStringView delimiter) {
        const QChar marker = delimiter[0];
        for (qsizetype i = from; i < text.size();) {
            const QChar c = text[i];
            if (c == u'\\' && i + 1 < text.size()) {
                i += 2;
                continue;
            }
            if (c == u'`') {
                const qsizetype length = runLength(text, i);
                const qsizetype close = closingBackticks(text, i + length, length);
                i = close < 0 ? i + length : close + length;
                continue;
            }
            if (c != marker) {
                ++i;
                continue;
            }
            const qsizetype run = runLength(text, i);
            const qsizetype end = i + run;
            // A single marker closes only at a run of exactly one, so "*a **b** c*" passes over
            // the inner pairs.
            const bool fits = run == delimiter.size() || (delimiter.size() == 2 && run > 2);
            // The opening delimiter lies before `from`, so text[i - 1] exists. "_snake_case_"
            // closes at 11, not at 6, where a letter follows.
            const bool closes =
                fits && !text[i - 1].isSpace() && (marker != u'_' || end >= text.size() || !isWordCharacter(text[end]));
            if (closes) {
                // The last markers of a longer run close this one; the first ones close what opened inside it.
                return i + run - delimiter.size();
            }
            i += run;
        }
        return -1;
    }

    // Expects the opening bracket at `start` and counts nested brackets to find its partner. For
    // "[a](b)" the label length is 1 and the end is 6, just past the parenthesis.
    static std::optional<Link> inlineLink(QStringView text, qsizetype start) {
        int depth = 0;
        for (qsizetype i = start; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == u'\\') {
                ++i;
            } else if (c == u'[') {
                ++depth;
            } else if (c == u']' && --depth == 0) {
                if (i + 1 >= text.size() || text[i + 1] != u'(') {
                    return std::nullopt;
                }
                // The address ends at the first closing parenthesis and may hold no space;
                // otherwise the bracket is left as text.
                const qsizetype close = text.indexOf(u')', i + 2);
                if (close < 0) {
                    return std::nullopt;
                }
                const QString address = text.mid(i + 2, close - i - 2).trimmed().toString();
                if (address.isEmpty() || address.contains(u' ')) {
                    return std::nullopt;
                }
                return Link{i - start - 1, address, close + 1};
            }
        }
        return std::nullopt;
    }
};

QString runsToHtml(const std::vector<MarkdownRun>& runs) {
    QString html;
    for (const auto& run : runs) {
        // Escaping has to come before the line breaks and elements are added, or it would escape
        // them too.
        QString piece = run.text.toHtmlEscaped();
        piece.replace(u'\n', QStringLiteral("<br>"));
        if (run.code) {
            piece = QStringLiteral("<code>") + piece + QStringLiteral("</code>");
        }
        if (run.emphasis) {
            piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        }
        if (run.strong) {
            piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        }
        // Each run gets its own anchor, so a label of mixed styles becomes adjacent anchors with
        // the same address.
        if (!run.link.isEmpty()) {
            piece = QStringLiteral("<a href=\"") + run.link.toHtmlEscaped() + QStringLiteral("\">") + piece +
                    QStringLiteral("</a>");
        }
        html += piece;
    }
    return html;
}

} // namespace

std::vector<MarkdownRun> parseInlineMarkdown(QStringView markdown) {
    Parser parser;
    parser.parse(markdown, {});
    // A member of a local object is not moved implicitly on return; without the move the runs
    // would be copied.
    return std::move(parser.runs);
}

QString inlineMarkdownToHtml(QStringView markdown) {
    return runsToHtml(parseInlineMarkdown(markdown));
}

QString markdownParagraphsToHtml(QStringView markdown) {
    QStringList paragraphs;
    QStringList lines;
    const auto endParagraph = [&] {
        if (!lines.isEmpty()) {
            // Joining before parsing lets emphasis or a link span the lines of a paragraph, but
            // not cross a blank line.
            paragraphs.push_back(inlineMarkdownToHtml(lines.join(u' ')));
            lines.clear();
        }
    };
    for (const auto line : markdown.split(u'\n')) {
        if (line.trimmed().isEmpty()) {
            endParagraph();
        } else {
            lines.push_back(line.trimmed().toString());
        }
    }
    // The last paragraph has no blank line after it to end it.
    endParagraph();
    // The second line feed stands alone in its 8-point line: a short gap, not a full blank line.
    return paragraphs.join(QStringLiteral("<br><span style=\"font-size:8pt\"><br></span>"));
}

} // namespace quorvel::about
