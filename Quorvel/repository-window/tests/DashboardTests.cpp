// The repository window: one per working tree while open, its title, and the scope-2 signals it sends.

#include "Quorvel/coordinator/GitCoordinator.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QListWidget>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "Quorvel/repository-window/Dashboard.hpp"
#include "Quorvel/ui-kit/WindowPlacement.hpp"
#include "Quorvel/working-copy/WorkingCopyEditor.hpp"
#include "Quorvel/working-copy/WorkingCopyViewController.hpp"
#include "git/Repository.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/NotificationCenter.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using git::testing::TemporaryRepository;

// Opens the repository anew on each call, so two calls with one folder stand for two sessions in
// the same working tree.
std::shared_ptr<GitCoordinator> coordinatorOf(const TemporaryRepository& folder) {
    return GitCoordinator::make(git::Repository::open(folder.path()), 1);
}

// Several passes let events posted while handling others run as well. Without a running event
// loop, processEvents leaves DeferredDelete events waiting, so tests that need an object gone send
// those themselves.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

/// Closes every window the test left open.
struct CloseAll {
    // The tests declare this guard first, so it is destroyed last, after their coordinators and
    // folders. Being a destructor, it also runs when a failed ASSERT leaves the test early.
    ~CloseAll() {
        for (auto* window : Dashboard::openDashboards()) {
            window->close();
        }
        settle();
    }
};

// Shown on a screen smaller than its first size, or placed off it, the window is whole on the screen, title bar and
// all ("Create Version" at its bottom stays reachable).
TEST(Dashboard, IsShownWholeOnItsScreen) {
    CloseAll closeAll;
    TemporaryRepository sans;
    const auto coordinator = coordinatorOf(sans);
    auto* window = Dashboard::present(coordinator);
    ASSERT_NE(window, nullptr);
    // One start is just off the top left, the other far to the lower right; presenting the window
    // again has to bring it back from both.
    for (const QPoint& from : {QPoint(-50, -50), QPoint(4000, 3000)}) {
        window->move(from);
        Dashboard::present(coordinator);
        settle();
        const auto [available, frame] = screenPlace(*window);
        // geometry() leaves out the window frame, so its margins are added before the check;
        // otherwise a title bar above the screen's edge would pass.
        EXPECT_TRUE(available.contains(window->geometry().marginsAdded(frame)))
            << window->geometry().x() << "," << window->geometry().y() << " " << window->width() << "×"
            << window->height() << " on " << available.width() << "×" << available.height();
    }
}

// The sidebar is as wide as its entries, each whole, and leaves the rest to the details (it took 220 px for one).
TEST(Dashboard, TheSidebarIsAsWideAsItsEntries) {
    CloseAll closeAll;
    TemporaryRepository sans;
    auto* window = Dashboard::present(coordinatorOf(sans));
    ASSERT_NE(window, nullptr);
    settle();
    auto* list = window->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    int widest = 0;
    for (int row = 0; row < list->count(); ++row) {
        const auto* item = list->item(row);
        const QFontMetrics metrics(item->font());
        // The 4 is the gap between icon and text: a 16 px icon beside a 70 px line needs 16 + 4 +
        // 70 = 90 px.
        const int icon = item->icon().isNull() ? 0 : list->iconSize().width() + 4;
        for (const auto& line : item->text().split(QLatin1Char('\n'))) {
            SCOPED_TRACE(line.toStdString());
            const int needed = icon + metrics.horizontalAdvance(line);
            widest = std::max(widest, needed);
            EXPECT_LE(needed, list->viewport()->width()) << "the entry is cut";
        }
    }
    // Bounds the width from above, as the loop did from below: with a widest line of 130 px the
    // list may take up to 178 px.
    EXPECT_LE(list->width(), widest + 48) << "no empty band beside the entries";
    EXPECT_LT(list->width(), 220);
}

