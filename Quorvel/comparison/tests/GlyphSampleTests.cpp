#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include "Quorvel/comparison/GlyphSample.hpp"
#include "Quorvel/comparison/tests/ComparisonTesting.hpp"

namespace quorvel {
namespace {

using testing::areasOnly;
using testing::blue;
using testing::clear;
using testing::green;
using testing::red;
using testing::white;

QFont systemFont(int pixels) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixels);
    return font;
}

TEST(GlyphSample, TheSampleLetterFollowsTheScriptElseTheLanguage) {
    const QString ya = QStringLiteral("\u044F");
    const QString sigma = QStringLiteral("\u03C3");
    const QString o = QStringLiteral("o");
    struct Case {
        std::string_view script, language;
        QString letter;
    };
    const std::vector<Case> cases{
        {"Latn", "ru", o}, {"Cyrl", "sr", ya}, {"Grek", "", sigma}, {"Cyrl", "en", ya}, {"Hani", "zh", o},
        {"", "ru", ya},    {"", "el", sigma},  {"", "en", o},       {"", "", o},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GlyphSample::sampleLetter(c.script, c.language), c.letter) << c.script << " " << c.language;
    }
    struct LocaleCase {
        const char* name;
        QString letter;
    };
    for (const auto& [name, letter] : std::vector<LocaleCase>{
             {"ru_RU", ya}, {"el_GR", sigma}, {"en_US", o}, {"sr_Cyrl_RS", ya}, {"sr_Latn_RS", o}, {"C", o}}) {
        EXPECT_EQ(GlyphSample::sampleLetter(QLocale(QString::fromLatin1(name))), letter) << name;
    }
}

TEST(GlyphSample, TheGlyphPathStandsOnTheDescenderLine) {
    const QFont font = systemFont(100);
    const QRawFont raw = QRawFont::fromFont(font);
    const auto x = GlyphSample::glyphPath(QStringLiteral("x"), font);
    ASSERT_TRUE(x);
    // y up: the flat-bottomed "x" sits on the baseline, which is the descent above y = 0.
    const QRectF bounds = x->boundingRect();
    EXPECT_NEAR(bounds.top(), raw.descent(), 0.5);
    EXPECT_NEAR(bounds.bottom(), raw.descent() + raw.xHeight(), 1.0);
    EXPECT_GT(bounds.left(), -1);
    // Only the first glyph is taken.
    const auto xo = GlyphSample::glyphPath(QStringLiteral("xo"), font);
    ASSERT_TRUE(xo);
    EXPECT_EQ(xo->boundingRect(), bounds);

    EXPECT_FALSE(GlyphSample::glyphPath(QString(), font)) << "nothing set";
    EXPECT_FALSE(GlyphSample::glyphPath(QStringLiteral(" "), font)) << "a glyph without outline";
}

TEST(GlyphSample, ACharacterTheFontLacksComesFromTheFallbackFont) {
    // A face of the system that lacks Cyrillic, when there is one.
    const QChar ya(0x044F);
    std::optional<QFont> lacking;
    for (const QString& family : QFontDatabase::families()) {
        QFont font(family);
        font.setPixelSize(100);
        const QRawFont raw = QRawFont::fromFont(font);
        if (raw.isValid() && !raw.supportsCharacter(ya) && raw.supportsCharacter(QChar('o'))) {
            lacking = font;
            break;
        }
    }
    if (!lacking) {
        GTEST_SKIP() << "every installed font has Cyrillic";
    }
    const auto path = GlyphSample::glyphPath(QString(ya), *lacking);
    ASSERT_TRUE(path);
    EXPECT_GT(path->boundingRect().height(), 20);
}

