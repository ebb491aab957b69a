// What the outline draws, read back from its pixels: the change hint readable on every row colour, the pictures
// of places in a font told apart.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMap>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>

#include <cmath>
#include <set>

#include "Quorvel/diff-view/DiffItemIcons.hpp"
#include "Quorvel/diff-view/DiffOutlineModel.hpp"
#include "Quorvel/diff-view/DiffOutlineView.hpp"
#include "Quorvel/diff-view/StatusBadge.hpp"
#include "Quorvel/diff-view/tests/DiffViewTestSupport.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/platform/AccessibilityDisplay.hpp"
#include "Quorvel/ui-kit/Contrast.hpp"
#include "host/GSFontMaster.hpp"

namespace quorvel {
namespace {

QString keyText(std::string_view key) {
    return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
}

/// Sets an accommodation of the display for the life of the object.
class Accommodation {
public:
    explicit Accommodation(std::string_view key, bool on) : key_(keyText(key)) {
        UserDefaults::standard().setValue(key_, on);
    }
    ~Accommodation() { UserDefaults::standard().remove(key_); }
    Accommodation(const Accommodation&) = delete;
    Accommodation& operator=(const Accommodation&) = delete;

private:
    QString key_;
};

QPalette darkPalette() {
    QPalette palette;
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        palette.setColor(role, QColor(30, 30, 32));
    }
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(role, QColor(235, 235, 240));
    }
    palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 155));
    return palette;
}

/// The most frequent colour of a region and the colour in it that stands out most from that one.
struct RegionColors {
    QColor background;
    QColor foreground;
    int foregroundPixels = 0;
};
RegionColors regionColors(const QImage& image, const QRect& region) {
    QMap<QRgb, int> counts;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    RegionColors colors;
    int most = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (it.value() > most) {
            most = it.value();
            colors.background = QColor::fromRgb(it.key());
        }
    }
    double best = 1;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        const double ratio = Contrast::ratio(QColor::fromRgb(it.key()), colors.background);
        if (ratio > best) {
            best = ratio;
            colors.foreground = QColor::fromRgb(it.key());
        }
        if (ratio > 1.5) {
            colors.foregroundPixels += it.value();
        }
    }
    return colors;
}

/// The outline of one modified number, drawn large enough that the cores of its letters are solid.
struct HintRow {
    testing::ShownController shown{testing::plainTree("{a = 344.935;}", "{a = 344.9;}")};

