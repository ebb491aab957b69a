// The versions palette in a document window: loading the versions of a real history (the Anton bundle) and of
// small repositories the tests write, the placeholders, choosing a version, the glyph filter through the
// changesets, the stored filter, and the menus.

#include "Quorvel/coordinator/GitCoordinator.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>

#include "Quorvel/changesets/ChangesetStore.hpp"
#include "Quorvel/core/Session.hpp"
#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/palette/Palette.hpp"
#include "Quorvel/palette/PaletteTableModel.hpp"
#include "Quorvel/palette/ProfilePicture.hpp"
#include "Quorvel/platform/AccessibilityDisplay.hpp"
#include "Quorvel/repository-window/GitUserConfigurationWindowController.hpp"
#include "Quorvel/repository-window/InitializeGitRepositoryView.hpp"
#include "Quorvel/ui-kit/Beep.hpp"
#include "Quorvel/ui-kit/ExtendedAttributes.hpp"
#include "Quorvel/ui-kit/Fade.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "host/shell/GSEditViewController.hpp"
#include "host/shell/GSWindowController.hpp"
#include "testing/ApplicationEnd.hpp"
#include "testing/EventLoop.hpp"
#include "testing/Fixtures.hpp"
#include "testing/HistoryFixture.hpp"
#include "testing/Lines.hpp"
#include "testing/LogCapture.hpp"
#include "testing/SessionSettled.hpp"
#include "testing/SmallFont.hpp"
#include "testing/TemporaryRepository.hpp"
#include "testing/WidgetsSettled.hpp"

