/*
 * Checks inline Markdown at two levels: the list of runs that a string is parsed into, and the
 * rich text made from it for one line and for several paragraphs. The run tests build their
 * expected lists with small helpers and compare whole lists, so a split at the wrong place fails
 * as surely as a wrong flag. The rich text tests compare exact strings, tags and entities
 * included.
 */
#include <gtest/gtest.h>

#include "Quorvel/about/InlineMarkdown.hpp"

namespace quorvel::about {
namespace {

// Fills the run's fields by position, so the order here has to follow the order of the fields in
// MarkdownRun. The three flags are independent: text inside nested markers sets more than one.
MarkdownRun run(const char* text, bool emphasis, bool strong, bool code, const char* link = "") {
    return {QString::fromUtf8(text), emphasis, strong, code, QString::fromUtf8(link)};
}
MarkdownRun plain(const char* text) {
    return run(text, false, false, false);
}
MarkdownRun code(const char* text) {
    return run(text, false, false, true);
}
MarkdownRun emphasis(const char* text) {
    return run(text, true, false, false);
}
MarkdownRun strong(const char* text) {
    return run(text, false, true, false);
}
MarkdownRun link(const char* text, const char* address) {
    return run(text, false, false, false, address);
}

// One row of the table: the input, the exact runs it must give, and a name that is printed when
// the comparison fails.
struct Case {
    const char* name;
    const char* markdown;
    std::vector<MarkdownRun> runs;
};

TEST(InlineMarkdown, ParsesTheInlineSyntaxAndKeepsEverythingElseAsWritten) {
    // Nested markers split the text instead of nesting runs: "**a *b***" gives "a " as strong,
    // then "b" as both strong and emphasis, and a link with emphasis repeats its address on each
    // of its two runs. Double backticks drop the padding space on either side.
    const std::vector<Case> cases{
        {"plain text", "Fixes a crash.", {plain("Fixes a crash.")}},
        {"code span",
         "Fixes `qv_glyph_changeset_of_record` Python API.",
         {plain("Fixes "), code("qv_glyph_changeset_of_record"), plain(" Python API.")}},
        {"code keeps markers", "`*not* [a](b)`", {code("*not* [a](b)")}},
        {"double backticks around a backtick", "`` a`b ``", {code("a`b")}},
        {"emphasis with asterisks",
         "in *File* → *Quorvel* to",
         {plain("in "), emphasis("File"), plain(" → "), emphasis("Quorvel"), plain(" to")}},
        {"emphasis with underscores", "an _old_ one", {plain("an "), emphasis("old"), plain(" one")}},
        {"underscores inside words are letters", "snake_case_name", {plain("snake_case_name")}},
        {"strong", "a **bold** word", {plain("a "), strong("bold"), plain(" word")}},
        {"emphasis inside strong", "**a *b***", {strong("a "), run("b", true, true, false)}},
        {"autolink",
         "providing <https://libgit2.org>.",
         {plain("providing "), link("https://libgit2.org", "https://libgit2.org"), plain(".")}},
        {"inline link with emphasis",
         "see [the *site*](https://example.com)",
         {plain("see "), link("the ", "https://example.com"), run("site", true, false, false, "https://example.com")}},
        {"escapes", "\\*not emphasis\\* and \\`not code\\`", {plain("*not emphasis* and `not code`")}},
        {"unclosed markers stay", "**unclosed and `open and [link](", {plain("**unclosed and `open and [link](")}},
        {"a lone asterisk before a space", "2 * 3 = 6", {plain("2 * 3 = 6")}},
        {"angle brackets that are no link", "a < b > c", {plain("a < b > c")}},
        {"symbols and typographic quotes",
         "pressing ⌘⏎ in “Show only staged changes”",
         {plain("pressing ⌘⏎ in “Show only staged changes”")}},
        {"block markers are text: a note is one line of inline syntax",
         "1. # - > the *first*",
         {plain("1. # - > the "), emphasis("first")}},
        {"empty", "", {}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(parseInlineMarkdown(QString::fromUtf8(testCase.markdown)), testCase.runs) << testCase.name;
    }
}

TEST(InlineMarkdown, RichTextEscapesTheTextAndMarksTheRuns) {
    // Text inside a code span is escaped as well, so x<y cannot open a tag in the label.
    EXPECT_EQ(inlineMarkdownToHtml(u"a <b> & `x<y`"), QStringLiteral("a &lt;b&gt; &amp; <code>x&lt;y</code>"));
    EXPECT_EQ(inlineMarkdownToHtml(u"*File* **now**"), QStringLiteral("<i>File</i> <b>now</b>"));
    // The address appears twice, as the href and as the text, and its quotes are escaped in both;
    // a bare quote would end the attribute early.
    EXPECT_EQ(inlineMarkdownToHtml(u"<https://a.org/?q=\"x\">"),
              QStringLiteral("<a href=\"https://a.org/?q=&quot;x&quot;\">https://a.org/?q=&quot;x&quot;</a>"));
}

TEST(InlineMarkdown, ParagraphsAreAShortBlankLineApartAndNoneComesFirst) {
    const QString gap = QStringLiteral("<br><span style=\"font-size:8pt\"><br></span>");
    struct Paragraphs {
        const char* markdown;
        QString html;
    };
    // A single line break becomes a space. A stretch of blank lines, even with a space in one of
    // them, makes one gap, so A, B and C are joined by two gaps however many breaks lie between.
    const std::vector<Paragraphs> cases{
        {"One paragraph only.", QStringLiteral("One paragraph only.")},
        {"\n\nStarts after blank lines.", QStringLiteral("Starts after blank lines.")},
        {"First line\nsame paragraph.", QStringLiteral("First line same paragraph.")},
        {"First.\n\nSecond *one*.", QStringLiteral("First.") + gap + QStringLiteral("Second <i>one</i>.")},
        {"A.\n \n\n\nB.\n\nC.", QStringLiteral("A.") + gap + QStringLiteral("B.") + gap + QStringLiteral("C.")},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(markdownParagraphsToHtml(QString::fromUtf8(testCase.markdown)), testCase.html) << testCase.markdown;
    }
}

} // namespace
} // namespace quorvel::about
