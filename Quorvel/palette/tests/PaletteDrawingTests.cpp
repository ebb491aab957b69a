// What a version row draws, read back from its pixels: the selection, the context-menu outline, the secondary
// date, legible initials, colour-coded photos, and glyph names kept whole when a subject wraps.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>

#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/palette/PaletteRecordCell.hpp"
#include "Quorvel/palette/PaletteTable.hpp"
#include "Quorvel/palette/PaletteTableModel.hpp"
#include "Quorvel/palette/ProfilePicture.hpp"
#include "Quorvel/palette/TablePresentation.hpp"
#include "Quorvel/platform/AccessibilityDisplay.hpp"
#include "Quorvel/ui-kit/Contrast.hpp"
#include "testing/Values.hpp"

namespace quorvel::palette {
namespace {

QString keyOf(std::string_view key) {
    return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
}

/// One version row in a list, drawn by the palette's cell.
struct OneRow {
    TablePresentation presentation;
    QListView view;
    PaletteTableModel model;
    PaletteRecordCell cell{std::weak_ptr<core::Session>(), presentation};

    OneRow() {
        const auto committed = std::chrono::sys_seconds(std::chrono::seconds(1'750'000'000));
        const Record::Commit::Signature ada{"Ada", "ada@example.org", committed, 0};
        const Record record{
            {testing::oid('a'), ada, ada, "Respace the figures"}, testing::rel("Font.glyphs"), testing::oid('f')};
        model.apply({Section{std::nullopt, {record}}});
        view.setModel(&model);
        view.setItemDelegate(&cell);
        view.resize(400, 120);
        presentation.setWidth(400);
        presentation.setColumns(false, 90, 40);
        QPalette palette = view.palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Highlight, QColor(0, 90, 220));
        palette.setColor(QPalette::WindowText, Qt::black);
        palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(200, 0, 0));
        view.setPalette(palette);
        view.show();
    }
    QImage drawn() { return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QRect row() const { return view.visualRect(model.index(0)); }
};

TEST(PaletteDrawing, SelectionContextMenuOutlineAndSecondaryDate) {
    OneRow shown;
    const QRect row = shown.row();
    ASSERT_GT(row.height(), 10);
    const QPoint blank(row.right() - 3, row.center().y());

    shown.view.selectionModel()->select(shown.model.index(0), QItemSelectionModel::Select);
    EXPECT_EQ(shown.drawn().pixelColor(blank).rgb(),
              Contrast::over(QColor::fromRgbF(0.6F, 0.6F, 0.6F, 0.3F), Qt::white).rgb());
    {
        UserDefaults::standard().setValue(keyOf(AccessibilityDisplay::increaseContrastKey), true);
        EXPECT_EQ(shown.drawn().pixelColor(blank).rgb(),
                  Contrast::over(QColor::fromRgbF(0.5F, 0.5F, 0.5F, 0.5F), Qt::white).rgb())
            << "the high-contrast selection";
        UserDefaults::standard().remove(keyOf(AccessibilityDisplay::increaseContrastKey));
    }
    shown.view.selectionModel()->clearSelection();

    const QPoint edge(row.left() + 1, row.center().y());
    EXPECT_EQ(shown.drawn().pixelColor(edge), QColor(Qt::white));
    shown.cell.setContextMenuRow(0);
    EXPECT_EQ(shown.drawn().pixelColor(edge), QColor(0, 90, 220)) << "the accent outline, one point inside";
    EXPECT_EQ(shown.drawn().pixelColor(QPoint(row.right() - 1, row.center().y())), QColor(0, 90, 220));
    shown.cell.setContextMenuRow(std::nullopt);
    EXPECT_EQ(shown.drawn().pixelColor(edge), QColor(Qt::white));

    // The date column (left of the subject) is drawn in the secondary colour, never in the primary one.
    const QImage image = shown.drawn();
    int secondary = 0;
    int primary = 0;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left() + 10; x < row.left() + 90; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            secondary += pixel.red() > 150 && pixel.green() < 80 ? 1 : 0;
            primary += pixel.red() < 60 && pixel.green() < 60 ? 1 : 0;
        }
    }
    EXPECT_GT(secondary, 10) << "the date is drawn, in the secondary colour";
    EXPECT_EQ(primary, 0);
}

/// The rows and columns of a square picture that hold ink (alpha or darkness).
QRect inkBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 128) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