// The sidebar can be widened by its edge (never made narrower than its entries), and the row's description
// under "Working Copy" is the smaller secondary text.
TEST(Dashboard, TheSidebarCanBeWidenedAndDescribesItsRowInSmallerSecondaryText) {
    CloseAll closeAll;
    TemporaryRepository sans;
    auto* window = Dashboard::present(coordinatorOf(sans));
    ASSERT_NE(window, nullptr);
    settle();
    auto* list = window->sidebar();
    // The list sits directly in its dock, and the dock is what the window can resize.
    auto* dock = qobject_cast<QDockWidget*>(list->parentWidget());
    ASSERT_NE(dock, nullptr);
    const int fitted = list->width();
    // Asks for 80 px more but accepts 60, which leaves room for the layout to take a little.
    window->resizeDocks({dock}, {fitted + 80}, Qt::Horizontal);
    settle();
    EXPECT_GE(list->width(), fitted + 60) << "widened";
    // 40 px is less than the entries need, so the request has to stop at the fitted width.
    window->resizeDocks({dock}, {40}, Qt::Horizontal);
    settle();
    EXPECT_GE(list->width(), fitted) << "never narrower than its entries";

    QListWidgetItem* row = nullptr;
    for (int i = 0; i < list->count(); ++i) {
        // Only a text with a line break has a description; if several rows had one, the last would
        // be taken.
        row = list->item(i)->text().contains(QLatin1Char('\n')) ? list->item(i) : row;
    }
    ASSERT_NE(row, nullptr);
    // A selected or current row may be painted with a highlight, which would upset the comparison
    // of text and background below.
    list->clearSelection();
    list->setCurrentItem(nullptr);
    settle();
    // The remaining checks read painted pixels. The row's rectangle is in viewport coordinates,
    // which match the image's pixels at a device pixel ratio of 1.
    const QImage shown = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect rect = list->visualItemRect(row);
    // Sampled close to the right edge and the top, away from the icon and the start of the text.
    const QColor background = shown.pixelColor(rect.right() - 2, rect.top() + 1);
    const auto inkIn = [&](int x, int y) {
        // Works for dark on light and light on dark. On a background of lightness 255, a pixel of
        // 214 is ink and one of 215 is not.
        return std::abs(shown.pixelColor(x, y).lightness() - background.lightness()) > 40;
    };
    const auto columnHasInk = [&](int x) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            if (inkIn(x, y)) {
                return true;
            }
        }
        return false;
    };
    // The text starts after the icon and the gap beside it.
    int textLeft = rect.left();
    // The first loop stops at the icon's first column, the second at the empty column after it.
    // With an icon in columns 4 to 19, textLeft goes to 4 and then to 20.
    while (textLeft < rect.right() && !columnHasInk(textLeft)) {
        ++textLeft;
    }
    while (textLeft < rect.right() && columnHasInk(textLeft)) {
        ++textLeft;
    }
    // The lines meet near the row's middle: split where the fewest pixels hold ink.
    int split = rect.center().y();
    // Larger than any possible count of pixels in a row, so the first row examined always replaces
    // it.
    int fewest = 1 << 20;
    for (int y = rect.center().y() - 4; y <= rect.center().y() + 4; ++y) {
        int ink = 0;
        for (int x = textLeft; x < rect.right(); ++x) {
            // The bool counts as 0 or 1, so this adds up the ink pixels of the row.
            ink += inkIn(x, y);
        }
        // The strict comparison keeps the topmost of equal rows: counts of 12, 0, 0 split at the
        // first 0.
        if (ink < fewest) {
            fewest = ink;
            split = y;
        }
    }
    // Starts inside out, with left beyond right, so a band that never meets ink can be recognised
    // afterwards. The darkest value starts at the lightest possible.
    struct Band {
        int left = 1 << 20, right = -1, darkest = 255;
    };
    std::vector<Band> bands(2);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        // The split row itself belongs to the lower band.
        auto& band = bands[y < split ? 0 : 1];
        for (int x = textLeft; x < rect.right(); ++x) {
            if (inkIn(x, y)) {
                band.left = std::min(band.left, x);
                band.right = std::max(band.right, x);
                // The lowest lightness stands for the text's colour, because smoothed edges are
                // lighter than the strokes; this takes dark text on a light background.
                band.darkest = std::min(band.darkest, shown.pixelColor(x, y).lightness());
            }
        }
    }
    // A lower band without ink still has right at -1 and fails here, before its width is used.
    ASSERT_GE(bands[1].right, bands[1].left) << "a title and a description";
    const auto lines = row->text().split(QLatin1Char('\n'));
    // Attributes the item's font does not set are taken from the list's font, so the small font is
    // derived from a complete one.
    const QFont small = Dashboard::subtitleFont(row->font().resolve(list->font()));
    // Both edge columns count: ink from 24 to 123 is 100 px wide.
    const int width = bands[1].right - bands[1].left + 1;
    // The advance includes the space around the outer letters, which holds no ink, hence the
    // tolerance of 4 px.
    EXPECT_NEAR(width, QFontMetrics(small).horizontalAdvance(lines[1]), 4) << "the smaller font";
    // Rules out the list's full-size font by more than that same tolerance, so the check above
    // cannot pass merely because the two fonts are nearly alike.
    EXPECT_LT(width, QFontMetrics(list->font()).horizontalAdvance(lines[1]) - 4);
    // A higher value is lighter: with a title at 0, the description's darkest pixel must be above
    // 30.
    EXPECT_GT(bands[1].darkest, bands[0].darkest + 30) << "secondary, lighter than the title";
}

