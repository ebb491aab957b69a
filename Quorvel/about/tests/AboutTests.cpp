/*
 * Checks the About view, its acknowledgements sheet and its window by driving real widgets. Child
 * widgets are found by object name, so renaming one in the view breaks the lookups here. Links are
 * caught by a hook for the length of a test, which lets clicks be compared with the expected
 * addresses without opening a browser. Expectations about Chinese names depend on the fonts of the
 * machine and are worked out at run time. The window tests share one controller per process, so
 * state such as the window's size carries over from one showing to the next.
 */
#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "Quorvel/about/AboutStyle.hpp"
#include "Quorvel/about/AboutView.hpp"
#include "Quorvel/about/AboutWindowController.hpp"
#include "Quorvel/about/Acknowledgment.hpp"
#include "Quorvel/about/AcknowledgmentView.hpp"
#include "Quorvel/about/LinkOpening.hpp"
#include "Quorvel/about/tests/Screenshot.hpp"
#include "Quorvel/core/BuildVersions.hpp"

namespace quorvel::about {
namespace {

// Links the view opens, caught instead of handed to the desktop.
struct CaughtLinks {
    // Declared before the installation so that it is destroyed after it; the hook writes into this
    // vector.
    std::vector<QUrl> opened;
    // The lambda holds the address of this object, so an instance has to stay where it was made.
    // Returning true reports the link as handled.
    HookInstallation installed = installLinkOpener([this](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
};

// Gives null when the view has no such person, which callers check before going on where a missing
// one is possible.
QWidget* person(QWidget& view, const char* name) {
    return view.findChild<QWidget*>(QStringLiteral("person:") + QString::fromUtf8(name));
}

TEST(AboutView, ShowsTheVersionLineFromItsValues) {
    // The default padding is 44 here: 0.6 of it is 26.4, which becomes 26 in the whole-number
    // margins expected below.
    AboutView view(QStringLiteral("0.11.1"), 1234, AboutView::defaultWindowPadding);
    EXPECT_EQ(view.versionLine(), QStringLiteral("Version 0.11.1 (1234)"));
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("version"))->text(), QStringLiteral("Version 0.11.1 (1234)"));
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("productName"))->text(), QStringLiteral("Quorvel"));
    EXPECT_FALSE(view.findChild<QLabel*>(QStringLiteral("icon"))->pixmap().isNull());
    // The identity column's insets: the padding on the leading and bottom edges, 0.6 of it trailing, 9 on top.
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("identity"))->layout()->contentsMargins(),
              QMargins(44, 9, 26, 44));
}

