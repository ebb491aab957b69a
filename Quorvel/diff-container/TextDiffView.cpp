/*
 * Splits a hunk into rows of runs once, in the constructor, and afterwards only measures and
 * paints those rows. The character edges of a row are the shared geometry: the size hint takes its
 * width from them, and painting places grounds, whitespace marks and text by them. Edges, row text
 * and run lengths all count UTF-16 units, so an index into one fits the others. The gutter's width
 * depends on the digits of the largest line number, which must be known before anything is
 * measured.
 */
#include "Quorvel/diff-container/TextDiffView.hpp"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <string_view>

namespace quorvel {

namespace {

// Margin above the first row, below the last one and right of the longest; the left margin comes
// from the gutter.
constexpr qreal inset = 4;
constexpr qreal gutterPadding = 6;
constexpr int tabColumns = 4;
constexpr char16_t noBreakSpace = 0x00A0;

QString decode(std::string_view bytes) {
    // QString::fromUtf8 replaces invalid sequences with U+FFFD.
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

/// The line without one trailing line feed or carriage return and line feed; whether it had one.
std::pair<std::string_view, bool> withoutLineBreak(std::string_view data) {
    // The two-byte break has to be tested first: "a\r\n" gives "a", while the test for "\n" alone
    // would leave "a\r". A carriage return without a line feed stays in the text.
    if (data.ends_with("\r\n")) {
        return {data.substr(0, data.size() - 2), true};
    }
    if (data.ends_with('\n')) {
        return {data.substr(0, data.size() - 1), true};
    }
    return {data, false};
}

TextDiffView::RunKind kindOf(const git::FileDiff::Line::Origin& origin) {
    if (std::holds_alternative<git::FileDiff::Line::Added>(origin)) {
        return TextDiffView::RunKind::added;
    }
    if (std::holds_alternative<git::FileDiff::Line::Deleted>(origin)) {
        return TextDiffView::RunKind::deleted;
    }
    return TextDiffView::RunKind::context;
}

// Source number first, then target. An origin that is neither context nor added is taken to be
// deleted; std::get throws for anything else.
std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>>
lineNumbers(const git::FileDiff::Line::Origin& origin) {
    if (const auto* context = std::get_if<git::FileDiff::Line::Context>(&origin)) {
        return {context->source, context->target};
    }
    if (const auto* added = std::get_if<git::FileDiff::Line::Added>(&origin)) {
        return {std::nullopt, added->target};
    }
    const auto& deleted = std::get<git::FileDiff::Line::Deleted>(origin);
    return {deleted.source, std::nullopt};
}

// A missing number gives an empty string, so that side of the gutter stays blank.
QString numberText(std::optional<std::int32_t> number) {
    return number ? QString::number(*number) : QString();
}

} // namespace

// Joins the runs without a separator, so that position i here belongs to entry i of
// characterEdges().
QString TextDiffView::Row::text() const {
    QString text;
    for (const auto& run : runs) {
        text += run.text;
    }
    return text;
}

// Collects pieces in the last row until one brings a line break or the note closes it. A deleted
// "a" without a break, the note and an added "b\n" give two rows: "a" with the note behind it,
// then "b" with endsWithLineBreak set. A note that comes while no row is open gets a row without
// line numbers. A hunk without lines gives no rows.
std::vector<TextDiffView::Row> TextDiffView::rows(const git::FileDiff::Hunk& hunk) {
    std::vector<Row> rows;
    bool open = false; // the last row's text ran on without a line break
    // The returned pointer goes into the vector and holds only until the next row is added, so it
    // is fetched anew for each line.
    const auto openRow = [&] {
        if (!open) {
            rows.emplace_back();
            open = true;
        }
        return &rows.back();
    };
    for (const auto& line : hunk.lines) {
        if (std::holds_alternative<git::FileDiff::Line::EndOfFileNewline>(line.value)) {
            openRow()->runs.push_back({QStringLiteral("(no newline at end of file)"), RunKind::noNewlineNote});
            // The note ends its row: the other side's lines start on rows of their own.
            open = false;
            continue;
        }
        const auto& content = std::get<git::FileDiff::Line::Content>(line.value);
        // Must be read before openRow(), which sets the flag. A piece that continues a row leaves
        // the numbers of the row's first line in place.
        const bool starts = !open;
        Row* row = openRow();
        if (starts) {
            std::tie(row->sourceLine, row->targetLine) = lineNumbers(content.origin);
        }
        const auto [text, hadBreak] = withoutLineBreak(content.data);
        row->runs.push_back({decode(text), kindOf(content.origin)});
        if (hadBreak) {
            row->endsWithLineBreak = true;
            open = false;
        }
    }
    return rows;
}

// Starts from the fallback values and replaces each on its own: a hyphen-minus with no advance
// still supplies the axis.
TextDiffView::IndicatorMetrics TextDiffView::IndicatorMetrics::of(const QFont& font) {
    const QFontMetricsF metrics(font);
    IndicatorMetrics result{font.pointSizeF() / 2, metrics.xHeight() / 2};
    if (metrics.inFontUcs4(U'-')) {
        if (const qreal advance = metrics.horizontalAdvance(QLatin1Char('-')); advance > 0) {
            result.unitWidth = advance;
        }
        // Qt's y grows downwards: the middle of the glyph's box lies -center().y() above the baseline.
        result.axis = -metrics.boundingRect(QLatin1Char('-')).center().y();
    }
    return result;
}

// With a unit width of 10 and a left edge at 50, the centre is at 55: a space gets a square of 3
// from 53.5 to 56.5, a tab one of 7 from 51.5 to 58.5. Other characters yield nothing, and the
// loop ends with the shorter of text and edges.
std::vector<TextDiffView::Indicator> TextDiffView::indicators(const QString& text,
                                                              const std::vector<qreal>& characterEdges, qreal rowTop,
                                                              qreal rowHeight, qreal baseline,
                                                              const IndicatorMetrics& metrics) {
    std::vector<Indicator> result;
    const qreal centreY = baseline - metrics.axis;
    for (qsizetype i = 0; i < text.size() && std::size_t(i) < characterEdges.size(); ++i) {
        const char16_t character = text[i].unicode();
        std::optional<Indicator::Kind> kind;
        qreal size = 0;
        if (character == u'\t') {
            kind = Indicator::Kind::tab;
            size = 0.7 * metrics.unitWidth;
        } else if (character == u' ') {
            kind = Indicator::Kind::space;
            size = 0.3 * metrics.unitWidth;
        } else if (character == noBreakSpace) {
            kind = Indicator::Kind::noBreakSpace;
            size = 0.3 * metrics.unitWidth;
        }
        if (!kind) {
            continue;
        }
        // Centred half a unit into the character, not in its middle: a wide tab gets its mark near its start.
        const qreal left = characterEdges[std::size_t(i)];
        const qreal centreX = left + metrics.unitWidth / 2;
        Indicator indicator{*kind, QRectF(centreX - size / 2, centreY - size / 2, size, size), QRectF()};
        if (*kind == Indicator::Kind::noBreakSpace) {
            indicator.cell = QRectF(left, rowTop, metrics.unitWidth, rowHeight);
        }
        result.push_back(indicator);
    }
    return result;
}

// Added and deleted grounds are translucent, so the widget's background shows through. The zero
// alpha of the other kinds is what paintEvent() tests to skip the fill.
QColor TextDiffView::tint(RunKind kind) {
    switch (kind) {
    case RunKind::added: {
        QColor green(52, 199, 89);
        green.setAlphaF(0.2f);
        return green;
    }
    case RunKind::deleted: {
        QColor red(255, 59, 48);
        red.setAlphaF(0.2f);
        return red;
    }
    case RunKind::context:
    case RunKind::noNewlineNote:
        break;
    }
    return Qt::transparent;
}

// numberFont_ copies textFont_ and so relies on being declared after it.
TextDiffView::TextDiffView(const git::FileDiff::Hunk& hunk, QWidget* parent)
    : QWidget(parent), rows_(rows(hunk)), textFont_(QFontDatabase::systemFont(QFontDatabase::FixedFont)),
      noteFont_(QFontDatabase::systemFont(QFontDatabase::GeneralFont)), numberFont_(textFont_) {
    numberFont_.setPointSizeF(textFont_.pointSizeF() * 0.85);
    std::int32_t largest = 0;
    for (const auto& row : rows_) {
        largest = std::max({largest, row.sourceLine.value_or(0), row.targetLine.value_or(0)});
    }
    // A largest number of 120 reserves three digits per column; without any numbers, "0" still
    // reserves one.
    numberDigits_ = int(QString::number(largest).size());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Comes last because the size hint reads the rows, the fonts and the digit count.
    updateGeometryOfText();
}

// The taller of the two fonts decides for every row, so row r can be placed by multiplication
// alone, whether or not it holds a note.
qreal TextDiffView::rowHeight() const {
    return std::max(QFontMetricsF(textFont_).lineSpacing(), QFontMetricsF(noteFont_).lineSpacing());
}

// With a number column 20 wide the text starts at 6 + 20 + 6 + 20 + 12 = 64. paintEvent() places
// its two number columns by the same paddings, so both must change together.
qreal TextDiffView::textOrigin() const {
    const qreal column = QFontMetricsF(numberFont_).horizontalAdvance(QString(numberDigits_, QLatin1Char('0')));
    return gutterPadding + column + gutterPadding + column + gutterPadding * 2;
}

// Returns one edge per UTF-16 unit plus the end, so the result is never empty, and a row without
// text yields just the text origin.
std::vector<qreal> TextDiffView::characterEdges(const Row& row) const {
    const QFontMetricsF text(textFont_);
    const QFontMetricsF note(noteFont_);
    const qreal origin = textOrigin();
    const qreal tabWidth = text.horizontalAdvance(QLatin1Char(' ')) * tabColumns;
    std::vector<qreal> edges;
    qreal x = origin;
    for (const auto& run : row.runs) {
        const QFontMetricsF& metrics = run.kind == RunKind::noNewlineNote ? note : text;
        for (qsizetype i = 0; i < run.text.size(); ++i) {
            edges.push_back(x);
            const QChar character = run.text[i];
            if (character == QLatin1Char('\t') && tabWidth > 0) {
                // Moves to the next tab stop, counted from the text origin. With stops every 32,
                // an offset of 40 goes to 64, and one of exactly 32 also goes to 64. The small
                // addend keeps an offset that rounding left just under a stop from getting a tab
                // of almost no width.
                x = origin + (std::floor((x - origin) / tabWidth + 1e-6) + 1) * tabWidth;
            } else if (character.isHighSurrogate() && i + 1 < run.text.size()) {
                // The pair is measured as one character but still adds two edges, which keeps
                // later indices in step with the text.
                x += metrics.horizontalAdvance(run.text.mid(i, 2));
                edges.push_back(x); // the low surrogate starts where the pair ends; it has no width of its own
                ++i;
            } else {
                x += metrics.horizontalAdvance(character);
            }
        }
    }
    edges.push_back(x);
    return edges;
}

void TextDiffView::updateGeometryOfText() {
    updateGeometry();
    setFixedHeight(sizeHint().height());
}

// At least as wide as the gutter; without rows the height is the two insets, 8. Fractions are
// rounded up so that the last pixel is not cut off.
QSize TextDiffView::sizeHint() const {
    qreal width = textOrigin();
    for (const auto& row : rows_) {
        width = std::max(width, characterEdges(row).back());
    }
    return QSize(int(std::ceil(width + inset)), int(std::ceil(rowHeight() * qreal(rows_.size()) + 2 * inset)));
}

void TextDiffView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometryOfText();
    }
}