// Takes one window through three coordinators of the same tree, with a second tree beside it to
// show that windows are told apart by folder. The order matters: each close hands the window on to
// what is still alive at that moment.
TEST(Dashboard, OneWindowPerWorkingTreeTitledByItsFolderFollowingLiveSessions) {
    CloseAll closeAll;
    TemporaryRepository sans, serif;
    const auto first = coordinatorOf(sans);
    auto second = coordinatorOf(sans);
    auto* window = Dashboard::dashboard(first);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Dashboard::dashboard(second), window) << "another document's coordinator of the same tree";
    EXPECT_EQ(window->coordinator(), first) << "the window keeps the coordinator it has while that lives on";
    EXPECT_EQ(window->windowTitle().toStdString(), sans.root().filename().string());
    EXPECT_EQ(window->windowFilePath().toStdString(), sans.root().string());
    EXPECT_EQ(window->details()->count(), 1);
    auto* page = qobject_cast<WorkingCopyViewController*>(window->details()->widget(0));
    ASSERT_NE(page, nullptr) << "the working-copy page";
    EXPECT_EQ(window->showWorkingCopy(), window->details()->widget(0));

    auto* other = Dashboard::dashboard(coordinatorOf(serif));
    EXPECT_NE(other, window);
    EXPECT_EQ(other->windowTitle().toStdString(), serif.root().filename().string());

    // The first session ends: the window follows the other live session's coordinator.
    Dashboard::coordinatorDidClose(*first);
    EXPECT_EQ(window->coordinator(), second);
    // The page is replaced along with the coordinator, so a pointer to the old page must not be
    // used after this point.
    EXPECT_NE(window->details()->widget(0), page) << "a page of the new coordinator";
    EXPECT_EQ(window->details()->count(), 1);
    // That one ends too: the window lets go and shows the product name, until a session asks again.
    Dashboard::coordinatorDidClose(*second);
    EXPECT_EQ(window->coordinator(), nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvel"));
    EXPECT_TRUE(window->windowFilePath().isEmpty());
    second.reset();
    // The window has no coordinator now, so only its working tree can lead a new session back to
    // it.
    const auto third = coordinatorOf(sans);
    EXPECT_EQ(Dashboard::dashboard(third), window);
    EXPECT_EQ(window->coordinator(), third);

    // A closed window is forgotten, and its coordinator released.
    std::weak_ptr<GitCoordinator> released = third;
    window->close();
    settle();
    // Closing leaves the window's deletion pending; it is carried out here so that the counts
    // below see the final state.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The window of the other tree is still open, which makes one here and two after reopening.
    // Counting is surer than comparing addresses, since a new window may reuse the freed one.
    EXPECT_EQ(Dashboard::openDashboards().size(), 1u);
    auto* reopened = Dashboard::dashboard(third);
    EXPECT_EQ(Dashboard::openDashboards().size(), 2u);
    EXPECT_EQ(reopened->coordinator(), third);
}