TEST(AboutView, CreditsShowRomanizedNamesAndLinksOnlyWhenThereAreSome) {
    // Made before the view, so the hook is still installed while the view is being destroyed.
    CaughtLinks links;
    AboutView view(QStringLiteral("1.0"), 1, AboutView::defaultWindowPadding);
    view.show();
    struct Case {
        const char* name;
        bool dash;
        const char* tooltip;
    };
    // A null tooltip stands for a person without a link. The dash column says whether a native
    // name is followed by its Latin form when the fonts allow it.
    const std::vector<Case> cases{
        {"The Quorvel Developers", false, nullptr},
        {"王小明", true, "example.com/wang-xiaoming"},
        {"陳大文", true, "example.com/chan-tai-man"},
        {"Erika Mustermann", false, "example.com/erika-mustermann"},
        {"Max Mustermann", false, "example.com/max-mustermann"},
    };
    for (const auto& testCase : cases) {
        auto* credit = person(view, testCase.name);
        ASSERT_TRUE(credit) << testCase.name;
        // A native name that no font here draws stands in its Latin form alone (checked below).
        const bool dash = testCase.dash && isDrawable(QString::fromUtf8(testCase.name), serifFont(13));
        // The dash and the Latin form must appear together or not at all, so both are compared
        // with the same value.
        EXPECT_EQ(credit->findChild<QLabel*>(QStringLiteral("dash")) != nullptr, dash) << testCase.name;
        EXPECT_EQ(credit->findChild<QLabel*>(QStringLiteral("romanized")) != nullptr, dash);
        EXPECT_TRUE(credit->findChild<QLabel*>(QStringLiteral("name"))->textInteractionFlags() &
                    Qt::TextSelectableByMouse);
        auto* link = credit->findChild<QToolButton*>(QStringLiteral("link"));
        EXPECT_EQ(link != nullptr, testCase.tooltip != nullptr) << testCase.name;
        if (link) {
            EXPECT_EQ(link->toolTip(), QString::fromUtf8(testCase.tooltip));
            QTest::mouseClick(link, Qt::LeftButton);
            // Stops the test here when nothing was caught, because back() on an empty vector is
            // undefined.
            ASSERT_FALSE(links.opened.empty());
            // The tooltip leaves out the scheme, so the full address is the tooltip with the
            // scheme put in front.
            EXPECT_EQ(links.opened.back(), QUrl(QStringLiteral("https://") + QString::fromUtf8(testCase.tooltip)));
        }
    }
    // Conditional because without a suitable font this credit has no dash to look at.
    if (auto* dash = person(view, "陳大文")->findChild<QLabel*>(QStringLiteral("dash"))) {
        EXPECT_EQ(dash->text(), QStringLiteral("—"));
    }
    // A group of subsections sits 10 points apart, plain credits 4.
    const auto spacing = [&](const char* section) {
        return view.findChild<QWidget*>(QString::fromUtf8(section))
            ->findChild<QLayout*>(QStringLiteral("sectionContent"))
            ->spacing();
    };
    EXPECT_EQ(spacing("localization"), 10);
    EXPECT_EQ(spacing("testing"), 4);
    EXPECT_EQ(spacing("development"), 4);

    QLabel* website = view.findChild<QLabel*>(QStringLiteral("website"));
    EXPECT_EQ(website->toolTip(), QStringLiteral("example.com/quorvel"));
    // Emits the label's own signal in place of a click, which would have to hit the exact spot of
    // the link in the text.
    Q_EMIT website->linkActivated(QStringLiteral("https://example.com/quorvel"));
    EXPECT_EQ(links.opened.back(), QUrl(QStringLiteral("https://example.com/quorvel")));
}

TEST(AboutView, TheAcknowledgementsCreditPresentsTheSheetEveryTime) {
    AboutView view(QStringLiteral("1.0"), 1, AboutView::defaultWindowPadding);
    view.resize(640, 350);
    view.show();
    auto* button = view.findChild<QWidget*>(QStringLiteral("acknowledgementCredit"))
                       ->findChild<QToolButton*>(QStringLiteral("button"));
    // The second round proves that dismissing the sheet resets the view's state: a flag left set
    // or a stale sheet would show up here.
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(view.isPresentingAcknowledgments());
        QDialog* sheet = view.acknowledgmentsSheet();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->minimumSize(), QSize(700, 700));
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        if (round == 0) {
            // One picture is enough, so the second round takes none.
            testing::screenshot(*sheet, QStringLiteral("quorvel-acknowledgements"));
        }
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("done")), Qt::LeftButton);
        EXPECT_FALSE(view.isPresentingAcknowledgments());
        // A deletion posted with deleteLater waits for an event loop, and none runs between these
        // lines. Sending the posted events by hand carries it out, so the next check sees the
        // sheet gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(view.acknowledgmentsSheet());
    }
}

