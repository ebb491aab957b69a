/*
 * Drives the components dialog, the restore menu's actions and the discard transactions as a user
 * would, and reads the results from widgets, stores, fonts and saved files. Dialog tests build a
 * glyph from text, send the pop-ups' signals and compare the store's plan with what the widgets
 * show. The menu and discard tests run a change and then process events, because part of the work,
 * such as saving, comes on a later turn of the event loop. Where a call waits for a modal window,
 * the answer is queued on a timer beforehand. Preferences, the error list and the beep count are
 * shared by the process, so tests set, clear or compare them around their own steps.
 */
#include <cstring>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/restoration/ComponentsRestoration.hpp"
#include "Quorvel/restoration/ComponentsRestorationVisualization.hpp"
#include "Quorvel/restoration/DiscardTransaction.hpp"
#include "Quorvel/restoration/RestoreMenuActions.hpp"
#include "Quorvel/restoration/tests/RestorationTesting.hpp"
#include "diff-tree/DiffItem.hpp"
#include "glyphs-format/ArrayDiffHandlers.hpp"
#include "host/GSGlyph.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSPresentErrorsWindowController.hpp"
#include "testing/EventLoop.hpp"
#include "testing/Fixtures.hpp"
#include "testing/TemporaryFolder.hpp"

namespace quorvel {
namespace {

using Strategy = ComponentIntegrationPlan::Strategy;

// The glyph refers to A, acute and A again; the repeated A must give one row in the dialog, not
// two.
std::shared_ptr<host::GSGlyph> glyphWithComponents() {
    auto font = host::GSFont::fromFileText(testing::fontText(
        {{"m01", "Regular"}},
        {"{\nglyphname = Aacute;\nlayers = (\n{\nlayerId = m01;\nshapes = (\n{\nref = A;\n},\n{\nref = acute;\n},\n{\n"
         "ref = A;\n}\n);\nwidth = 500;\n}\n);\n}"}));
    return font->glyphForName("Aacute");
}

/// Chooses the item of a tag in a pop-up as a click would.
void choose(StrategyPopUpButton* button, int tag) {
    // Selecting in code does not make a combo box emit activated, which stands for a user's
    // choice, so the signal is sent by hand after the item has become current.
    button->selectTag(tag);
    Q_EMIT button->activated(button->currentIndex());
}

// Follows one plan through both kinds of pop-up. Tag 1 is the current glyph, tag 2 the version's
// component glyph and tag 3 paths. A component without an entry of its own takes the plan's
// fallback.
TEST(ComponentsRestorationDialog, editsOnePlanFromTheComponentAndTheCombinedPopUps) {
    auto glyph = glyphWithComponents();
    ComponentsRestoration dialog(ComponentsRestorationSubject{glyph, false});
    auto& store = dialog.store();
    EXPECT_EQ(store.sortedComponentNames(), (std::vector<std::string>{"A", "acute"}));
    EXPECT_EQ(dialog.titleLabel()->text(), QStringLiteral("Restore glyph “Aacute”"));
    EXPECT_EQ(dialog.restoreButton()->text(), QStringLiteral("Restore Glyph"));
    // Two component rows are expected, in the order of the sorted names; the same index picks the
    // button, the name and the colour.
    ASSERT_EQ(dialog.strategyButton(0)->count(), 3);
    EXPECT_EQ(dialog.strategyButton(0)->itemText(2), QStringLiteral("Decompose and restore as paths"));
    EXPECT_EQ(dialog.strategyButton(0)->color(), componentColor(0));
    EXPECT_EQ(dialog.strategyButton(1)->color(), componentColor(1));
    // No component has an entry yet, so the fallback alone decides what the combined pop-up shows.
    EXPECT_EQ(dialog.combinedButton()->selectedTag(), 1) << "every component starts on the current glyph";
    EXPECT_EQ(dialog.combinedButton()->currentText(), QStringLiteral("Use current component glyph"));

    choose(dialog.strategyButton(0), 2);
    // Only A gets an entry. acute still follows the fallback, so two strategies are in effect and
    // the combined pop-up has no single one to show.
    EXPECT_EQ(store.plan().strategies, (std::map<std::string, Strategy>{{"A", Strategy::integrateComponentGlyph}}));
    EXPECT_EQ(dialog.combinedButton()->currentText(), QStringLiteral("Multiple Selection"));
    // Back to the fallback's strategy: the entry stays, one strategy is effective, the mixed item goes.
    choose(dialog.strategyButton(0), 1);
    EXPECT_EQ(store.plan().strategies, (std::map<std::string, Strategy>{{"A", Strategy::useBaseComponentGlyph}}));
    EXPECT_EQ(dialog.combinedButton()->currentText(), QStringLiteral("Use current component glyph"));

    // This leaves entries for both components, A on the current glyph and acute on the version's,
    // so the next choice has something to drop.
    choose(dialog.strategyButton(1), 2);
    choose(dialog.combinedButton(), 3);
    EXPECT_TRUE(store.plan().strategies.empty()) << "a choice for all drops the choices for one";
    EXPECT_EQ(store.plan().fallback, Strategy::integrateAsPaths);
    // The component pop-ups have to follow the new fallback, though neither was touched.
    EXPECT_EQ(dialog.strategyButton(0)->selectedTag(), 3);
    EXPECT_EQ(dialog.strategyButton(1)->selectedTag(), 3);
}

// The picture shows the glyph whole on both sides: it gets the room its titles, canvas and layer picker need, and
// nothing it draws reaches an edge of its canvas.
TEST(ComponentsRestorationDialog, ThePictureShowsTheGlyphWhole) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    const auto font = host::GSFont::open(fixtures / "GlyphsUnitTestSans3.glyphspackage");
    ComponentsRestoration dialog(ComponentsRestorationSubject{font->glyphForName("Adieresis"), false});
    // Sizes and positions are settled once the window is shown and its pending layout events have
    // run, so the measuring comes after both.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QCoreApplication::processEvents();
    auto* picture = dialog.visualization();
    EXPECT_GE(picture->height(), picture->minimumSizeHint().height())
        << "squeezed below its room in a dialog " << dialog.height() << " high, of "
        << dialog.minimumSizeHint().height() << " at least";
    // The canvas has no accessor here, so it is found by its minimum height of 150 or more; combo
    // boxes are passed over, and the last match wins.
    QWidget* canvas = nullptr;
    for (auto* child : picture->findChildren<QWidget*>()) {
        canvas = child->minimumHeight() >= 150 && !qobject_cast<QComboBox*>(child) ? child : canvas;
    }
    ASSERT_TRUE(canvas);
    // A format without transparency makes pixels comparable as plain numbers.
    const QImage drawn = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The middle of the top row serves as the ground colour. Were the glyph to reach that point,
    // the ground around it would count as ink and touch the edges, so the check would still fail.
    const QRgb ground = drawn.pixel(drawn.width() / 2, 0);
    int touching = 0;
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            // Whatever differs from the ground counts as ink, smoothed edge pixels included; ink
            // in the first or last row or column counts as touching.
            const bool ink = drawn.pixel(x, y) != ground;
            inked += ink;
            touching += ink && (x == 0 || y == 0 || x == drawn.width() - 1 || y == drawn.height() - 1);
        }
    }
    // Without this an empty canvas would pass the edge check below.
    EXPECT_GT(inked, 200) << "the glyph is drawn";
    EXPECT_EQ(touching, 0) << "cropped at the canvas's edges (" << canvas->width() << "×" << canvas->height() << ")";
    if (const auto folder = qEnvironmentVariable("QUORVEL_RENDER_FOLDER"); !folder.isEmpty()) {
        dialog.grab().save(folder + QStringLiteral("/components-dialog.png"));
    }
}