TEST(Dashboard, SavesInsideTheTreeWhileVisibleAndEveryActivationSignalScopeTwo) {
    CloseAll closeAll;
    TemporaryRepository tree, elsewhere;
    std::ofstream(tree.root() / "Sans.glyphs") << "{\n.formatVersion = 3;\n}\n";
    std::ofstream(elsewhere.root() / "Other.glyphs") << "{\n.formatVersion = 3;\n}\n";
    const auto coordinator = coordinatorOf(tree);
    auto* window = Dashboard::dashboard(coordinator);
    QSignalSpy spy(coordinator.get(), &GitCoordinator::stateDidChange);
    const auto inside = host::GSDocument::open(tree.root() / "Sans.glyphs");
    const auto outside = host::GSDocument::open(elsewhere.root() / "Other.glyphs");
    // Posts the notification of a successful save without saving, so the file stays as it is and
    // only the window's reaction is tested.
    const auto saved = [&](const std::shared_ptr<host::GSDocument>& document) {
        host::NotificationCenter::defaultCenter().post(host::GSDocumentWasSavedSuccessfully, document);
        settle();
    };
    // Returns the scopes signalled since the last call and empties the spy, so each expectation
    // covers just the step before it.
    const auto scopes = [&] {
        std::vector<int> values;
        for (const auto& arguments : spy) {
            values.push_back(arguments.at(0).value<UpdateScope>().rawValue);
        }
        spy.clear();
        return values;
    };

    saved(inside);
    EXPECT_EQ(scopes(), std::vector<int>{}) << "a hidden window does not listen";

    window->show();
    settle();
    ASSERT_TRUE(window->isListeningForSavedDocuments());
    // Discards whatever showing the window signalled, so that the next check sees the save alone.
    scopes();
    saved(inside);
    EXPECT_EQ(scopes(), std::vector<int>{2});
    saved(outside);
    EXPECT_EQ(scopes(), std::vector<int>{});
    // The payload is a string where a document is expected; the window has to ignore it.
    host::NotificationCenter::defaultCenter().post(host::GSDocumentWasSavedSuccessfully, std::string("no document"));
    settle();
    EXPECT_EQ(scopes(), std::vector<int>{});

    // A minimised window has to stop listening like a hidden one, and start again once restored.
    window->showMinimized();
    settle();
    EXPECT_FALSE(window->isListeningForSavedDocuments());
    saved(inside);
    EXPECT_EQ(scopes(), std::vector<int>{});
    window->showNormal();
    settle();
    EXPECT_TRUE(window->isListeningForSavedDocuments());

    // Two rounds with no change between them show that the signal does not depend on a difference
    // in the tree.
    for (int i = 0; i < 2; ++i) {
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(window, &activate);
        settle();
        EXPECT_EQ(scopes(), std::vector<int>{2}) << "every activation, whether or not anything changed";
    }
}