// Initials fill the picture's height where they fit, inside the circle, and are made smaller alike in both
// directions where they are too wide: never squeezed to a narrower shape than their letters have.
TEST(PaletteDrawing, InitialsFillThePictureAndKeepTheirShape) {
    struct Case {
        const char* initials;
        int side;
        int minimumHeight;
    };
    const Case cases[] = {{"A", 14, 7}, {"WM", 14, 4}, {"MMM", 14, 2}, {"A", 60, 30}, {"WM", 60, 16}, {"MMM", 60, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.initials) + " in " + std::to_string(c.side));
        QImage image(c.side, c.side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const QFont used = painter.font();
        drawInitials(painter, QRectF(0, 0, c.side, c.side), QString::fromLatin1(c.initials), Qt::black);
        painter.end();
        const QRect ink = inkBounds(image);
        EXPECT_GE(ink.height(), c.minimumHeight);
        EXPECT_GE(ink.left(), 1) << "inside the circle";
        EXPECT_LE(ink.right(), c.side - 2);
        if (c.side >= 60) {
            // The letters' own proportions, within the rounding of the pixels at their edges.
            QFont font = used;
            font.setWeight(QFont::DemiBold);
            font.setPixelSize(std::max(1, int(std::lround(0.8 * c.side))));
            QPainterPath letters;
            letters.addText(0, 0, font, QString::fromLatin1(c.initials));
            const double natural = letters.boundingRect().width() / letters.boundingRect().height();
            EXPECT_NEAR(double(ink.width()) / ink.height(), natural, 0.15 * natural);
        }
    }
}

// The colour-coded style gives a photo the author's hue and keeps its light and shade (a blend, not a veil).
TEST(PaletteDrawing, ColourCodedPhotosTakeTheHueAndKeepTheirLuminosity) {
    QImage photo(4, 1, QImage::Format_ARGB32);
    const QColor greys[] = {QColor(40, 40, 40), QColor(100, 100, 100), QColor(160, 160, 160), QColor(220, 220, 220)};
    for (int x = 0; x < 4; ++x) {
        photo.setPixelColor(x, 0, greys[x]);
    }
    const QColor blue(0, 122, 255);
    const QImage coded = colorBlended(photo, blue, 1.0);
    const auto luminosity = [](const QColor& c) { return 0.3 * c.redF() + 0.59 * c.greenF() + 0.11 * c.blueF(); };
    for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(x);
        const QColor pixel = coded.pixelColor(x, 0);
        EXPECT_NEAR(luminosity(pixel), luminosity(greys[x]), 0.01) << "light and shade kept";
        EXPECT_NEAR(pixel.hueF(), blue.hueF(), 0.03) << "the author's hue";
    }
    const QImage faint = colorBlended(photo, blue, 0.4);
    EXPECT_LT(faint.pixelColor(1, 0).saturationF(), coded.pixelColor(1, 0).saturationF()) << "mixed in at 0.4";
}

// A subject that wraps never leaves a glyph name's slash at a line end ("/" then "ampersand" below it).
TEST(PaletteDrawing, GlyphNamesStayWithTheirSlashWhenASubjectWraps) {
    const QString subject = QStringLiteral("Respace /ampersand /Aacute.sc and /f_f_i against /H /O");
    RecordFormat format;
    auto formats = commitMessageFormats(subject, format, Qt::gray);
    const QString shown = keepingGlyphNamesWhole(subject, formats);
    QString plain = shown;
    plain.remove(QChar(0x2060));
    plain.remove(QChar(0x200B));
    EXPECT_EQ(plain, subject) << "only joiners and break opportunities are added";
    for (const auto& range : formats) {
        const QString covered = shown.mid(range.start, range.length);
        EXPECT_FALSE(covered.startsWith(QChar(0x2060))) << "the name's own format starts at its first letter";
    }
    QTextLayout layout(shown, QApplication::font());
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    const double full = QFontMetricsF(QApplication::font()).horizontalAdvance(subject);
    for (double width = full / 6; width < full; width += 3) {
        layout.beginLayout();
        std::vector<QTextLine> lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines.push_back(line);
        }
        layout.endLayout();
        for (const auto& line : lines) {
            const QString text = shown.mid(line.textStart(), line.textLength()).trimmed();
            EXPECT_FALSE(text.endsWith(QLatin1Char('/'))) << "width " << width << ": " << text.toStdString();
        }
    }
}

