/*
 * Tests the anchor picker by itself, then bound to the settings. The first group renders cells
 * into images and reads pixels, so its theme uses pure colours and its window must be active for
 * the ring to have its highlight colour. The second group works on the process-wide defaults and
 * preferences: a test changes a key or clicks a cell and checks that the other side follows. The
 * keys it touches are removed again so that later tests start from the defaults.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "Quorvel/comparison/LayoutAlignmentAnchorPicker.hpp"
#include "Quorvel/comparison/PreferencesDefaultLayoutAlignmentPicker.hpp"
#include "Quorvel/comparison/tests/ComparisonTesting.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/QtText.hpp"
#include "Quorvel/model/UserDefaults.hpp"

namespace quorvel {
namespace {

using testing::blue;
using testing::green;
using testing::red;
using testing::white;

using Cell = LayoutAlignmentAnchorPicker::Cell;

// The cells follow this order, so index 0 is leading, 1 center and 2 trailing in all tests here.
const std::vector<LayoutAnchor> allAnchors{LayoutAnchor::leading, LayoutAnchor::center, LayoutAnchor::trailing};

// Red is added, blue deleted and green unchanged. The outlines are hidden so that they neither
// cover the fills nor add colours of their own.
DisplayTheme boldTheme(ColorScheme scheme = ColorScheme::light) {
    return {{red, blue, green, ComparisonTheme::Outline::hidden(), ComparisonTheme::Outline::hidden()},
            {white, scheme}};
}

QPoint tileCentre(const Cell& cell) {
    return cell.tileRect().center().toPoint();
}

// Counts exact matches only. Antialiased edge pixels are blends and do not count, which is why the
// tests ask for more than 20 pixels and not for an exact area.
int countOf(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            count += image.pixelColor(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

// The ring's colour where it crosses the middle of the tile's left edge.
QColor ringPixel(Cell& cell) {
    const QImage image = cell.grab().toImage();
    const QRectF tile = cell.tileRect();
    return image.pixelColor(int(tile.left()), int(tile.center().y()));
}

class AnchorPicker : public ::testing::Test {
protected:
    // The window is declared before the picker because the picker's initialiser takes its address
    // as parent. The window also deletes the picker, so the raw pointer needs no cleanup.
    QWidget window;
    LayoutAlignmentAnchorPicker* picker =
        new LayoutAlignmentAnchorPicker(allAnchors, LayoutAnchor::center, boldTheme(), &window);

    void SetUp() override {
        window.resize(400, 120);
        window.show();
        QApplication::setActiveWindow(&window);
        // Activation is asynchronous, and the ring is gray until it has happened. A failed
        // assertion in SetUp skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    Cell& cell(std::size_t index) const { return *picker->cells().at(index); }
};

TEST_F(AnchorPicker, OneNamedCellPerAnchorAndAClickSelects) {
    ASSERT_EQ(picker->cells().size(), 3u);
    std::vector<std::string> names;
    for (auto* c : picker->cells()) {
        names.push_back(c->text().toStdString());
        EXPECT_EQ(c->accessibleName(), c->text());
        EXPECT_EQ(c->tileRect().size(), QSizeF(67, 44));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"leading", "center", "trailing"}));
    EXPECT_TRUE(cell(1).isSelected());
    // The gap runs from the right edge of cell 0 to the left edge of cell 1, so the width of the
    // first is added to its position.
    EXPECT_GE(cell(1).x() - (cell(0).x() + cell(0).width()), 14) << "cells 14 points apart";

    // The spy starts after construction, so the initial selection of center is not among the
    // counted changes.
    QSignalSpy changes(picker, &LayoutAlignmentAnchorPicker::selectedAnchorDidChange);
    QTest::mouseClick(&cell(2), Qt::LeftButton, {}, tileCentre(cell(2)));
    EXPECT_EQ(picker->selectedAnchor(), LayoutAnchor::trailing);
    EXPECT_TRUE(cell(2).isSelected());
    EXPECT_FALSE(cell(1).isSelected());
    ASSERT_EQ(changes.size(), 1);
    // The first front() is the first emission, the second its first argument.
    EXPECT_EQ(changes.front().front().value<LayoutAnchor>(), LayoutAnchor::trailing);

    // The selected cell again: no change.
    QTest::mouseClick(&cell(2), Qt::LeftButton, {}, tileCentre(cell(2)));
    EXPECT_EQ(changes.size(), 1);
    EXPECT_TRUE(cell(2).isSelected());

    // A disabled row ignores clicks.
    picker->setEnabled(false);
    QTest::mouseClick(&cell(0), Qt::LeftButton, {}, tileCentre(cell(0)));
    EXPECT_EQ(picker->selectedAnchor(), LayoutAnchor::trailing);
    EXPECT_EQ(changes.size(), 1);
}

TEST_F(AnchorPicker, TheTileShowsTheSampleInTheThemeAndTheRingMarksTheSelection) {
    // Cell 1 is center, the anchor the fixture starts with, so it is the one with the ring.
    const QImage image = cell(1).grab().toImage();
    // The letters: the heavy one's own parts added, the common area unchanged.
    EXPECT_GT(countOf(image, red), 20);
    EXPECT_GT(countOf(image, green), 20);
    EXPECT_EQ(ringPixel(cell(1)), picker->palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(ringPixel(cell(0)), white) << "no ring around an unselected cell";

    // A disabled row: gray rings, the whole cell at half opacity.
    picker->setEnabled(false);
    // The same gray as in an inactive window, though this window is active: being disabled is
    // enough.
    EXPECT_EQ(cell(1).ringColor(), QColor(142, 142, 147));
    const QImage dimmed = cell(1).grab().toImage();
    // At half opacity pure red is blended with what lies beneath it, so no pixel matches exactly
    // any more.
    EXPECT_EQ(countOf(dimmed, red), 0) << "no colour at full strength";
    // Enabled again before the theme test, because dimmed previews would contain no pure yellow to
    // count.
    picker->setEnabled(true);

    // A new theme redraws every preview.
    const QColor yellow(255, 255, 0);
    DisplayTheme changed = boldTheme();
    // Only the added colour changes, so yellow has to replace red in each cell, selected or not.
    changed.comparison.addedSectionColor = yellow;
    picker->setTheme(changed);
    for (auto* c : picker->cells()) {
        const QImage redrawn = c->grab().toImage();
        EXPECT_EQ(countOf(redrawn, red), 0);
        EXPECT_GT(countOf(redrawn, yellow), 20);
    }
}

TEST_F(AnchorPicker, PressingWashesTheTileAndADarkSchemeDarkensThePlate) {
    // A clear canvas lets the plate show through.
    DisplayTheme theme = boldTheme();
    theme.editor.canvasColor = Qt::transparent;
    picker->setTheme(theme);
    // A point 6 to the right of the tile's top left corner and 3 below it, where the plate is
    // expected to be visible.
    const QPoint corner = (cell(0).tileRect().topLeft() + QPointF(6, 3)).toPoint();
    const QColor light = cell(0).grab().toImage().pixelColor(corner);
    EXPECT_EQ(light, QColor(255, 255, 255));

    // Holds the pressed look without a click. It is released again below so that the wash does not
    // mix into the reading of the dark plate.
    cell(0).setDown(true);
    const QColor pressed = cell(0).grab().toImage().pixelColor(corner);
    EXPECT_LT(pressed.red(), 255);
    // Both bounds are exclusive: a red value of 235 would pass, while 255 means no wash and 200 or
    // less too heavy a one.
    EXPECT_GT(pressed.red(), 200) << "a light wash, not a fill";
    cell(0).setDown(false);

    // The canvas colour is still transparent here, so the darker pixel can only come from the
    // scheme.
    theme.editor.canvasColorScheme = ColorScheme::dark;
    picker->setTheme(theme);
    EXPECT_LT(cell(0).grab().toImage().pixelColor(corner).red(), 60);
}

// Does without the AnchorPicker fixture, whose SetUp shows and activates the window. The leading
// cell is selected, so the gray is that of a selected cell.
TEST(AnchorPickerWindow, TheRingIsGrayInAnInactiveWindow) {
    QWidget window;
    auto* picker = new LayoutAlignmentAnchorPicker(allAnchors, LayoutAnchor::leading, boldTheme(), &window);
    // Never shown: not the active window.
    EXPECT_FALSE(window.isActiveWindow());
    EXPECT_EQ(picker->cells().front()->ringColor(), QColor(142, 142, 147));
}

// The settings' picker over the standard store and the shared preferences.
class DefaultAnchorPicker : public ::testing::Test {
protected:
    // Both objects outlive the single test, so whatever a test stores stays until it is removed.
    UserDefaults& defaults = UserDefaults::standard();
    const QString anchorKey = toQString(keys::comparisonDefaultLayoutAlignmentAnchor);
    const QString enabledKey = toQString(keys::comparisonDefaultLayerAlignmentEnabled);

    // Removing the anchor leaves the built-in default in effect, and enabling the alignment keeps
    // the row clickable unless a test turns it off.
    void SetUp() override {
        defaults.remove(anchorKey);
        defaults.setValue(enabledKey, true);
    }
    void TearDown() override {
        defaults.remove(anchorKey);
        defaults.remove(enabledKey);
    }
};

TEST_F(DefaultAnchorPicker, ShowsAndStoresTheDefaultAnchor) {
    // Stored before the view exists, so this checks what the constructor reads; the change signal
    // is tested at the end.
    defaults.setValue(anchorKey, QStringLiteral("center"));
    PreferencesDefaultLayoutAlignmentPicker view;
    auto* picker = view.picker();
    EXPECT_EQ(picker->availableAnchors(), allAnchors);
    EXPECT_EQ(picker->selectedAnchor(), LayoutAnchor::center);
    EXPECT_TRUE(picker->isEnabled());
    // The previews take the preferences' theme at once, not the placeholder.
    EXPECT_EQ(picker->theme().comparison.addedSectionColor, Preferences::shared().addedSectionColor());
    EXPECT_EQ(picker->theme().editor.canvasColor, Preferences::shared().canvasColor());

    int writes = 0;
    // The view is the context object, so the connection ends with the test body. TearDown removes
    // the same key afterwards, when the counter no longer exists.
    QObject::connect(&defaults, &UserDefaults::valueDidChange, &view,
                     [&](const QString& key) { writes += key == anchorKey ? 1 : 0; });
    // The click writes "trailing", the preferences report the new anchor and the picker is told to
    // select what it already shows. The chain ends there, so the count stays at 1.
    QTest::mouseClick(picker->cells()[2], Qt::LeftButton, {}, tileCentre(*picker->cells()[2]));
    EXPECT_EQ(defaults.stringValue(anchorKey), QStringLiteral("trailing"));
    EXPECT_EQ(Preferences::shared().defaultLayoutAlignmentAnchor(), LayoutAnchor::trailing);
    EXPECT_EQ(writes, 1) << "the preferences' echo writes nothing more";
    QTest::mouseClick(picker->cells()[2], Qt::LeftButton, {}, tileCentre(*picker->cells()[2]));
    EXPECT_EQ(writes, 1) << "the selected cell again writes nothing";

    // A choice made elsewhere moves the ring.
    defaults.setValue(anchorKey, QStringLiteral("leading"));
    EXPECT_EQ(picker->selectedAnchor(), LayoutAnchor::leading);
    EXPECT_TRUE(picker->cells()[0]->isSelected());
}

TEST_F(DefaultAnchorPicker, WithoutDefaultAlignmentTheRowIsLockedAndWritesNothing) {
    PreferencesDefaultLayoutAlignmentPicker view;
    auto* picker = view.picker();
    // Changed after the view was made, so the lock has to arrive through the preferences' signal
    // and not through the constructor.
    defaults.setValue(enabledKey, false);
    ASSERT_TRUE(Preferences::shared().defaultLayoutAlignment().isCoordinates());
    EXPECT_FALSE(picker->isEnabled());
    int writes = 0;
    QObject::connect(&defaults, &UserDefaults::valueDidChange, &view,
                     [&](const QString& key) { writes += key == anchorKey ? 1 : 0; });
    QTest::mouseClick(picker->cells()[1], Qt::LeftButton, {}, tileCentre(*picker->cells()[1]));
    // SetUp removed the stored anchor, so leading is the default. A click that got through would
    // have selected center.
    EXPECT_EQ(picker->selectedAnchor(), LayoutAnchor::leading) << "still marks the stored anchor";
    EXPECT_EQ(writes, 0);
    defaults.setValue(enabledKey, true);
    EXPECT_TRUE(picker->isEnabled());
}

TEST_F(DefaultAnchorPicker, FollowsTheThemeOfTheSettings) {
    PreferencesDefaultLayoutAlignmentPicker view;
    defaults.setColor(toQString(keys::addedSectionLightColor), QColor(1, 2, 3));
    // Compared with what the preferences report and not with the colour just set, so the check
    // holds whichever colour they have in effect.
    EXPECT_EQ(view.picker()->theme().comparison.addedSectionColor, Preferences::shared().addedSectionColor());
    defaults.setValue(toQString(keys::baseOutlineThickness), 3.0);
    EXPECT_EQ(view.picker()->theme().comparison.baseOutline.thickness, 3.0);
    // TearDown clears only the anchor and the enabled key, so these two are removed here. The last
    // check then shows that a removal reaches the view as well.
    defaults.remove(toQString(keys::addedSectionLightColor));
    defaults.remove(toQString(keys::baseOutlineThickness));
    EXPECT_EQ(view.picker()->theme().comparison.baseOutline.thickness, Preferences::shared().baseOutlineThickness());
}

} // namespace
} // namespace quorvel