    explicit HintRow(const QPalette& palette) {
        if (palette != QApplication::palette()) {
            shown.controller.setPalette(palette);
        }
        auto* view = shown.controller.outlineView();
        QFont font = view->font();
        font.setPixelSize(20);
        view->setFont(font);
        view->setRowHeight(32);
        shown.controller.show();
        QApplication::setActiveWindow(&shown.controller);
        view->setFocus();
    }
    /// The right half of the source cell, where the hint stands.
    QImage drawn(QRect* hintRegion) {
        auto* view = shown.controller.outlineView();
        const QModelIndex value = shown.row("a").siblingAtColumn(DiffOutlineModel::valueColumn);
        const QRect cell = view->visualRect(value);
        const int half = (cell.width() - 8) / 2;
        *hintRegion = QRect(cell.x() + half / 2, cell.y() + 2, half / 2 - 2, cell.height() - 4);
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

/// The rows of `image` within [left, right) that hold dark ink: top and bottom, or {-1, -1}.
std::pair<int, int> inkRows(const QImage& image, int left, int right) {
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = std::max(0, left); x < std::min(right, image.width()); ++x) {
            if (qGray(image.pixel(x, y)) < 110) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    return {top, bottom};
}

// A code point's name follows its code in smaller, tracked small capitals; a short cell cuts the name, never the
// code.
TEST(DiffOutlineDrawing, ACharacterNameIsSetInSmallCapitalsAfterItsWholeCode) {
    QFont valueFont = QApplication::font();
    valueFont.setPixelSize(24);
    const QFont nameFont = DiffOutlineValueDelegate::characterNameFont(valueFont);
    EXPECT_EQ(nameFont.capitalization(), QFont::SmallCaps);
    EXPECT_GT(nameFont.letterSpacing(), 0);
    EXPECT_EQ(nameFont.letterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_LT(nameFont.pixelSize(), valueFont.pixelSize());

    const QString code = QStringLiteral("U+0041");
    const QString name = QStringLiteral("LATIN CAPITAL LETTER A");
    const auto draw = [&](int width) {
        QImage image(width, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(valueFont);
        painter.setPen(Qt::black);
        DiffOutlineValueDelegate::drawUnicode(painter, QRectF(0, 0, width, 40), code, name);
        painter.end();
        return image;
    };
    const int codeWidth = int(std::ceil(QFontMetricsF(valueFont).horizontalAdvance(code)));
    const QImage wide = draw(1200);
    const auto codeRows = inkRows(wide, 0, codeWidth);
    const auto nameRows = inkRows(wide, codeWidth + 4, 1200);
    ASSERT_GE(codeRows.first, 0);
    ASSERT_GE(nameRows.first, 0);
    EXPECT_LE(nameRows.second - nameRows.first, 0.8 * (codeRows.second - codeRows.first))
        << "small capitals, lower than the code's capitals";
    EXPECT_NEAR(nameRows.second, codeRows.second, 1) << "on the code's baseline";
    EXPECT_GT(DiffOutlineValueDelegate::unicodeWidth(valueFont, code, name),
              codeWidth + QFontMetricsF(nameFont).horizontalAdvance(name.toLower()) - 1);

    const QImage narrow = draw(codeWidth + 40);
    EXPECT_EQ(narrow.copy(0, 0, codeWidth, 40), wide.copy(0, 0, codeWidth, 40)) << "the code stays whole";
}

// The hint once turned white on the light selected-row colour: it must read on every row colour, in the light,
// dark and high-contrast appearances, and so must the key and the values beside it.
TEST(DiffOutlineDrawing, TheChangeHintKeepsContrastOnEverySelectionAndAppearance) {
    struct Case {
        const char* name;
        bool dark;
        bool highContrast;
        bool selected;
        bool focused;
    };
    const Case cases[] = {
        {"light, not selected", false, false, false, true},
        {"light, selected and focused", false, false, true, true},
        {"light, selected without focus", false, false, true, false},
        {"dark, not selected", true, false, false, true},
        {"dark, selected and focused", true, false, true, true},
        {"high contrast, selected and focused", false, true, true, true},
        {"high contrast dark, selected and focused", true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Accommodation contrast(AccessibilityDisplay::increaseContrastKey, c.highContrast);
        HintRow row(c.dark ? darkPalette() : QApplication::palette());
        if (c.selected) {
            row.shown.select({"a"});
        }
        if (!c.focused) {
            row.shown.controller.outlineView()->clearFocus();
        }
        ASSERT_EQ(row.shown.controller.outlineView()->isEmphasized(), c.focused);
        QRect region;
        const QImage image = row.drawn(&region);
        const auto colors = regionColors(image, region);
        EXPECT_GT(colors.foregroundPixels, 20) << "the hint is drawn";
        EXPECT_GE(Contrast::ratio(colors.foreground, colors.background), 4.5)
            << colors.foreground.name().toStdString() << " on " << colors.background.name().toStdString();
        // The key and the values read on the same row.
        auto* view = row.shown.controller.outlineView();
        const QRect key = view->visualRect(row.shown.row("a").siblingAtColumn(DiffOutlineModel::keyColumn));
        const auto keyColors = regionColors(image, key.adjusted(0, 2, 0, -2));
        EXPECT_GE(Contrast::ratio(keyColors.foreground, keyColors.background), 4.5) << "the key";
        const QRect value = view->visualRect(row.shown.row("a").siblingAtColumn(DiffOutlineModel::valueColumn));
        const QRect target(value.center().x() + 8, value.top() + 2, value.width() / 2 - 10, value.height() - 4);
        const auto valueColors = regionColors(image, target);
        EXPECT_GE(Contrast::ratio(valueColors.foreground, valueColors.background), 4.5) << "the target value";
    }
}

/// Where a row's grey levels change when the stencil is asked for: the pixels, relative to the row's top left,
/// of a blank stretch at the row's trailing end (no text there).
std::set<std::pair<int, int>> stencilMarks(testing::ShownController& shown, const char* path) {
    auto* view = shown.controller.outlineView();
    const QRect row = view->visualRect(shown.row(path));
    const QRect blank(view->viewport()->width() - 80, row.top() + 3, 60, row.height() - 6);
    const auto grey = [&](bool withoutColour) {
        Accommodation stencil(AccessibilityDisplay::differentiateWithoutColorKey, withoutColour);
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    };
    const QImage plain = grey(false);
    const QImage patterned = grey(true);
    std::set<std::pair<int, int>> marks;
    for (int y = blank.top(); y <= blank.bottom(); ++y) {
        for (int x = blank.left(); x <= blank.right(); ++x) {
            if (std::abs(qGray(plain.pixel(x, y)) - qGray(patterned.pixel(x, y))) >= 2) {
                marks.emplace(x - blank.left(), y - row.top());
            }
        }
    }
    return marks;
}

// Added and deleted rows differed only by their colour: with the setting that stands for "differentiate without
// colour", their shapes differ in grey too (plus signs, stripes); modified and unchanged rows stay plain.
TEST(DiffOutlineDrawing, WithoutColourAddedAndDeletedRowsShowTheirStencil) {
    struct Case {
        const char* name;
        QPalette palette;
        bool selected;
    };
    const Case cases[] = {
        {"light", QApplication::palette(), false},
        {"light, selected", QApplication::palette(), true},
        {"dark", darkPalette(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ShownController shown(testing::plainTree("{b = 2; m = 3;}", "{c = 5; m = 4;}"));
        if (c.palette != QApplication::palette()) {
            shown.controller.setPalette(c.palette);
        }
        shown.controller.outlineView()->setRowHeight(24);
        shown.controller.show();
        if (c.selected) {
            shown.select({"b", "c", "m"});
        }
        const auto added = stencilMarks(shown, "c");
        const auto deleted = stencilMarks(shown, "b");
        EXPECT_GT(added.size(), 40U) << "plus signs over the added row";
        EXPECT_GT(deleted.size(), 40U) << "stripes over the deleted row";
        EXPECT_NE(added, deleted) << "the two patterns differ in shape, not only in colour";
        EXPECT_TRUE(stencilMarks(shown, "m").empty()) << "a modified row has no pattern";
    }
}

// The row under an open context menu is outlined: 2 points in the status colour 11 points in, white and one point
// further in on the emphasized selection; the outline goes when the menu closes.
TEST(DiffOutlineDrawing, TheContextMenuRowIsOutlined) {
    HintRow row(QApplication::palette());
    auto* view = row.shown.controller.outlineView();
    const QRect cell = view->visualRect(row.shown.row("a"));
    const int middle = cell.center().y();
    const auto pixelAt = [&](int x) { return view->viewport()->grab().toImage().pixelColor(x, middle); };
    const QColor plain = pixelAt(11);

    view->setContextMenuRow(row.shown.row("a"));
    EXPECT_EQ(pixelAt(11), DiffOutlineView::statusColor(DiffItem::Status::modified, true, true));
    EXPECT_EQ(pixelAt(view->viewport()->width() - 12),
              DiffOutlineView::statusColor(DiffItem::Status::modified, true, true));

    row.shown.select({"a"});
    ASSERT_TRUE(view->isEmphasized());
    EXPECT_EQ(pixelAt(12), QColor(Qt::white)) << "white, one point further in, on the emphasized selection";

    row.shown.select({});
    view->setContextMenuRow({});
    EXPECT_EQ(pixelAt(11), plain);
}

/// The share of pixels, 0 to 1, whose coverage differs by more than a quarter between two 16 × 16 pictures.
double inkDifference(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            differing += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 64 ? 1 : 0;
        }
    }
    return differing / 256.0;
}

// Every symbol of the structural diff was one square: the date, the properties, the glyphs, the shapes, the
// layers, the custom parameters and a master known only by its icon name each get a picture of their own.
TEST(DiffOutlineDrawing, PlacesInAFontHaveDifferentPictures) {
    const auto root = testing::fontTree(R"({
customParameters = ({name = a; value = 1;});
date = "2024-01-01 00:00:00 +0000";
fontMaster = ({id = m1; iconName = Bold; name = Bold;}, {id = m2; iconName = Light; name = Light;});
glyphs = ({glyphname = A; layers = (
{layerId = m1; width = 500; shapes = ({closed = 1; nodes = ((0,0,l),(10,10,l));});},
{layerId = x; associatedMasterId = m1; name = Alt; width = 500;}
);});
properties = ({key = designer; value = X;});
})",
                                        R"({
customParameters = ({name = a; value = 2;});
date = "2024-02-01 00:00:00 +0000";
fontMaster = ({id = m1; iconName = Bold; name = Bold; ascender = 700;}, {id = m2; iconName = Light; name = Light;
ascender = 700;});
glyphs = ({glyphname = A; layers = (
{layerId = m1; width = 510; shapes = ({closed = 1; nodes = ((0,0,l),(12,10,l));});},
{layerId = x; associatedMasterId = m1; name = Alt; width = 520;}
);});
properties = ({key = designer; value = Y;});
})");
    const auto& icons = DiffItemMappings::font()->icons;
    const DiffUserInfo noDocument;
    const char* const paths[] = {"customParameters",
                                 "date",
                                 "fontMaster/0",
                                 "fontMaster/1",
                                 "glyphs",
                                 "glyphs/0/layers/0",
                                 "glyphs/0/layers/1",
                                 "glyphs/0/layers/0/shapes",
                                 "properties"};
    std::vector<QImage> pictures;
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        const auto item = testing::itemAt(root, path);
        ASSERT_TRUE(item);
        const auto provider = icons.match(item->path());
        ASSERT_TRUE(provider && *provider);
        pictures.push_back((*provider)(*item, noDocument).convertToFormat(QImage::Format_ARGB32));
        ASSERT_EQ(pictures.back().size(), QSize(16, 16));
    }
    pictures.push_back(Icons::symbolIcon("DiffItemTypeKey").convertToFormat(QImage::Format_ARGB32));
    pictures.push_back(Icons::symbolIcon("DiffItemTypeIndex").convertToFormat(QImage::Format_ARGB32));
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        for (std::size_t j = i + 1; j < pictures.size(); ++j) {
            EXPECT_GT(inkDifference(pictures[i], pictures[j]), 0.04)
                << (i < std::size(paths) ? paths[i] : "a breadcrumb fallback") << " looks like "
                << (j < std::size(paths) ? paths[j] : "a breadcrumb fallback");
        }
    }
    EXPECT_TRUE(host::GSFontMaster::namedIcon("Ornamental", 16).isNull()) << "an icon name the editor has not";
}

