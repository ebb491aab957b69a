#pragma once

// The text of one hunk: its lines in a fixed-width font with their line numbers in a gutter, added lines on a
// pale green ground, deleted lines on a pale red one, a red note where the file lacks its last line break, and
// faint indicators under tabs, spaces and no-break spaces. As tall as its text.
//
//     auto* view = new TextDiffView(hunk);   // rows() holds what it draws

#include "git/FileDiff.hpp"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

namespace quorvel {

class TextDiffView final : public QWidget {
    Q_OBJECT

public:
    /// What a piece of text is: a line by its origin, or the note that the file ends without a line break.
    enum class RunKind : std::uint8_t { context, added, deleted, noNewlineNote };

    struct Run {
        QString text;
        RunKind kind;
        friend bool operator==(const Run&, const Run&) = default;
    };

    /// One shown line: the pieces on it (a line without line break runs on into the next piece) and the line
    /// numbers of the line that starts it.
    struct Row {
        std::vector<Run> runs;
        std::optional<std::int32_t> sourceLine;
        std::optional<std::int32_t> targetLine;
        /// Whether the row ends in a line break of its last run, whose tint then reaches the right edge.
        bool endsWithLineBreak = false;

        QString text() const;
    };

    /// The rows of a hunk; bytes that are not UTF-8 become replacement characters.
    static std::vector<Row> rows(const git::FileDiff::Hunk& hunk);

    /// Where whitespace indicators sit, from the font: the unit width (the hyphen-minus's advance, else half the
    /// point size) and the height above the baseline at which they are centred (the middle of the hyphen-minus,
    /// else half the x-height).
    struct IndicatorMetrics {
        qreal unitWidth;
        qreal axis;
        static IndicatorMetrics of(const QFont& font);
    };

    struct Indicator {
        enum class Kind : std::uint8_t { tab, space, noBreakSpace };
        Kind kind;
        /// The square the mark is drawn in.
        QRectF square;
        /// For a no-break space the grey cell under the mark, one unit wide; empty otherwise.
        QRectF cell;
    };

    /// The indicators of a row's text, given the left edge of each character (one more for the end), the
    /// row's top and height and its baseline, all in the view's coordinates.
    static std::vector<Indicator> indicators(const QString& text, const std::vector<qreal>& characterEdges,
                                             qreal rowTop, qreal rowHeight, qreal baseline,
                                             const IndicatorMetrics& metrics);

    explicit TextDiffView(const git::FileDiff::Hunk& hunk, QWidget* parent = nullptr);

    const std::vector<Row>& shownRows() const { return rows_; }
    /// The left edge of each character of a row's text and its end, in the view's coordinates.
    std::vector<qreal> characterEdges(const Row& row) const;
    /// The colour of a run's ground; transparent for context lines and the note.
    static QColor tint(RunKind kind);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateGeometryOfText();
    qreal textOrigin() const;
    qreal rowHeight() const;

    std::vector<Row> rows_;
    QFont textFont_;
    QFont noteFont_;
    QFont numberFont_;
    int numberDigits_ = 1;
};

} // namespace quorvel