// On a small screen the list of components shrank to a row and a half between two scroll bars, and a long name
// pushed its pop-up past the dialog's edge: every pop-up stands whole inside the list, nothing scrolls sideways,
// and the list shows at least three whole rows. The offscreen screen is tall enough for the whole dialog, so the
// short screen is the dialog squeezed to the least height it takes, which must fit a 1280×800 screen under a
// panel and a title bar.
TEST(ComponentsRestorationDialog, OnASmallScreenTheListShowsWholeRowsAndEveryPopUp) {
    std::string shapes;
    for (const char* name :
         {"A", "circumflexcomb_hookabovecomb.case", "dotbelowcomb", "hookabovecomb", "acutecomb", "gravecomb"}) {
        shapes += std::string("{\nref = ") + name + ";\n},\n";
    }
    // Six components make more rows than the three that must stay in sight, and the second name is
    // long enough to press on its pop-up.
    auto font = host::GSFont::fromFileText(testing::fontText(
        {{"m01", "Regular"}}, {"{\nglyphname = Acircumflexhookabove;\nlayers = (\n{\nlayerId = m01;\nshapes = (\n" +
                               shapes + ");\nwidth = 600;\n}\n);\n}"}));
    ComponentsRestoration dialog(ComponentsRestorationSubject{font->glyphForName("Acircumflexhookabove"), false});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QApplication::processEvents();
    // The panel and the title bar are allowed 32 each, which leaves 736 for the dialog.
    const int smallScreenRoom = 800 - 2 * 32;
    // The same dialog is checked twice, first at its natural size and then squeezed; the order
    // matters because the squeeze is not undone.
    for (const bool squeezed : {false, true}) {
        SCOPED_TRACE(squeezed ? "squeezed" : "as shown");
        if (squeezed) {
            // A window does not go below its minimum size, so asking for a height of 1 yields the
            // least height the dialog takes.
            dialog.resize(dialog.width(), 1);
            QApplication::processEvents();
            EXPECT_LE(dialog.height(), smallScreenRoom) << "the dialog's least height";
        }
        auto* list = dialog.findChild<QScrollArea*>();
        ASSERT_TRUE(list);
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << "the list scrolls sideways";
        // The list and its pop-ups have different parent widgets, so both are turned into global
        // coordinates before they are compared.
        const QRect shown(list->viewport()->mapToGlobal(QPoint()), list->viewport()->size());
        int wholeRows = 0;
        for (std::size_t i = 0; i < dialog.store().sortedComponentNames().size(); ++i) {
            auto* button = dialog.strategyButton(i);
            const QRect place(button->mapToGlobal(QPoint()), button->size());
            EXPECT_GE(place.left(), shown.left()) << dialog.store().sortedComponentNames()[i];
            EXPECT_LE(place.right(), shown.right())
                << dialog.store().sortedComponentNames()[i] << " stands past the list";
            // A row counts when its pop-up's top and bottom both lie in the viewport; one cut by
            // the lower edge adds nothing.
            wholeRows += place.top() >= shown.top() && place.bottom() <= shown.bottom();
        }
        EXPECT_GE(wholeRows, 3) << "rows in sight in a list " << shown.height() << " high";
    }
    if (const auto folder = qEnvironmentVariable("QUORVEL_RENDER_FOLDER"); !folder.isEmpty()) {
        dialog.grab().save(folder + QStringLiteral("/components-dialog-small-screen.png"));
    }
}