namespace quorvel::palette {
namespace {

using git::testing::TemporaryRepository;
using quorvel::testing::lines;
using Kind = core::Session::DocumentState::Kind;

using quorvel::testing::waitForWidgetsSettled;
using quorvel::testing::waitUntil;

std::vector<std::string> listedCommits(const core::Session& session) {
    std::vector<std::string> ids;
    for (const auto& record : session.records()) {
        ids.push_back(record.commit.id.description());
    }
    return ids;
}

std::vector<std::string> tableCommits(const Palette& palette) {
    std::vector<std::string> ids;
    for (const auto& row : palette.tableModel()->rows()) {
        if (row.record) {
            ids.push_back(row.record->commit.id.description());
        }
    }
    return ids;
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

/// A palette in a document window of the application, as the host makes it.
struct OpenPalette {
    std::shared_ptr<host::GSDocument> document;
    std::unique_ptr<Palette> palette = std::make_unique<Palette>();

    explicit OpenPalette(std::shared_ptr<host::GSDocument> opened, int tableHeight = 600,
                         const std::function<void(Palette&)>& beforeLinking = {})
        : document(std::move(opened)) {
        auto* view = palette->theView();
        view->resize(320, tableHeight);
        view->show();
        QCoreApplication::processEvents();
        if (beforeLinking) {
            beforeLinking(*palette);
        }
        if (auto* controller = document->windowController()) {
            palette->setWindowController(controller);
        } else {
            palette->session()->link(document);
        }
    }
    // Work that the closed document started (a HEAD re-read, a listing) may still read its repository, which the
    // tests delete next: they wait until its coordinator has ended, which it does once that work is over.
    ~OpenPalette() {
        const std::weak_ptr<GitCoordinator> coordinator = palette ? palette->session()->coordinator() : nullptr;
        palette.reset();
        host::GSApplication::shared().closeDocument(*document, false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(QTest::qWaitFor([&] { return coordinator.expired(); }, 300000))
            << "the closed document's coordinator ends";
    }
    core::Session& session() const { return *palette->session(); }
};

class AntonHistory : public ::testing::Test {
protected:
    void SetUp() override {
        QUORVEL_REQUIRE_HISTORY(bundle, "anton.bundle");
        git::testing::cloneHistory(repository, bundle);
    }
    TemporaryRepository repository{false};
};

TEST_F(AntonHistory, VersionsAreListedNewestFirstInMonthSectionsAcrossThePreviewAndTheStandardBatch) {
    // The versions in which the file exists: one commit of this history deleted it (the next one brought it back).
    std::vector<std::string> expected;
    for (const auto& commit : lines(repository.git("log --format=%H -- sources/Anton.glyphs"))) {
        if (repository.git("ls-tree " + commit + " -- sources/Anton.glyphs").find("blob") != std::string::npos) {
            expected.push_back(commit);
        }
    }
    ASSERT_GT(expected.size(), 4u);
    // A table of 40 points asks for a preview of 4 versions: the rest comes in the standard batch.
    OpenPalette open(host::GSApplication::shared().openDocument(repository.root() / "sources" / "Anton.glyphs", false),
                     110);
    auto& palette = *open.palette;
    ASSERT_TRUE(waitUntil([&] { return open.session().records().size() == expected.size(); }))
        << ::testing::PrintToString(listedCommits(open.session())) << " vs " << ::testing::PrintToString(expected);
    EXPECT_EQ(listedCommits(open.session()), expected) << "the walk's order, newest first";
    EXPECT_TRUE(palette.didLoadRecords());
    EXPECT_EQ(palette.presentation(), Palette::Presentation::table);
    ASSERT_TRUE(waitUntil([&] { return tableCommits(palette).size() == expected.size(); }));

    // Month sections: one heading per month, a spacer closing every section but the last.
    std::set<std::pair<int, int>> months;
    for (const auto& record : open.session().records()) {
        const auto day = QDateTime::fromSecsSinceEpoch(record.commit.committer.time.time_since_epoch().count()).date();
        months.insert({day.year(), day.month()});
    }
    int headings = 0;
    int spacers = 0;
    for (const auto& row : palette.tableModel()->rows()) {
        headings += row.kind == PaletteTableModel::Row::Kind::heading;
        spacers += row.kind == PaletteTableModel::Row::Kind::spacer;
    }
    EXPECT_EQ(headings, int(months.size()));
    EXPECT_EQ(spacers, int(months.size()) - 1);
    EXPECT_EQ(palette.tableModel()->rows().front().kind, PaletteTableModel::Row::Kind::heading);
    EXPECT_TRUE(palette.tablePresentation().isMultipleProfiles()) << "Anton has several authors";
    EXPECT_GT(palette.tablePresentation().dateWidth(), 0);

    // Choosing a version makes it the active version; spacers and headings cannot be chosen.
    const int row = palette.tableModel()->rowOf(open.session().records()[2].id());
    ASSERT_GE(row, 0);
    auto* table = palette.tableView();
    EXPECT_FALSE(palette.tableModel()->flags(palette.tableModel()->index(0)) & Qt::ItemIsSelectable);
    table->scrollTo(palette.tableModel()->index(row));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(palette.tableModel()->index(row)).center());
    ASSERT_TRUE(waitUntil([&] {
        const auto version = open.session().activeVersion().value();
        return version && version->record == open.session().records()[2];
    }));
    EXPECT_TRUE(palette.actionsButton()->isEnabled());
    EXPECT_EQ(open.session().records()[2].filePath.string(), "sources/Anton.glyphs");
}

class PaletteTest : public ::testing::Test {
protected:
    TemporaryRepository repository;
    std::string fontText = host::fixtures::smallFontText;

    void commit(const std::string& text, const std::string& message) {
        fontText = text;
        repository.write("Small.glyphs", fontText);
        repository.commitAll(message);
    }
    std::shared_ptr<host::GSDocument> openDocument() {
        return host::GSApplication::shared().openDocument(repository.root() / "Small.glyphs", false);
    }
    /// "first", then "widen /A" (changes A only), then "widen /acute" (changes acute only).
    void commitThreeVersions() {
        commit(fontText, "first");
        commit(replaced(fontText, "width = 500;", "width = 510;"), "widen /A");
        commit(replaced(fontText, "width = 100;", "width = 120;"), "widen /acute");
    }
};

TEST_F(PaletteTest, ACommitPutsItsVersionInFrontWhileStagingAloneLoadsNothing) {
    commit(fontText, "first");
    commit(replaced(fontText, "width = 500;", "width = 510;"), "widen /A");
    OpenPalette open(openDocument());
    ASSERT_TRUE(waitUntil([&] { return open.session().records().size() == 2; }));
    const auto before = listedCommits(open.session());

    // Another file's commit: the update batch is empty and the list stays.
    repository.write("Notes.txt", "unrelated");
    repository.commitAll("notes");
    open.session().coordinator()->signalStateChange(UpdateScope(3));
    ASSERT_TRUE(quorvel::testing::waitForSessionSettled(open.session()));
    EXPECT_EQ(listedCommits(open.session()), before);

    // Committed past the open font's file, which stays as it was: the document, which reads its files again when
    // another program changes them, has nothing to read, so only the signals below tell the session.
    repository.write(".git/widened.glyphs", replaced(fontText, "width = 100;", "width = 120;"));
    const auto blob = repository.git("hash-object -w .git/widened.glyphs");
    repository.git("update-index --cacheinfo 100644," + blob.substr(0, blob.find('\n')) + ",Small.glyphs");
    repository.git("commit -q -m 'widen /acute'");
    // An index change alone (2) loads nothing.
    open.session().coordinator()->signalStateChange(UpdateScope(2));
    ASSERT_TRUE(quorvel::testing::waitForSessionSettled(open.session()));
    EXPECT_EQ(open.session().records().size(), 2u);
    open.session().coordinator()->signalStateChange(UpdateScope(3));
    ASSERT_TRUE(waitUntil([&] { return open.session().records().size() == 3; }));
    EXPECT_EQ(open.session().records().front().commit.summary, "widen /acute");
    const auto after = listedCommits(open.session());
    EXPECT_EQ(std::vector(after.begin() + 1, after.end()), before);
    ASSERT_TRUE(waitUntil([&] { return tableCommits(*open.palette).size() == 3; }));
    EXPECT_EQ(tableCommits(*open.palette).front(), listedCommits(open.session()).front());
}

// Rows wrap their text to the list's width: once the versions need a vertical scroll bar, no row is wider than what
// the list shows, and no horizontal scroll bar cuts the last words off.
TEST_F(PaletteTest, RowsFitTheListBesideItsScrollBar) {
    const std::string base = fontText;
    for (int n = 0; n < 8; ++n) {
        commit(replaced(base, "width = 500;", "width = " + std::to_string(501 + n) + ";"),
               "Widen the capital letter a little more, step " + std::to_string(n));
    }
    OpenPalette open(openDocument(), 150);
    open.palette->theView()->resize(236, 150);
    ASSERT_TRUE(waitUntil([&] { return tableCommits(*open.palette).size() == 8; }));
    ASSERT_TRUE(waitForWidgetsSettled(*open.palette->theView()));
    auto* table = open.palette->tableView();
    ASSERT_TRUE(table->verticalScrollBar()->isVisible());
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
    for (int row = 0; row < open.palette->tableModel()->rowCount(); ++row) {
        EXPECT_LE(table->visualRect(open.palette->tableModel()->index(row)).width(), table->viewport()->width())
            << "row " << row;
    }
}

// A new profile's list is high enough for several versions with long messages at a sidebar's width.
TEST_F(PaletteTest, ANewProfilesListShowsSeveralVersions) {
    const auto heightKey = QString::fromUtf8(keys::paletteHeight.data(), qsizetype(keys::paletteHeight.size()));
    UserDefaults::standard().remove(heightKey);
    const std::string base = fontText;
    for (int n = 0; n < 8; ++n) {
        commit(replaced(base, "width = 500;", "width = " + std::to_string(501 + n) + ";"),
               "Widen the capital letter a little more, step " + std::to_string(n));
    }
    OpenPalette open(openDocument(), Palette().currentHeight());
    open.palette->theView()->resize(236, open.palette->currentHeight());
    ASSERT_TRUE(waitUntil([&] { return tableCommits(*open.palette).size() == 8; }));
    ASSERT_TRUE(waitForWidgetsSettled(*open.palette->theView()));
    auto* table = open.palette->tableView();
    int whole = 0;
    for (int row = 0; row < open.palette->tableModel()->rowCount(); ++row) {
        const auto index = open.palette->tableModel()->index(row);
        whole += open.palette->tableModel()->flags(index).testFlag(Qt::ItemIsSelectable) &&
                 table->viewport()->rect().contains(table->visualRect(index));
    }
    EXPECT_GE(whole, 4) << "versions shown whole in a list " << table->viewport()->height() << " high";
    EXPECT_LE(open.palette->currentHeight(), Palette::maximumHeight);
}

// Until the first load has answered, the palette says it is loading: "No Versions" never flashes before the
// versions appear, and it is said once a load has found none.
TEST_F(PaletteTest, TheFirstLoadShowsLoadingRatherThanNoVersions) {
    commitThreeVersions();
    std::vector<Palette::Presentation> shown;
    {
        OpenPalette open(openDocument(), 600, [&](Palette& palette) {
            QObject::connect(palette.placeholderView(), &QStackedWidget::currentChanged, palette.placeholderView(),
                             [&shown, &palette] { shown.push_back(palette.presentation()); });
        });
        ASSERT_TRUE(waitUntil([&] { return tableCommits(*open.palette).size() == 3; }));
        EXPECT_EQ(std::count(shown.begin(), shown.end(), Palette::Presentation::noVersions), 0)
            << "shown in turn: " << ::testing::PrintToString(shown);
    }
    repository.write("Never.glyphs", fontText); // no version of it
    auto never = host::GSApplication::shared().openDocument(repository.root() / "Never.glyphs", false);
    OpenPalette open(never);
    ASSERT_TRUE(waitUntil([&] { return open.palette->presentation() == Palette::Presentation::noVersions; }));
}

// The scroll button fades in while the selected version is out of view and out once it is back; the button
// scrolls the list to it (a jump only with reduce motion on, where the fades are skipped too).
TEST_F(PaletteTest, TheScrollButtonFadesAndScrollsToTheSelectedVersion) {
    const std::string base = fontText;
    for (int n = 0; n < 14; ++n) {
        commit(replaced(base, "width = 500;", "width = " + std::to_string(501 + n) + ";"), "step " + std::to_string(n));
    }
    OpenPalette open(openDocument(), 150);
    auto& palette = *open.palette;
    ASSERT_TRUE(waitUntil([&] { return tableCommits(palette).size() == 14; }));
    auto* table = palette.tableView();
    auto* bar = table->verticalScrollBar();
    auto* button = palette.scrollToSelectedRecordButton();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
    const int row = palette.tableModel()->rowOf(open.session().records().front().id());
    table->setCurrentIndex(palette.tableModel()->index(row));
    const QString reduceMotion = QString::fromLatin1(AccessibilityDisplay::reduceMotionKey.data());
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduce motion" : "motion");
        UserDefaults::standard().setValue(reduceMotion, reduced);
        bar->setValue(bar->maximum());
        EXPECT_TRUE(palette.isSelectedRowOutOfFrame());
        EXPECT_TRUE(button->isVisible());
        if (reduced) {
            EXPECT_EQ(Fade::opacity(button), 1.0) << "no fade";
        } else {
            EXPECT_LT(Fade::opacity(button), 1.0) << "fading in";
            EXPECT_TRUE(waitUntil([&] { return Fade::opacity(button) == 1.0; }));
        }
        const int away = bar->value();
        button->click();
        if (reduced) {
            EXPECT_LT(bar->value(), away) << "a jump";
        } else {
            EXPECT_EQ(bar->value(), away) << "no jump: the list scrolls";
        }
        ASSERT_TRUE(waitUntil([&] { return !palette.isSelectedRowOutOfFrame(); }));
        EXPECT_TRUE(waitUntil([&] {
            return table->viewport()->rect().contains(table->visualRect(palette.tableModel()->index(row)).center());
        })) << "scrolled to the middle";
        EXPECT_TRUE(waitUntil([&] { return !button->isVisible(); })) << "hidden once faded out";
    }
    UserDefaults::standard().remove(reduceMotion);
}

// The walk meets the commits of merged branches by date: a side branch's version older than the preview's last
// version (or than the newest listed one) is no ancestor of it, and must still be listed, once. Rows: the palette
// opens after the merge (a preview, then the standard batch) or before it (then an update load).
TEST(PaletteHistory, VersionsOfAMergedBranchOlderThanTheListedOnesAreListed) {
    for (const bool openBeforeMerge : {false, true}) {
        SCOPED_TRACE(openBeforeMerge ? "update load" : "fresh load");
        TemporaryRepository repository;
        const auto commitAt = [&](const std::string& from, const std::string& to, int seconds) {
            const std::string date = std::to_string(1700000000 + seconds) + " +0000";
            setenv("GIT_COMMITTER_DATE", date.c_str(), 1);
            setenv("GIT_AUTHOR_DATE", date.c_str(), 1);
            repository.write("Small.glyphs", replaced(host::fixtures::smallFontText, from, to));
            repository.commitAll(to.empty() ? "base" : to);
        };
        // Main changes the units per em, the side branch the width of /A, taking turns: far apart, so the merge is
        // clean, and a preview of any size ends between the branches.
        commitAt("", "", 0);
        repository.git("branch side");
        for (int turn = 1; turn <= 10; ++turn) {
            repository.git("checkout -q main");
            commitAt("unitsPerEm = 1000;", "unitsPerEm = " + std::to_string(1000 + turn) + ";", 20 * turn);
            repository.git("checkout -q side");
            commitAt("width = 500;", "width = " + std::to_string(500 + turn) + ";", 20 * turn + 10);
        }
        repository.git("checkout -q main");
        const auto openPalette = [&] {
            return std::make_unique<OpenPalette>(
                host::GSApplication::shared().openDocument(repository.root() / "Small.glyphs", false), 110);
        };
        std::unique_ptr<OpenPalette> open;
        if (openBeforeMerge) {
            open = openPalette();
            ASSERT_TRUE(waitUntil([&] { return open->session().records().size() == 11; }));
        }
        setenv("GIT_COMMITTER_DATE", "1700001000 +0000", 1);
        repository.git("merge -q --no-edit side");
        unsetenv("GIT_COMMITTER_DATE");
        unsetenv("GIT_AUTHOR_DATE");
        const auto expected = lines(repository.git("log --format=%H -- Small.glyphs"));
        ASSERT_EQ(expected.size(), 22u);
        if (open) {
            open->session().coordinator()->signalStateChange(UpdateScope(3));
        } else {
            open = openPalette();
        }
        EXPECT_TRUE(waitUntil([&] { return open->session().records().size() >= expected.size(); }, 300000));
        const auto listed = listedCommits(open->session());
        if (openBeforeMerge) {
            // The new versions come in front of those listed before.
            EXPECT_EQ(std::multiset(listed.begin(), listed.end()), std::multiset(expected.begin(), expected.end()));
        } else {
            EXPECT_EQ(listed, expected) << "the walk's order, newest first";
        }
    }
}

TEST_F(PaletteTest, EachVersionShowsItsAuthorsPictureWhileSeveralAuthorsAreListed) {
    commit(fontText, "first");
    fontText = replaced(fontText, "width = 500;", "width = 510;");
    repository.write("Small.glyphs", fontText);
    repository.git("add -A");
    repository.git("-c user.name='Bea Zed' -c user.email=bea@example.org commit -q -m 'widen /A'");
    const auto onlyWithSeveral =
        QString::fromUtf8(keys::paletteIsShowingProfilePicturesOnlyInCaseOfMultipleCollaborators.data());
    UserDefaults::standard().setValue(onlyWithSeveral, true);
    OpenPalette open(openDocument());
    auto& palette = *open.palette;
    ASSERT_TRUE(waitUntil([&] { return tableCommits(palette).size() == 2; }));
    ASSERT_TRUE(palette.tablePresentation().isMultipleProfiles());
    // Without network sources each author gets initials on a disc of the author's colour, made in the background.
    const Profile bea{"Bea Zed", "bea@example.org"};
    auto& pictures = ProfilePictures::shared();
    (void)pictures.request(bea);
    ASSERT_TRUE(waitUntil([&] { return pictures.currentValue(bea).has_value(); }));
    EXPECT_EQ(*pictures.currentValue(bea), Representation::abbreviation("BZ"));
    ASSERT_TRUE(waitForWidgetsSettled(*palette.theView()));

    const auto row = palette.tableModel()->rowOf(open.session().records().front().id());
    const QRect cell = palette.tableView()->visualRect(palette.tableModel()->index(row));
    const auto pictureCentre = [&](bool keep = false) {
        const QImage shot = palette.tableView()->viewport()->grab().toImage();
        // A look at the rendered rows, on request.
        if (const auto path = qEnvironmentVariable("QUORVEL_PALETTE_SCREENSHOT"); keep && !path.isEmpty()) {
            shot.save(path);
        }
        // The picture sits 10 points from the leading edge; its centre is well inside the first 24 points.
        const double ratio = shot.devicePixelRatio();
        return shot.pixelColor(int((cell.left() + 17) * ratio), int((cell.center().y()) * ratio));
    };
    const QColor background = palette.tableView()->viewport()->palette().color(QPalette::Base);
    const QColor disc = pictureCentre(true);
    EXPECT_NE(disc.rgb(), background.rgb()) << "the author's disc is drawn";
    const QColor tint = profileColor(bea, *pictures.currentValue(bea), ProfilePicture::ImageStyle::normal);
    EXPECT_NEAR(disc.hslHueF(), tint.hslHueF(), 0.05) << "of the author's colour";

    // One author left in view: no pictures at all under the restriction.
    UserDefaults::standard().setValue(QString::fromUtf8(keys::paletteIsShowingProfilePictures.data()), false);
    ASSERT_TRUE(waitForWidgetsSettled(*palette.theView()));
    EXPECT_EQ(pictureCentre().rgb(), background.rgb()) << "pictures switched off";
    UserDefaults::standard().setValue(QString::fromUtf8(keys::paletteIsShowingProfilePictures.data()), true);
    UserDefaults::standard().setValue(onlyWithSeveral, false);
}

TEST_F(PaletteTest, PlaceholdersSayWhyThereIsNothingToList) {
    int beeps = 0;
    const auto beepHandler = installSystemBeepHandler([&] { ++beeps; });
    {
        OpenPalette untitled(host::GSDocument::untitled(host::GSFont::fromFileText(host::fixtures::smallFontText)));
        host::GSApplication::shared().addDocument(untitled.document, false);
        untitled.palette->setWindowController(untitled.document->windowController());
        ASSERT_TRUE(waitUntil([&] { return untitled.palette->presentation() == Palette::Presentation::noFile; }));
        EXPECT_FALSE(untitled.palette->showErrorReportButton()->isEnabled());
        untitled.palette->presentErrorReport();
        EXPECT_EQ(beeps, 1) << "no error to show";
        ASSERT_TRUE(waitUntil([&] {
            const auto actions = untitled.palette->settingsMenu()->actions();
            return std::any_of(actions.begin(), actions.end(), [](QAction* a) {
                return a->text() == QStringLiteral("Save the document to a file to use Git");
            });
        }));
    }
    {
        QTemporaryDir outside;
        const auto loose = std::filesystem::path(outside.path().toStdString()) / "Loose.glyphs";
        std::ofstream(loose) << host::fixtures::smallFontText;
        OpenPalette looseOpen(host::GSApplication::shared().openDocument(loose, false));
        ASSERT_TRUE(
            waitUntil([&] { return looseOpen.palette->presentation() == Palette::Presentation::noRepository; }));
        EXPECT_FALSE(looseOpen.palette->plusButton()->isEnabled());
        ASSERT_TRUE(waitUntil([&] {
            const auto actions = looseOpen.palette->settingsMenu()->actions();
            return std::any_of(actions.begin(), actions.end(), [](QAction* a) {
                return a->text() == QStringLiteral("Set up Git Repository\u2026") && !a->isEnabled();
            });
        }));
    }
    {
        repository.write("Other.txt", "x");
        repository.commitAll("first");
        repository.write("Small.glyphs", fontText); // never committed
        OpenPalette uncommitted(openDocument());
        ASSERT_TRUE(
            waitUntil([&] { return uncommitted.palette->presentation() == Palette::Presentation::noVersions; }));
        EXPECT_TRUE(uncommitted.palette->plusButton()->isEnabled());
    }
}

TEST(PaletteSetUp, ARepositoryIsSetUpInAFolderWhoseNameIsDecomposed) {
    // On Linux a name is its bytes: the folder "Mön" written with a combining diaeresis is not the composed one.
    const auto folder = git::testing::isolatedHome() / "Fonts" / "Mo\u0308n";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Small.glyphs") << host::fixtures::smallFontText;
    {
        OpenPalette open(host::GSApplication::shared().openDocument(folder / "Small.glyphs", false));
        ASSERT_TRUE(waitUntil([&] { return open.palette->presentation() == Palette::Presentation::noRepository; }));
        open.palette->initializeRepository();
        InitializeGitRepositoryView* chooser = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            chooser = open.palette->theView()->window()->findChild<InitializeGitRepositoryView*>();
            return chooser != nullptr;
        }));
        ASSERT_TRUE(chooser->submitButton()->isEnabled());
        EXPECT_EQ(chooser->submitButton()->text(), QStringLiteral("Initialize Repository in “Mo\u0308n”"));
        chooser->submitButton()->click();
        EXPECT_TRUE(waitUntil([&] { return open.session().records().size() == 1; }));
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / ".git"));
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "M\u00F6n")) << "no composed twin";
    std::filesystem::remove_all(git::testing::isolatedHome() / "Fonts");
}

