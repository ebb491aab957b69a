/*
 * Checks how the hunks of a text diff become rows, section titles, whitespace indicators and
 * pixels. Some tests diff two strings through support::textDiff, others build a hunk by hand to
 * choose the exact line ends and bytes. The shown helper flattens the view's rows into values that
 * compare as a whole. The later tests go from static functions fed with fixed numbers up to a
 * widget rendered into an image.
 */
#include "Quorvel/diff-container/DiffTextViewController.hpp"
#include "Quorvel/diff-container/TextDiffView.hpp"
#include "Quorvel/diff-container/tests/DiffContainerTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>

using namespace quorvel;
namespace support = quorvel::testing;
using Kind = TextDiffView::RunKind;

namespace {

// A row reduced to standard types with value equality, so one EXPECT_EQ over a vector checks
// texts, kinds, numbers and line breaks together and a failure prints them all.
struct ShownRow {
    std::vector<std::pair<std::string, Kind>> runs;
    std::optional<std::int32_t> source;
    std::optional<std::int32_t> target;
    bool lineBreak;
    friend bool operator==(const ShownRow&, const ShownRow&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ShownRow& row) {
        out << "[";
        for (const auto& [text, kind] : row.runs) {
            out << "\"" << text << "\":" << int(kind) << " ";
        }
        return out << "] " << row.source.value_or(-1) << "/" << row.target.value_or(-1) << (row.lineBreak ? " ⏎" : "");
    }
};

std::vector<ShownRow> shown(const std::vector<TextDiffView::Row>& rows) {
    std::vector<ShownRow> result;
    for (const auto& row : rows) {
        ShownRow out{{}, row.sourceLine, row.targetLine, row.endsWithLineBreak};
        for (const auto& run : row.runs) {
            out.runs.emplace_back(run.text.toStdString(), run.kind);
        }
        result.push_back(std::move(out));
    }
    return result;
}

// Context origins take two line numbers, Deleted only the old file's and Added only the new
// file's.
git::FileDiff::Line content(git::FileDiff::Line::Origin origin, std::string data) {
    return {git::FileDiff::Line::Content{origin, std::move(data)}};
}

} // namespace

// "delta" is expected both as deleted and as added although its text is the same, because only the
// new file ends that line with a break.
TEST(TextDiffView, RowsOfARealDiffCarryOriginsLineNumbersAndTheMissingNewlineNote) {
    const auto diff =
        support::textDiff("alpha\n\tbeta gamma\ndelta", "alpha\n\tbeta  gamma\ndelta\nepsilon\xC2\xA0x\n");
    ASSERT_EQ(diff.hunks.size(), 1u);
    const std::vector<ShownRow> expected{
        {{{"alpha", Kind::context}}, 1, 1, true},
        {{{"\tbeta gamma", Kind::deleted}}, 2, std::nullopt, true},
        // The old file's last line has no line break: the note follows its text on the same row.
        {{{"delta", Kind::deleted}, {"(no newline at end of file)", Kind::noNewlineNote}}, 3, std::nullopt, false},
        {{{"\tbeta  gamma", Kind::added}}, std::nullopt, 2, true},
        {{{"delta", Kind::added}}, std::nullopt, 3, true},
        {{{"epsilon\xC2\xA0x", Kind::added}}, std::nullopt, 4, true},
    };
    EXPECT_EQ(shown(TextDiffView::rows(diff.hunks[0])), expected);
}

TEST(TextDiffView, LineBreaksEndRowsAndInvalidBytesAreReplaced) {
    using git::FileDiff;
    // The carriage return of a Windows line end must leave the text together with the line feed,
    // while the row still counts as ended by a break.
    FileDiff::Hunk hunk{{1, 1},
                        "@@ -1,2 +1,2 @@",
                        {content(FileDiff::Line::Context{1, 1}, "windows\r\n"),
                         content(FileDiff::Line::Deleted{2}, "bad \xFF byte\n"),
                         content(FileDiff::Line::Added{2}, "last\r\n")}};
    const auto rows = shown(TextDiffView::rows(hunk));
    ASSERT_EQ(rows.size(), 3u); // no empty row after the last line
    EXPECT_EQ(rows[0].runs[0].first, "windows");
    // The lone byte FF is not valid UTF-8 and becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(rows[1].runs[0].first, "bad \xEF\xBF\xBD byte");
    EXPECT_EQ(rows[2].runs[0].first, "last");
    EXPECT_TRUE(rows[2].lineBreak);
}

TEST(DiffTextViewController, SectionTitlesKeepWhatGitWroteAfterTheRanges) {
    // Only one space after the closing at-signs is dropped, so two spaces leave a title that
    // begins with one. A header without at-signs comes back whole.
    const struct {
        std::string_view header;
        std::string_view title;
    } cases[] = {
        {"@@ -10,7 +10,7 @@ int main(void)", "int main(void)"}, {"@@ -1 +1 @@", ""},
        {"@@ -1,2 +1,2 @@  two spaces", " two spaces"},         {"@@@ -1,2 -1,2 +1,3 @@@ merged", "merged"},
        {"no at-signs at all", "no at-signs at all"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiffTextViewController::sectionTitle(c.header).toStdString(), c.title) << c.header;
    }
}