/// A dictionary text giving each of `names` the number `value`.
template <std::size_t count> std::string sameValues(const char* const (&names)[count], int value) {
    std::string text = "{";
    for (const char* name : names) {
        text += std::string("\"") + name + "\" = " + std::to_string(value) + ";";
    }
    return text + "}";
}

// Glyph keys cut at their ends looked alike ("Acircumflexh…" twice): keys that differ at their ends still read
// differently when the key column cuts them, and the whole key is the row's tip.
TEST(DiffOutlineDrawing, LongKeysCutToTheColumnStillLookDifferent) {
    // Rows 0 and 2, of one background colour.
    const char* const names[] = {"Acircumflexhookabove", "Acircumflexhookabove.001", "Acircumflexhookabove.002"};
    testing::ShownController shown(testing::plainTree(sameValues(names, 1), sameValues(names, 2)));
    auto* view = shown.controller.outlineView();
    // Narrow enough that the keys give way to their narrowest and are cut.
    view->setRowHeight(22);
    view->setFocusPolicy(Qt::NoFocus); // no row drawn as the current one
    shown.controller.resize(180, 300);
    shown.controller.show();
    QCoreApplication::processEvents();
    view->selectionModel()->clear();
    std::vector<QImage> cells;
    for (const char* name : names) {
        const auto key = shown.row(name).siblingAtColumn(DiffOutlineModel::keyColumn);
        ASSERT_TRUE(key.isValid()) << name;
        EXPECT_EQ(key.data(Qt::ToolTipRole).toString(), QString::fromLatin1(name));
        const QRect cell = view->visualRect(key);
        ASSERT_LT(cell.width(), view->fontMetrics().horizontalAdvance(key.data().toString())) << "the key is cut";
        // The text alone: the rows' edges differ with what lies above them.
        cells.push_back(
            view->viewport()->grab(cell.adjusted(0, 2, 0, -2)).toImage().convertToFormat(QImage::Format_RGB32));
    }
    EXPECT_TRUE(cells[0] != cells[2]) << "two keys look alike";
}