// Without a Git identity the identity sheet opens on the folder chooser, which takes no input meanwhile, and nothing
// is written before Done: a Cancel leaves the folder as it was (the palette rightly says that there is no
// repository), and Done makes the first version. The sheet once opened beside the chooser on the document window
// that the chooser blocks: each raised itself over the other, and the repository was made before the answer.
TEST(PaletteSetUp, WithoutAnIdentityTheSheetOpensOnTheChooserAndNothingIsWrittenBeforeDone) {
    git::testing::GlobalIdentity identity("");
    const std::string configuration = identity.text();
    const auto folder = git::testing::isolatedHome() / "Fonts" / "Sans";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Small.glyphs") << host::fixtures::smallFontText;
    {
        OpenPalette open(host::GSApplication::shared().openDocument(folder / "Small.glyphs", false));
        ASSERT_TRUE(waitUntil([&] { return open.palette->presentation() == Palette::Presentation::noRepository; }));
        auto& sheet = GitUserConfigurationWindowController::shared();
        const auto initialize = [&] {
            open.palette->initializeRepository();
            QPointer<InitializeGitRepositoryView> chooser;
            EXPECT_TRUE(waitUntil([&] {
                chooser = open.palette->theView()->window()->findChild<InitializeGitRepositoryView*>();
                return chooser != nullptr;
            }));
            if (chooser) {
                chooser->submitButton()->click();
                EXPECT_TRUE(waitUntil([&] { return sheet.isVisible(); }));
            }
            return chooser;
        };

        QPointer<InitializeGitRepositoryView> chooser = initialize();
        ASSERT_TRUE(chooser);
        EXPECT_EQ(sheet.parentWidget(), chooser->window()) << "the sheet sits on the chooser";
        EXPECT_FALSE(std::filesystem::exists(folder / ".git")) << "nothing is written before the answer";
        EXPECT_FALSE(std::filesystem::exists(folder / ".gitignore"));
        QTest::mouseClick(chooser->cancelButton(), Qt::LeftButton);
        EXPECT_TRUE(chooser && chooser->isVisible() && sheet.isVisible()) << "the chooser waits for the sheet";

        // Cancel on the identity sheet goes back to the chooser, which stays open with its folder chosen.
        sheet.cancelButton()->click();
        EXPECT_TRUE(waitUntil([&] { return !sheet.isVisible(); }));
        ASSERT_TRUE(waitForWidgetsSettled(*open.palette->theView()));
        ASSERT_TRUE(chooser);
        EXPECT_TRUE(chooser->isVisible()) << "the chooser stays for another choice";
        EXPECT_TRUE(chooser->submitButton()->isEnabled());
        EXPECT_FALSE(std::filesystem::exists(folder / ".git"));
        EXPECT_FALSE(std::filesystem::exists(folder / ".gitignore"));
        EXPECT_EQ(identity.text(), configuration);
        EXPECT_EQ(open.palette->presentation(), Palette::Presentation::noRepository);

        chooser->submitButton()->click();
        EXPECT_TRUE(waitUntil([&] { return sheet.isVisible(); }));
        sheet.userNameField()->setText(QStringLiteral("Ada"));
        sheet.submitButton()->click();
        EXPECT_TRUE(waitUntil([&] { return open.session().records().size() == 1; }));
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / ".git"));
    std::filesystem::remove_all(git::testing::isolatedHome() / "Fonts");
}