// Paints each row in layers: grounds, line numbers, whitespace marks, then text, so that later
// layers stay readable on earlier ones.
void TextDiffView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF textMetrics(textFont_);
    const qreal height = rowHeight();
    const auto metrics = IndicatorMetrics::of(textFont_);
    const QColor textColor = palette().color(QPalette::Text);
    QColor indicatorColor = textColor;
    indicatorColor.setAlphaF(0.2f);
    QColor cellColor(142, 142, 147);
    cellColor.setAlphaF(0.15f);
    const qreal numberColumn = QFontMetricsF(numberFont_).horizontalAdvance(QString(numberDigits_, QLatin1Char('0')));

    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const Row& row = rows_[r];
        const qreal top = inset + height * qreal(r);
        // Centres the text font's height in the row: with a row of 20, a text height of 16 and an
        // ascent of 12, the baseline lies 14 below the top. The note is drawn on the same
        // baseline.
        const qreal baseline = top + (height - textMetrics.height()) / 2 + textMetrics.ascent();
        const auto edges = characterEdges(row);

        // Grounds of the runs; a line break carries its run's tint to the right edge.
        std::size_t start = 0;
        // Here start and end are positions in the whole row's text, not in the run; the extra last
        // edge makes edges[end] valid for the final run.
        for (std::size_t k = 0; k < row.runs.size(); ++k) {
            const auto& run = row.runs[k];
            const std::size_t end = start + std::size_t(run.text.size());
            qreal right = edges[end];
            // This also makes an added or deleted blank line visible: its run is empty and would
            // otherwise have a ground of no width.
            if (k + 1 == row.runs.size() && row.endsWithLineBreak) {
                right = width();
            }
            if (const QColor ground = tint(run.kind); ground.alpha() > 0) {
                painter.fillRect(QRectF(edges[start], top, right - edges[start], height), ground);
            }
            start = end;
        }

        // Line numbers, source then target, right-aligned in their columns.
        painter.setFont(numberFont_);
        QColor numberColor = textColor;
        numberColor.setAlphaF(0.45f);
        painter.setPen(numberColor);
        painter.drawText(QRectF(gutterPadding, top, numberColumn, height), Qt::AlignRight | Qt::AlignVCenter,
                         numberText(row.sourceLine));
        painter.drawText(QRectF(gutterPadding * 2 + numberColumn, top, numberColumn, height),
                         Qt::AlignRight | Qt::AlignVCenter, numberText(row.targetLine));

        // Indicators lie under the text.
        painter.setPen(Qt::NoPen);
        for (const auto& indicator : indicators(row.text(), edges, top, height, baseline, metrics)) {
            if (indicator.kind == Indicator::Kind::tab) {
                // Points to the right, from the square's left side to the middle of its right
                // side.
                QPainterPath triangle;
                triangle.setFillRule(Qt::WindingFill);
                triangle.moveTo(indicator.square.topLeft());
                triangle.lineTo(indicator.square.right(), indicator.square.center().y());
                triangle.lineTo(indicator.square.bottomLeft());
                triangle.closeSubpath();
                painter.fillPath(triangle, indicatorColor);
                continue;
            }
            if (indicator.kind == Indicator::Kind::noBreakSpace) {
                // Filled before the dot, which would otherwise lie beneath the cell.
                painter.fillRect(indicator.cell, cellColor);
            }
            painter.setBrush(indicatorColor);
            painter.drawEllipse(indicator.square);
        }
        painter.setBrush(Qt::NoBrush);

        start = 0;
        for (const auto& run : row.runs) {
            const bool note = run.kind == RunKind::noNewlineNote;
            painter.setFont(note ? noteFont_ : textFont_);
            painter.setPen(note ? QColor(255, 59, 48) : textColor);
            // Tabs are laid out by the edges, so the text is drawn in pieces between them.
            qsizetype pieceStart = 0;
            // Runs one step past the end to draw the last piece; the size test comes first, so no
            // character is read there. For "a\tbc", "a" is drawn at edge 0 when i is 1, and "bc"
            // at edge 2 when i is 4. Adjacent tabs leave empty pieces, which are skipped.
            for (qsizetype i = 0; i <= run.text.size(); ++i) {
                if (i == run.text.size() || run.text[i] == QLatin1Char('\t')) {
                    if (i > pieceStart) {
                        painter.drawText(QPointF(edges[start + std::size_t(pieceStart)], baseline),
                                         run.text.mid(pieceStart, i - pieceStart));
                    }
                    pieceStart = i + 1;
                }
            }
            start += std::size_t(run.text.size());
        }
    }
}

} // namespace quorvel