TEST(Dashboard, ShowingTheWorkingCopyWithAScopeSelectsItsTabAndRevealsItsRow) {
    CloseAll closeAll;
    TemporaryRepository tree, elsewhere;
    std::ofstream(tree.root() / "Sans.glyphs")
        << "{\n.formatVersion = 3;\nglyphs = (\n{\nglyphname = a;\nlayers = (\n{\nlayerId = m01;\n}\n);\n}\n);\n}\n";
    tree.commitAll("first");
    // Changes the file after the commit, so the working copy has a row for it to reveal.
    std::ofstream(tree.root() / "Sans.glyphs", std::ios::app) << "\n";
    std::ofstream(elsewhere.root() / "Other.glyphs") << "{\n.formatVersion = 3;\n}\n";
    auto& application = host::GSApplication::shared();
    const auto inside = application.openDocument(tree.root() / "Sans.glyphs", false);
    const auto outside = application.openDocument(elsewhere.root() / "Other.glyphs", false);
    // Declared after the folders and the window guard, so the documents are closed while the files
    // and windows still exist.
    struct Close {
        std::vector<std::shared_ptr<host::GSDocument>> documents;
        ~Close() {
            for (const auto& document : documents) {
                host::GSApplication::shared().closeDocument(*document, false);
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    } close{{inside, outside}};

    auto* window = Dashboard::dashboard(coordinatorOf(tree));
    // A second tab is made current, so that the return to the working copy at index 0 can be
    // observed.
    window->details()->addTab(new QWidget(), QStringLiteral("elsewhere"));
    window->details()->setCurrentIndex(1);
    window->show();
    settle();

    const auto glyph = inside->font()->glyphForName("a");
    ASSERT_NE(glyph, nullptr);
    const auto sans = *RelativeFilePath::raw("Sans.glyphs");
    // `path` is what the scope resolves to, `found` whether a row is revealed. They are separate
    // because "absent.txt" resolves to a path that no row has.
    struct Case {
        const char* name;
        WorkingCopyScope scope;
        std::optional<RelativeFilePath> path;
        bool found;
    };
    const std::vector<Case> cases{
        {"a changed file", WorkingCopyScope::filePath(sans), sans, true},
        {"a document in the tree", WorkingCopyScope::document(inside), sans, true},
        {"a glyph of that document", WorkingCopyScope::glyph(glyph), sans, true},
        {"a layer of that glyph", WorkingCopyScope::layer(glyph->layers().front()), sans, true},
        {"a path the list lacks", WorkingCopyScope::filePath(*RelativeFilePath::raw("absent.txt")),
         RelativeFilePath::raw("absent.txt"), false},
        {"a document of another tree", WorkingCopyScope::document(outside), std::nullopt, false},
        {"a document that is gone", WorkingCopyScope::document(std::weak_ptr<host::GSDocument>()), std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(window->pathOf(c.scope), c.path);
        // Leaves the working copy again before each case; otherwise the index check would pass on
        // the previous case's result.
        window->details()->setCurrentIndex(1);
        // Empty until the callback runs, which tells "not answered yet" from the answer false.
        std::optional<bool> answer;
        window->showWorkingCopy(c.scope, [&](bool found) { answer = found; });
        EXPECT_EQ(window->details()->currentIndex(), 0) << "back on the working copy";
        // Ends as soon as the answer arrives; the five minutes are only an upper limit.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 300000));
        EXPECT_EQ(*answer, c.found);
        if (c.found) {
            auto* page = qobject_cast<WorkingCopyViewController*>(window->details()->widget(0));
            ASSERT_NE(page, nullptr);
            const auto selected = page->editor()->selectedItems();
            ASSERT_EQ(selected.size(), 1u);
            // Each case that finds a row leads to the same file, whether it started from a path, a
            // document, a glyph or a layer.
            EXPECT_EQ(selected.front()->entry().view.asSystem()->handle(git::StatusArea::workingTree), sans);
        }
    }
}

TEST(Dashboard, ADecomposedDocumentPathCountsAsInsideAPrecomposedTree) {
    CloseAll closeAll;
    TemporaryRepository parent(false);
    // The two names look alike but differ as bytes, 5 against 6, so a plain comparison of paths
    // would put the document outside the tree.
    const fs::path precomposed = parent.root() / "Caf\xC3\xA9"; // é as one code point
    const fs::path decomposed = parent.root() / "Cafe\xCC\x81"; // e and a combining accent
    fs::create_directory(precomposed);
    const auto repository = git::Repository::initialize(*AbsoluteFilePath::raw(precomposed.string()));
    const auto coordinator = GitCoordinator::make(repository, 1);
    auto* window = Dashboard::dashboard(coordinator);
    window->show();
    settle();
    std::ofstream(precomposed / "Sans.glyphs") << "{\n.formatVersion = 3;\n}\n";
    auto document = host::GSDocument::open(precomposed / "Sans.glyphs");
    // Created after the window was shown and its events were handled, so earlier signals are not
    // counted.
    QSignalSpy spy(coordinator.get(), &GitCoordinator::stateDidChange);
    // The notification's document names its file in decomposed form (as a file system may hand it back).
    if (!fs::exists(decomposed)) {
        // A file system that treats both forms as one name already finds the folder; elsewhere a
        // link makes the second spelling lead to it.
        fs::create_symlink(precomposed, decomposed);
    }
    auto decomposedDocument = host::GSDocument::open(decomposed / "Sans.glyphs");
    host::NotificationCenter::defaultCenter().post(host::GSDocumentWasSavedSuccessfully, decomposedDocument);
    settle();
    // One save gives exactly one signal, although the document's path is spelled differently from
    // the tree's.
    EXPECT_EQ(spy.count(), 1);
}

} // namespace
} // namespace quorvel