TEST_F(PaletteTest, LoadsRunOneAtATimeAndARequestDuringALoadJoinsIt) {
    commit(fontText, "first");
    commit(replaced(fontText, "width = 500;", "width = 510;"), "widen /A");
    testing::LogCapture log;
    OpenPalette open(openDocument());
    // The repository's opening asks for the first load; the application's activation asks again at once.
    ASSERT_TRUE(waitUntil([&] { return open.session().coordinator() != nullptr; }));
    auto first = open.palette->reloadRecords();
    auto second = open.palette->reloadRecords();
    std::vector<std::string> steps;
    const auto settled = [&] {
        steps.clear();
        int running = 0;
        for (const auto& entry : log.captured()) {
            if (entry.category != "org.quorvel.Quorvel.Session") {
                continue;
            }
            for (const auto* step : {"loading preview records batch", "loading update standard records batch",
                                     "did records reload", "did update records reload"}) {
                if (entry.message.find(step) != std::string::npos) {
                    steps.push_back(step);
                    running += std::string_view(step).starts_with("loading") ? 1 : -1;
                }
            }
        }
        return !steps.empty() && running == 0;
    };
    ASSERT_TRUE(waitUntil([&] { return open.session().records().size() == 2 && settled(); }))
        << ::testing::PrintToString(steps);
    // Whatever those loads still had queued has run: the coordinator's reads (a write waits for them), the pools'
    // work and what it handed the main thread.
    const auto barrier = open.session().coordinator()->queue().write([](git::Repository&) {});
    ASSERT_TRUE(waitUntil([&] { return barrier.isFinished(); }));
    quorvel::testing::finishBackgroundWork();
    // And what their ends scheduled on the main thread for its next turns.
    ASSERT_TRUE(waitForWidgetsSettled(*open.palette->theView()));
    ASSERT_TRUE(settled());
    EXPECT_EQ(std::count(steps.begin(), steps.end(), std::string("loading preview records batch")), 1)
        << "the versions are walked once: " << ::testing::PrintToString(steps);
    for (std::size_t i = 0; i < steps.size(); i += 2) {
        EXPECT_TRUE(steps[i].starts_with("loading") && i + 1 < steps.size() && steps[i + 1].starts_with("did"))
            << "a load starts only after the one before has ended: " << ::testing::PrintToString(steps);
    }
    EXPECT_EQ(listedCommits(open.session()), lines(repository.git("log --format=%H")));

    // A commit while a load runs: the running load looks again when it ends, so the new version is listed.
    auto reloading = open.palette->reloadRecords();
    commit(replaced(fontText, "width = 510;", "width = 520;"), "widen /A again");
    auto joining = open.palette->reloadRecords();
    ASSERT_TRUE(waitUntil([&] { return open.session().records().size() == 3; }));
    EXPECT_EQ(listedCommits(open.session()), lines(repository.git("log --format=%H")));
}