TEST(GlyphSample, TheScaledPathHasTheRectanglesHeightAsItsXHeight) {
    // A 34-point-high rectangle, nominal size 52 and a 52-point font: the x-height is 34 points, the baseline at
    // the given y, and y points down.
    const auto x = GlyphSample::glyphPath(QStringLiteral("x"), systemFont(52), QRectF(7, 3, 10, 34), 52, 80);
    ASSERT_TRUE(x);
    const QRectF bounds = x->boundingRect();
    EXPECT_NEAR(bounds.bottom(), 80, 0.5);
    EXPECT_NEAR(bounds.height(), 34, 0.75);
    EXPECT_LT(bounds.left(), 7) << "the rectangle's origin does not move it";
    // At twice the nominal size the font's outline is scaled down to the same height.
    const auto big = GlyphSample::glyphPath(QStringLiteral("x"), systemFont(104), QRectF(0, 0, 10, 34), 104, 80);
    ASSERT_TRUE(big);
    EXPECT_NEAR(big->boundingRect().height(), 34, 0.75);
}

// Boxes in a 70 × 50 canvas, y down: the base 40 wide, the comparison 30 wide, placed in the rectangle x 5…65.
class Preview : public ::testing::Test {
protected:
    static QPainterPath box(double x, double y, double w, double h) {
        QPainterPath path;
        path.addRect(x, y, w, h);
        return path;
    }
    QImage image{QSize(70, 50), QImage::Format_ARGB32};
    const QRectF rect{5, 5, 60, 40};
    // Placed as they come: the preview lifts them by the rectangle's top inset.
    const QPainterPath base = box(100, 10, 40, 30);
    const QPainterPath comparison = box(500, 20, 30, 20);

    void draw(const QPainterPath& b, const std::optional<QPainterPath>& c, LayoutAnchor anchor,
              const ComparisonTheme& theme = areasOnly(red, blue, green)) {
        image.fill(white);
        QPainter painter(&image);
        GlyphSample::drawComparisonPreview(painter, b, c, LayoutAlignment::anchor(anchor),
                                           LayoutDirection::leftToRightTopToBottom, theme, rect);
    }
    QColor at(double x, double y) const { return image.pixelColor(int(x), int(y)); }
};

TEST_F(Preview, TheWiderOutlineIsCentredAndTheNarrowerLiesAtTheAnchor) {
    // The base spans x 15…55 and y 5…35; the comparison y 15…35 and x 15…45, 20…50 or 25…55.
    struct Case {
        LayoutAnchor anchor;
        double comparisonLeft;
    };
    for (const auto& c :
         std::vector<Case>{{LayoutAnchor::leading, 15}, {LayoutAnchor::center, 20}, {LayoutAnchor::trailing, 25}}) {
        draw(base, comparison, c.anchor);
        const double left = c.comparisonLeft;
        EXPECT_EQ(at(left + 0.5, 25), green) << int(c.anchor);
        EXPECT_EQ(at(left + 29.5, 25), green) << int(c.anchor);
        EXPECT_EQ(at(left + 15, 10), red) << "base above the comparison";
        EXPECT_EQ(at(14.5, 25), white);
        EXPECT_EQ(at(55.5, 25), white);
        EXPECT_EQ(at(30, 36), white) << "nothing below the base's bottom";
        if (left > 15) {
            EXPECT_EQ(at(left - 0.5, 25), red);
        }
        if (left + 30 < 55) {
            EXPECT_EQ(at(left + 30.5, 25), red);
        }
    }
    // A wider comparison is the one centred; the base lies at the anchor inside it.
    draw(comparison, base, LayoutAnchor::trailing);
    EXPECT_EQ(at(15.5, 25), blue);
    EXPECT_EQ(at(25.5, 25), green);
    EXPECT_EQ(at(54.5, 25), green);
}

TEST_F(Preview, WithoutAComparisonTheBaseIsWhollyAddedAndCentred) {
    ComparisonTheme theme = areasOnly(red, blue, green);
    theme.baseOutline = {QColor(0, 0, 0), 2, ComparisonTheme::Outline::Style::solid};
    draw(base, std::nullopt, LayoutAnchor::leading, theme);
    const QImage none = image;
    EXPECT_EQ(at(30, 20), red);
    EXPECT_EQ(at(15.5, 20), QColor(0, 0, 0)) << "a band of the outline's thickness inside it";
    EXPECT_EQ(at(17.5, 20), red);
    EXPECT_EQ(at(14.5, 20), white);
    draw(base, QPainterPath(), LayoutAnchor::leading, theme);
    EXPECT_EQ(image, none) << "an empty comparison draws like none";

    // An empty base: the comparison is deleted, unclipped; nothing else.
    draw(QPainterPath(), comparison, LayoutAnchor::leading, theme);
    int deleted = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            deleted += c == blue ? 1 : 0;
            EXPECT_TRUE(c == blue || c == white) << x << "," << y;
        }
    }
    EXPECT_EQ(deleted, 30 * 20);
}