TEST(DiffTextViewController, ShowsOneSectionPerHunkOfARealDiff) {
    std::string before = "function one\n";
    for (int i = 0; i < 30; ++i) {
        before += "  line " + std::to_string(i) + "\n";
    }
    std::string after = before;
    after.replace(after.find("line 2\n"), 6, "line two");
    after.replace(after.find("line 25\n"), 7, "line twenty-five");
    const auto diff = support::textDiff(before, after);
    ASSERT_EQ(diff.hunks.size(), 2u);

    DiffTextViewController page;
    page.present(diff);
    ASSERT_EQ(page.sections().size(), 2u);
    EXPECT_EQ(page.sections()[0].origin, diff.hunks[0].origin);
    // Git names the line above each hunk that starts a "function".
    EXPECT_EQ(page.sections()[1].title.toStdString(), "function one");
    EXPECT_EQ(page.sectionHeaders()[1]->text(), page.sections()[1].title);
    ASSERT_EQ(page.hunkViews().size(), 2u);
    EXPECT_EQ(page.hunkViews()[1]->shownRows().size(), 8u); // three lines of context around each change
    // Six font heights for eight rows is a loose lower bound, which keeps the test independent of
    // the exact row height.
    EXPECT_GT(page.hunkViews()[1]->height(), page.hunkViews()[1]->fontMetrics().height() * 6);

    // A new present replaces everything; a diff without hunks leaves the page empty.
    page.present(support::textDiff("same\n", "same\n"));
    EXPECT_TRUE(page.sections().empty());
    EXPECT_TRUE(page.hunkViews().empty());
}

TEST(TextDiffView, IndicatorsSitHalfAUnitIntoTheirCharacterOnTheAxis) {
    // The unit width is 8 and the axis height 4. Six edges bound five characters, the tab reaching
    // from 20 to 50. With the baseline at 15 the axis lies at 15 - 4 = 11. The "x" and the line
    // break get no indicator.
    const TextDiffView::IndicatorMetrics metrics{8, 4};
    const auto indicators =
        TextDiffView::indicators(QString::fromUtf8(" \t\xC2\xA0x\n"), {10, 20, 50, 60, 70, 80}, 0, 20, 15, metrics);
    ASSERT_EQ(indicators.size(), 3u);
    using IKind = TextDiffView::Indicator::Kind;
    EXPECT_EQ(indicators[0].kind, IKind::space);
    // The centre is the left edge 10 plus half a unit, 14, and the side of 2.4 is 0.3 of the unit.
    EXPECT_EQ(indicators[0].square, QRectF(14 - 1.2, 11 - 1.2, 2.4, 2.4));
    EXPECT_TRUE(indicators[0].cell.isNull());
    // A wide tab gets its triangle near its start, not in its middle.
    EXPECT_EQ(indicators[1].kind, IKind::tab);
    // Centred at 20 + 4 = 24, where the tab's middle would be 35; the side of 5.6 is 0.7 of the
    // unit.
    EXPECT_EQ(indicators[1].square, QRectF(24 - 2.8, 11 - 2.8, 5.6, 5.6));
    EXPECT_EQ(indicators[2].kind, IKind::noBreakSpace);
    EXPECT_EQ(indicators[2].square.center(), QPointF(54, 11));
    // The cell is one unit wide, 50 to 58, and does not reach the next edge at 60.
    EXPECT_EQ(indicators[2].cell, QRectF(50, 0, 8, 20));
}

TEST(TextDiffView, IndicatorMetricsComeFromTheHyphenMinus) {
    const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFontMetricsF fontMetrics(font);
    const auto metrics = TextDiffView::IndicatorMetrics::of(font);
    ASSERT_TRUE(fontMetrics.inFontUcs4(U'-'));
    EXPECT_DOUBLE_EQ(metrics.unitWidth, fontMetrics.horizontalAdvance(QLatin1Char('-')));
    // The hyphen sits between the baseline and the x-height.
    EXPECT_GT(metrics.axis, 0);
    EXPECT_LT(metrics.axis, fontMetrics.xHeight() + 1);
}

TEST(TextDiffView, PaintsTintsUnderTheirLinesAndMarksSpaces) {
    git::FileDiff::Hunk hunk{{1, 1},
                             "@@ -1,3 +1,3 @@",
                             {content(git::FileDiff::Line::Context{1, 1}, "same\n"),
                              content(git::FileDiff::Line::Deleted{2}, "old\n"),
                              content(git::FileDiff::Line::Added{2}, "    \n")}};
    TextDiffView view(hunk);
    view.resize(400, view.sizeHint().height());
    QImage image(view.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    view.render(&image);

    // Margins take 8 of the height, 4 of them above the first row, and three equal rows share the
    // rest. With rows 20 high, rowY(1) is 4 + 20 * 1.5 = 34, the middle of the second row.
    const qreal rowHeight = qreal(view.height() - 8) / 3;
    const auto rowY = [&](int row) { return int(4 + rowHeight * (row + 0.5)); };
    // At x 390 of 400 the short texts have ended, so the pixel shows the row's ground alone.
    const QColor context = image.pixelColor(390, rowY(0));
    const QColor deleted = image.pixelColor(390, rowY(1));
    const QColor added = image.pixelColor(390, rowY(2));
    EXPECT_EQ(context.red(), context.green()); // no tint
    EXPECT_EQ(context.green(), context.blue());
    EXPECT_GT(deleted.red(), deleted.green() + 20);
    EXPECT_GT(added.green(), added.red() + 20);

    // Four spaces: four faint dots along the added row, darker than its ground.
    const auto edges = view.characterEdges(view.shownRows()[2]);
    int dots = 0;
    for (int k = 0; k < 4; ++k) {
        const int x =
            int(edges[std::size_t(k)] +
                TextDiffView::IndicatorMetrics::of(QFontDatabase::systemFont(QFontDatabase::FixedFont)).unitWidth / 2);
        bool found = false;
        // The column is searched over the whole row height, so the test does not depend on where
        // the axis lies.
        for (int y = int(4 + rowHeight * 2); y < int(4 + rowHeight * 3); ++y) {
            found = found || image.pixelColor(x, y).lightness() < added.lightness() - 10;
        }
        dots += found;
    }
    EXPECT_EQ(dots, 4);
}