// Moving over the items of an open menu previews them; closing it without a choice shows the plan again.
TEST(ComponentsRestorationDialog, highlightedItemsArePreviewedUntilTheMenuCloses) {
    ComponentsRestoration dialog(ComponentsRestorationSubject{glyphWithComponents(), false});
    auto& store = dialog.store();
    auto* acute = dialog.strategyButton(1);
    // The menu's signals are sent directly, so no pop-up window has to open: menuWillOpen starts
    // the preview and menuDidClose ends it.
    Q_EMIT acute->menuWillOpen();
    EXPECT_EQ(store.highlight(), ComponentsRestorationStore::Selection::single("acute"));
    EXPECT_TRUE(dialog.visualization()->isAnimating());
    // The signal carries an item's index, not its tag, hence the lookup of tag 3.
    Q_EMIT acute->highlighted(acute->indexOfTag(3));
    // A highlighted item changes the presented plan alone; the plan that would be restored keeps
    // the old strategy until an item is activated.
    EXPECT_EQ(store.presentedPlan().strategy("acute"), Strategy::integrateAsPaths);
    EXPECT_EQ(store.plan().strategy("acute"), Strategy::useBaseComponentGlyph);
    Q_EMIT acute->menuDidClose();
    // An empty selection means that nothing is highlighted, and the presented plan falls back to
    // the stored one, entries and fallback alike.
    EXPECT_EQ(store.highlight(), ComponentsRestorationStore::Selection{});
    EXPECT_FALSE(dialog.visualization()->isAnimating());
    EXPECT_EQ(store.presentedPlan().strategies, store.plan().strategies);
    EXPECT_EQ(store.presentedPlan().fallback, store.plan().fallback);
    // The combined pop-up highlights all components at once, where a row's pop-up highlights its
    // own.
    Q_EMIT dialog.combinedButton()->menuWillOpen();
    EXPECT_EQ(store.highlight(), ComponentsRestorationStore::Selection::all());
}

// A pop-up's list is as wide as its button unless told otherwise: the layer picker, sized for "Light", showed
// "Regular" (semibold, 12 points) as "R…r", and a strategy list cut "Decompose and restore as paths".
TEST(ComponentsRestorationDialog, NoItemOfItsPopUpListsIsCut) {
    // The first layer is Light, so the picker starts on the shorter name while its list also holds
    // the longer Regular.
    auto font = host::GSFont::fromFileText(testing::fontText(
        {{"m01", "Light"}, {"m02", "Regular"}},
        {"{\nglyphname = Aacute;\nlayers = (\n{\nlayerId = m01;\nshapes = (\n{\nref = A;\n},\n{\nref = acute;\n}\n);\n"
         "width = 500;\n},\n{\nlayerId = m02;\nshapes = (\n{\nref = A;\n}\n);\nwidth = 500;\n}\n);\n}"}));
    ComponentsRestoration dialog(ComponentsRestorationSubject{font->glyphForName("Aacute"), false});
    dialog.show();
    QApplication::processEvents();
    // One pop-up of each sort stands for the rest: the layer picker, a component's strategy and
    // the strategy for all.
    std::vector<QComboBox*> popUps{dialog.visualization()->layerPicker(), dialog.strategyButton(0),
                                   dialog.combinedButton()};
    for (QComboBox* popUp : popUps) {
        ASSERT_TRUE(popUp);
        // The list gets its final width when it is shown, so it is measured while open and closed
        // again before the next one.
        popUp->showPopup();
        QApplication::processEvents();
        // What the list's items ask for, each in its own font with its icon and the menu's check column.
        const int needed = popUp->view()->sizeHintForColumn(0);
        // The viewport is measured rather than the view, since a frame or scroll bar takes width
        // that the items cannot use.
        EXPECT_GE(popUp->view()->viewport()->width(), needed) << popUp->currentText().toStdString();
        popUp->hidePopup();
    }
}

