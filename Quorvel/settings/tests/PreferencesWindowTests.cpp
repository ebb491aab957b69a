// The settings window: toolbar items per tab, choosing a tab and fitting the window to it, the reset button's
// images, and the whole window drawn once.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Quorvel/settings/PreferencesTabViewController.hpp"
#include "Quorvel/settings/PreferencesWindowController.hpp"
#include "Quorvel/settings/ResetButton.hpp"
#include "Quorvel/settings/tests/SettingsFixture.hpp"
#include "Quorvel/ui-kit/WindowPlacement.hpp"

namespace quorvel {
namespace {

using ::testing::ElementsAre;

// A pane of a fixed fitting size.
QWidget* pane(const QString& title, QSize size) {
    auto* widget = new QWidget;
    widget->setWindowTitle(title);
    widget->setFixedSize(size);
    return widget;
}

// A main window of 500×300 holding three panes whose sizes pull the fit in different directions:
// 300×200 is narrower than the window, 600×120 wider and 400×500 taller. The controller is created
// without a parent, and setCentralWidget hands it to the main window, which then deletes it.
struct Window {
    QMainWindow window;
    PreferencesTabViewController* tabs = new PreferencesTabViewController;

    Window() {
        tabs->addTabViewItem({pane("Narrow", {300, 200}), "narrow", {}});
        // The pane's own title is empty here, so the item's label has to stand in for it in the
        // toolbar and the window title.
        tabs->addTabViewItem({pane("", {600, 120}), "Untitled label", {}});
        tabs->addTabViewItem({pane("Tall", {400, 500}), "tall", {}});
        window.setCentralWidget(tabs);
        // Must follow setCentralWidget: without a main window around the controller, setUpToolbar
        // does nothing, as the last part of the unknown-items test shows.
        tabs->setUpToolbar();
        window.setGeometry(100, 100, 500, 300);
        window.show();
        settle();
    }
    // Handling one batch of events can post further ones, such as layout requests after a resize,
    // so the queue is run three times before a geometry is read.
    static void settle() {
        for (int n = 0; n < 3; ++n) {
            QApplication::processEvents();
        }
    }
    // Selects a tab by the same kind of identifier the toolbar items carry, for example
    // "preference:1" for index 1, and answers the geometry after layout. QWidget::geometry leaves
    // out the title bar and borders.
    QRect choose(int index) {
        tabs->selectToolbarItem(QStringLiteral("preference:%1").arg(index));
        settle();
        return window.geometry();
    }
};

TEST(PreferencesTabViewController, BuildsOneToolbarItemPerTabAndSelectsTheFirst) {
    Window w;
    const QStringList expected{"preference:0", "preference:1", "preference:2"};
    EXPECT_THAT(w.tabs->allowedItemIdentifiers(), ElementsAre("preference:0", "preference:1", "preference:2"));
    EXPECT_EQ(w.tabs->defaultItemIdentifiers(), w.tabs->allowedItemIdentifiers());
    EXPECT_EQ(w.tabs->selectableItemIdentifiers(), w.tabs->allowedItemIdentifiers());
    // The immovable identifiers come as a set, so only membership is compared, while the allowed
    // ones are checked in tab order.
    EXPECT_EQ(w.tabs->immovableItemIdentifiers(), (std::set<QString>(expected.begin(), expected.end())));

    ASSERT_NE(w.tabs->toolbar(), nullptr);
    QStringList labels;
    for (const auto* action : w.tabs->toolbar()->actions()) {
        labels << action->text();
    }
    // A tab whose pane has no title shows the tab item's label, in the toolbar and as window title.
    EXPECT_EQ(labels, (QStringList{"Narrow", "Untitled label", "Tall"}));
    EXPECT_EQ(w.tabs->toolbarItemsSpecs()[1].title, "Untitled label");
    EXPECT_EQ(w.tabs->selectedTabViewItemIndex(), 0);
    EXPECT_EQ(w.window.windowTitle(), "Narrow");
    EXPECT_TRUE(w.tabs->toolbar()->actions().front()->isChecked());

    // Index 9 is beyond the three tabs, so no item is made.
    EXPECT_EQ(w.tabs->itemForItemIdentifier("preference:9", &w.window), nullptr);
    // Created without a parent, so the test has to own and delete the action.
    std::unique_ptr<QAction> item(w.tabs->itemForItemIdentifier("preference:2", nullptr));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Tall");
    // This action was never added to the toolbar, yet triggering it must still choose tab 2: the
    // connection belongs to the item, not to the toolbar.
    item->trigger();
    EXPECT_EQ(w.tabs->selectedTabViewItemIndex(), 2);
}

TEST(PreferencesTabViewController, FitsTheWindowToTheChosenPane) {
    Window w;
    const QRect before = w.window.geometry();
    // The part of the window's height not taken by the tab view. It stays the same from tab to
    // tab, so each expected height is this plus the pane's height.
    const int chrome = before.height() - w.tabs->tabView()->height();

    // Narrower pane: width kept, only the height changes, top edge in place.
    const QRect narrow = w.choose(0);
    // The 300-wide pane needs less than the current 500, so the larger value, 500, stays.
    EXPECT_EQ(narrow.width(), before.width());
    EXPECT_EQ(narrow.height(), chrome + 200);
    EXPECT_EQ(narrow.top(), before.top());
    EXPECT_EQ(narrow.left(), before.left());
    EXPECT_EQ(w.window.windowTitle(), "Narrow");

    // Wider pane: widened equally on both sides.
    const QRect wide = w.choose(1);
    EXPECT_EQ(wide.width(), 600);
    // Growing from 500 to 600 adds 100 pixels, half of them on the left, so the left edge moves by
    // 50.
    EXPECT_EQ(wide.left(), before.left() - 50);
    EXPECT_EQ(wide.height(), chrome + 120);
    EXPECT_EQ(wide.top(), before.top());
    EXPECT_EQ(w.window.windowTitle(), "Untitled label");
    EXPECT_TRUE(w.tabs->toolbar()->actions()[1]->isChecked());

    // Back to a narrower, taller pane: never narrows.
    const QRect tall = w.choose(2);
    // The pane is only 400 wide, but the window keeps the 600 it gained from the previous tab. The
    // result therefore depends on the order in which tabs are chosen.
    EXPECT_EQ(tall.width(), 600);
    EXPECT_EQ(tall.height(), chrome + 500);

    // The same item again gives the same frame.
    EXPECT_EQ(w.choose(2), tall);
}

TEST(PreferencesTabViewController, IgnoresUnknownItemsAndControllersWithoutWindow) {
    Window w;
    const QRect before = w.window.geometry();
    // The first identifier has the right prefix but an index without a tab, the second has no such
    // prefix at all. Neither may change the selection or the frame.
    w.tabs->selectToolbarItem("preference:7");
    w.tabs->selectToolbarItem("elsewhere");
    EXPECT_EQ(w.window.geometry(), before);
    EXPECT_EQ(w.tabs->selectedTabViewItemIndex(), 0);

    PreferencesTabViewController alone;
    alone.addTabViewItem({pane("One", {100, 100}), "one", {}});
    alone.setUpToolbar(); // no main window: nothing happens
    // A tab was added, yet there are no specs: addTabViewItem alone does not fill them.
    EXPECT_TRUE(alone.toolbarItemsSpecs().empty());
    EXPECT_EQ(alone.toolbar(), nullptr);
}

// Checks the pure calculation without a window. All cases start with 300 − 260 = 40 pixels outside
// the tab view, so a pane 200 high gives a window height of 240. In the odd case the width grows
// by 1, half of which rounds down to 0, so the left edge stays at 100 and the extra pixel goes to
// the right.
TEST(PreferencesTabViewController, FrameArithmetic) {
    struct Case {
        const char* name;
        QRect window;
        int tabViewHeight;
        QSize fitting;
        QRect expected;
    };
    const Case cases[] = {
        {"narrower pane keeps width", {100, 50, 500, 300}, 260, {300, 200}, {100, 50, 500, 240}},
        {"wider pane widens both sides", {100, 50, 500, 300}, 260, {700, 260}, {0, 50, 700, 300}},
        {"odd growth", {100, 50, 500, 300}, 260, {501, 100}, {100, 50, 501, 140}},
    };
    // Large enough to hold each expected frame, so keeping the window on screen does not alter the
    // results. The empty margins passed below stand for no title bar or borders.
    const QRect screen(0, 0, 1600, 1000);
    for (const auto& c : cases) {
        EXPECT_EQ(PreferencesTabViewController::fittedWindowFrame(c.window, c.tabViewHeight, c.fitting, screen, {}),
                  c.expected)
            << c.name;
    }
}

// The enabled state picks the alternate image and the disabled state the plain one; if the picked
// image is null, the image passed in is used instead. The three images differ in colour, and
// QImage compares by content, so a wrong choice cannot pass unnoticed.
TEST(ResetButton, ShowsTheAlternateImageWhileEnabled) {
    QImage plain(4, 4, QImage::Format_ARGB32);
    plain.fill(Qt::gray);
    QImage alternate(4, 4, QImage::Format_ARGB32);
    alternate.fill(Qt::black);
    QImage passedIn(2, 2, QImage::Format_ARGB32);
    passedIn.fill(Qt::red);
    EXPECT_EQ(ResetButton::chosenImage(true, plain, alternate, passedIn), alternate);
    EXPECT_EQ(ResetButton::chosenImage(false, plain, alternate, passedIn), plain);
    EXPECT_EQ(ResetButton::chosenImage(true, plain, QImage(), passedIn), passedIn);
    EXPECT_EQ(ResetButton::chosenImage(false, QImage(), alternate, passedIn), passedIn);

    ResetButton button;
    EXPECT_EQ(button.toolTip(), "Reset");
    EXPECT_FALSE(button.image().isNull());
    EXPECT_NE(button.image(), button.alternateImage());
}

// Gives the suite its name and each test its own settings store. Inside this namespace, testing
// means quorvel::testing, which is why the GoogleMock name above is written with leading colons.
class PreferencesWindow : public testing::SettingsFixture {};

TEST_F(PreferencesWindow, HasTheSixPanesInOrder) {
    PreferencesWindowController window(defaults, preferences);
    QStringList labels;
    for (const auto& spec : window.tabViewController()->toolbarItemsSpecs()) {
        labels << spec.label;
    }
    EXPECT_EQ(labels, (QStringList{"Comparison", "Diff", "Git", "Palette", "Profile Pictures", "Status"}));
    // The first pane's title is already in place although the window has not been shown.
    EXPECT_EQ(window.windowTitle(), "Comparison");
}

// Every pane drawn once; with QUORVEL_SETTINGS_SCREENSHOTS set to a folder, each is also saved there as PNG.
TEST_F(PreferencesWindow, DrawsEveryPane) {
    PreferencesWindowController window(defaults, preferences);
    window.showWindow();
    // Empty when the variable is not set, and then nothing is saved.
    const QString folder = qEnvironmentVariable("QUORVEL_SETTINGS_SCREENSHOTS");
    for (const auto& spec : window.tabViewController()->toolbarItemsSpecs()) {
        window.tabViewController()->selectToolbarItem(spec.identifier);
        QApplication::processEvents();
        const QImage image = window.grab().toImage();
        ASSERT_FALSE(image.isNull()) << spec.label.toStdString();
        // The grabbed window must be at least as high as the current pane asks for, or part of the
        // pane would be missing from the picture.
        EXPECT_GE(image.height(), window.tabViewController()->tabView()->currentWidget()->sizeHint().height());
        if (!folder.isEmpty()) {
            // The label is copied because replace changes the string in place; "Profile Pictures"
            // is saved as Profile-Pictures.png.
            image.save(folder + "/" + QString(spec.label).replace(' ', '-') + ".png");
        }
    }
}

// Screen × starting frame × tab: the window and its title bar stay inside the screen's available geometry, and a
// pane that fits the screen is not cut.
TEST_F(PreferencesWindow, EveryTabKeepsTheWholeWindowOnScreen) {
    PreferencesWindowController window(defaults, preferences);
    auto* tabs = window.tabViewController();
    // The window is never shown here. Its size and the tab view's height are only inputs for the
    // calculation, which makes it possible to try screens the test machine does not have.
    const QSize size = window.geometry().size();
    const int tabViewHeight = tabs->tabView()->geometry().height();
    struct Screen {
        const char* name;
        QRect available;
    };
    // The first and third screens do not start at the origin, so a calculation that takes 0 for
    // the top or left limit fails on them.
    const Screen screens[] = {{"1280×800 below a 27-px panel", {0, 27, 1280, 773}},
                              {"1600×1000", {0, 0, 1600, 1000}},
                              {"a second screen right of the first", {1280, 0, 1024, 768}},
                              {"800×600", {0, 0, 800, 600}}};
    // The position is a function of the screen and the window size, since places such as the right
    // edge depend on both. Lambdas without captures convert to this plain function pointer.
    struct Start {
        const char* name;
        QPoint (*place)(const QRect& available, const QSize& size);
    };
    const Start starts[] = {
        {"at the top-left corner", [](const QRect& a, const QSize&) { return a.topLeft(); }},
        {"above the screen", [](const QRect& a, const QSize&) { return a.topLeft() + QPoint(200, -60); }},
        {"against the left edge", [](const QRect& a, const QSize&) { return QPoint(a.left() + 3, a.top() + 80); }},
        {"past the right edge",
         [](const QRect& a, const QSize& s) { return QPoint(a.right() - s.width() / 2, a.top() + 80); }},
        {"near the bottom", [](const QRect& a, const QSize&) { return QPoint(a.left() + 100, a.bottom() - 60); }},
    };
    // Margins are left, top, right, bottom: a title bar of 30 alone, then one of 28 with 5-pixel
    // borders.
    const QMargins frames[] = {{0, 30, 0, 0}, {5, 28, 5, 5}};
    for (const auto& screen : screens) {
        for (const auto& start : starts) {
            for (const auto& frame : frames) {
                for (const auto& spec : tabs->toolbarItemsSpecs()) {
                    SCOPED_TRACE(std::string(screen.name) + ", " + start.name + ", " + spec.label.toStdString() +
                                 ", title bar " + std::to_string(frame.top()));
                    const QRect from(start.place(screen.available, size), size);
                    // The spec's index leads back to the tab item that holds the pane.
                    const QWidget& pane = *tabs->tabViewItems().at(std::size_t(spec.index)).view;
                    const QSize fitting = PreferencesTabViewController::fittingSize(pane, from.width());
                    const QRect fitted = PreferencesTabViewController::fittedWindowFrame(from, tabViewHeight, fitting,
                                                                                         screen.available, frame);
                    // The fitted frame excludes the title bar and borders, so they are added
                    // before comparing with the screen.
                    EXPECT_TRUE(screen.available.contains(fitted.marginsAdded(frame)))
                        << fitted.x() << "," << fitted.y() << " " << fitted.width() << "×" << fitted.height();
                    // Staying on screen comes before showing the full width. On the 800-pixel
                    // screen with 5-pixel borders, a pane up to 790 wide must be shown uncut, and
                    // a wider one may be.
                    if (fitting.width() + frame.left() + frame.right() <= screen.available.width()) {
                        EXPECT_GE(fitted.width(), fitting.width());
                    }
                }
            }
        }
    }
}

// The real window on the test screen: every tab, twice over, keeps it and its title bar on the screen; it has a
// close button, and Escape and Ctrl+W close it.
TEST_F(PreferencesWindow, StaysOnItsScreenAndClosesWithEscapeAndControlW) {
    PreferencesWindowController window(defaults, preferences);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // Both passes use the same window: closing hides it, and the next pass shows it again.
    for (const auto& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        // Starts at a negative position, so showing the window has to bring it back onto the
        // screen.
        window.move(-40, -40);
        window.showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const auto [available, frame] = screenPlace(window);
        EXPECT_GT(frame.top(), 0) << "a title bar is allowed for";
        // The second round reaches the first tab with the size left behind by the last one, a
        // starting frame the first round does not cover.
        for (int round = 0; round < 2; ++round) {
            for (const auto& spec : window.tabViewController()->toolbarItemsSpecs()) {
                window.tabViewController()->selectToolbarItem(spec.identifier);
                QApplication::processEvents();
                EXPECT_TRUE(available.contains(window.geometry().marginsAdded(frame))) << spec.label.toStdString();
            }
        }
        // Shortcuts reach only the active window, so the keys are sent once activation is
        // confirmed.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keySequence(&window, keys);
        EXPECT_FALSE(window.isVisible());
    }
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// Does not use the fixture, because the shared window takes no store from its caller. It outlives
// the test, so the test closes it at the end.
TEST(SharedPreferencesWindow, KeepsItsTabAndSizeBetweenOpenings) {
    auto& window = PreferencesWindowController::shared();
    EXPECT_EQ(&window, &PreferencesWindowController::shared());
    window.showWindow();
    // Index 3 is Palette in the pane order, the title expected after reopening.
    window.tabViewController()->selectToolbarItem("preference:3");
    QApplication::processEvents();
    const QRect frame = window.geometry();
    window.close();
    PreferencesWindowController::shared().showWindow();
    QApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.tabViewController()->selectedTabViewItemIndex(), 3);
    // Only the size is compared; the position may differ after reopening.
    EXPECT_EQ(window.geometry().size(), frame.size());
    EXPECT_EQ(window.windowTitle(), "Palette");
    window.close();
}

} // namespace
} // namespace quorvel