TEST_F(PaletteTest, ClosingThePaletteWhileItsLoadsWaitLetsGoOfTheSessionAtOnce) {
    commit(fontText, "first");
    OpenPalette open(openDocument());
    ASSERT_TRUE(waitUntil([&] { return tableCommits(*open.palette).size() == 1; }));
    const std::weak_ptr<core::Session> session = open.palette->session();
    // A write ahead of them holds the listing of versions and of references in the coordinator's queue.
    std::promise<void> gate;
    QFuture<void> holding = open.session().coordinator()->queue().write(
        [opened = gate.get_future().share()](git::Repository&) { opened.wait(); });
    auto reloading = open.palette->reloadRecords();
    auto menu = open.palette->updateSettingsMenu();
    gate.set_value();
    // No event is served from here on, so neither task has taken up its answer yet.
    open.palette.reset();
    EXPECT_TRUE(session.expired()) << "a waiting task keeps the session (and its document and coordinator)";
    holding.waitForFinished();
}

TEST_F(PaletteTest, TheGlyphFilterListsTheVersionsThatChangedTheActiveGlyphAndIsStoredWithTheFile) {
    commitThreeVersions();
    OpenPalette open(openDocument());
    ASSERT_TRUE(waitUntil([&] { return tableCommits(*open.palette).size() == 3; }));
    const auto all = listedCommits(open.session());
    auto* controller = open.document->windowController();
    controller->addTabWithGlyphs({open.document->font()->glyphForName("A")});
    ASSERT_TRUE(waitUntil([&] { return open.palette->tablePresentation().active().glyphName == "A"; }));
    EXPECT_EQ(open.palette->tablePresentation().active().layerID, std::optional<std::string>("m01"));

    open.palette->updateFilterSetting(1);
    // The versions that added or changed A: the newest (acute only) is left out once its changeset is known.
    ASSERT_TRUE(waitUntil([&] {
        return open.palette->presentation() == Palette::Presentation::table && tableCommits(*open.palette).size() == 2;
    })) << tableCommits(*open.palette).size();
    EXPECT_EQ(tableCommits(*open.palette), (std::vector{all[1], all[2]}));
    // Versions whose changesets the memory cache let go are not taken for ones that left A alone: they are listed
    // again once loaded.
    ChangesetStore::memoryCache().removeAll();
    open.palette->reloadTable();
    ASSERT_TRUE(waitUntil([&] { return tableCommits(*open.palette).size() == 2; }))
        << tableCommits(*open.palette).size();
    EXPECT_EQ(tableCommits(*open.palette), (std::vector{all[1], all[2]}));

    // The layer filter: m02 of A never changed after the first version.
    controller->activeEditViewController();
    open.palette->updateFilterSetting(2);
    ASSERT_TRUE(waitUntil([&] { return tableCommits(*open.palette).size() == 2; }));

    int beeps = 0;
    const auto beepHandler = installSystemBeepHandler([&] { ++beeps; });
    open.palette->updateFilterSetting(7);
    EXPECT_EQ(beeps, 1);

    const auto file = repository.root() / "Small.glyphs";
    try {
        const auto stored = getExtendedAttribute(Palette::filterAttributeName(), file.c_str());
        EXPECT_EQ(std::string(stored.begin(), stored.end()), "layer");
    } catch (const PosixError& error) {
        GTEST_SKIP() << "the file system keeps no extended attributes: " << error.what();
    }
    open.palette->updateFilterSetting(0);
    EXPECT_THROW((void)getExtendedAttribute(Palette::filterAttributeName(), file.c_str()), PosixError)
        << "no filter removes the attribute";

    // A stored "glyph" is restored when the next palette links the document.
    const std::string glyph = "glyph";
    setExtendedAttribute(std::vector<std::uint8_t>(glyph.begin(), glyph.end()), Palette::filterAttributeName(),
                         file.c_str());
    Palette next;
    next.theView();
    next.setWindowController(controller);
    EXPECT_EQ(next.filterSetting(), FilterSetting::glyph);
    const std::string wrong = "Glyph";
    setExtendedAttribute(std::vector<std::uint8_t>(wrong.begin(), wrong.end()), Palette::filterAttributeName(),
                         file.c_str());
    Palette ignoring;
    ignoring.setWindowController(controller);
    EXPECT_EQ(ignoring.filterSetting(), FilterSetting::none) << "letter case counts";
}