// A name in a script that no installed font draws would be boxes: its Latin form is shown alone instead, and a
// name every font here draws keeps both forms.
TEST(AboutView, ANativeNameNoFontDrawsFallsBackToItsLatinForm) {
    const QFont font = serifFont(13);
    EXPECT_TRUE(isDrawable(QStringLiteral("Erika Mustermann"), font));
    EXPECT_TRUE(isDrawable(QStringLiteral("Zoë Ångström"), font));
    EXPECT_FALSE(isDrawable(QString(QChar(0xE000)), font)) << "a private-use character is in no font";
    const bool han = isDrawable(QStringLiteral("王小明"), font);
    // Han characters count as drawable exactly when at least one font family covers Simplified
    // Chinese, Traditional Chinese or Japanese. Comparing with the sum of the three counts lets
    // the test pass on machines with and without such fonts.
    EXPECT_EQ(han, QFontDatabase::families(QFontDatabase::SimplifiedChinese).size() +
                           QFontDatabase::families(QFontDatabase::TraditionalChinese).size() +
                           QFontDatabase::families(QFontDatabase::Japanese).size() >
                       0);
    AboutView view(QStringLiteral("1.0"), 1, AboutView::defaultWindowPadding);
    auto* credit = person(view, "王小明");
    ASSERT_TRUE(credit);
    const QString shown = credit->findChild<QLabel*>(QStringLiteral("name"))->text();
    EXPECT_TRUE(isDrawable(shown, font)) << shown.toStdString();
    // Holds in both directions: with a font the native name must be shown, and without one it must
    // not be.
    EXPECT_EQ(shown == QStringLiteral("王小明"), han);
    if (!han) {
        EXPECT_TRUE(shown.contains(QStringLiteral("Wang"))) << shown.toStdString();
    }
}

TEST(Acknowledgments, NameTheLibrariesThePlugInLinksWithTheirLicences) {
    const auto& entries = Acknowledgment::all();
    // Comparing addresses shows that both calls return the same list, not equal copies.
    EXPECT_EQ(&entries, &Acknowledgment::all());
    std::set<QString> ids;
    std::set<QString> titles;
    for (const auto& entry : entries) {
        // insert reports false in second when the id is already there, so a duplicate id fails
        // here under its own name.
        EXPECT_TRUE(ids.insert(entry.id).second) << entry.id.toStdString();
        titles.insert(entry.title);
        // An assertion and not an expectation, because the next line reads the optional.
        ASSERT_TRUE(entry.description) << entry.id.toStdString();
        EXPECT_TRUE(entry.description->contains(QStringLiteral("<a href=\"https://"))) << entry.id.toStdString();
        // A length above 500 characters tells a full licence text from a mere name or a short
        // placeholder.
        EXPECT_GT(entry.license.size(), 500) << entry.id.toStdString();
        EXPECT_FALSE(entry.license.contains(QStringLiteral("is missing from this build")));
    }
    for (const char* title :
         {"libgit2", "Qt 6", "QCoro", "ICU", "utf8proc", "JSON for Modern C++", "OpenSSL", "libxml2", "zlib"}) {
        EXPECT_TRUE(titles.count(QString::fromUtf8(title))) << title;
    }
    // Relies on libgit2 being the first entry; the title check makes a changed order fail clearly
    // before the licence text is compared.
    const auto& libgit2 = entries.front();
    EXPECT_EQ(libgit2.title, QStringLiteral("libgit2"));
    // Only version 2 of the GPL, the linking exception, and the GPL itself.
    EXPECT_TRUE(libgit2.license.contains(QStringLiteral("_this_ particular version of the license")));
    EXPECT_TRUE(libgit2.license.contains(QStringLiteral("LINKING EXCEPTION")));
    EXPECT_TRUE(libgit2.license.contains(QStringLiteral("GNU GENERAL PUBLIC LICENSE")));
    EXPECT_TRUE(libgit2.license.contains(QStringLiteral("Version 2, June 1991")));
}

