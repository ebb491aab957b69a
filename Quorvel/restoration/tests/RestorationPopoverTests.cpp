/*
 * Exercises the restoration popover through its widgets: a test hands it an info, reads the labels
 * or clicks a button, then inspects the open font or the edit view. PopoverFonts supplies an open
 * font and a version that differ in measurable ways, and pairs their glyphs into infos.
 * AnsweredDialog stands in for the question about components, so a click can run through without a
 * person. A click does not promise a finished restore, so the tests run the event loop or wait for
 * a visible effect before they compare. Backup names contain the current minute, which is why one
 * test takes the time on both sides of its clicks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <set>

#include "Quorvel/restoration/RestorationPopover.hpp"
#include "Quorvel/restoration/RestoreMenuActions.hpp"
#include "Quorvel/restoration/VersionRestorer.hpp"
#include "Quorvel/restoration/tests/RestorationTesting.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSGraphicView.hpp"
#include "testing/ScreenFit.hpp"
#include "testing/TemporaryFolder.hpp"

namespace quorvel {
namespace {

using Strategy = ComponentIntegrationPlan::Strategy;

// Gives one glyph in the font's text format, with a single layer whose id m01 matches the master
// the fixture passes to fontText. `shapes` is pasted in verbatim between the layer's name and its
// width, so it has to be a complete entry ending in a semicolon and a line break; left empty, the
// glyph has no shapes.
std::string glyph(const std::string& name, int width, const std::string& shapes = "") {
    return "{\nglyphname = " + name + ";\nlayers = (\n{\nlayerId = m01;\nname = Regular;\n" + shapes +
           "width = " + std::to_string(width) + ";\n}\n);\n}";
}

/// The open font has a, a.001 (so the free name of a is a.002) and acute; the version's a is wider, and its
/// Aacute holds the components A and acute. Both have a glyph with a long name.
struct PopoverFonts {
    // Has dots inside, where a line could break; both fonts contain it, so info() accepts it.
    static constexpr const char* longName = "Adieresis.ss01.alternate001";
    std::shared_ptr<host::GSFont> open;
    std::shared_ptr<host::BasicUndoManager> undo;
    std::shared_ptr<host::GSFont> version;

    PopoverFonts() {
        // Both members are declared already, so std::tie unpacks the returned pair into them; the
        // undo manager is kept as long as the font.
        std::tie(open, undo) = testing::openFont(
            testing::fontText({{"m01", "Regular"}}, {glyph("a", 500), glyph("a.001", 500), glyph("acute", 100),
                                                     glyph("Aacute", 600), glyph(longName, 600)}));
        // The differences let a test tell which font a glyph came from: a is 520 wide here and 500
        // in the open font. A exists only here, and acute is 90 wide against 100, so the
        // components of Aacute have no equal counterpart in the open font.
        version = testing::versionFont(
            testing::fontText({{"m01", "Regular"}}, {glyph("a", 520), glyph("acute", 90), glyph("A", 600),
                                                     glyph("Aacute", 600,
                                                           "shapes = (\n{\nref = A;\n},\n{\nref = "
                                                           "acute;\n}\n);\n"),
                                                     glyph(longName, 610)}));
    }

    // Pairs the glyph called `name` in the open font with its namesake in the version, taking the
    // first layer of each. The name must exist in both fonts, since the glyphs are dereferenced
    // unchecked. The commit time is fixed, so the backup name derived from it can be computed by a
    // test.
    std::shared_ptr<RestorationInfo> info(const std::string& name) const {
        auto info = std::make_shared<RestorationInfo>();
        info->record.commit.id = *git::OID::parseFull("0123456789abcdef0123456789abcdef01234567");
        info->record.commit.committer.time = std::chrono::sys_seconds(std::chrono::seconds(1700000000));
        info->baseFont_ = open;
        info->baseGlyph_ = open->glyphForName(name);
        info->baseGlyphName_ = name;
        info->baseLayer_ = info->baseGlyph_->layers().at(0);
        info->restorationFont_ = version;
        info->restorationGlyph_ = version->glyphForName(name);
        info->restorationGlyphName_ = name;
        info->restorationLayer_ = info->restorationGlyph_->layers().at(0);
        return info;
    }
};

/// The plan requester of the restores answers `outcome` for the scope, counting its calls.
struct AnsweredDialog {
    // Members are initialised in the order of their declaration, so `plans` has to stay above
    // `installed`, whose initialiser passes it on. On destruction `installed` goes first, while
    // `plans` still exists.
    explicit AnsweredDialog(PlanRequestOutcome outcome)
        : plans(std::make_shared<testing::AnsweredPlans>(std::move(outcome))),
          installed(VersionRestorer::installPlanRequester(plans)) {}
    std::shared_ptr<testing::AnsweredPlans> plans;
    HookInstallation installed;
};

// Lists the names in the order of the view. A layer without a glyph, or a glyph without a name,
// gives an empty string rather than being skipped, so positions in the result match those in the
// view.
std::vector<std::string> shownGlyphNames(const host::GSGraphicView& view) {
    std::vector<std::string> names;
    for (const auto& layer : view.layers()) {
        names.push_back(layer->glyph() ? layer->glyph()->name().value_or("") : "");
    }
    return names;
}

TEST(RestorationPopover, namesTheGlyphsAndLayersAsTheRestoresWillNameThem) {
    PopoverFonts fonts;
    RestorationPopover controller;
    EXPECT_EQ(controller.glyphHeadingLabel()->text(), QStringLiteral("Glyph"));
    EXPECT_EQ(controller.layerHeadingLabel()->text(), QStringLiteral("Layer"));
    controller.update(fonts.info("a"));

    EXPECT_EQ(controller.restoreGlyphButton()->text(), QStringLiteral("Restore Glyph"));
    EXPECT_EQ(controller.restoreGlyphAsAlternativeButton()->text(), QStringLiteral("Restore Glyph as “a.002”"));
    // The glyph sentences are rich text, so they are compared after a QTextDocument has removed
    // the markup; the layer sentences below are compared as they stand.
    const auto plain = [](const QLabel* label) {
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText().remove(QChar(0x2060)); // the word joiners that keep a name on one line
    };
    EXPECT_EQ(plain(controller.restoreGlyphLabel()),
              QStringLiteral("First, renames the current “a” glyph to “a.002”. Then, restores “a” from the selected "
                             "version."));
    EXPECT_EQ(plain(controller.restoreGlyphAsAlternativeLabel()),
              QStringLiteral("Restores “a” from the selected version as “a.002” in the current font. The current “a” "
                             "glyph is left unchanged."));
    EXPECT_EQ(controller.restoreLayerAsBackgroundLabel()->text(),
              QStringLiteral("Restores the layer “Regular” from the selected version by replacing the current "
                             "background. Any paths, anchors, and other elements on the current background will "
                             "first be deleted."));

    // The backup names foretold are those the restores give.
    const auto versionDate = restorationDateText(QDateTime::fromSecsSinceEpoch(1700000000));
    // The expected date starts from the same second count that info() puts in the commit,
    // 1700000000, and goes through the same formatting function.
    EXPECT_EQ(controller.restoreLayerAsBackupLayerLabel()->text(),
              QStringLiteral("Restores the layer “Regular” from the selected version as a backup layer “%1”. The "
                             "current layers are left unchanged.")
                  .arg(versionDate));
    // Read before the update, so that the texts made by the update and the backups made by the
    // clicks all fall between this reading and minuteAfter.
    const auto minuteBefore = restorationDateText(QDateTime::currentDateTime());
    controller.update(fonts.info("a"));
    // This click adds a layer named after the version's date; the next one backs up the current
    // layer under the present minute and then replaces it. Together with Regular that makes the
    // three names expected below.
    controller.restoreLayerAsBackupLayerButton()->click();
    controller.restoreLayerButton()->click();
    QCoreApplication::processEvents();
    const auto minuteAfter = restorationDateText(QDateTime::currentDateTime());
    std::set<std::string> names;
    for (const auto& layer : fonts.open->glyphForName("a")->layers()) {
        names.insert(layer->name().value_or(""));
    }
    // If the two readings differ, a backup may carry either minute and the exact comparison would
    // fail by chance. With equal readings, a single name is possible.
    if (minuteBefore != minuteAfter) {
        GTEST_SKIP() << "the minute changed while restoring";
    }
    EXPECT_EQ(names, (std::set<std::string>{"Regular", versionDate.toStdString(), minuteBefore.toStdString()}));
    EXPECT_EQ(controller.restoreLayerLabel()->text(),
              QStringLiteral("First, creates a backup layer “%1” with the contents of the current layer. Then, "
                             "replaces the current layer with the layer “Regular” from the selected version.")
                  .arg(minuteBefore));
}

// Glyphs matched by code point under another name: the alternative is named as the restore names it.
TEST(RestorationPopover, namesTheAlternativeAsTheRestoreWill) {
    PopoverFonts fonts;
    // The base stays a, while the version's side becomes acute. The free name follows the
    // version's glyph: acute is taken in the open font and acute.001 is not, so the result is
    // acute.001 and not a.002.
    auto info = fonts.info("a");
    info->restorationGlyphName_ = "acute";
    info->restorationGlyph_ = fonts.version->glyphForName("acute");
    info->restorationLayer_ = info->restorationGlyph_->layers().at(0);
    RestorationPopover controller;
    controller.update(info);
    EXPECT_EQ(controller.restoreGlyphAsAlternativeButton()->text(), QStringLiteral("Restore Glyph as “acute.001”"));
    controller.restoreGlyphAsAlternativeButton()->click();
    QCoreApplication::processEvents();
    // The click has to create a glyph under the very name the button announced.
    EXPECT_TRUE(fonts.open->glyphForName("acute.001"));
}

TEST(RestorationPopover, refreshesAtTheStartOfEveryMinuteWhileItHoldsAnInfo) {
    struct Case {
        QDateTime now;
        QDateTime next;
    };
    // The first case carries into the hour, and the last into the next day and year. In the
    // second, 10:20:00 is itself the start of a minute and still gives 10:21:00, so the result is
    // later than the time passed in.
    const Case cases[] = {
        {QDateTime(QDate(2026, 12, 14), QTime(10, 59, 30)), QDateTime(QDate(2026, 12, 14), QTime(11, 0))},
        {QDateTime(QDate(2026, 12, 14), QTime(10, 20, 0)), QDateTime(QDate(2026, 12, 14), QTime(10, 21))},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 10)), QDateTime(QDate(2027, 1, 1), QTime(0, 0))},
    };
    for (const auto& [now, next] : cases) {
        EXPECT_EQ(RestorationPopover::startOfNextMinute(now), next) << now.toString().toStdString();
    }

    PopoverFonts fonts;
    RestorationPopover controller;
    controller.update(fonts.info("a"));
    EXPECT_GT(controller.nextRefresh(), QDateTime::currentDateTime());
    // The bound includes 60 seconds, because at the exact start of a minute a full minute remains.
    EXPECT_LE(controller.nextRefresh(), QDateTime::currentDateTime().addSecs(60));
    EXPECT_EQ(controller.nextRefresh().time().second(), 0);
    const auto texts = controller.restoreGlyphLabel()->text();
    controller.update(nullptr);
    EXPECT_FALSE(controller.activeRestoreInfo());
    EXPECT_FALSE(controller.nextRefresh().isValid()) << "no refresh without an info";
    EXPECT_EQ(controller.restoreGlyphLabel()->text(), texts) << "the texts stay as they were";
}

TEST(RestorationPopover, buttonsWithoutAnInfoBeepAndRestoreNothing) {
    // No update() is called, so the controller has never held an info.
    RestorationPopover controller;
    // The counter belongs to the shared application and may already have counted beeps, so only
    // the increase is compared: five buttons, five beeps.
    const auto beeps = host::GSApplication::shared().beepCount();
    for (auto* button : {controller.restoreGlyphButton(), controller.restoreGlyphAsAlternativeButton(),
                         controller.restoreLayerButton(), controller.restoreLayerAsBackupLayerButton(),
                         controller.restoreLayerAsBackgroundButton()}) {
        button->click();
    }
    EXPECT_EQ(host::GSApplication::shared().beepCount(), beeps + 5);
}

// Shown from an anchor: a glyph restore puts the restored glyph beside the superseded one in the edit view and
// closes the popover, which lets go of its info; a cancelled components dialog leaves it open and the font as it was.
TEST(RestorationPopover, aFinishedRestoreClosesThePopoverACancelledOneLeavesItOpen) {
    PopoverFonts fonts;
    host::GSEditViewController editView(nullptr, {fonts.open->glyphForName("Aacute")->layers()[0]});
    QWidget anchor;
    anchor.show();

    // The text of the whole font, so that any change left behind by a cancelled restore shows up.
    const auto before = fonts.open->fileText();
    {
        // The block ends this installation before the next AnsweredDialog puts its own in place.
        AnsweredDialog dialog(PlanRequestOutcome{PlanRequestOutcome::Kind::cancelled, {}});
        auto* controller = RestorationPopover::showPopover(fonts.info("Aacute"), editView.graphicView(), &anchor);
        ASSERT_TRUE(controller->presentingPopover());
        EXPECT_TRUE(controller->presentingPopover()->isVisible());
        controller->restoreGlyphButton()->click();
        QCoreApplication::processEvents();
        // Shows that the click got as far as the question; without this, an unchanged font could
        // also mean that the button did nothing.
        EXPECT_EQ(dialog.plans->asked, 1);
        EXPECT_TRUE(controller->presentingPopover()->isVisible());
        EXPECT_EQ(fonts.open->fileText(), before);
        EXPECT_EQ(shownGlyphNames(*editView.graphicView()), std::vector<std::string>{"Aacute"});
    }

    // With integrateAsPaths the restored Aacute gets outlines in place of its references to A and
    // acute, hence the check for no components further down.
    AnsweredDialog dialog(PlanRequestOutcome{PlanRequestOutcome::Kind::plan, {{}, Strategy::integrateAsPaths}});
    auto* controller = RestorationPopover::showPopover(fonts.info("Aacute"), editView.graphicView(), &anchor);
    // The click that follows still has to restore Aacute, so showing with a null info must keep
    // the info given just before.
    EXPECT_EQ(RestorationPopover::showPopover(nullptr, editView.graphicView(), &anchor), controller)
        << "one controller per anchor";
    controller->restoreGlyphButton()->click();
    // Waits for the popover to close, at most 300000 ms, and returns as soon as it has. Being an
    // ASSERT, it keeps the checks below from reading a half-finished restore.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->presentingPopover()->isVisible(); }, 300000));
    EXPECT_FALSE(controller->activeRestoreInfo());
    EXPECT_EQ(shownGlyphNames(*editView.graphicView()), (std::vector<std::string>{"Aacute", "Aacute.001"}));
    EXPECT_TRUE(fonts.open->glyphForName("Aacute")->layers()[0]->components().empty());

    // A layer restore closes it too.
    RestorationPopover::showPopover(fonts.info("a"), editView.graphicView(), &anchor);
    // `controller` can be reused because the same anchor gives the same controller.
    controller->restoreLayerAsBackgroundButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->presentingPopover()->isVisible(); }, 300000));
    EXPECT_TRUE(fonts.open->glyphForName("a")->layers()[0]->background());
}

// The edit tab holds a line of text: a glyph restored from the popover or from a menu item takes the place of the
// active glyph, followed by the superseded one, and the rest of the line stays.
TEST(RestorationPopover, aRestoredGlyphIsSplicedInAtTheActivePlaceOfTheLine) {
    enum class From { popover, menuItem };
    struct Case {
        const char* name;
        From from;
    };
    for (const auto& c : {Case{"the popover", From::popover}, Case{"a menu item", From::menuItem}}) {
        SCOPED_TRACE(c.name);
        // Built anew in each pass, since a restore renames and adds glyphs: in a font already
        // used, a.002 would be taken.
        PopoverFonts fonts;
        const auto layerOf = [&](const char* name) { return fonts.open->glyphForName(name)->layers()[0]; };
        host::GSEditViewController editView(nullptr, {layerOf("acute"), layerOf("a"), layerOf("Aacute")});
        auto* view = editView.graphicView();
        // Index 1 is the a between acute and Aacute, so the test sees neighbours on both sides.
        view->setActiveIndex(1);
        AnsweredDialog dialog(PlanRequestOutcome{PlanRequestOutcome::Kind::plan, {{}, Strategy::integrateAsPaths}});
        QWidget anchor;
        anchor.show();
        RestoreMenuActions handler(&editView);
        // `auto` makes this a copy of the list, which the wait below compares with the changing
        // view.
        const auto typed = view->layers();
        if (c.from == From::popover) {
            auto* controller = RestorationPopover::showPopover(fonts.info("a"), view, &anchor);
            controller->restoreGlyphButton()->click();
        } else {
            // The action is triggered inside this block and `menu` is gone before the wait begins,
            // so the restore has to finish without it.
            QObject menu;
            RestoreMenuActions::makeRestoreActions(fonts.info("a"), &handler, &menu).front()->trigger();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->layers() != typed; }, 300000)) << "the restore shows its glyph";
        // Three places become four: the restored a stands at index 1, the superseded one, now
        // a.002, follows it, and Aacute moves to index 3.
        EXPECT_EQ(shownGlyphNames(*view), (std::vector<std::string>{"acute", "a", "a.002", "Aacute"}));
        EXPECT_EQ(view->activeIndex(), 1u) << "the restored glyph is the active one";
        // The old and new glyph both bear the name a, so the width decides: 520 comes from the
        // version, 500 would be the old one.
        EXPECT_EQ(view->activeLayer()->width(), 520) << "the version's glyph";
    }
}

// The button sits in the window's bottom bar: wherever the anchor stands, every button of the popover is on the
// screen, and the popover opens beside the button (to its right, or to its left at the screen's right edge).
TEST(RestorationPopover, opensBesideItsButtonAndStaysOnTheScreen) {
    PopoverFonts fonts;
    QWidget window;
    auto* anchor = new QWidget(&window);
    anchor->resize(80, 20);
    const QRect room = window.screen()->availableGeometry();
    struct Case {
        const char* where;
        QPoint anchorAt; // of the window, in screen coordinates
        bool onTheRight;
    };
    // The window is 80 by 20, the size of the anchor, so subtracting these from the far edges puts
    // the button flush in the corner. At the right edge no room is left beside it, which forces
    // the left side.
    const std::vector<Case> cases = {
        {"top left", room.topLeft(), true},
        {"bottom, as in the window's status bar", QPoint(room.x(), room.y() + room.height() - 20), true},
        {"bottom right", QPoint(room.x() + room.width() - 80, room.y() + room.height() - 20), false},
    };
    for (const auto& c : cases) {
        window.move(c.anchorAt);
        window.resize(80, 20);
        window.show();
        // Lets the move and the show take effect before the popover is placed by the anchor's
        // position.
        QCoreApplication::processEvents();
        auto* controller = RestorationPopover::showPopover(fonts.info("a"), nullptr, anchor);
        const QRect shown = controller->presentingPopover()->frameGeometry();
        EXPECT_TRUE(room.contains(shown)) << c.where << ": " << shown.x() << "," << shown.y() << " " << shown.width()
                                          << "x" << shown.height() << " in " << room.width() << "x" << room.height();
        const QRect button(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        EXPECT_FALSE(shown.intersects(button)) << c.where << ": the button stays visible";
        if (c.onTheRight) {
            // QRect::right() is the last column inside the rectangle: a button at x = 0 with width
            // 80 has right() = 79, and a popover touching it starts at 80. The left-hand case
            // applies the same offset to the popover's own right edge.
            EXPECT_EQ(shown.left(), button.right() + 1) << c.where;
        } else {
            EXPECT_EQ(shown.right() + 1, button.left()) << c.where;
        }
        EXPECT_TRUE(shown.top() <= button.center().y() && button.center().y() <= shown.bottom())
            << c.where << ": level with the button";
        // Closed after each case, so the next call opens it afresh at the new position of the
        // anchor.
        controller->presentingPopover()->close();
    }
}

// Sentences with long glyph names are shown whole, and a name is never broken over two lines (at its dots).
TEST(RestorationPopover, longNamesStayWholeOnTheirLinesAndNoSentenceIsCut) {
    PopoverFonts fonts;
    QWidget anchor;
    anchor.show();
    for (const char* name : {"Aacute", PopoverFonts::longName}) {
        SCOPED_TRACE(name);
        auto* controller = RestorationPopover::showPopover(fonts.info(name), nullptr, &anchor);
        auto* popover = controller->presentingPopover();
        QCoreApplication::processEvents();
        for (const auto& problem : testing::cutTexts(*popover)) {
            ADD_FAILURE() << problem;
        }
        for (auto* label : {controller->restoreGlyphLabel(), controller->restoreGlyphAsAlternativeLabel()}) {
            // Lays the label's text out again with the label's own font and inner width and no
            // margin, so that lines wrap as they do in the label. QLabel does not expose its
            // lines, whereas the document does.
            QTextDocument document;
            document.setDocumentMargin(0);
            document.setDefaultFont(label->font());
            document.setHtml(label->text());
            document.setTextWidth(label->contentsRect().width());
            const QString text = document.toPlainText();
            // The name, with any invisible joiners kept inside it.
            QString pattern;
            for (const char c : std::string_view(name)) {
                // Each character is escaped, since a dot would otherwise match anything, and may
                // be followed by a joiner. For a name a.b the pattern accepts a, joiner or none, a
                // literal dot, joiner or none, b, joiner or none.
                pattern += QRegularExpression::escape(QString(QLatin1Char(c))) + QStringLiteral("\u2060?");
            }
            int found = 0;
            auto matches = QRegularExpression(pattern).globalMatch(text);
            while (matches.hasNext()) {
                const auto match = matches.next();
                ++found;
                // A match is counted from the start of the document, but a layout counts from the
                // start of its block, so the block's position is subtracted below.
                const QTextBlock block = document.findBlock(int(match.capturedStart()));
                const auto* layout = block.layout();
                const int start = int(match.capturedStart()) - block.position();
                // capturedEnd() is one past the match; one less gives the last character that
                // belongs to it. First and last on the same line means the name is unbroken.
                const int end = int(match.capturedEnd()) - 1 - block.position();
                EXPECT_EQ(layout->lineForTextPosition(start).lineNumber(),
                          layout->lineForTextPosition(end).lineNumber())
                    << text.toStdString();
            }
            // Without a match the loop above would check nothing and pass, so at least one
            // occurrence is required.
            EXPECT_GE(found, 1) << text.toStdString();
        }
        popover->close();
    }
}

// Looked at once: the rendered popover.
TEST(RestorationPopover, rendersItsActions) {
    PopoverFonts fonts;
    QWidget anchor;
    anchor.show();
    auto* controller = RestorationPopover::showPopover(fonts.info("a"), nullptr, &anchor);
    const auto image = controller->presentingPopover()->grab().toImage();
    // Loose lower bounds that catch an empty or collapsed popover without fixing its exact size.
    EXPECT_GT(image.width(), 300);
    EXPECT_GT(image.height(), 200);
    // The picture is written only when the variable names a folder, so an ordinary run leaves no
    // file. The folder has to exist, as QImage::save() creates none.
    if (const auto folder = qEnvironmentVariable("QUORVEL_RENDER_FOLDER"); !folder.isEmpty()) {
        image.save(folder + QStringLiteral("/restoration-popover.png"));
    }
    controller->presentingPopover()->close();
}

} // namespace
} // namespace quorvel