// A checkout outside the program replaces the font's file and drops the filter stored with it: the next opening
// listed every version again. The palette stores it again once it sees the repository change, or comes back to the
// front.
TEST_F(PaletteTest, TheFilterStaysWithTheFileAfterACheckoutOutsideTheProgram) {
    commitThreeVersions();
    OpenPalette open(openDocument());
    ASSERT_TRUE(waitUntil([&] { return tableCommits(*open.palette).size() == 3; }));
    open.palette->updateFilterSetting(1);
    const auto file = repository.root() / "Small.glyphs";
    const auto stored = [&]() -> std::string {
        try {
            const auto bytes = getExtendedAttribute(Palette::filterAttributeName(), file.c_str());
            return std::string(bytes.begin(), bytes.end());
        } catch (const PosixError&) {
            return {};
        }
    };
    if (stored() != "glyph") {
        GTEST_SKIP() << "the file system keeps no extended attributes";
    }
    repository.git("checkout -q HEAD~1 -- Small.glyphs");
    ASSERT_EQ(stored(), "") << "Git's checkout wrote a new file";
    Q_EMIT host::GSApplication::shared().applicationDidBecomeActive();
    EXPECT_TRUE(waitUntil([&] { return stored() == "glyph"; }));
    Palette next;
    next.theView();
    next.setWindowController(open.document->windowController());
    EXPECT_EQ(next.filterSetting(), FilterSetting::glyph) << "the next palette of the font finds it";
}