TEST(Acknowledgments, TheSheetShowsEveryEntryWithSelectableLicencesAndFollowableLinks) {
    CaughtLinks links;
    int dismissed = 0;
    // Two made-up entries cover both shapes, one with a description and one without. The first
    // licence has two lines, the second of them indented, to show that line breaks and leading
    // spaces survive.
    const std::vector<Acknowledgment> entries{
        {QStringLiteral("one"), QStringLiteral("One"),
         Acknowledgment::makeDescription(QStringLiteral("Thanks for <https://one.example>.")),
         QStringLiteral("Licence one\n  indented line")},
        {QStringLiteral("two"), QStringLiteral("Two"), std::nullopt, QStringLiteral("Licence two")},
    };
    AcknowledgmentView view([&] { ++dismissed; }, entries);
    view.show();
    auto* one = view.findChild<QWidget*>(QStringLiteral("acknowledgment:one"));
    auto* two = view.findChild<QWidget*>(QStringLiteral("acknowledgment:two"));
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("One"));
    auto* license = one->findChild<QPlainTextEdit*>(QStringLiteral("license"));
    EXPECT_EQ(license->toPlainText(), QStringLiteral("Licence one\n  indented line"));
    EXPECT_TRUE(license->isReadOnly());
    EXPECT_TRUE(license->textInteractionFlags() & Qt::TextSelectableByMouse);
    // As high as its lines: the list scrolls, not the block.
    EXPECT_GE(license->height(), 2 * license->fontMetrics().lineSpacing());
    EXPECT_FALSE(license->verticalScrollBar()->isVisible());
    auto* description = one->findChild<QLabel*>(QStringLiteral("description"));
    // The description is not selectable with the mouse, unlike the licence, yet its links still
    // work, as the emitted signal shows.
    EXPECT_FALSE(description->textInteractionFlags() & Qt::TextSelectableByMouse);
    Q_EMIT description->linkActivated(QStringLiteral("https://one.example"));
    // Compares the whole vector, so a link opened twice fails as well as a wrong one.
    EXPECT_EQ(links.opened, std::vector<QUrl>{QUrl(QStringLiteral("https://one.example"))});
    // An entry without a description shows its title and licence only.
    EXPECT_FALSE(two->findChild<QLabel*>(QStringLiteral("description")));
    EXPECT_TRUE(two->findChild<QPlainTextEdit*>(QStringLiteral("license")));
    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("done")), Qt::LeftButton);
    EXPECT_EQ(dismissed, 1);
}

TEST(Acknowledgments, DescriptionsThatAreNoMarkdownAreShownAsWritten) {
    // The unclosed asterisks stay as typed, while the ampersand and the angle brackets are
    // escaped; unescaped, "<odd>" would be taken for a tag and vanish from the label.
    EXPECT_EQ(Acknowledgment::makeDescription(QStringLiteral("**unclosed & <odd>")),
              QStringLiteral("**unclosed &amp; &lt;odd&gt;"));
    EXPECT_FALSE(Acknowledgment::makeDescription(QStringLiteral("One paragraph.")).contains(QStringLiteral("<br>")));
    // A blank line between paragraphs becomes a small line break of its own, whereas the single
    // paragraph above gets none.
    EXPECT_TRUE(Acknowledgment::makeDescription(QStringLiteral("One.\n\nTwo."))
                    .contains(QStringLiteral("<span style=\"font-size:8pt\"><br></span>")));
}

TEST(AboutWindow, OneWindowWithTheVersionsInForceThreeHundredFiftyHighEachTime) {
    // Starts from the current versions and replaces just the two values the version line shows.
    // They are set before the window is asked for, as the line checked below has to contain them.
    auto versions = core::BuildVersions::current();
    versions.bundleVersionString = "0.11.1";
    versions.bundleVersion = 1234;
    core::BuildVersions::setCurrent(versions);
    auto* controller = AboutWindowController::shared();
    ASSERT_TRUE(controller);
    EXPECT_EQ(AboutWindowController::shared(), controller);
    AboutWindowController::showShared();
    QWidget* window = controller->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->height(), 350);
    EXPECT_EQ(controller->aboutView()->versionLine(), QStringLiteral("Version 0.11.1 (1234)"));
    testing::screenshot(*window, QStringLiteral("quorvel-about"));

    // Showing the window again must bring the height back from 500 to 350 while keeping the width
    // of 900, in the same window object.
    window->resize(900, 500);
    AboutWindowController::showShared();
    EXPECT_EQ(controller->window(), window);
    EXPECT_EQ(window->size(), QSize(900, 350));
    window->close();
}

// The About window closes with Escape, as a dialog would.
TEST(AboutWindow, ClosesWithEscape) {
    AboutWindowController::showShared();
    QWidget* window = AboutWindowController::shared()->window();
    window->activateWindow();
    // A window shortcut reacts only while its window is active, and activation arrives from the
    // window system some time after the request. Without the wait the key press could be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Keys go to the widget with the focus, as they would for a user; with no focus widget the
    // window itself receives them.
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

} // namespace
} // namespace quorvel::about
