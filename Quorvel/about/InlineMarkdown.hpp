#pragma once

// The small Markdown the release notes and the acknowledgements are written in: code spans (`code`), emphasis
// (*text* or _text_), strong emphasis (**text**), links ([text](address)) and autolinks (<https://…>), with "\"
// escaping the next punctuation character. Paragraphs are separated by blank lines. Nothing is ever rejected:
// a marker without its partner stays as written.
//
// Hand-written rather than Qt's Markdown reader (QTextDocument::setMarkdown): release notes, their translations
// included, are read with the inline syntax alone, so a note that starts with "1.", "-", "#" or ">" keeps those
// characters, where Qt's reader always reads block structure and turns them into a list, a heading or a quote.
//
//     const auto runs = parseInlineMarkdown(u"Fixes `qv_glyph` in *File*.");   // 4 runs: text, code, text, emphasis…
//     label->setText(markdownParagraphsToHtml(description));                    // rich text for a label

#include <QString>
#include <QStringView>

#include <vector>

namespace quorvel::about {

/// A stretch of text with one set of inline attributes.
struct MarkdownRun {
    QString text;
    bool emphasis = false;
    bool strong = false;
    bool code = false;
    /// The link's address; empty outside links.
    QString link;

    friend bool operator==(const MarkdownRun&, const MarkdownRun&) = default;
};

/// The runs of one paragraph of inline Markdown, in order; neighbours never have equal attributes. Never fails.
[[nodiscard]] std::vector<MarkdownRun> parseInlineMarkdown(QStringView markdown);

/// Rich text (Qt's HTML subset) of one paragraph: code in the monospaced font, emphasis in italics, links as
/// anchors; everything else escaped.
[[nodiscard]] QString inlineMarkdownToHtml(QStringView markdown);

/// Rich text of paragraphs separated by blank lines: each paragraph's lines joined by one space, and between two
/// paragraphs a short blank line set at 8 points (none before the first).
[[nodiscard]] QString markdownParagraphsToHtml(QStringView markdown);

} // namespace quorvel::about