TEST_F(PaletteTest, TheComparedVersionIsSelectedAgainWhenTheFilterListsItAgain) {
    commitThreeVersions();
    OpenPalette open(openDocument());
    auto& palette = *open.palette;
    ASSERT_TRUE(waitUntil([&] { return tableCommits(palette).size() == 3; }));
    auto* controller = open.document->windowController();
    controller->addTabWithGlyphs({open.document->font()->glyphForName("acute")});
    ASSERT_TRUE(waitUntil([&] { return palette.tablePresentation().active().glyphName == "acute"; }));
    palette.updateFilterSetting(1);
    ASSERT_TRUE(waitUntil(
        [&] { return palette.presentation() == Palette::Presentation::table && tableCommits(palette).size() == 2; }));
    // Compare with the newest version, which changed acute only.
    const auto compared = open.session().records().at(0);
    auto* table = palette.tableView();
    QTest::mouseClick(
        table->viewport(), Qt::LeftButton, {},
        table->visualRect(palette.tableModel()->index(palette.tableModel()->rowOf(compared.id()))).center());
    ASSERT_TRUE(waitUntil([&] {
        const auto version = open.session().activeVersion().value();
        return version && version->record == compared;
    }));
    const auto selected = [&]() -> std::optional<std::string> {
        const auto rows = table->selectionModel()->selectedRows();
        const auto* record = rows.isEmpty() ? nullptr : palette.tableModel()->record(rows.front().row());
        return record ? std::optional(record->commit.summary) : std::nullopt;
    };
    // A tab of A hides the version (it left A alone) and keeps comparing with it; back at acute it is selected again.
    for (const auto& [glyph, shown] :
         {std::pair<std::string, std::optional<std::string>>{"A", std::nullopt}, {"acute", "widen /acute"}}) {
        SCOPED_TRACE(glyph);
        controller->addTabWithGlyphs({open.document->font()->glyphForName(glyph)});
        ASSERT_TRUE(waitUntil([&] {
            return palette.tablePresentation().active().glyphName == glyph && tableCommits(palette).size() == 2 &&
                   (palette.tableModel()->rowOf(compared.id()) >= 0) == shown.has_value();
        }));
        QCoreApplication::processEvents();
        EXPECT_EQ(selected(), shown);
        EXPECT_EQ(open.session().activeVersion().value()->record, compared);
    }
}

// "Save As" into a folder outside the repository: the versions of the repository left behind are listed no more,
// and a listing still on its way from it brings none back.
TEST_F(PaletteTest, SavingOutsideTheRepositoryTakesItsVersionsOffTheList) {
    commit(fontText, "first");
    commit(replaced(fontText, "width = 500;", "width = 510;"), "widen /A");
    OpenPalette open(openDocument());
    ASSERT_TRUE(waitUntil([&] { return tableCommits(*open.palette).size() == 2; }));
    const std::weak_ptr<GitCoordinator> left = open.session().coordinator();
    // A commit announced just before the move starts one more listing from the old repository.
    commit(replaced(fontText, "width = 100;", "width = 120;"), "widen /acute");
    open.session().coordinator()->signalStateChange(UpdateScope(3));
    QTemporaryDir outside;
    open.document->saveToURL(std::filesystem::path(outside.path().toStdString()) / "Small.glyphs", false);
    ASSERT_TRUE(waitUntil([&] { return open.palette->presentation() == Palette::Presentation::noRepository; }));
    EXPECT_TRUE(tableCommits(*open.palette).empty());
    ASSERT_TRUE(waitUntil([&] { return left.expired(); })) << "the old repository's work is over";
    QCoreApplication::processEvents();
    EXPECT_TRUE(open.session().records().empty());
    EXPECT_TRUE(tableCommits(*open.palette).empty());
}

