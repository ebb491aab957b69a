// What the outline draws, read back from its pixels: the change hint readable on every row colour.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMap>

#include "Quorvel/diff-view/tests/DiffViewTestSupport.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/platform/AccessibilityDisplay.hpp"
#include "ui-kit/Contrast.hpp"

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

// The hint once turned white on the light selected-row colour: it must read on every row colour, in the light,
// dark and high-contrast appearances.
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
    }
}

} // namespace
} // namespace quorvel
