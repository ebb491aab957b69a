/*
 * Draws and measures the table rows of the palette and supplies their tool tips. sizeHint() and
 * paint() both send record rows through layout(), which turns a record and a width into positions,
 * fonts and a wrapped subject, so the reserved height and the drawing agree as long as both get
 * the same width and settings. The subject passes through commitMessageFormats(), then
 * keepingGlyphNamesWhole(), then a QTextLayout; that order matters because the second step moves
 * the ranges made by the first. Settings are read anew on each call rather than cached, while
 * column widths and the active glyph come from the shared TablePresentation.
 */
#include "Quorvel/palette/PaletteRecordCell.hpp"

#include <cmath>

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "Quorvel/core/Session.hpp"
#include "Quorvel/model/DateFormat.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/palette/PaletteTableModel.hpp"
#include "Quorvel/palette/TablePresentation.hpp"
#include "Quorvel/ui-kit/CommitMessageFormatter.hpp"
#include "Quorvel/ui-kit/InterfaceAppearance.hpp"

namespace quorvel::palette {

namespace {

// In points. Stands in when no record format is stored, and again in layout() and sizeHint() when
// a stored base size is zero or negative.
constexpr double defaultBaseSize = 12.0;

// Passes the length along because a string_view need not end in a null character.
QString qkey(std::string_view key) {
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

// A stored format is taken whole, with no merging of single fields. Otherwise all five fonts get
// 12 points and the code font alone is marked monospaced.
RecordFormat currentRecordFormat() {
    if (auto format = Preferences::shared().paletteRecordFormat()) {
        return *format;
    }
    RecordFormat format;
    format.baseSize = defaultBaseSize;
    // Loops over pointers so that the sizes land in `format` itself; a list of the fonts by value
    // would change copies.
    for (auto* font : {&format.subjectFont, &format.glyphNameFont, &format.unicodeCodePointFont, &format.dateTimeFont,
                       &format.codeVoiceFont}) {
        font->pointSize = defaultBaseSize;
    }
    format.codeVoiceFont.monospaced = true;
    return format;
}

// The fallback is an argument of value_or(), so it is built from the grouping and date-time
// preferences even when a stored format wins.
TableFormat currentTableFormat() {
    const auto& preferences = Preferences::shared();
    return preferences.paletteTableFormat().value_or(
        TableFormat::make(preferences.paletteGrouping(), preferences.paletteDateTimeSetting()));
}

// No format gives an empty string, which paint() takes as "draw nothing in this column".
QString dateText(std::chrono::sys_seconds date, std::optional<DateFormat> format) {
    if (!format) {
        return {};
    }
    return QString::fromStdString(formatDate(std::chrono::system_clock::time_point(date), *format));
}

} // namespace

// An empty family or a size or width of zero or less means "keep what the starting font has", so a
// default description yields the application font.
QFont makeFont(const FontDescription& description) {
    QFont font = description.monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    // Applied after the monospaced choice, so a named family replaces the system's fixed font too.
    if (!description.family.empty()) {
        font.setFamily(QString::fromStdString(description.family));
    }
    if (description.pointSize > 0) {
        font.setPointSizeF(description.pointSize);
    }
    // 100 is the unstretched width and needs no call. QFont takes whole stretches from 1 to 4000,
    // hence the clamp and the rounding: 87.5 becomes 88, and 0.4 becomes 1 rather than 0, which Qt
    // reads as "any stretch".
    if (description.width > 0 && description.width != 100) {
        font.setStretch(int(std::lround(std::clamp(description.width, 1.0, 4000.0))));
    }
    return font;
}

// Walks the matches of the shared pattern from left to right. The capture groups tell the kinds
// apart: 1 and 2 are slash and name, 3 is a code point, 4 to 6 are the opening mark, content and
// closing mark of a code span. In "Fix /a.sc" the slash gives the range (4, 1) and the name (5,
// 4), as start and length.
QList<QTextLayout::FormatRange> commitMessageFormats(const QString& subject, const RecordFormat& format,
                                                     const QColor& dimmed) {
    QList<QTextLayout::FormatRange> ranges;
    const auto add = [&](qsizetype start, qsizetype length, const std::function<void(QTextCharFormat&)>& set) {
        QTextLayout::FormatRange range;
        range.start = int(start);
        range.length = int(length);
        // The subject font goes in first because `dim` adds nothing but a colour; the setters made
        // by `font` then replace it.
        range.format.setFont(makeFont(format.subjectFont));
        set(range.format);
        ranges.push_back(range);
    };
    const auto dim = [&](QTextCharFormat& charFormat) { charFormat.setForeground(dimmed); };
    const auto font = [](const FontDescription& description) {
        // The QFont is built once and captured by value, so the returned setter does not depend on
        // the description.
        return [font = makeFont(description)](QTextCharFormat& charFormat) { charFormat.setFont(font); };
    };
    auto matches = CommitMessageFormatter::pattern().globalMatch(subject);
    while (matches.hasNext()) {
        const auto match = matches.next();
        // capturedStart() is -1 for a group that took no part in the match, so the first group of
        // each kind serves as its test.
        if (match.capturedStart(1) >= 0) {
            add(match.capturedStart(1), match.capturedLength(1), dim);
            add(match.capturedStart(2), match.capturedLength(2), font(format.glyphNameFont));
        } else if (match.capturedStart(3) >= 0) {
            add(match.capturedStart(3), match.capturedLength(3), font(format.unicodeCodePointFont));
        } else if (match.capturedStart(4) >= 0) {
            add(match.capturedStart(4), match.capturedLength(4), dim);
            add(match.capturedStart(5), match.capturedLength(5), font(format.codeVoiceFont));
            add(match.capturedStart(6), match.capturedLength(6), dim);
        }
    }
    return ranges;
}

// Searches the unchanged `subject` and edits a copy, so match positions stay valid while the text
// grows. `formats` must hold ranges made from this same subject, not yet moved. For "Fix /a.sc"
// the joiner goes in at 5 and moves the name from (5, 4) to (6, 4); the break after the dot goes
// in at 8 and makes it (6, 5).
QString keepingGlyphNamesWhole(const QString& subject, QList<QTextLayout::FormatRange>& formats) {
    constexpr QChar wordJoiner(0x2060);
    constexpr QChar breakOpportunity(0x200B);
    QString text = subject;
    // Turns a position in the subject into one in `text`. This works because the marks go in from
    // left to right; an insertion before an earlier one would be shifted too far.
    qsizetype inserted = 0;
    // Inserts at `at` (in the subject): ranges that start after it move on, ranges around it grow.
    const auto insert = [&](qsizetype at, QChar mark) {
        text.insert(at + inserted, mark);
        for (auto& range : formats) {
            // Ranges have already been moved by earlier marks, so they are compared in positions
            // of `text`. A range that ends exactly at the mark stays as it is, which keeps the
            // joiner out of the dimmed slash.
            if (range.start >= at + inserted) {
                ++range.start;
            } else if (range.start + range.length > at + inserted) {
                ++range.length;
            }
        }
        ++inserted;
    };
    auto matches = CommitMessageFormatter::pattern().globalMatch(subject);
    while (matches.hasNext()) {
        const auto match = matches.next();
        if (match.capturedStart(1) < 0) {
            continue;
        }
        insert(match.capturedEnd(1), wordJoiner);
        // A name too long for a line breaks after one of its separators ("uni0041." "ss01"), not anywhere.
        for (qsizetype i = match.capturedStart(2); i + 1 < match.capturedEnd(2); ++i) {
            const QChar c = subject.at(i);
            if (c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-')) {
                insert(i + 1, breakOpportunity);
            }
        }
    }
    return text;
}

// At a base of 12 the sides are 14, 17 and 21 pixels (14.4, 17.28 and 20.736 rounded). A size
// other than medium or large gets the smallest.
int profilePictureSide(ProfilePicture::Size size, double base) {
    double factor = 1.2;
    if (size == ProfilePicture::Size::medium) {
        factor = 1.2 * 1.2;
    } else if (size == ProfilePicture::Size::large) {
        factor = 1.2 * 1.2 * 1.2;
    }
    return int(std::lround(factor * base));
}

// layout() multiplies the factor by the base size and adds it above and below the content. It may
// be negative: tight, non-compact rows at base 12 lose 1.2 at each edge, 2.4 in all. A custom
// factor is passed on unchanged and ignores compactness.
double rowPaddingFactor(const RowSpacing& spacing, bool isCompact) {
    switch (spacing.kind) {
    case RowSpacing::Kind::tight:
        return isCompact ? 0.05 : -0.1;
    case RowSpacing::Kind::normal:
        return isCompact ? 0.15 : 0.0;
    case RowSpacing::Kind::relaxed:
        return isCompact ? 0.3 : 0.2;
    case RowSpacing::Kind::custom:
        return spacing.custom;
    }
    return 0;
}

// The outer optional says whether there is a swatch at all, the inner ones which halves have a
// colour. A lone layer colour goes into the first slot, since paint() fills the whole circle with
// the first and lays the second over the right half.
std::optional<std::pair<std::optional<QColor>, std::optional<QColor>>>
swatchColors(std::optional<PaletteViewColorLabelOption> option, const std::optional<QColor>& glyph,
             const std::optional<QColor>& layer) {
    if (!option) {
        return std::nullopt;
    }
    switch (*option) {
    case PaletteViewColorLabelOption::glyph:
        return glyph ? std::optional(std::pair{glyph, std::optional<QColor>()}) : std::nullopt;
    case PaletteViewColorLabelOption::layer:
        return layer ? std::optional(std::pair{layer, std::optional<QColor>()}) : std::nullopt;
    // One colour is enough here; paint() outlines a missing left half, so the colour stays on the
    // side it belongs to.
    case PaletteViewColorLabelOption::glyphAndLayer:
        return glyph || layer ? std::optional(std::pair{glyph, layer}) : std::nullopt;
    }
    return std::nullopt;
}

// Pairs the author with the committer's time, so a rebased commit shows who wrote it and when it
// was last committed. The time is given in the local time zone.
QString recordToolTip(const Record& record) {
    const auto& author = record.commit.author;
    const auto when = QDateTime::fromSecsSinceEpoch(record.commit.committer.time.time_since_epoch().count());
    return QString::fromStdString(author.name) + " <" + QString::fromStdString(author.emailAddress) + ">\n" +
           QLocale().toString(when, QLocale::LongFormat) + "\n" + QString::fromStdString(record.commit.summary);
}

// MARK: The delegate

struct PaletteRecordCell::Layout {
    // Horizontal positions below count from the left edge of the row; paint() adds the edge of the
    // rectangle. dateLeft and timeLeft matter just when their text is not empty.
    double base = defaultBaseSize;
    double padding = 0;
    int pictureSide = 0; // 0: no picture
    double textLeft = 0;
    double dateLeft = 0;
    double timeLeft = 0;
    QString date;
    QString time;
    QFont dateTimeFont;
    // Shared because QTextLayout cannot be copied, while this struct is returned by value.
    std::shared_ptr<QTextLayout> subject;
    double subjectHeight = 0;
    std::optional<std::pair<std::optional<QColor>, std::optional<QColor>>> swatch;
    double height = 0;
};

// The session is held weakly, so this delegate does not keep it alive. The presentation is held by
// reference and must outlive the delegate.
PaletteRecordCell::PaletteRecordCell(std::weak_ptr<core::Session> session, TablePresentation& presentation,
                                     QObject* parent)
    : QStyledItemDelegate(parent), session_(std::move(session)), presentation_(presentation) {}

// With the first setting off there is no picture. With it on, the second setting limits pictures
// to tables with several profiles. layout() reserves the space on this answer alone, whether or
// not a picture painter is set.
bool PaletteRecordCell::isShowingPicture() const {
    const auto& defaults = UserDefaults::standard();
    if (!defaults.boolValue(qkey(keys::paletteIsShowingProfilePictures))) {
        return false;
    }
    if (!defaults.boolValue(qkey(keys::paletteIsShowingProfilePicturesOnlyInCaseOfMultipleCollaborators))) {
        return true;
    }
    return presentation_.isMultipleProfiles();
}

// Works from left to right with `x` as the next free position, then wraps the subject into what
// remains. Needs no painter, so sizeHint() can use it for measuring.
PaletteRecordCell::Layout PaletteRecordCell::layout(const Record& record, int width) const {
    Layout result;
    const auto format = currentRecordFormat();
    const auto table = currentTableFormat();
    const auto& preferences = Preferences::shared();
    result.base = format.baseSize > 0 ? format.baseSize : defaultBaseSize;
    const double base = result.base;
    const auto lineLimit = preferences.paletteSubjectLineLimit();
    if (isShowingPicture()) {
        result.pictureSide = profilePictureSide(preferences.paletteProfilePicturesSize(), base);
    }
    // A line limit of 1 rules out compactness, because such a subject cannot wrap; 0 means no
    // limit.
    const bool compact = result.pictureSide == 0 && !table.dateIsVisible && !table.timeIsVisible && lineLimit != 1;
    result.padding = rowPaddingFactor(preferences.paletteRowSpacing(), compact) * base;

    double x = 10;
    // At base 12 a small picture moves the next position from 10 to 28.2: 14 for the picture and
    // 4.2 for the gap.
    if (result.pictureSide > 0) {
        x += result.pictureSide + 0.35 * base;
    }
    result.dateTimeFont = makeFont(format.dateTimeFont);
    const auto date = record.commit.committer.time;
    if (table.dateIsVisible || table.timeIsVisible) {
        // Column widths come from the presentation, not from this row's text, so the columns line
        // up from row to row. At base 12 with no picture and a date width of 60, the date starts
        // at 10 and, if no time is shown, the subject at 80.8 (10 + 3 + 60 + 7.8).
        if (table.dateIsVisible && table.recordDateFormat) {
            result.dateLeft = x;
            result.date = dateText(date, table.recordDateFormat);
            x += 0.25 * base + presentation_.dateWidth();
        }
        if (table.timeIsVisible) {
            result.timeLeft = x;
            result.time = dateText(date, table.recordTimeFormat);
            x += 0.25 * base + presentation_.timeWidth();
        }
        x += 0.15 * base + 6; // and the platform's spacing before the subject
    }
    result.textLeft = x;

    // Locked for this one layout; if the session is gone, the row simply has no swatch.
    const auto session = session_.lock();
    const auto& active = presentation_.active();
    if (session && active.glyphName && presentation_.viewColorLabelOption()) {
        const auto option = *presentation_.viewColorLabelOption();
        const auto layer = option == PaletteViewColorLabelOption::glyph ? std::nullopt : active.layerID;
        const auto [glyphColor, layerColor] = session->colorLabel(*active.glyphName, layer, record);
        result.swatch = swatchColors(option, glyphColor, layerColor);
    }
    // Keeps the subject clear of the swatch: the right margin of 10, plus the circle's side and a
    // gap of 2 when there is one. The swatch must therefore be settled before the subject is
    // wrapped.
    const double trailing = 10 + (result.swatch ? base + 2 : 0);
    // The floor of 20 keeps a usable line width when columns and margins take up the whole row.
    const double subjectWidth = std::max(20.0, width - x - trailing);

    const QString summary = QString::fromStdString(record.commit.summary);
    auto formats =
        commitMessageFormats(summary, format, QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    const QString shown = keepingGlyphNamesWhole(summary, formats);
    result.subject = std::make_shared<QTextLayout>(shown, makeFont(format.subjectFont));
    result.subject->setFormats(formats);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    result.subject->setTextOption(wrap);
    result.subject->beginLayout();
    double y = 0;
    // Stops at the line limit or when the text runs out, whichever comes first. Text past the
    // limit gets no line and is left off without an ellipsis.
    for (int lines = 0; lineLimit == 0 || lines < lineLimit; ++lines) {
        QTextLine line = result.subject->createLine();
        if (!line.isValid()) {
            break;
        }
        // The width has to be set before the height is read: it decides how much text the line
        // takes and where the next one begins.
        line.setLineWidth(subjectWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    result.subject->endLayout();
    result.subjectHeight = y;
    // The tallest of text, picture and a minimum of 1.6 times the base. At base 12 a subject 15
    // high needs 18, so without a picture the minimum of 19.2 wins.
    const double content = std::max({y + base / 12 + base / 6, double(result.pictureSide) + base / 6, 1.6 * base});
    // Negative padding could push the height to zero or below, so it is held at 1 or more.
    result.height = std::max(1.0, content + 2 * result.padding);
    return result;
}

QSize PaletteRecordCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto kind = PaletteTableModel::Row::Kind(index.data(PaletteTableModel::kindRole).toInt());
    const double base = currentRecordFormat().baseSize > 0 ? currentRecordFormat().baseSize : defaultBaseSize;
    // An option may come without a width; the presentation's width then stands in, since the
    // subject's wrapping and so the height depend on it.
    const int width = option.rect.width() > 0 ? option.rect.width() : int(presentation_.width());
    switch (kind) {
    case PaletteTableModel::Row::Kind::heading: {
        const auto section = Preferences::shared().paletteSectionFormat();
        const double size = section && section->baseFontSize > 0 ? section->baseFontSize : base;
        // At size 12 this gives 18.6, rounded up to 19.
        return {width, int(std::ceil(1.3 * size + 3))};
    }
    case PaletteTableModel::Row::Kind::spacer:
        return {width, 6};
    case PaletteTableModel::Row::Kind::record:
        break;
    }
    const auto record = index.data(PaletteTableModel::recordRole).value<Record>();
    // Rounded up so that a fractional height does not cut off the last line.
    return {width, int(std::ceil(layout(record, width).height))};
}

// Paints from back to front: selection, context-menu outline, picture, date and time, subject,
// swatch. The base class's paint() is not called, so the selection has to be drawn here. Each
// early return must restore the painter first.
void PaletteRecordCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto kind = PaletteTableModel::Row::Kind(index.data(PaletteTableModel::kindRole).toInt());
    const QRectF rect = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette& palette = option.palette;
    if (kind == PaletteTableModel::Row::Kind::heading) {
        const auto table = currentTableFormat();
        const auto section = Preferences::shared().paletteSectionFormat();
        QFont font = QApplication::font();
        if (section && section->baseFontSize > 0) {
            font.setPointSizeF(section->baseFontSize);
        }
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(palette.color(QPalette::Disabled, QPalette::WindowText));
        const auto date = index.model()->data(index, Qt::DisplayRole); // unused: headings carry only their date
        Q_UNUSED(date);
        // Headings read their date straight from the model's rows, so a model of another class,
        // such as a proxy, leaves the heading blank.
        const auto* model = qobject_cast<const PaletteTableModel*>(index.model());
        if (model && table.sectionDateFormat) {
            const auto& row = model->rows()[std::size_t(index.row())];
            painter->drawText(rect.adjusted(10, 0, 0, -3), Qt::AlignLeft | Qt::AlignVCenter,
                              dateText(*row.date, table.sectionDateFormat));
        }
        painter->restore();
        return;
    }
    if (kind == PaletteTableModel::Row::Kind::spacer) {
        painter->restore();
        return;
    }
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(rect, isHighContrast(appearance(palette)) ? QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.5f)
                                                                    : QColor::fromRgbF(0.6f, 0.6f, 0.6f, 0.3f));
    }
    if (contextMenuRow_ == index.row()) {
        painter->save();
        // A pen of 2 centred on a rectangle inset by 1 stays inside the row, and without
        // antialiasing its edges are crisp.
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(palette.color(QPalette::Highlight), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter->drawRect(rect.adjusted(1, 1, -1, -1));
        painter->restore();
    }
    const auto record = index.data(PaletteTableModel::recordRole).value<Record>();
    // Laid out again rather than kept from sizeHint(); a row width other than the one measured may
    // wrap the subject into a different number of lines.
    const auto cell = layout(record, int(rect.width()));
    const double top = rect.top() + cell.padding + cell.base / 12;
    painter->setPen(palette.color(QPalette::WindowText));
    const double firstLine = cell.subject->lineCount() > 0 ? cell.subject->lineAt(0).ascent() : cell.base;
    if (cell.pictureSide > 0 && picturePainter_) {
        // The picture's baseline (at 0.8 of its height) sits on the text's first baseline; large ones hang from
        // the top edge.
        const bool large = Preferences::shared().paletteProfilePicturesSize() == ProfilePicture::Size::large;
        // Held at the row's top edge so the picture does not reach into the row above. With the
        // text 1 below that edge, an ascent of 11 and a side of 17, the picture would start 1.6
        // above it and is moved down to 0.
        const double pictureTop = large ? top : std::max(double(rect.top()), top + firstLine - 0.8 * cell.pictureSide);
        const QRect square(int(rect.left() + 10), int(std::lround(pictureTop)), cell.pictureSide, cell.pictureSide);
        picturePainter_(*painter, square, Profile{record.commit.author.name, record.commit.author.emailAddress});
    }
    // Date and time: secondary, one line each, cut at the end of their columns rather than running into the
    // subject.
    painter->setFont(cell.dateTimeFont);
    painter->setPen(palette.color(QPalette::Disabled, QPalette::WindowText));
    const QFontMetricsF dateMetrics(cell.dateTimeFont);
    const auto drawColumn = [&](const QString& text, double left, double width) {
        // Drawing at a point places the baseline there, so both columns share the baseline of the
        // subject's first line.
        painter->drawText(QPointF(rect.left() + left, top + firstLine),
                          dateMetrics.elidedText(text, Qt::ElideRight, std::max(0.0, width)));
    };
    if (!cell.date.isEmpty()) {
        // The date may run up to the time column or, when there is no time text, up to the
        // subject.
        drawColumn(cell.date, cell.dateLeft, (cell.time.isEmpty() ? cell.textLeft : cell.timeLeft) - cell.dateLeft);
    }
    if (!cell.time.isEmpty()) {
        drawColumn(cell.time, cell.timeLeft, cell.textLeft - cell.timeLeft);
    }
    // The columns left the dimmed pen set; subject text outside the format ranges takes the
    // painter's pen.
    painter->setPen(palette.color(QPalette::WindowText));
    cell.subject->draw(painter, QPointF(rect.left() + cell.textLeft, top));
    if (cell.swatch) {
        const double side = cell.base;
        // Sits in the space that layout() kept free at the right and reaches a tenth of its side
        // below the first baseline, without rising above the text's top.
        const QRectF square(rect.right() - 10 - side, top + std::max(0.0, firstLine - 0.9 * side), side, side);
        QPainterPath ellipse;
        ellipse.addEllipse(square);
        QPainterPath inner;
        // Half a pixel inside, so that a stroke 1 wide stays within the filled circle.
        inner.addEllipse(square.adjusted(0.5, 0.5, -0.5, -0.5));
        const auto& [left, right] = *cell.swatch;
        if (left) {
            painter->fillPath(ellipse, *left);
        } else {
            // Adds a vertical divider to the outline, so a missing left colour shows as an empty
            // half. The line stays in `inner` for the stroke under `right` too.
            inner.moveTo(square.center().x(), square.top());
            inner.lineTo(square.center().x(), square.bottom());
            QColor faint = palette.color(QPalette::WindowText);
            faint.setAlphaF(0.25f);
            painter->strokePath(inner, QPen(faint, 1));
        }
        if (right) {
            painter->save();
            // Clips to the right half, so that filling the full circle colours that half alone.
            // The save and restore around it keep the clip from lasting.
            painter->setClipRect(QRectF(square.center().x(), square.top(), side / 2, side));
            painter->fillPath(ellipse, *right);
            painter->strokePath(inner, QPen(QColor::fromRgbF(0, 0, 0, 0.25f), 1));
            painter->restore();
        } else if (left) {
            painter->strokePath(inner, QPen(QColor::fromRgbF(0, 0, 0, 0.25f), 1));
        }
    }
    painter->restore();
}

// Rows that return no record value, and events other than tool tips, go on to the base class.
bool PaletteRecordCell::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    if (event && event->type() == QEvent::ToolTip) {
        const auto value = index.data(PaletteTableModel::recordRole);
        if (value.isValid()) {
            QToolTip::showText(event->globalPos(), recordToolTip(value.value<Record>()), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace quorvel::palette