/// The texts of the palette's labels that are on screen.
std::vector<std::string> shownTexts(const Palette& palette) {
    std::vector<std::string> texts;
    for (const auto* label : palette.tableView()->window()->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty()) {
            texts.push_back(label->text().toStdString());
        }
    }
    return texts;
}

bool showsText(const Palette& palette, std::string_view part) {
    const auto texts = shownTexts(palette);
    return std::any_of(texts.begin(), texts.end(), [&](const auto& text) { return text.find(part) != text.npos; });
}

// In the font view no glyph is active: the glyph filter lists every version, and says that it waits for a glyph
// rather than let the list pass for the versions that changed one.
TEST_F(PaletteTest, TheFilterSaysItWaitsForAnActiveGlyphWhileItListsEveryVersion) {
    commitThreeVersions();
    OpenPalette open(openDocument());
    auto& palette = *open.palette;
    ASSERT_TRUE(waitUntil([&] { return tableCommits(palette).size() == 3; }));
    auto* controller = open.document->windowController();
    auto* tab = controller->addTabWithGlyphs({open.document->font()->glyphForName("A")});
    auto* tabs = qobject_cast<QTabWidget*>(tab->parentWidget()->parentWidget());
    ASSERT_NE(tabs, nullptr);
    const std::string waiting = "the filter waits for an active glyph";

    struct Case {
        const char* where;
        int filter;
        int tabIndex;
        std::size_t listed;
        bool saysItWaits;
    };
    const int editTab = tabs->indexOf(tab);
    for (const auto& c : std::vector<Case>{
             {"the edit tab of A, no filter", 0, editTab, 3, false},
             {"the edit tab of A, glyph filter", 1, editTab, 2, false},
             {"the font view, glyph filter", 1, 0, 3, true},
             {"the font view, layer filter", 2, 0, 3, true},
             {"the font view, no filter", 0, 0, 3, false},
             {"back at the edit tab, glyph filter", 1, editTab, 2, false},
         }) {
        SCOPED_TRACE(c.where);
        tabs->setCurrentIndex(c.tabIndex);
        if (int(palette.filterSetting()) != c.filter) {
            palette.updateFilterSetting(c.filter);
        } // else the filter stays on as the designer leaves the tab or comes back
        ASSERT_TRUE(waitUntil([&] {
            return palette.presentation() == Palette::Presentation::table && tableCommits(palette).size() == c.listed;
        })) << tableCommits(palette).size();
        QCoreApplication::processEvents();
        EXPECT_EQ(showsText(palette, waiting), c.saysItWaits) << ::testing::PrintToString(shownTexts(palette));
    }
    palette.updateFilterSetting(0);
}

TEST(PaletteRole, HeightAndConstants) {
    Palette palette;
    EXPECT_EQ(palette.interfaceVersion(), 1);
    EXPECT_EQ(palette.minHeight(), 36);
    EXPECT_EQ(palette.maxHeight(), 44000);
    EXPECT_EQ(palette.sortID(), 31);
    EXPECT_EQ(palette.title(), "Quorvel");
    for (const auto& [asked, stored] : std::vector<std::pair<int, int>>{{10, 36}, {50000, 44000}, {200, 200}}) {
        palette.setCurrentHeight(asked);
        EXPECT_EQ(UserDefaults::standard().integerValue(QString::fromUtf8(keys::paletteHeight.data())), stored);
        EXPECT_EQ(palette.currentHeight(), stored);
    }
    EXPECT_EQ(palette.settingsMenu()->actions().size(), 1) << "\"Loading…\" until the first rebuild";
    palette.theView();
    EXPECT_EQ(palette.presentation(), Palette::Presentation::table) << "an unlinked session is unknown";
}

// In a palette of the default height, at sidebar widths, every placeholder text shows all its lines: a wrapped label
// is as tall as its lines need at the width it was given.
TEST(PaletteRole, PlaceholderTextsAreNotClippedAtTheDefaultHeight) {
    Palette palette;
    auto* view = palette.theView();
    auto* placeholders = palette.placeholderView();
    for (const int width : {200, 236, 320}) {
        view->resize(width, 150);
        view->show();
        for (int page = 1; page < placeholders->count(); ++page) { // 0 is the table
            placeholders->setCurrentIndex(page);
            QCoreApplication::processEvents();
            for (auto* label : placeholders->widget(page)->findChildren<QLabel*>()) {
                if (!label->isVisible() || label->text().isEmpty()) {
                    continue;
                }
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << "width " << width << ": \"" << label->text().toStdString() << "\" is cut";
                EXPECT_LE(label->geometry().bottom(), placeholders->height())
                    << "width " << width << ": \"" << label->text().toStdString() << "\" runs off the page";
            }
        }
    }
}

// A menu shows an item's title as written: the ampersand of "Glyph & Layer" is no keyboard mnemonic.
TEST(PaletteRole, MenuItemsShowTheirAmpersands) {
    Palette palette;
    palette.theView();
    palette.menuNeedsUpdate(palette.viewMenu());
    std::vector<std::string> shown;
    for (auto* item : palette.viewMenu()->actions()) {
        if (!item->isSeparator() && item->isEnabled()) {
            shown.push_back(item->iconText().toStdString()); // the title without its mnemonic marks
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Glyph & Layer", "Glyph", "Layer", "None"}));
}

} // namespace
} // namespace quorvel::palette