/// A device that keeps the texts drawn on it with where they start, the size of the screen it stands for.
class DrawnTexts final : public QPaintDevice {
public:
    explicit DrawnTexts(const QWidget& like) : like_(like) {}
    struct Text {
        QPointF at;
        QString text;
    };
    std::vector<Text> texts;
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return like_.width();
        case PdmHeight:
            return like_.height();
        case PdmWidthMM:
            return like_.widthMM();
        case PdmHeightMM:
            return like_.heightMM();
        case PdmNumColors:
            return like_.colorCount();
        case PdmDepth:
            return like_.depth();
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return like_.logicalDpiX();
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return like_.logicalDpiY();
        case PdmDevicePixelRatio:
            return static_cast<int>(like_.devicePixelRatio());
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(like_.devicePixelRatioF() * devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine final : public QPaintEngine {
    public:
        explicit Engine(DrawnTexts& device) : device_(device) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            device_.texts.push_back({painter()->transform().map(at), item.text()});
        }
        Type type() const override { return QPaintEngine::User; }

    private:
        DrawnTexts& device_;
    };
    const QWidget& like_;
    mutable Engine engine_{*this};
};

// A key the column cuts is cut once, in its middle: the style measured the cut key a fraction wider than the
// metrics had and cut its end off as well ("Acircumfl…ve.0…"), which lost the suffix that tells the keys apart.
TEST(DiffOutlineDrawing, AKeyTooLongForItsColumnIsCutOnceKeepingItsSuffix) {
    const char* const names[] = {"Acircumflexhookabove.001", "Acircumflexhookabove.002", "ordfeminine.superior"};
    testing::ShownController shown(testing::plainTree(sameValues(names, 1), sameValues(names, 2)));
    auto* view = shown.controller.outlineView();
    view->setRowHeight(22);
    // Unhinted, as on a screen of high density: glyph advances in fractions of a pixel.
    QFont font = view->font();
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPointSizeF(12.7);
    view->setFont(font);
    shown.controller.show();
    int cutKeys = 0;
    // Every width from too narrow for a suffix to wide enough for the whole key: where the fractions fall differs.
    for (int width = 120; width <= 260; ++width) {
        shown.controller.resize(width, 300);
        QCoreApplication::processEvents();
        DrawnTexts drawn(*view->viewport());
        {
            QPainter painter(&drawn);
            view->viewport()->render(&painter);
        }
        for (const char* name : names) {
            const auto key = shown.row(name).siblingAtColumn(DiffOutlineModel::keyColumn);
            ASSERT_TRUE(key.isValid()) << name;
            const QRect cell = view->visualRect(key);
            QString shownKey;
            for (const auto& text : drawn.texts) {
                if (cell.contains(text.at.toPoint())) {
                    shownKey += text.text;
                }
            }
            const QString whole = QString::fromLatin1(name);
            if (shownKey == whole) {
                continue;
            }
            ++cutKeys;
            const QString suffix = whole.mid(whole.lastIndexOf(QLatin1Char('.')));
            EXPECT_EQ(shownKey.count(QChar(0x2026)), 1) << "“" << shownKey.toStdString() << "” in " << cell.width();
            if (cell.width() > view->fontMetrics().horizontalAdvance(QStringLiteral("Ac…") + suffix)) {
                EXPECT_TRUE(shownKey.endsWith(suffix)) << "“" << shownKey.toStdString() << "” in " << cell.width();
            }
        }
    }
    EXPECT_GT(cutKeys, 0) << "no width cut a key";
}

// The badges are drawn once and kept: each symbol still gets its own letter and colour, asked in any order.
TEST(DiffOutlineDrawing, EachStatusBadgeKeepsItsOwnSymbol) {
    using Kind = StatusBadge::Symbol::Kind;
    const Kind kinds[] = {Kind::moveTarget, Kind::added,   Kind::deleted,
                          Kind::modified,   Kind::unknown, Kind::moveSource};
    std::vector<QImage> first;
    for (const Kind kind : kinds) {
        first.push_back(StatusBadge::image({kind}));
    }
    for (std::size_t i = std::size(kinds); i-- > 0;) {
        SCOPED_TRACE(StatusBadge::text({kinds[i]}).toStdString());
        const QImage again = StatusBadge::image({kinds[i]});
        EXPECT_EQ(again.text(QStringLiteral("symbol")), StatusBadge::text({kinds[i]}));
        EXPECT_EQ(again, first[i]);
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(again, first[j]) << "looks like " << StatusBadge::text({kinds[j]}).toStdString();
        }
    }
}

} // namespace
} // namespace quorvel