// Names sort by code point; groups of special components are set apart, their group part in the secondary colour.
TEST(ComponentsRestorationDialog, groupsComponentRowsAndSortsTheirNames) {
    // The shapes are listed out of order, so the sorted names below cannot simply be the file's
    // order.
    auto font = host::GSFont::fromFileText(testing::fontText(
        {{"m01", "Regular"}},
        {"{\nglyphname = x;\nlayers = (\n{\nlayerId = m01;\nshapes = (\n{\nref = b;\n},\n{\nref = _part.b;\n},\n{\n"
         "ref = _cap;\n},\n{\nref = _part.a;\n},\n{\nref = A;\n},\n{\nref = _capital.x;\n}\n);\nwidth = "
         "500;\n}\n);\n}"}));
    ComponentsRestoration dialog(ComponentsRestorationSubject{font->glyphForName("x"), false});
    // By code point A (65) comes before the underscore (95) and that before b (98); a name that is
    // the start of another, as _cap is of _capital.x, comes first.
    EXPECT_EQ(dialog.store().sortedComponentNames(),
              (std::vector<std::string>{"A", "_cap", "_capital.x", "_part.a", "_part.b", "b"}));
    // A separator stands where the group changes: none before the first row, one before _cap, one
    // before _capital.x, which is in no group, one before _part.a, none before _part.b of the same
    // group, and one before b.
    const std::vector<bool> separated{false, true, true, true, false, true};
    for (std::size_t i = 0; i < separated.size(); ++i) {
        EXPECT_EQ(dialog.hasSeparatorBefore(i), separated[i]) << i;
    }
    EXPECT_EQ(ComponentsRestoration::componentGroup("_cap"), "_cap");
    // Sharing the letters of _cap is not enough to belong to its group.
    EXPECT_EQ(ComponentsRestoration::componentGroup("_capital.x"), std::nullopt);
    const auto label = dialog.componentLabelText(3).toStdString();
    // Row 3 is _part.a: the group is wrapped in a span of its own and the rest follows outside it.
    EXPECT_NE(label.find(">_part</span>.a"), std::string::npos) << label;
    // Counts the colour settings in a row's markup, which tells how many of its parts are set in a
    // colour of their own.
    const auto colours = [&](std::size_t index) { return dialog.componentLabelText(index).count("color:"); };
    EXPECT_EQ(colours(3), 2) << "the group part and the colon";
    EXPECT_EQ(colours(1), 1) << "a name that is its group alone has no secondary part";
}