// A glyph name too long for the rest of a line broke anywhere inside it ("/uni00" then "41.ss01"): it breaks only
// at a blank, or after a separator of the name, wherever each piece fits a line.
TEST(PaletteDrawing, GlyphNamesBreakOnlyAtBlanksOrTheirSeparators) {
    const QString subject = QStringLiteral("Respace /ampersand /uni0041.ss01_alternate and /f_f_i-longer /Hbar");
    RecordFormat format;
    auto formats = commitMessageFormats(subject, format, Qt::gray);
    const QString shown = keepingGlyphNamesWhole(subject, formats);
    const QFontMetricsF metrics(QApplication::font());
    double widestPiece = 0;
    for (const auto& piece : subject.split(QRegularExpression(QStringLiteral("[ ._\\-]")))) {
        widestPiece = std::max(widestPiece, metrics.horizontalAdvance(piece + QStringLiteral(".")));
    }
    // Where each name starts and ends in the shown text.
    std::vector<std::pair<qsizetype, qsizetype>> names;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown.at(i) == QLatin1Char('/')) {
            qsizetype end = i + 1;
            while (end < shown.size() && shown.at(end) != QLatin1Char(' ')) {
                ++end;
            }
            names.emplace_back(i, end);
        }
    }
    QTextLayout layout(shown, QApplication::font());
    layout.setFormats(formats);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    const double full = metrics.horizontalAdvance(subject);
    for (double width = widestPiece + 4; width < full; width += 3) {
        layout.beginLayout();
        std::vector<int> starts;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            starts.push_back(line.textStart());
        }
        layout.endLayout();
        for (const int start : starts) {
            for (const auto& [from, to] : names) {
                if (start > from && start < to) {
                    const QChar before = shown.at(start - 1);
                    EXPECT_TRUE(before == QChar(0x200B) || before == QLatin1Char('-'))
                        << "width " << width << ": breaks " << shown.mid(from, to - from).toStdString() << " before "
                        << shown.mid(start, to - start).toStdString();
                }
            }
        }
    }
}

// An emoji in a subject drew as a box: no installed font had it. Qt falls back to the colour emoji font that
// scripts/install-deps installs.
TEST(PaletteDrawing, AnEmojiInASubjectDrawsFromAnEmojiFont) {
    const QString emojiFamily = QStringLiteral("Noto Color Emoji");
    if (!QFontDatabase::families().contains(emojiFamily)) {
        if (qEnvironmentVariable("CI") == QStringLiteral("true")) {
            FAIL() << "fonts-noto-color-emoji is not installed (scripts/install-deps installs it)";
        }
        GTEST_SKIP() << "no colour emoji font installed";
    }
    RecordFormat format;
    QTextLayout layout(QStringLiteral("Ship it \U0001F389"), makeFont(format.subjectFont));
    layout.beginLayout();
    layout.createLine().setLineWidth(1000);
    layout.endLayout();
    bool drawn = false;
    for (const auto& run : layout.glyphRuns(layout.text().size() - 2, 2)) {
        const auto indexes = run.glyphIndexes();
        drawn = drawn || (!indexes.isEmpty() && indexes.front() != 0);
    }
    EXPECT_TRUE(drawn) << "the party popper is drawn, not the missing-glyph box";
}

} // namespace
} // namespace quorvel::palette