TEST_F(Preview, TheShortcutsOfTheSectionsHoldInThePreview) {
    // Transparent added with the deleted and unchanged colours alike: the comparison once in the deleted colour.
    draw(base, comparison, LayoutAnchor::leading, areasOnly(clear, blue, blue));
    EXPECT_EQ(at(20, 25), blue);
    EXPECT_EQ(at(50, 25), white);
    // Opaque added equal to unchanged: the base's added fill covers the common area.
    draw(base, comparison, LayoutAnchor::leading, areasOnly(red, blue, red));
    EXPECT_EQ(at(20, 25), red);
    EXPECT_EQ(at(50, 25), red);
}

// The anchor picker's cell: which columns show each letter, by its colours.
struct CellColumns {
    int baseLeft = 1000, baseRight = -1, comparisonLeft = 1000, comparisonRight = -1, top = 1000, bottom = -1;
};

CellColumns cellColumns(LayoutAnchor anchor, QSize size = {67, 44}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(white);
    {
        QPainter painter(&image);
        GlyphSample::drawAnchorCellSample(painter, size, anchor, areasOnly(red, blue, green),
                                          QLocale(QLocale::English, QLocale::UnitedStates));
    }
    CellColumns columns;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c == red || c == green) {
                columns.baseLeft = std::min(columns.baseLeft, x);
                columns.baseRight = std::max(columns.baseRight, x);
            }
            if (c == blue || c == green) {
                columns.comparisonLeft = std::min(columns.comparisonLeft, x);
                columns.comparisonRight = std::max(columns.comparisonRight, x);
            }
            if (c != white) {
                columns.top = std::min(columns.top, y);
                columns.bottom = std::max(columns.bottom, y);
            }
        }
    }
    return columns;
}

TEST(GlyphSampleCell, TwoWeightsOfTheLetterFillTheRectangleAlignedAtTheAnchor) {
    const auto base = GlyphSample::glyphPath(QStringLiteral("o"), GlyphSample::cellBaseFont());
    const auto comparison = GlyphSample::glyphPath(QStringLiteral("o"), GlyphSample::cellComparisonFont());
    ASSERT_TRUE(base && comparison);
    if (base->boundingRect().width() <= comparison->boundingRect().width() + 2) {
        GTEST_SKIP() << "the system font has no narrow face to compare with";
    }
    for (LayoutAnchor anchor : {LayoutAnchor::leading, LayoutAnchor::center, LayoutAnchor::trailing}) {
        SCOPED_TRACE(int(anchor));
        const CellColumns c = cellColumns(anchor);
        ASSERT_LT(c.baseLeft, c.baseRight);
        ASSERT_LT(c.comparisonLeft, c.comparisonRight);
        // The base letter, the wider, is centred in the 57-point-wide rectangle.
        EXPECT_NEAR(c.baseLeft + c.baseRight, 66, 2);
        EXPECT_LT(c.comparisonRight - c.comparisonLeft, c.baseRight - c.baseLeft - 2);
        // The x-height band fills the rectangle: overshoots reach a little into the margin.
        EXPECT_NEAR(c.top, 5, 2);
        EXPECT_NEAR(c.bottom, 38, 2);
        switch (anchor) {
        case LayoutAnchor::leading:
            EXPECT_NEAR(c.comparisonLeft, c.baseLeft, 1);
            break;
        case LayoutAnchor::center:
            EXPECT_NEAR(c.comparisonLeft + c.comparisonRight, c.baseLeft + c.baseRight, 2);
            break;
        case LayoutAnchor::trailing:
            EXPECT_NEAR(c.comparisonRight, c.baseRight, 1);
            break;
        }
    }
}

} // namespace
} // namespace quorvel