// One component: no pop-up for all, and Control-2 chooses for the one component.
TEST(ComponentsRestorationDialog, withOneComponentTheShortcutsChooseItsStrategy) {
    auto font = host::GSFont::fromFileText(testing::fontText(
        {{"m01", "Regular"}},
        {"{\nglyphname = x;\nlayers = (\n{\nlayerId = m01;\nshapes = (\n{\nref = a;\n}\n);\nwidth = 500;\n}\n);\n}"}));
    ComponentsRestoration dialog(ComponentsRestorationSubject{font->glyphForName("x"), false});
    // With a single component the accessor answers null, so callers have to check it before use.
    EXPECT_FALSE(dialog.combinedButton());
    dialog.show();
    // Key presses and focus need an active window, so the test activates the dialog and waits
    // before it looks at either.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(QApplication::focusWidget(), dialog.strategyButton(0)) << "the pop-up takes the keyboard first";
    // The key goes to the dialog and not to the pop-up, so the shortcut must work for the whole
    // window; 2 stands for the item with tag 2.
    QTest::keyClick(&dialog, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(dialog.store().plan().strategy("a"), Strategy::integrateComponentGlyph);
    EXPECT_EQ(dialog.strategyButton(0)->selectedTag(), 2);
}

// The toggle's state passes from one dialog to the next through the user defaults.
TEST(ComponentsRestorationDialog, theDetailsToggleIsRemembered) {
    const auto key = QString::fromUtf8(keys::restoreComponentsShowRestorationDetails);
    // Defaults are shared by the process, so the value is set first and does not depend on what
    // another test left.
    UserDefaults::standard().setValue(key, false);
    {
        // The scope destroys the first dialog before the second is made, so the second can learn
        // the state from the defaults alone.
        ComponentsRestoration dialog(ComponentsRestorationSubject{glyphWithComponents(), false});
        EXPECT_FALSE(dialog.detailsToggle()->isChecked());
        dialog.detailsToggle()->click();
        EXPECT_TRUE(UserDefaults::standard().boolValue(key));
    }
    ComponentsRestoration dialog(ComponentsRestorationSubject{glyphWithComponents(), false});
    EXPECT_TRUE(dialog.detailsToggle()->isChecked());
}

// The details area slides open and closed; it ends hidden, or shown at its full height.
TEST(ComponentsRestorationDialog, theDetailsAreaAnimatesOpenAndClosed) {
    // The area has to start open, since its full height is measured before it is collapsed.
    UserDefaults::standard().setValue(QString::fromUtf8(keys::restoreComponentsShowRestorationDetails), true);
    ComponentsRestoration dialog(ComponentsRestorationSubject{glyphWithComponents(), false});
    dialog.show();
    auto* details = dialog.detailsView();
    auto* animation = dialog.detailsAnimation();
    ASSERT_TRUE(details->isVisible());
    const int fullHeight = details->height();
    // One turn of the toggle: the height its animation starts from, and whether the area is
    // visible once it has finished.
    struct Case {
        const char* step;
        int startHeight;
        bool shownAfter;
    };
    // The cases build on each other: expanding starts at 0 because the collapse before it ended
    // there.
    for (const auto& c : {Case{"collapse", fullHeight, false}, Case{"expand", 0, true}}) {
        SCOPED_TRACE(c.step);
        // The spy is made anew before each click, so the wait cannot be satisfied by the previous
        // animation.
        QSignalSpy finished(animation, &QAbstractAnimation::finished);
        dialog.detailsToggle()->click();
        EXPECT_EQ(animation->state(), QAbstractAnimation::Running);
        EXPECT_TRUE(details->isVisible()) << "shown while it moves";
        EXPECT_EQ(animation->startValue().toInt(), c.startHeight);
        // Opening aims at the height the content asks for, closing at 0.
        EXPECT_EQ(animation->endValue().toInt(), c.shownAfter ? details->sizeHint().height() : 0);
        ASSERT_TRUE(testing::waitUntil([&] { return finished.count() > 0; }));
        EXPECT_EQ(details->isVisible(), c.shownAfter);
        // This is Qt's value for no maximum height; a limit left over from the animation would
        // keep the area from growing later.
        EXPECT_EQ(details->maximumHeight(), QWIDGETSIZE_MAX);
    }
}

// A layer name that looks like markup or Markdown is shown as typed, never rendered.
TEST(ComponentsRestorationDialog, namesAreShownAsPlainText) {
    // The layer has an id and name of its own and is tied to master m01, so the dialog is about a
    // named layer and not a master's.
    auto font = host::GSFont::fromFileText(
        testing::fontText({{"m01", "Regular"}},
                          {"{\nglyphname = Aacute;\nlayers = (\n{\nassociatedMasterId = m01;\nlayerId = L2;\n"
                           "name = \"<b>Bold</b> ^[x](y)\";\nshapes = (\n{\nref = A;\n}\n);\nwidth = 500;\n}\n);\n}"}));
    auto layer = font->glyphForName("Aacute")->layerForId("L2");
    ASSERT_TRUE(layer);
    ComponentsRestoration dialog(ComponentsRestorationSubject{layer, false});
    for (auto* label : {dialog.titleLabel(), dialog.descriptionLabel()}) {
        SCOPED_TRACE(label->text().toStdString());
        // A label left to detect the format itself would take the b tags for rich text and hide
        // them.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_TRUE(label->text().contains(QStringLiteral("“<b>Bold</b> ^[x](y)”")));
    }
    // A subject made from a layer changes the wording of title and button from glyph to layer.
    EXPECT_EQ(dialog.titleLabel()->text(), QStringLiteral("Restore layer “<b>Bold</b> ^[x](y)”"));
    EXPECT_EQ(dialog.restoreButton()->text(), QStringLiteral("Restore Layer"));
}

// Covers the three answers a request can give: a plan, a cancellation, and not needed when there
// is nothing to ask.
TEST(ComponentsRestorationDialog, answersThePlanOnRestoreAndACancellationOnCancel) {
    const ComponentsRestorationSubject subject{glyphWithComponents(), false};
    for (bool accept : {true, false}) {
        // Queued before the request, because waitFor runs the event loop until the dialog is
        // answered; the timer fires inside that loop.
        QTimer::singleShot(0, [accept] {
            for (auto* widget : QApplication::topLevelWidgets()) {
                // The visibility check matters in the second round: the first dialog is closed but
                // may still be among the top-level widgets until its deferred deletion runs.
                if (auto* dialog = qobject_cast<ComponentsRestoration*>(widget); dialog && dialog->isVisible()) {
                    // The strategy is chosen for all components in both rounds, so the cancelled
                    // round shows that a choice made earlier is not handed back.
                    dialog->combinedButton()->selectTag(2);
                    Q_EMIT dialog->combinedButton()->activated(dialog->combinedButton()->currentIndex());
                    accept ? dialog->accept() : dialog->reject();
                }
            }
        });
        auto outcome = QCoro::waitFor(ComponentsRestoration::requestPlan(subject, {}, nullptr));
        if (accept) {
            ASSERT_EQ(outcome.kind, PlanRequestOutcome::Kind::plan);
            // acute has no entry of its own and answers with the fallback chosen for all.
            EXPECT_EQ(outcome.plan.strategy("acute"), Strategy::integrateComponentGlyph);
        } else {
            EXPECT_EQ(outcome.kind, PlanRequestOutcome::Kind::cancelled);
        }
    }
    // A glyph without layers has no components, so the request ends without a dialog; no timer is
    // queued here, and a dialog would keep the wait from ending.
    auto plain =
        host::GSFont::fromFileText(testing::fontText({{"m01", "Regular"}}, {"{\nglyphname = a;\nlayers = ();\n}"}));
    auto outcome = QCoro::waitFor(
        ComponentsRestoration::requestPlan(ComponentsRestorationSubject{plain->glyphForName("a"), false}, {}, nullptr));
    EXPECT_EQ(outcome.kind, PlanRequestOutcome::Kind::notNeeded);
    // The dialogs go with the event loop's next turn, as they do in the application.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each action finds out what to restore from the data attached to it; data of another type must
// end in a beep, not in a restoration.
TEST(RestoreMenuActions, anItemWithoutRestoreInfoBeepsAndRestoresNothing) {
    RestoreMenuActions handler(nullptr);
    auto actions = RestoreMenuActions::makeRestoreActions(nullptr, &handler, &handler);
    ASSERT_EQ(actions.size(), 5u);
    EXPECT_EQ(actions[3]->text(), QStringLiteral("Restore Layer as Backup Layer"));
    // The application object is shared, so the test compares the difference: five triggers, five
    // more beeps.
    const auto beeps = host::GSApplication::shared().beepCount();
    for (auto* action : actions) {
        action->setData(QVariant(QStringLiteral("something else")));
        action->trigger();
    }
    EXPECT_EQ(host::GSApplication::shared().beepCount(), beeps + 5);
}

TEST(RestoreMenuActions, aLayerItemRestoresTheLayerOfItsInfo) {
    // The layers of the two fonts differ in width alone, 500 in the document and 520 in the
    // version, so the width tells whose layer is in place.
    auto [font, undo] = testing::openFont(testing::fontText(
        {{"m01", "Regular"}}, {"{\nglyphname = a;\nlayers = (\n{\nlayerId = m01;\nwidth = 500;\n}\n);\n}"}));
    auto version = testing::versionFont(testing::fontText(
        {{"m01", "Regular"}}, {"{\nglyphname = a;\nlayers = (\n{\nlayerId = m01;\nwidth = 520;\n}\n);\n}"}));
    // The info names both sides, base for the open document and restoration for the version, each
    // as font, glyph, glyph name and layer.
    auto info = std::make_shared<RestorationInfo>();
    info->baseFont_ = font;
    info->baseGlyph_ = font->glyphForName("a");
    info->baseGlyphName_ = "a";
    info->baseLayer_ = info->baseGlyph_->layers()[0];
    info->restorationFont_ = version;
    info->restorationGlyph_ = version->glyphForName("a");
    info->restorationGlyphName_ = "a";
    info->restorationLayer_ = info->restorationGlyph_->layers()[0];
    RestoreMenuActions handler(nullptr);
    auto actions = RestoreMenuActions::makeRestoreActions(info, &handler, &handler);
    // Index 2 is the action that restores the layer in place, next to the backup variant at index
    // 3.
    actions[2]->trigger();
    QCoreApplication::processEvents();
    // The master layer now has the version's width of 520, and the glyph has gained a second
    // layer.
    EXPECT_EQ(font->glyphForName("a")->layerForId("m01")->width(), 520);
    EXPECT_EQ(font->glyphForName("a")->countOfLayers(), 2u);
}

// Discarding through a transaction: the base values are written into the document, which is saved afterwards.
TEST(DiscardTransactions, writeTheBaseValuesAndSaveTheDocument) {
    // One prepared diff is used for several transactions: a discard that is saved, one whose
    // document has moved, one whose file is read-only, and two requests that give no transaction.
    testing::TemporaryFolder folder;
    const auto path = folder.path / "Sans.glyphs";
    // The current text differs from the base in two places, the anchor at (9,9) against (1,2) and
    // the width 520 against 500; these become the two operations expected below.
    const std::string current = "{\nglyphname = a;\nlayers = (\n{\nanchors = (\n{\nname = top;\npos = (9,9);\n}\n);\n"
                                "layerId = m01;\nwidth = 520;\n}\n);\n}";
    const std::string base = "{\nglyphname = a;\nlayers = (\n{\nanchors = (\n{\nname = top;\npos = (1,2);\n}\n);\n"
                             "layerId = m01;\nwidth = 500;\n}\n);\n}";
    auto font = host::GSFont::fromFileText(testing::fontText({{"m01", "Regular"}}, {current}));
    // The document is opened from the saved file and has a font of its own. This one keeps the
    // current values and is saved again later for the read-only case.
    font->save(path);
    auto document = host::GSApplication::shared().makeDocumentWithContentsOfURL(path);
    ASSERT_TRUE(document);

    PropertyList::Diff::Context context(ArrayDiffHandlers::glyph());
    // The transition runs from the base to the document's glyph, so discarding means going back to
    // its first side. The glyph's representation has no outer braces, and they are added so that
    // it decodes as a dictionary.
    auto root = DiffItem::create(PropertyList::Diff::compute(
        Delta<PropertyList>::transition(
            PropertyList::decode(base),
            PropertyList::decode("{\n" + document->font()->glyphForName("a")->representation() + "}\n")),
        context));
    // The base location ties the diff's root to glyph a, under the same name on both sides.
    OutlineDiff::Environment environment{DiffBaseLocation::glyph(Delta<std::string>::identity("a")),
                                         nullptr,
                                         std::nullopt,
                                         std::nullopt,
                                         DiffItem::Context::empty(),
                                         nullptr};
    auto transaction = DiscardTransaction::make(
        DiscardSubject::items({root}, environment, DiscardSubject::Container(document)), DiscardTransaction::Context{});
    ASSERT_TRUE(transaction);
    // Both changes belong to the same glyph and share one lane, the anchor before the width.
    ASSERT_EQ(transaction->objectLanes().size(), 1u);
    std::vector<std::string> labels;
    for (const auto& operation : transaction->objectLanes()[0].operations) {
        labels.push_back(operation.handler.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"anchor", "layer.width"}));
    EXPECT_EQ(transaction->undoability(), DiscardTransaction::Undoability::all);
    // The designer hears whether the discard reached the file, once it did.
    using Outcome = DiscardTransaction::Outcome;
    // The handler refers to this list, so the list has to outlive the transactions that report to
    // it.
    std::vector<std::pair<Outcome, std::string>> told;
    const auto hear = [&](Outcome outcome, const std::string& name) { told.emplace_back(outcome, name); };
    // Set before perform, so that the report of the later save has somewhere to go.
    transaction->setOutcomeHandler(hear);
    // When perform ends, the document in memory has the base values, but the file does not have
    // them yet.
    EXPECT_TRUE(QCoro::waitFor(transaction->perform()));
    auto layer = document->font()->glyphForName("a")->layerForId("m01");
    EXPECT_EQ(layer->width(), 500);
    EXPECT_TRUE(told.empty()) << "the save comes on a later turn";
    QCoreApplication::processEvents();
    // Opening the file afresh shows what was written to disk, independent of the document in
    // memory.
    auto saved = host::GSFont::open(path);
    EXPECT_EQ(saved->glyphForName("a")->layerForId("m01")->width(), 500);
    EXPECT_EQ(told, (std::vector<std::pair<Outcome, std::string>>{{Outcome::saved, "Sans.glyphs"}}));
    EXPECT_EQ(DiscardTransaction::outcomeText(Outcome::saved, "Sans.glyphs"),
              QStringLiteral("Discarded and saved “Sans.glyphs”."));
    // The later check of the read-only case compares the whole list, so the report of this save
    // must not remain in it.
    told.clear();

    // A document saved under another name after the discard was prepared: nothing is written to either file.
    auto moved = DiscardTransaction::make(
        DiscardSubject::items({root}, environment, DiscardSubject::Container(document)), DiscardTransaction::Context{});
    ASSERT_TRUE(moved);
    // The width 530 is neither the base nor the old value, so a discard that wrote anyway would
    // show in the text compared below.
    document->font()->glyphForName("a")->layerForId("m01")->setWidth(530);
    document->saveToURL(folder.path / "Moved.glyphs", false);
    // Taken after the document has moved and before the discard runs, as the state that must not
    // change.
    const auto movedText = document->font()->fileText();
    // Queued before perform, since the message box waits for an answer; it has to name the file
    // the discard was prepared for.
    QTimer::singleShot(0, [] {
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                EXPECT_NE(box->informativeText().indexOf(QStringLiteral("Sans.glyphs")), -1)
                    << box->informativeText().toStdString();
                box->accept();
            }
        }
    });
    // The answer is true here as well, though nothing is written, so the checks that follow look
    // at the document and the file.
    EXPECT_TRUE(QCoro::waitFor(moved->perform()));
    QCoreApplication::processEvents();
    EXPECT_EQ(document->font()->fileText(), movedText);
    EXPECT_EQ(document->fileURL(), folder.path / "Moved.glyphs");
    // The old file still has the 500 from the first discard, not the 530 set since.
    EXPECT_EQ(host::GSFont::open(path)->glyphForName("a")->layerForId("m01")->width(), 500);

    // A file that cannot be saved (read-only): the discard stays in the open document and the designer is told.
    const auto readOnly = folder.path / "ReadOnly.glyphs";
    // This font still has the width 520 and the anchor at (9,9), so the diff made at the start
    // fits the new file too.
    font->save(readOnly);
    ::chmod(readOnly.c_str(), 0444);
    // The text is kept to show afterwards that the failed save has not altered the file.
    const auto readOnlyText = testing::readFile(readOnly);
    auto readOnlyDocument = host::GSApplication::shared().makeDocumentWithContentsOfURL(readOnly);
    ASSERT_TRUE(readOnlyDocument);
    auto& errors = host::GSPresentErrorsWindowController::shared();
    // The error list is shared by the process; it is emptied before the discard so that one entry
    // can be expected, and again afterwards for other tests.
    errors.clear();
    auto unsaved = DiscardTransaction::make(
        DiscardSubject::items({root}, environment, DiscardSubject::Container(readOnlyDocument)), {});
    ASSERT_TRUE(unsaved);
    unsaved->setOutcomeHandler(hear);
    // perform reports on the change to the open document, so it answers true even though the save
    // that follows fails.
    EXPECT_TRUE(QCoro::waitFor(unsaved->perform()));
    QCoreApplication::processEvents();
    // The list was cleared after the first save and the moved transaction had no handler, so the
    // failure is the sole entry.
    EXPECT_EQ(told, (std::vector<std::pair<Outcome, std::string>>{{Outcome::saveFailed, "ReadOnly.glyphs"}}));
    EXPECT_EQ(readOnlyDocument->font()->glyphForName("a")->layerForId("m01")->width(), 500);
    EXPECT_EQ(testing::readFile(readOnly), readOnlyText);
    ASSERT_EQ(errors.errors().size(), 1u);
    EXPECT_NE(errors.errors()[0].title.find("ReadOnly.glyphs"), std::string::npos) << errors.errors()[0].title;
    // The message has to carry the system's own text for a denied permission, not just say that
    // saving failed.
    EXPECT_NE(errors.errors()[0].message.find(std::strerror(EACCES)), std::string::npos) << errors.errors()[0].message;
    errors.clear();

    // The same items placed at the font's glyph order instead of a glyph give no transaction, and
    // neither does an empty list of files.
    auto order = environment;
    order.baseLocation = DiffBaseLocation::fontOrder();
    EXPECT_FALSE(
        DiscardTransaction::make(DiscardSubject::items({root}, order, DiscardSubject::Container(document)), {}));
    EXPECT_FALSE(DiscardTransaction::make(DiscardSubject::files({}), {}));
}

// Checks the wording alone; no document or transaction is needed, since the texts are made from
// names and paths.
TEST(DiscardTransactions, alertTextsNameTheDocumentsAndTheFailedChanges) {
    using Index = PropertyList::Diff::PathComponent::Index;
    // One name is set in the sentence in quotation marks; two or more are listed below it, one to
    // a line and without quotation marks.
    EXPECT_EQ(DiscardTransaction::unsavedDocumentsText({"Sans.glyphs"}),
              QStringLiteral("Save the document “Sans.glyphs” before discarding changes."));
    EXPECT_EQ(DiscardTransaction::unsavedDocumentsText({"A.glyphs", "B.glyphs"}),
              QStringLiteral("Save the following documents before discarding changes:\n\nA.glyphs\nB.glyphs"));
    // Path parts are keys or pairs of indices. A pair prints both numbers, even when they are
    // equal: (12, 12) becomes 12:12 and (3, 4) becomes 3:4.
    const DiscardWriter::Path path{"glyphs",  Index::shared(12, 12), "layers", Index::shared(0, 0),
                                   "anchors", Index::shared(3, 4)};
    EXPECT_EQ(DiscardTransaction::failedEditsText({path}),
              QStringLiteral("The following changes could not be discarded:\n\n• glyphs → 12:12 → layers → 0:0 → "
                             "anchors → 3:4"));
}

} // namespace
} // namespace quorvel
