// The page as a person uses it, under the offscreen platform: a fixture font edited through the host model, one
// glyph staged by its checkbox, Ctrl+Return committing it; and the editor's tables.

#include "Quorvel/working-copy/tests/WorkingCopyTestSupport.hpp"

#include "Quorvel/diff-view/DiffOutlineModel.hpp"
#include "Quorvel/diff-view/DiffOutlineView.hpp"
#include "Quorvel/diff-view/DiffOutlineViewController.hpp"
#include "Quorvel/ui-kit/Beep.hpp"
#include "Quorvel/ui-kit/PlaceholderView.hpp"
#include "Quorvel/ui-kit/RepresentedObjectMenu.hpp"
#include "Quorvel/working-copy/FileListView.hpp"
#include "Quorvel/working-copy/StatusTreeModel.hpp"
#include "Quorvel/working-copy/UserAccount.hpp"
#include "Quorvel/working-copy/WorkingCopyDetails.hpp"
#include "Quorvel/working-copy/WorkingCopyEditor.hpp"
#include "Quorvel/working-copy/WorkingCopyFileCell.hpp"
#include "Quorvel/working-copy/WorkingCopyViewController.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "testing/EventsSettled.hpp"
#include "testing/FakeIdentityPrompt.hpp"
#include "testing/FontEdits.hpp"
#include "testing/IndexUpdate.hpp"
#include "testing/WidgetsSettled.hpp"

#include <QLabel>

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gmock/gmock.h>

#include <chrono>
#include <future>

namespace quorvel {
namespace {

using namespace quorvel::testing;
using git::StagingStatus;

// Turns a two-character Git status code into the app's status: the first character is the index's
// side, the second the working tree's, so "M " is staged, " M" is not, and "MM" is partly staged.
// Whatever fromRawValue answers is dereferenced without a check, so callers must pass only codes
// it knows.
StagingStatus statusCode(std::string_view text) {
    if (text == "??") {
        // Untracked is a state of the working tree alone, so this case builds a status with a Y
        // side only and does not go through the raw-value parser.
        return StagingStatus::onlyY(git::FileStatus::untracked);
    }
    return *StagingStatus::fromRawValue(text);
}

// Builds one leaf row without a repository, so that the rules can be tested on hand-made statuses.
// The entry and the content are made from the same file record, which keeps path, status and
// object id in agreement. The name doubles as the displayed name and must be a valid relative
// path, as the checked result is dereferenced at once.
std::shared_ptr<StatusItem> fileItem(std::string name, std::string_view status) {
    const auto path = *RelativeFilePath::checked(name);
    git::StatusFile file{git::StatusPath::common(path), statusCode(status),
                         git::StatusSubject<git::OID>::w(git::OID())};
    return std::make_shared<StatusItem>(
        StatusEntry{StatusEntry::View::system(file.path), name, 0, file.status, StatusEntry::Role::leaf, file.oid},
        StatusItem::Content::diff(file));
}

// Fonts of a family cut at their ends looked alike ("JetBrainsMono-It…", "JetBrainsMono.gl…"): two names that
// differ at their ends still read differently when both are cut.
TEST(WorkingCopyEditorRules, TwoLongFileNamesCutToTheColumnStillLookDifferent) {
    QStandardItemModel files;
    // The two names share their first 14 characters, "JetBrainsMono-", and their ending ".glyphs";
    // only "Italic" and "Bold" tell them apart. Cutting both at the end inside the shared part
    // would draw the same text twice.
    for (const char* name : {"JetBrainsMono-Italic.glyphs", "JetBrainsMono-Bold.glyphs"}) {
        files.appendRow(new QStandardItem(QString::fromLatin1(name)));
    }
    // Declared after the model, so it is destroyed before it, and the view does not outlast the
    // rows it shows.
    FileListView view;
    view.setModel(&files);
    view.setItemDelegateForColumn(0, new WorkingCopyFileCell(&view));
    view.setHeaderHidden(true);
    view.setRootIsDecorated(false);
    view.setFocusPolicy(Qt::NoFocus); // no focus frame on one row only
    // The width is measured in the view's own font: room for the shared "JetBrainsMono" and 10
    // pixels more. It is therefore too narrow for either whole name whatever font the machine has.
    view.resize(view.fontMetrics().horizontalAdvance(QStringLiteral("JetBrainsMono")) + 10, 120);
    view.show();
    // Showing the view only queues its layout. The events are handled here so that visualRect
    // below answers with the final cell rectangles.
    QApplication::processEvents();
    std::vector<QImage> rows;
    for (int row = 0; row < files.rowCount(); ++row) {
        const QRect cell = view.visualRect(files.index(row, 0));
        // Guards the test itself: if a name fitted, the two rows would differ without any cutting,
        // and the comparison at the end would prove nothing.
        ASSERT_LT(cell.width(), view.fontMetrics().horizontalAdvance(files.index(row, 0).data().toString()))
            << "the name is cut";
        // Only the cell's rectangle is grabbed, so the row's position does not count, and both
        // images get one pixel format, since images of different formats compare as different.
        rows.push_back(view.viewport()->grab(cell).toImage().convertToFormat(QImage::Format_RGB32));
    }
    EXPECT_TRUE(rows[0] != rows[1]) << "the two names look alike";
}

// Keeps the text a painter is asked to draw, and nothing else.
class CellTextRecorder final : public QPaintDevice {
public:
    // Only a reference to the widget is kept, so the widget must outlive the recorder. It is asked
    // for its resolution alone, which makes fonts measure here as they do in that widget.
    explicit CellTextRecorder(const QWidget& like) : like_(like) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    [[nodiscard]] QString text() const { return engine_.text; }

protected:
    // The size is a fixed 1000 by 100 pixels, while every resolution comes from the widget. With
    // another resolution a font given in points would get another width, and the cell would cut
    // its text at a different place than on screen.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return 1000;
        case PdmHeight:
            return 100;
        case PdmDpiX:
            return like_.logicalDpiX();
        case PdmDpiY:
            return like_.logicalDpiY();
        case PdmPhysicalDpiX:
            return like_.physicalDpiX();
        case PdmPhysicalDpiY:
            return like_.physicalDpiY();
        case PdmDepth:
            return 32;
        case PdmWidthMM:
        case PdmHeightMM:
            return 100;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt expects this metric as the ratio multiplied by its fixed scale factor, so a ratio
            // of 1 is answered with the factor itself.
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    // An engine that claims all features, so that QPainter hands its operations on instead of
    // emulating them by other means. The drawing calls overridden here do nothing, except the one
    // for text.
    struct Engine final : QPaintEngine {
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        // Text is appended without a separator, in the order it is drawn. A name drawn in several
        // pieces is thus still read as one string, and a recorder used for a second painting would
        // hold both texts; the test makes a new one for each width.
        void drawTextItem(const QPointF&, const QTextItem& item) override { text += item.text(); }
        Type type() const override { return QPaintEngine::User; }
        QString text;
    };
    const QWidget& like_;
    // Mutable because QPaintDevice declares paintEngine() const and yet wants a pointer through
    // which the engine can be changed.
    mutable Engine engine_;
};

// A name the cell had cut to its room was cut once more by the style, which measures a little wider: on screen
// "Glyphs…st…ns.glyphs". At no column width does a file name show two ellipses.
TEST(WorkingCopyEditorRules, AFileNameIsCutOnceAtEveryColumnWidth) {
    const QString name = QStringLiteral("GlyphsUnitTestSans.glyphs");
    QStandardItemModel files;
    auto* row = new QStandardItem(name);
    // The icon takes room beside the name as in the real list, so the width left for the text is
    // not simply the width of the cell.
    row->setIcon(QIcon(QPixmap(16, 16)));
    files.appendRow(row);
    FileListView view;
    view.setModel(&files);
    WorkingCopyFileCell cell(&view);
    // The whole name's width plus 40 pixels for the icon and the margins. The loop starts at 40
    // and goes up pixel by pixel, so it passes through widths with hardly any room for text up to
    // widths near the whole name, where two slightly different measurements would disagree about
    // cutting.
    const int whole = view.fontMetrics().horizontalAdvance(name) + 40;
    std::vector<std::string> twice;
    for (int width = 40; width <= whole; ++width) {
        // The cell is painted directly and not through the view, so the option is filled by hand
        // with what matters to cutting: font, rectangle, icon size and elide mode. The last is
        // taken from the view, so a change of the view's setting reaches this test.
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        option.font = view.font();
        option.rect = QRect(0, 0, width, 20);
        option.decorationSize = QSize(16, 16);
        option.textElideMode = view.textElideMode();
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        CellTextRecorder recorder(view);
        QPainter painter(&recorder);
        cell.paint(&painter, option, files.index(0, 0));
        painter.end();
        // U+2026 is the ellipsis character. No ellipsis means the name fitted, one means it was
        // cut once, and two mean it was cut again after the first cut. The widths that fail are
        // collected, so one run names them all with the text drawn.
        if (recorder.text().count(QChar(0x2026)) > 1) {
            twice.push_back(std::to_string(width) + ": " + recorder.text().toStdString());
        }
    }
    EXPECT_THAT(twice, ::testing::IsEmpty());
}

// Checks the button in two steps, as the editor uses it: the root statuses are folded into a
// setup, and the setup with the alternative flag gives the button.
TEST(WorkingCopyEditorRules, StageAllButtonFollowsTheRootItems) {
    struct Case {
        std::vector<std::string> roots;
        bool alternative;
        bool unstages;
        bool enabled;
    };
    const std::vector<Case> cases{
        {{}, false, false, false},         {{}, true, false, false},    {{"M ", "A "}, false, true, true},
        {{"M ", " M"}, true, false, true}, {{"??"}, true, false, true}, {{"MM", "M "}, false, false, true},
        {{"MM"}, true, true, true},
    };
    for (const auto& c : cases) {
        std::vector<StagingStatus> statuses;
        for (const auto& s : c.roots) {
            statuses.push_back(statusCode(s));
        }
        const auto setup = WorkingCopyEditor::StagingSetup::of(statuses);
        const auto button = WorkingCopyEditor::completeStagingButton(setup, c.alternative);
        EXPECT_EQ(button.unstages, c.unstages) << ::testing::PrintToString(c.roots) << c.alternative;
        EXPECT_EQ(button.enabled, c.enabled) << ::testing::PrintToString(c.roots);
    }
}

// The checkbox column follows the staging checkbox's rule: what a click asks for comes from the state the row
// shows, whatever value the view proposes, and a partly staged row asks to be staged.
TEST(WorkingCopyEditorRules, ACheckboxClickAsksForTheStateTheShownStateLeadsTo) {
    struct Case {
        std::string status;
        Qt::CheckState proposed;
        bool stage;
    };
    // The proposed value is varied against the shown state on purpose. "M " shows a ticked box, so
    // a click asks to unstage even when the view proposes Checked; "MM" shows a partial tick and
    // asks to stage whether Checked or PartiallyChecked is proposed.
    const std::vector<Case> cases{
        {"M ", Qt::Unchecked, false},       {" M", Qt::Checked, true},  {"MM", Qt::Checked, true},
        {"MM", Qt::PartiallyChecked, true}, {"M ", Qt::Checked, false}, {" M", Qt::PartiallyChecked, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status + " proposed " + std::to_string(int(c.proposed)));
        const WorkingCopy::Items rows{fileItem("f.txt", c.status)};
        // The model fetches its rows through this callback: a null parent asks for the roots, any
        // other parent for its children, of which there are none here. The list is captured by
        // reference, so it is declared before the model and outlives it.
        StatusTreeModel model([&](const StatusItem* parent) { return parent ? WorkingCopy::Items{} : rows; });
        model.reload();
        // Left empty until the handler runs, so a click that never reached the handler differs
        // from one that asked to unstage, which sets false.
        std::optional<bool> asked;
        model.setStagingHandler([&](const std::shared_ptr<StatusItem>&, bool stage) { asked = stage; });
        ASSERT_TRUE(model.setData(model.index(0, StatusTreeModel::statusColumn), c.proposed, Qt::CheckStateRole));
        EXPECT_EQ(asked, c.stage);
    }
}

// A ticked box shows the requested state at once, not the old one until the index write has been listed; the
// status update then shows what the write made, and a write that failed shows the row's own state again.
TEST(WorkingCopyEditorRules, ATickedBoxShowsTheRequestedStateAtOnce) {
    // Not const, and captured by reference below: the test replaces the list and calls update(),
    // which plays the part of a new status listing without a repository.
    WorkingCopy::Items rows{fileItem("f.txt", " M")};
    StatusTreeModel model([&](const StatusItem* parent) { return parent ? WorkingCopy::Items{} : rows; });
    model.reload();
    int asked = 0;
    model.setStagingHandler([&](const std::shared_ptr<StatusItem>&, bool) { ++asked; });
    // The index is looked up anew at each call, because update() may change the model's rows and a
    // stored QModelIndex is good only until then.
    const auto shown = [&] {
        return model.index(0, StatusTreeModel::statusColumn).data(Qt::CheckStateRole).value<Qt::CheckState>();
    };
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(model.setData(model.index(0, StatusTreeModel::statusColumn), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(shown(), Qt::Checked) << "at once";
    EXPECT_FALSE(changed.isEmpty()) << "the view is told";

    rows = {fileItem("f.txt", "MM")}; // the write staged only a part
    model.update();
    EXPECT_EQ(shown(), Qt::PartiallyChecked) << "the status update decides";

    ASSERT_TRUE(model.setData(model.index(0, StatusTreeModel::statusColumn), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(shown(), Qt::Checked);
    // Dropping the request uncovers the state of the listed item. That item is still "MM" from the
    // last update, so the box goes from Checked back to PartiallyChecked without a new listing.
    model.forgetRequestedStates();
    EXPECT_EQ(shown(), Qt::PartiallyChecked) << "a failed write";
}

TEST(WorkingCopyEditorRules, TheCommitButtonIsEnabledOnlyWhenACommitWouldBeMade) {
    const auto staged = WorkingCopyEditor::StagingSetup::of(std::vector<StagingStatus>{statusCode("M ")});
    const auto unstaged = WorkingCopyEditor::StagingSetup::of(std::vector<StagingStatus>{statusCode("??")});
    struct Case {
        const char* subject;
        WorkingCopyEditor::StagingSetup setup;
        bool enabled;
    };
    // Both conditions are needed: something staged and a subject with at least one character that
    // is not white space. The third case holds spaces, a newline and a tab, so a check for an
    // empty string alone would let it pass.
    const std::vector<Case> cases{
        {"Widen A", staged, true},    {"", staged, false},   {"   \n\t", staged, false},
        {"Widen A", unstaged, false}, {"", unstaged, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WorkingCopyEditor::isCommitEnabled(c.subject, c.setup), c.enabled) << "“" << c.subject << "”";
    }
}

TEST(WorkingCopyEditorRules, TheSpaceBarStagesWhatIsUnstagedElseUnstagesAll) {
    const auto staged = fileItem("s.txt", "M ");
    const auto unstaged = fileItem("u.txt", " M");
    const auto mixed = fileItem("m.txt", "MM");
    struct Case {
        std::vector<std::shared_ptr<StatusItem>> selection;
        std::vector<std::shared_ptr<StatusItem>> items;
        bool unstage;
    };
    // An empty selection answers unstage with no items, so there is nothing to act on. If anything
    // selected has an unstaged part, only those rows are kept: of a staged and an unstaged row the
    // unstaged one remains, and a partly staged row counts as unstaged. Only a fully staged
    // selection is unstaged.
    const std::vector<Case> cases{
        {{}, {}, true},
        {{staged, unstaged}, {unstaged}, false},
        {{staged}, {staged}, true},
        {{mixed, staged}, {mixed}, false},
    };
    for (const auto& c : cases) {
        const auto toggle = WorkingCopyEditor::stagingToggle(c.selection);
        // The items are shared pointers, so this compares identity and order: the toggle must hand
        // back the selected rows themselves, not rows with equal contents.
        EXPECT_EQ(toggle.items, c.items);
        EXPECT_EQ(toggle.unstage, c.unstage);
    }
}

TEST(WorkingCopyEditorRules, TheFilterMatchesNamesAndPathsIgnoringCase) {
    auto entry = fileItem("fonts/Regular.glyphs", " M")->entry();
    // fileItem uses the full path as the displayed name. It is shortened to the bare file name
    // here, so that the case "fonts/" can match through the path alone.
    entry.displayName = "Regular.glyphs";
    const auto staged = fileItem("Bold.glyphs", "M ")->entry();
    struct Case {
        // A reference, not a copy: the entries it points to are the two locals above, which live
        // as long as the table.
        const StatusEntry& entry;
        const char* text;
        bool stagedOnly;
        bool matches;
    };
    // The text and the staged condition must both hold. An empty text matches everything, so with
    // it the staged flag alone decides: the unstaged entry is refused with the flag and accepted
    // without it, while the staged entry passes with the flag on.
    const std::vector<Case> cases{
        {entry, "REGULAR", false, true},  {entry, "fonts/", false, true}, {entry, "bold", false, false},
        {entry, "", true, false},         {staged, "", true, true},       {staged, "bold", true, true},
        {staged, "regular", true, false}, {entry, "", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WorkingCopyEditor::matchesFilter(c.entry, c.text, c.stagedOnly), c.matches)
            << c.entry.displayName << " / " << c.text << " / " << c.stagedOnly;
    }
}

TEST(WorkingCopyEditorRules, APartOfADeletedFontInfoIsStagedAsTheWholeFile) {
    const auto path = *RelativeFilePath::checked("Font.glyphspackage/fontinfo.plist");
    git::StatusFile file{git::StatusPath::common(path), statusCode(" D"), git::StatusSubject<git::OID>::h(git::OID())};
    // The row stands for one part, the masters, of a file that is gone from the working tree as a
    // whole. Entry and content below are built from both: the entry shows the part, the content
    // holds the file.
    VirtualFile part{file.path, statusCode(" D"), VirtualFile::Tag{"masters"}, {"fontMaster"}};
    auto item = std::make_shared<StatusItem>(
        StatusEntry{StatusEntry::View::virtualFile(part), "Masters", 0, file.status, StatusEntry::Role::leaf, file.oid},
        StatusItem::Content::diff(file));
    const auto staging = WorkingCopyEditor::stagingActions({item}, false);
    // With the file deleted there is no partial entry at all; the decision is filed under the real
    // path among the total actions, as a removal.
    EXPECT_TRUE(staging.partial.empty());
    ASSERT_EQ(staging.total.count(path), 1u);
    EXPECT_EQ(staging.total.at(path), git::Index::Action::remove(false));
}

TEST(WorkingCopyDetailsRules, FileIconsAreScaledToTwentyFourPointsKeepingTheirAspect) {
    struct Case {
        QSizeF icon;
        QSize shown;
    };
    // The longer side becomes 24 and the other follows: 48 by 24 is halved to 24 by 12, and 16 by
    // 16 is enlarged by one and a half. A size of zero has no aspect to keep and must answer the
    // full square, where a plain ratio would divide by zero.
    for (const auto& c : std::vector<Case>{{{48, 24}, {24, 12}},
                                           {{24, 48}, {12, 24}},
                                           {{16, 16}, {24, 24}},
                                           {{256, 256}, {24, 24}},
                                           {{0, 0}, {24, 24}}}) {
        EXPECT_EQ(WorkingCopyDetails::scaledIconSize(c.icon), c.shown) << c.icon.width() << "x" << c.icon.height();
    }
}

TEST(WorkingCopyCells, BadgesAreEmphasisedOnlyOnTheSelectedRowsOfAFocusedListInAnActiveWindow) {
    struct Case {
        QStyle::State state;
        bool prominent;
        bool active;
    };
    // Prominence needs the selected and the active flag together, while activity follows its own
    // flag alone. These options carry no widget, so the state is all there is to judge focus by.
    const std::vector<Case> cases{
        {QStyle::State_Selected | QStyle::State_Active, true, true},
        {QStyle::State_Active, false, true},
        {QStyle::State_Selected, false, false},
        {QStyle::State_None, false, false},
    };
    for (const auto& c : cases) {
        QStyleOptionViewItem option;
        option.state = c.state;
        const auto environment = WorkingCopyStatusCell::environment(option);
        EXPECT_EQ(environment.increasedBackgroundProminence, c.prominent) << int(c.state);
        EXPECT_EQ(environment.active, c.active) << int(c.state);
    }
    // A selected row of a list without the focus is not emphasised.
    QTreeView unfocused;
    // The same state as the first case above, which was emphasised. The only difference is the
    // widget, a tree that was never shown and so has no focus; the result must change for that
    // reason alone.
    QStyleOptionViewItem option;
    option.state = QStyle::State_Selected | QStyle::State_Active;
    option.widget = &unfocused;
    EXPECT_FALSE(WorkingCopyStatusCell::environment(option).increasedBackgroundProminence);
    // The badges themselves differ: a white border on the emphasised background.
    const auto status = *git::StagingStatus::fromRawValue("M ");
    StatusIndicator::Environment emphasised;
    emphasised.increasedBackgroundProminence = true;
    // Compares the drawn pictures of one status under two environments. Without this the
    // environment could be computed correctly and still have no effect on the drawing.
    EXPECT_NE(StatusTreeModel::badges(status, emphasised).toImage(), StatusTreeModel::badges(status, {}).toImage());
}

struct WorkingCopyPageTest : ::testing::Test {
    TemporaryRepository repository;

    // Asks Git for the names that differ between the index and HEAD, one per line. The answer does
    // not pass through the page or its model, so it tells what was really staged and not what the
    // list shows.
    std::vector<std::string> cachedNames() {
        std::vector<std::string> names;
        std::istringstream lines(repository.git("diff --cached --name-only"));
        for (std::string line; std::getline(lines, line);) {
            names.push_back(line);
        }
        return names;
    }

    /// A writable copy of a fixture font, committed.
    void commitFixture(const std::filesystem::path& fixtures, const std::string& name) {
        copyWritable(fixtures / name, repository.root() / name);
        repository.commitAll("Initial commit");
    }

    /// a.txt committed as "1", then "2" staged; answers the count of commits.
    std::string stageAChangeOfA() {
        repository.write("a.txt", "1\n");
        repository.commitAll();
        repository.write("a.txt", "2\n");
        repository.git("add a.txt");
        return repository.git("rev-list --count HEAD");
    }
};

TEST_F(WorkingCopyPageTest, StagingOneGlyphByItsCheckboxAndCommittingWithControlReturn) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    const std::string package = "GlyphsUnitTestSans3.glyphspackage";
    commitFixture(fixtures, package);
    {
        // The inner scope releases the host's font objects before the page opens the same package
        // from disk. The widths of all layers of two glyphs are changed, so there are two changed
        // glyphs to tell apart when only one is staged.
        const auto font = host::GSFont::open(repository.root() / package);
        for (const char* name : {"A", "Adieresis"}) {
            const auto glyph = font->glyphForName(name);
            ASSERT_TRUE(glyph) << name;
            for (const auto& layer : glyph->layers()) {
                layer->setWidth(layer->width() + 17);
            }
        }
        font->save(repository.root() / package);
    }
    const auto before = repository.git("rev-list --count HEAD");

    WorkingCopyViewController page(coordinatorFor(repository));
    page.resize(900, 600);
    page.show();
    auto* editor = page.editor();
    // Checks the model's answers and signals each time it changes and aborts on the first
    // contradiction, so a faulty insertion or removal stops at its cause and not at some later
    // expectation.
    QAbstractItemModelTester tester(editor->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto* model = editor->model();
    // The status is listed in the background, so the test polls while events run. The 300000
    // milliseconds, five minutes, are only an upper limit: the wait ends as soon as the condition
    // holds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 1; }, 300000));
    const QModelIndex font = model->index(0, 0);
    EXPECT_EQ(model->index(0, StatusTreeModel::fileColumn).data().toString(), "GlyphsUnitTestSans3");
    ASSERT_EQ(model->rowCount(font), 1);
    const QModelIndex glyphs = model->index(0, 0, font);
    EXPECT_EQ(model->index(0, StatusTreeModel::fileColumn, font).data().toString(), "Glyphs");
    ASSERT_EQ(model->rowCount(glyphs), 2);
    // Listed in the font's glyph order, by glyph name.
    EXPECT_EQ(model->index(0, StatusTreeModel::fileColumn, glyphs).data().toString(), "A");
    EXPECT_EQ(model->index(1, StatusTreeModel::fileColumn, glyphs).data().toString(), "Adieresis");
    EXPECT_FALSE(editor->commitButton()->isEnabled());

    // Selecting a glyph shows its difference.
    editor->outlineView()->setCurrentIndex(model->index(0, StatusTreeModel::fileColumn, glyphs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.details()->fileName() == "A"; }, 300000));

    // Ticking A's checkbox stages exactly its file.
    ASSERT_TRUE(
        model->setData(model->index(0, StatusTreeModel::statusColumn, glyphs), Qt::Checked, Qt::CheckStateRole));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The index is built from the root again at each poll, since the status update may
            // change the rows. The wait reads listedState and not the check state role, because
            // the role already answers Checked from the click alone, before anything is written.
            const auto a = model->index(0, StatusTreeModel::statusColumn, model->index(0, 0, model->index(0, 0)));
            return listedState(*model, a) == Qt::Checked;
        },
        300000));
    // The glyph "A" is stored in the file "A_.glyph". ElementsAre demands the exact list, so it
    // would also fail if the font's other changed glyph had been staged along with it.
    EXPECT_THAT(cachedNames(), ::testing::ElementsAre(package + "/glyphs/A_.glyph"));
    // "git show :path" prints the version in the index. Being equal to the file on disk, it shows
    // that the whole change was staged.
    EXPECT_EQ(repository.git("show :" + package + "/glyphs/A_.glyph"), repository.read(package + "/glyphs/A_.glyph"));

    // A subject of blanks alone does not commit.
    int beeps = 0;
    // The counter is declared before the handler that refers to it, and the returned handle is
    // held to the end of the test.
    const auto beepHandler = installSystemBeepHandler([&] { ++beeps; });
    editor->commitSubjectField()->setText("   ");
    EXPECT_FALSE(editor->commitButton()->isEnabled());
    // The shortcut is sent to the field, so it arrives although the button is disabled. The commit
    // path must therefore refuse a blank subject itself, and it does so with one beep.
    QTest::keyClick(editor->commitSubjectField(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(repository.git("rev-list --count HEAD"), before);

    editor->commitSubjectField()->setText("Widen A");
    editor->commitDetailsTextView()->setPlainText("Seventeen units.");
    EXPECT_TRUE(editor->commitButton()->isEnabled());
    QTest::keyClick(editor->commitSubjectField(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return repository.git("rev-list --count HEAD") != before; }, 300000));
    // Git prints the message as subject, blank line and body, so the two fields must be joined by
    // exactly one empty line.
    EXPECT_EQ(repository.git("log -1 --format=%B"), "Widen A\n\nSeventeen units.\n");

    // The page then lists the other glyph alone, and the fields are empty.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // While the list is being refreshed the package may not be there, so the row count is
            // tested before any child is asked for. Waiting for "Adieresis" by name, and not just
            // for a count of one, makes sure the remaining row is the right one.
            if (model->rowCount() != 1) {
                return false;
            }
            const auto g = model->index(0, 0, model->index(0, 0));
            return model->rowCount(g) == 1 &&
                   model->index(0, StatusTreeModel::fileColumn, g).data().toString() == "Adieresis";
        },
        300000));
    EXPECT_TRUE(editor->commitSubjectField()->text().isEmpty());
    EXPECT_TRUE(editor->commitDetailsTextView()->toPlainText().isEmpty());
    EXPECT_FALSE(editor->commitButton()->isEnabled());

    // Stage All, then the placeholder of a clean working tree after a commit.
    editor->completeStagingButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cachedNames().size() == 1; }, 300000));
    EXPECT_THAT(cachedNames(), ::testing::ElementsAre(package + "/glyphs/A_dieresis.glyph"));
    // Git already reports the staged file, but the page learns of it from its own listing. The
    // button texts show that the listing has arrived; a click on the commit button before that
    // would meet a page that knows of nothing staged.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return editor->commitButton()->text() == "Create Version" &&
                   editor->completeStagingButton()->text() == "Unstage All";
        },
        300000));
    editor->commitSubjectField()->setText("Widen Adieresis");
    editor->commitButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->isPlaceholderShown(); }, 300000));
}

// Selecting rows of a glyph's structural diff, one after another, leaves the file list as wide as it was: the
// details' longer paths and values do not push it aside.
TEST_F(WorkingCopyPageTest, TheFileListKeepsItsWidthAsOutlineRowsAreSelected) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    const std::string package = "GlyphsUnitTestSans3.glyphspackage";
    commitFixture(fixtures, package);
    {
        const auto font = host::GSFont::open(repository.root() / package);
        const auto glyph = font->glyphForName("A");
        ASSERT_TRUE(glyph);
        for (const auto& layer : glyph->layers()) {
            // Fractions in the widths and a large shift of the nodes give the outline many changed
            // rows with long values, which is the content that could press on the file list.
            layer->setWidth(layer->width() + 17.25);
            moveNodes(*layer, QPointF(1109.75, -0.5));
        }
        font->save(repository.root() / package);
    }
    WorkingCopyViewController page(coordinatorFor(repository));
    // A narrow window, so that the details have little room to spare and any extra width they ask
    // for would have to come from the file list or from the window.
    page.resize(640, 600);
    page.show();
    auto* editor = page.editor();
    auto* model = editor->model();
    // The row count is checked first, so the child count is asked only once the package row
    // exists.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model->rowCount() == 1 && model->rowCount(model->index(0, 0)) == 1; }, 300000));
    const QModelIndex glyphs = model->index(0, 0, model->index(0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(glyphs) == 1; }, 300000));
    editor->outlineView()->setCurrentIndex(model->index(0, StatusTreeModel::fileColumn, glyphs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // There is no outline controller until a structural difference is shown, so the
            // pointer is tested before its model is asked for rows.
            return page.details()->outlineViewController() &&
                   page.details()->outlineViewController()->model()->rowCount() > 0;
        },
        300000));
    // The width measured next is the reference for the whole loop. Taken while the layout was
    // still moving, it would make later rows fail for no fault of theirs.
    ASSERT_TRUE(waitForWidgetsSettled(page));
    EXPECT_EQ(page.width(), 640) << "the details ask for no more than the window has";
    const int width = editor->width();
    auto* outline = page.details()->outlineViewController()->outlineView();
    int selected = 0;
    // indexBelow follows the rows as the tree shows them, into expanded children as well, so rows
    // of different depth and length are tried. The limit of 60 bounds the time for a glyph with
    // many changes.
    for (QModelIndex row = outline->model()->index(0, 0); row.isValid() && selected < 60;
         row = outline->indexBelow(row)) {
        if (!(row.flags() & Qt::ItemIsSelectable)) {
            continue;
        }
        outline->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        outline->setCurrentIndex(row);
        // A change in the details reaches the layout as posted events. They are handled here, so
        // that the width below is the one after the selection took effect.
        QCoreApplication::processEvents();
        ++selected;
        EXPECT_EQ(editor->width(), width) << "after selecting " << row.data().toString().toStdString();
    }
    // Without this the test would pass when the loop found no selectable row and compared nothing.
    EXPECT_GE(selected, 3);
}

/// The font info of a package committed with the family "Test" and a master "Regular".
struct CommittedFontInfo {
    std::string path = "Font.glyphspackage/fontinfo.plist";
    std::string head;

    // The text is read back from disk after the commit, so the edits start from exactly the
    // committed bytes. The repository is used only during construction and not kept.
    explicit CommittedFontInfo(const TemporaryRepository& repository) {
        writePackage(repository, "Font.glyphspackage", {"a"});
        repository.commitAll();
        head = repository.read(path);
    }
    /// The committed text with another family (quoted) and master name.
    std::string edited(const char* family, const char* master) const {
        std::string text = head;
        text.replace(text.find("\"Test\""), 6, family);
        text.replace(text.find("Regular"), 7, master);
        return text;
    }
};

TEST_F(WorkingCopyPageTest, StagingOnePartOfAFontInfoFileLeavesTheGuiThreadFree) {
    const CommittedFontInfo committed(repository);
    const std::string& info = committed.path;
    const auto edited = [&](const char* family, const char* master) { return committed.edited(family, master); };
    // Both the family and the master differ from the commit, so the file is listed as two parts,
    // Font and Masters, of which only one will be ticked.
    repository.write(info, edited("\"Changed\"", "Bold"));

    // Kept apart from the page, because the test must put its own write on the very queue the page
    // uses.
    const auto coordinator = coordinatorFor(repository);
    WorkingCopyViewController page(coordinator);
    page.show();
    auto* editor = page.editor();
    auto* model = editor->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto fontInfo = [&] { return model->index(0, 0, model->index(0, 0)); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 1 && model->rowCount(fontInfo()) == 2; }, 300000));
    const auto part = [&](int row, int column) { return model->index(row, column, fontInfo()); };
    EXPECT_EQ(part(0, StatusTreeModel::fileColumn).data().toString(), "Font");
    EXPECT_EQ(part(1, StatusTreeModel::fileColumn).data().toString(), "Masters");

    // The queue is held by a write that waits for the click to return: a click that waited on the queue would
    // keep it waiting until its time runs out.
    std::promise<void> clickReturned;
    // Answers true only if the promise was kept in time. If the click waited for the queue, the
    // line that keeps the promise would not be reached while this write is running; the wait would
    // run out after five minutes and the result would be false. share() makes the future copyable,
    // so the closure can be copied too.
    auto held = coordinator->queue().write([returned = clickReturned.get_future().share()](git::Repository&) {
        return returned.wait_for(std::chrono::minutes(5)) == std::future_status::ready;
    });
    ASSERT_TRUE(model->setData(part(1, StatusTreeModel::statusColumn), Qt::Checked, Qt::CheckStateRole));
    clickReturned.set_value();
    EXPECT_TRUE(held.result());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return listedState(*model, part(1, StatusTreeModel::statusColumn)) == Qt::Checked; }, 300000));
    // The two parts are rows of one file, so the second must keep its unticked box although the
    // file itself now counts as staged.
    EXPECT_EQ(part(0, StatusTreeModel::statusColumn).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    EXPECT_THAT(cachedNames(), ::testing::ElementsAre(info));
    const std::string staged = repository.git("show :" + info);
    // The index holds a text that never existed on disk: the committed family with the new master
    // name. That is what staging one part of a file means here.
    EXPECT_EQ(staged, edited("\"Test\"", "Bold"));

    // The same decision straight through the coordinator writes the same blob, from rows read after the reset.
    repository.git("reset -q");
    ASSERT_FALSE(finish(page.workingCopy()->updateStatus(false)));
    // The path down mirrors the rows above: the first root is the package, its first child the
    // font info, and child 1 the Masters part. Writing through the coordinator must give the blob
    // the checkbox gave, so the checkbox adds no rule of its own.
    testing::updateIndex(*coordinator, WorkingCopyEditor::stagingActions(
        {page.workingCopy()->rootStatusItems().front()->content().asListing()->front()->content().asListing()->at(1)},
        false));
    EXPECT_EQ(repository.git("show :" + info), staged);
    EXPECT_FALSE(finish(page.workingCopy()->updateStatus(true)));
}

// A tick on a part of a font-info file whose row was read before another program changed the file is refused in
// words that say what happened there, and nothing is staged: not a value the row never showed, and not the staging
// of a file committed meanwhile.
TEST(WorkingCopyPageRefusals, ATickOnARowOutdatedBehindThePageSaysWhatHappened) {
    struct Case {
        const char* name;
        const char* terminal; ///< run in a terminal after the rows were shown, if anything
        bool saved;           ///< the file saved again after the rows were shown
        const char* said;
        bool namesTheCommit;
    };
    // The two ways a row can become outdated. In the first the master name changes a second time,
    // from Bold to Black, so the row's value is no longer the file's. In the second the change is
    // committed, so there is no longer any difference to stage.
    const Case cases[] = {
        {"the file saved again", nullptr, true, "changed on disk", false},
        {"git commit -a", "commit -q -a -m Elsewhere", false, "was committed in another program", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new repository for each case, since the case before leaves its own commit or edit
        // behind.
        TemporaryRepository repository;
        const CommittedFontInfo committed(repository);
        repository.write(committed.path, committed.edited("\"Changed\"", "Bold"));

        WorkingCopyViewController page(coordinatorFor(repository));
        page.show();
        auto* model = page.editor()->model();
        const auto fontInfo = [&] { return model->index(0, 0, model->index(0, 0)); };
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return model->rowCount() == 1 && model->rowCount(fontInfo()) == 2; }, 300000));
        ASSERT_EQ(model->index(1, StatusTreeModel::fileColumn, fontInfo()).data().toString(), "Masters");

        if (c.terminal) {
            repository.git(c.terminal);
        }
        if (c.saved) {
            repository.write(committed.path, committed.edited("\"Changed\"", "Black"));
        }
        // Lists mode, blob id and stage of every index entry, so any staging at all changes this
        // text. It is read after the terminal command, because that commit changes the index
        // itself.
        const std::string indexBefore = repository.git("ls-files -s");
        // setData answers true although the tick will be refused: it reports that the request was
        // taken, and the refusal follows later as an alert.
        ASSERT_TRUE(model->setData(model->index(1, StatusTreeModel::statusColumn, fontInfo()), Qt::Checked,
                                   Qt::CheckStateRole));
        QMessageBox* alert = nullptr;
        // The condition also assigns the alert it finds. This works because the message box is a
        // child of the page and does not block the test while it is open.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (alert = page.findChild<QMessageBox*>()) != nullptr; }, 300000));
        const auto shown = (alert->text() + "\n" + alert->informativeText()).toStdString();
        EXPECT_THAT(shown, ::testing::HasSubstr(c.said));
        EXPECT_THAT(shown, ::testing::HasSubstr("the list was refreshed"));
        if (c.namesTheCommit) {
            // rev-parse ends its output with a line end and may give more than 7 characters where
            // 7 are ambiguous, so the text is cut to 7. The message must name both the commit and
            // its subject.
            EXPECT_THAT(shown,
                        ::testing::HasSubstr(repository.git("rev-parse --short=7 HEAD").substr(0, 7) + " “Elsewhere”"));
        }
        alert->close();
        EXPECT_EQ(repository.git("ls-files -s"), indexBefore) << "nothing staged";
    }
}

TEST_F(WorkingCopyPageTest, ACommitOfAnIndexEmptiedBehindThePageKeepsTheMessage) {
    const auto before = stageAChangeOfA();

    WorkingCopyViewController page(coordinatorFor(repository));
    page.show();
    auto* editor = page.editor();
    // The page must first believe that something is staged. Only then does the reset below make
    // its knowledge outdated, so that the commit passes the page's own check and meets the empty
    // index.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->stagingSetup().containsStaged; }, 300000));
    // Another program unstages everything before the page has listed it again.
    repository.git("reset -q");
    int beeps = 0;
    const auto beepHandler = installSystemBeepHandler([&] { ++beeps; });
    editor->commitSubjectField()->setText("Raise a");
    editor->commitDetailsTextView()->setPlainText("From one to two.");
    editor->createCommit();
    // The failed attempt must also correct the page: without any further action by the test, its
    // setup ends up with nothing staged.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->stagingSetup().containsStaged; }, 300000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return beeps > 0; }, 300000));
    ASSERT_TRUE(waitForEventsSettled()); // a second beep or a commit would have come by now

    EXPECT_EQ(repository.git("rev-list --count HEAD"), before);
    // Exactly one beep: the refusal must be heard, but the attempt and the refresh after it must
    // not each sound one.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(editor->commitSubjectField()->text().toStdString(), "Raise a");
    EXPECT_EQ(editor->commitDetailsTextView()->toPlainText().toStdString(), "From one to two.");
}

TEST_F(WorkingCopyPageTest, ACommitRefusedForAHeldIndexLockNamesTheLockAndKeepsMessageAndStage) {
    const auto before = stageAChangeOfA();
    // Git creates this file while it writes the index and refuses to write when it already exists,
    // so its presence alone stands for another program at work.
    const auto lock = repository.root() / ".git/index.lock";

    WorkingCopyViewController page(coordinatorFor(repository));
    page.show();
    auto* editor = page.editor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->stagingSetup().containsStaged; }, 300000));
    // Created only after the page has listed the staged file, so the lock meets the commit and not
    // the first listing.
    repository.write(".git/index.lock", ""); // another program is writing the index
    editor->commitSubjectField()->setText("Raise a");
    editor->commitDetailsTextView()->setPlainText("From one to two.");
    editor->createCommit();
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (alert = page.findChild<QMessageBox*>()) != nullptr; }, 300000));
    EXPECT_THAT((alert->text() + "\n" + alert->informativeText()).toStdString(), ::testing::HasSubstr(lock.string()));
    alert->close();

    EXPECT_EQ(repository.git("rev-list --count HEAD"), before);
    EXPECT_THAT(cachedNames(), ::testing::ElementsAre("a.txt"));
    // Together with the list of names this shows that the index still holds the staged version, so
    // the commit can be tried again once the lock is gone.
    EXPECT_EQ(repository.git("show :a.txt"), "2\n");
    EXPECT_TRUE(std::filesystem::exists(lock)) << "the other program's lock is left to it";
    EXPECT_EQ(editor->commitSubjectField()->text().toStdString(), "Raise a");
    EXPECT_EQ(editor->commitDetailsTextView()->toPlainText().toStdString(), "From one to two.");
}

TEST_F(WorkingCopyPageTest, ACommitWithoutAGitIdentityAsksForItOrSaysSoInWords) {
    struct Case {
        const char* name;
        bool withPrompt;
    };
    for (const Case& c : {Case{"the sheet asks, the identity is stored, the version made", true},
                          Case{"without a sheet, the alert says what is missing in words", false}}) {
        SCOPED_TRACE(c.name);
        TemporaryRepository fresh;
        fresh.write("a.txt", "1\n");
        fresh.commitAll();
        fresh.write("a.txt", "2\n");
        fresh.git("add a.txt");
        // Put in place only after the first commit has been made, and held to the end of the case,
        // so the page's commit runs under it. Its text is read again below, to see what the page
        // stored.
        const git::testing::GlobalIdentity noIdentity(""); // a fresh machine: Git knows no one
        // The name is answered with blanks around it, and the commit and the stored identity below
        // show it without them. The prompt is shared with the editor, so the test can read
        // afterwards what it was asked.
        auto prompt = std::make_shared<FakeIdentityPrompt>(IdentityPrompt::Entry{"  Ada Lovelace ", ""});

        WorkingCopyViewController page(coordinatorFor(fresh));
        if (c.withPrompt) {
            page.editor()->setIdentityPrompt(prompt);
        }
        page.show();
        auto* editor = page.editor();
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor->stagingSetup().containsStaged; }, 300000));
        editor->commitSubjectField()->setText("Raise a");
        editor->commitButton()->click();

        if (c.withPrompt) {
            // The subject is cleared only when the version has been made; in the other case, where
            // the commit is refused, it stays. An empty field is therefore the sign that prompt,
            // storing and commit are all done.
            ASSERT_TRUE(QTest::qWaitFor([&] { return editor->commitSubjectField()->text().isEmpty(); }, 300000));
            ASSERT_EQ(prompt->requests.size(), 1u);
            EXPECT_EQ(prompt->requests[0].userName, UserAccount::current().fullName) << "never the login name";
            EXPECT_EQ(prompt->requests[0].emailAddress, "");
            EXPECT_EQ(fresh.git("log -1 --format=%an%n%ae%n%s"), "Ada Lovelace\nuser@localhost\nRaise a\n");
            EXPECT_THAT(noIdentity.text(), ::testing::HasSubstr("name = Ada Lovelace"));
            EXPECT_EQ(page.findChild<QMessageBox*>(), nullptr);
        } else {
            QMessageBox* alert = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (alert = page.findChild<QMessageBox*>()) != nullptr; }, 300000));
            const auto shown = (alert->text() + "\n" + alert->informativeText()).toStdString();
            EXPECT_THAT(shown, ::testing::HasSubstr("Git does not know your name and email address yet."));
            EXPECT_THAT(shown, ::testing::HasSubstr("Settings ▸ Git"));
            // The alert is for a person, so neither an error number nor the name of a library
            // function or configuration key may show through in its text.
            for (const char* code : {"#", "(-3)", "git_signature_default", "user.name"}) {
                EXPECT_THAT(shown, ::testing::Not(::testing::HasSubstr(code)));
            }
            alert->close();
            EXPECT_EQ(fresh.git("rev-list --count HEAD"), "1\n");
            EXPECT_EQ(editor->commitSubjectField()->text().toStdString(), "Raise a");
        }
    }
}

/// The pixels of a widget close to a colour.
int pixelsNear(QWidget* widget, const QColor& color, int width) {
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        // The width is limited to the image's own, so a caller may pass more than the widget has
        // without reading outside the image.
        for (int x = 0; x < std::min(width, image.width()); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            count += std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green()) +
                                 std::abs(pixel.blue() - color.blue()) <
                             60
                         ? 1
                         : 0;
        }
    }
    return count;
}

// Find puts the insertion point in the filter field; its symbol fills (in the accent colour) while it holds
// text; the staged toggle shows a checkmark picture, filled while on, instead of a text.
TEST_F(WorkingCopyPageTest, TheFilterFieldIsFoundByFindAndShowsWhetherItFilters) {
    repository.write("notes.txt", "1");
    repository.commitAll();
    repository.write("notes.txt", "2");
    WorkingCopyViewController page(coordinatorFor(repository));
    page.show();
    // A widget has the keyboard focus only inside the active window, so without this hasFocus()
    // below could not become true.
    QApplication::setActiveWindow(&page);
    auto* editor = page.editor();
    auto* list = editor->findChild<QTreeView*>();
    ASSERT_NE(list, nullptr);
    // The shortcut is pressed with the focus in the list, so the test shows that Find moves the
    // focus from there and not that the field had it from the start.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(editor->filterField()->hasFocus());

    const QColor accent = editor->palette().color(QPalette::Highlight);
    // Only the first 30 pixel columns are counted, where the symbol is, so that accent-coloured
    // pixels further along the field do not count as a filled symbol.
    const int leading = 30;
    EXPECT_LT(pixelsNear(editor->filterField(), accent, leading), 3) << "an outlined symbol while empty";
    editor->filterField()->setText("note");
    EXPECT_GT(pixelsNear(editor->filterField(), accent, leading), 20) << "a filled accent symbol with text";
    editor->filterField()->clear();

    auto* toggle = editor->filterIsStagedToggle();
    EXPECT_TRUE(toggle->text().isEmpty() || toggle->toolButtonStyle() == Qt::ToolButtonIconOnly);
    ASSERT_FALSE(toggle->icon().isNull());
    // Taken while the toggle is off, to be compared with the picture when on: the icon itself must
    // change, and not only the button's background.
    const QImage off = toggle->icon().pixmap(16).toImage();
    EXPECT_LT(pixelsNear(toggle, accent, toggle->width()), 3);
    toggle->setChecked(true);
    EXPECT_NE(toggle->icon().pixmap(16).toImage(), off) << "checkmark.square.fill while on";
    EXPECT_GT(pixelsNear(toggle, accent, toggle->width()), 20);
    toggle->setChecked(false);
}

// Rows are dragged out as their files: one URL and path per draggable row, the working-tree path (also of a file
// only staged, and the new name of a moved one), never a deleted file; each dragged row carries its own label, the
// file's name in white on an accent-coloured capsule beside its icon.
TEST_F(WorkingCopyPageTest, RowsAreDraggedAsTheirFilesEachWithItsLabel) {
    for (const char* name : {"notes.txt", "Old.txt", "staged.txt", "Moved.txt"}) {
        repository.write(name, std::string(name) + "\n");
    }
    repository.commitAll();
    for (const char* name : {"notes.txt", "staged.txt"}) {
        repository.write(name, "changed\n");
    }
    // The four files now stand for four cases: changed but unstaged, deleted, changed and staged,
    // and moved in the index. Only the deleted one has no file left to drag.
    repository.remove("Old.txt");
    repository.git("add staged.txt");
    repository.git("mv Moved.txt Renamed.txt");

    WorkingCopyViewController page(coordinatorFor(repository));
    page.show();
    auto* model = page.editor()->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() >= 4; }, 300000));
    struct Case {
        const char* name; // as listed (a moved file by its new name)
        bool draggable;
    };
    const Case cases[] = {{"notes.txt", true}, {"Old.txt", false}, {"staged.txt", true}, {"Renamed.txt", true}};
    QModelIndexList rows;
    QStringList expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QModelIndex row;
        for (int i = 0; i < model->rowCount(); ++i) {
            const auto index = model->index(i, StatusTreeModel::fileColumn);
            // Looks for the name within the row's text and not for an equal text, so a row that
            // shows more than the bare name is still found. If several rows matched, the last
            // would be used.
            row = index.data().toString().contains(QString::fromLatin1(c.name)) ? index : row;
        }
        ASSERT_TRUE(row.isValid());
        rows << row;
        EXPECT_EQ(bool(model->flags(row) & Qt::ItemIsDragEnabled), c.draggable);
        // QAbstractItemModel hands a new object to the caller, who must delete it, hence the
        // unique_ptr. A row with nothing to drag answers null, in agreement with its missing drag
        // flag.
        const std::unique_ptr<QMimeData> one(model->mimeData({row}));
        EXPECT_EQ(one != nullptr, c.draggable);
        if (c.draggable) {
            const QString path = QString::fromStdString((repository.root() / c.name).string());
            expected << path;
            ASSERT_EQ(one->urls().size(), 1);
            EXPECT_EQ(one->urls().front(), QUrl::fromLocalFile(path));
            EXPECT_EQ(one->text(), path);
        }
    }
    const std::unique_ptr<QMimeData> all(model->mimeData(rows));
    ASSERT_TRUE(all);
    // Four rows go in and three URLs come out: a deleted file in a mixed selection is left out
    // without spoiling the drag of the others.
    EXPECT_EQ(all->urls().size(), 3);
    EXPECT_EQ(all->text(), expected.join(QLatin1Char('\n')));

    // The label: white text on the accent capsule, 16-point icon and paddings around the name.
    const QPalette palette = page.palette();
    const QFont font = page.font();
    const QImage label = FileListView::dragLabel(QIcon(), QStringLiteral("notes.txt"), font, palette, 1.0);
    const int nameWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("notes.txt"));
    // From left to right: 6 margin, 16 icon, 3 gap, 4 capsule padding, the name, 4 padding, 6
    // margin, so 39 plus the name. A name 52 pixels wide gives a label of 91. Two pixels are
    // allowed for rounding. The icon's room is kept even though the icon passed is null.
    EXPECT_NEAR(label.width(), 6 + 16 + 3 + 4 + nameWidth + 4 + 6, 2);
    const QColor accent = palette.color(QPalette::Active, QPalette::Highlight);
    int onCapsule = 0;
    int white = 0;
    for (int y = 0; y < label.height(); ++y) {
        // Starts behind margin, icon and gap, where the capsule begins, and stops before the right
        // margin, so only the capsule and its text are counted.
        for (int x = 6 + 16 + 3; x < label.width() - 6; ++x) {
            const QColor c = label.pixelColor(x, y);
            // Only fully opaque pixels of exactly the accent colour count, which leaves out the
            // smoothed edges of the capsule and of the letters. Each comparison adds 1 or 0.
            onCapsule += c.alpha() == 255 && c.rgb() == accent.rgb();
            white += c.alpha() == 255 && c.red() > 240 && c.green() > 240 && c.blue() > 240;
        }
    }
    EXPECT_GT(onCapsule, nameWidth) << "the capsule";
    EXPECT_GT(white, 10) << "the name in white";
    EXPECT_EQ(FileListView::dragLabel(QIcon(), QStringLiteral("notes.txt"), font, palette, 2.0).width(),
              2 * label.width())
        << "drawn at the screen's scale";
    auto* list = qobject_cast<FileListView*>(page.editor()->outlineView());
    ASSERT_TRUE(list);
    const QPixmap dragged = list->dragPixmap(rows);
    // The pixmap's height is in device pixels, so it is divided by its ratio before it is compared
    // with a label drawn at scale 1. The deleted file among the four rows gets no label.
    EXPECT_EQ(qRound(dragged.height() / dragged.devicePixelRatio()), 3 * label.height()) << "one label per file";
}

// The details say what is selected when it is no single file: nothing, several rows, a folder, a Glyphs package,
// or a font-info file shown as its parts; a single file replaces the placeholder with the file pane.
TEST_F(WorkingCopyPageTest, TheDetailsPlaceholdersSayWhatIsSelected) {
    writePackage(repository, "Sans.glyphspackage", {"A", "B"});
    repository.write("docs/notes.txt", "1");
    repository.write("readme.txt", "1");
    repository.commitAll();
    // The third glyph and the rewritten font info both change the package, so it is listed with a
    // font-info row of its own, which the test selects later.
    writePackage(repository, "Sans.glyphspackage", {"A", "B", "C"});
    repository.write("Sans.glyphspackage/fontinfo.plist",
                     "{\n.formatVersion = 3;\nfamilyNames = \"Test Sans\";\nfontMaster = (\n{\nid = m01;\nname = "
                     "Regular;\n}\n);\nunitsPerEm = 1000;\n}\n");
    repository.write("docs/notes.txt", "2");
    repository.write("readme.txt", "2");

    WorkingCopyViewController page(coordinatorFor(repository));
    page.resize(1000, 600);
    page.show();
    auto* editor = page.editor();
    auto* model = editor->model();
    auto* list = editor->outlineView();
    auto* details = page.details();
    // Answers an invalid index when there is no such row, so it can serve as the condition of a
    // wait as well as a lookup.
    const auto rowNamed = [&](const QModelIndex& parent, const QString& name) {
        for (int i = 0; i < model->rowCount(parent); ++i) {
            const auto index = model->index(i, StatusTreeModel::fileColumn, parent);
            if (index.data().toString() == name) {
                return index;
            }
        }
        return QModelIndex();
    };
    const auto names = [&](const QModelIndex& parent) {
        std::vector<std::string> shown;
        for (int i = 0; i < model->rowCount(parent); ++i) {
            shown.push_back(model->index(i, StatusTreeModel::fileColumn, parent).data().toString().toStdString());
        }
        return shown;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNamed({}, "Sans").isValid(); }, 300000))
        << ::testing::PrintToString(names({}));

    using Placeholder = WorkingCopyDetails::Placeholder;
    // Waits for the state first, then checks what a person would see: the placeholder view exists,
    // is not hidden within the details, and bears the text that belongs to the state.
    const auto shows = [&](Placeholder placeholder) {
        const bool shown = QTest::qWaitFor([&] { return details->shownPlaceholder() == placeholder; }, 300000);
        auto* view = details->findChild<PlaceholderView*>();
        return shown && view && view->isVisibleTo(details) &&
               view->textLabel()->text() == WorkingCopyDetails::placeholderText(placeholder);
    };
    // Clears first, then adds whole rows one at a time, so the same helper gives no, one or
    // several selected rows.
    const auto select = [&](const QModelIndexList& rows) {
        list->selectionModel()->clearSelection();
        for (const auto& row : rows) {
            list->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    };
    EXPECT_TRUE(shows(Placeholder::noFileSelected));
    EXPECT_EQ(WorkingCopyDetails::placeholderText(Placeholder::noFileSelected), "No File Selected");

    const auto package = rowNamed({}, "Sans");
    select({package});
    EXPECT_TRUE(shows(Placeholder::glyphspackageContainsChanges));
    EXPECT_EQ(WorkingCopyDetails::placeholderText(Placeholder::glyphspackageContainsChanges),
              "Glyphs Package Contains Changes");
    select({rowNamed({}, "docs")});
    EXPECT_TRUE(shows(Placeholder::folderContainsChanges));
    EXPECT_EQ(WorkingCopyDetails::placeholderText(Placeholder::folderContainsChanges), "Folder Contains Changes");
    select({rowNamed({}, "docs"), rowNamed({}, "readme.txt")});
    EXPECT_TRUE(shows(Placeholder::multipleFilesSelected));
    EXPECT_EQ(WorkingCopyDetails::placeholderText(Placeholder::multipleFilesSelected), "Multiple Files Selected");
    // In a tree view the children hang under column 0, while rowNamed answers an index of the file
    // column. Expanding or searching below must therefore start from the sibling in column 0.
    list->expand(package.siblingAtColumn(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowNamed(package.siblingAtColumn(0), "Font Info").isValid(); }, 300000))
        << ::testing::PrintToString(names(package.siblingAtColumn(0)));
    select({rowNamed(package.siblingAtColumn(0), "Font Info")});
    EXPECT_TRUE(shows(Placeholder::fileContainsChanges));
    EXPECT_EQ(WorkingCopyDetails::placeholderText(Placeholder::fileContainsChanges), "File Contains Changes");

    select({rowNamed({}, "readme.txt")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !details->shownPlaceholder(); }, 300000)) << "the file pane";
    select({});
    EXPECT_TRUE(shows(Placeholder::noFileSelected)) << "cleared again";
}

TEST_F(WorkingCopyPageTest, FilterSpaceBarAndContextMenuActOnTheListedRows) {
    repository.write("notes.txt", "1");
    repository.write("Old.txt", "1");
    repository.write("sub/Deep File.txt", "1");
    repository.commitAll();
    repository.write("notes.txt", "2");
    repository.remove("Old.txt");
    repository.write("sub/Deep File.txt", "2");

    WorkingCopyViewController page(coordinatorFor(repository));
    page.show();
    auto* editor = page.editor();
    auto* model = editor->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount() == 3; }, 300000));
    const auto names = [&] {
        std::vector<std::string> shown;
        for (int row = 0; row < model->rowCount(); ++row) {
            shown.push_back(model->index(row, StatusTreeModel::fileColumn).data().toString().toStdString());
        }
        return shown;
    };
    EXPECT_THAT(names(), ::testing::ElementsAre("notes.txt", "Old.txt", "sub"));

    // The filter keeps the folder of a matching file, and matches paths as well as names, ignoring case.
    editor->filterField()->setText("  DEEP ");
    EXPECT_THAT(names(), ::testing::ElementsAre("sub"));
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 1);
    editor->filterIsStagedToggle()->setChecked(true);
    // Both filters apply together. Nothing is staged yet, so even the file that matches the text
    // is dropped, and its folder with it.
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_TRUE(editor->isPlaceholderShown());
    EXPECT_EQ(editor->placeholderView()->textLabel()->text(), "No Matching Files");
    editor->filterIsStagedToggle()->setChecked(false);
    editor->filterField()->clear();
    EXPECT_EQ(model->rowCount(), 3);

    // The context menu of the deleted file: nothing to open or show, but its path can be copied.
    const auto menuTexts = [&](int row) {
        std::vector<std::string> texts;
        for (auto* action : editor->contextMenu(model->index(row, StatusTreeModel::fileColumn))->actions()) {
            if (!action->isSeparator()) {
                // A disabled entry is marked in the text, so one list comparison checks the
                // wording, the order and the enabled state together.
                texts.push_back(action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
            }
        }
        return texts;
    };
    EXPECT_THAT(menuTexts(1), ::testing::ElementsAre("Open File (off)", "Open File With (off)", "Show in Finder (off)",
                                                     "Copy “Old.txt” as Pathname"));
    EXPECT_THAT(menuTexts(0), ::testing::ElementsAre("Open File", "Open File With", "Show in Finder",
                                                     "Copy “notes.txt” as Pathname"));
    // "Open File With" carries one submenu for the editor's life, holding the files of the last menu built.
    const auto openWithMenu = [&](int row) -> QMenu* {
        for (auto* action : editor->contextMenu(model->index(row, StatusTreeModel::fileColumn))->actions()) {
            if (action->menu()) {
                return action->menu();
            }
        }
        return nullptr;
    };
    auto* appMenu = dynamic_cast<RepresentedObjectMenu*>(openWithMenu(0));
    ASSERT_TRUE(appMenu);
    EXPECT_EQ(appMenu->representedObject.toStringList(),
              QStringList{QString::fromStdString((repository.root() / "notes.txt").string())});
    EXPECT_EQ(openWithMenu(0), appMenu);
    // Copying the path is the last entry of the menu, as the lists above show, so it is reached
    // from the back.
    editor->contextMenu(model->index(0, StatusTreeModel::fileColumn))->actions().back()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), (repository.root() / "notes.txt").string());

    // The space bar stages the selected unstaged rows.
    editor->outlineView()->setFocus();
    // The selection spans rows 0 and 1 in both columns, so it includes the deleted file: staging
    // it puts its removal into the index.
    editor->outlineView()->selectionModel()->select(
        QItemSelection(model->index(0, 0), model->index(1, StatusTreeModel::fileColumn)),
        QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(editor->outlineView(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cachedNames().size() == 2; }, 300000));
    // Git sorts index paths by their bytes, and capitals come before small letters, so "Old.txt"
    // precedes "notes.txt" here although the page lists them the other way round.
    EXPECT_THAT(cachedNames(), ::testing::ElementsAre("Old.txt", "notes.txt"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model->index(0, 0).data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked; }, 300000));
    // Again on the same (now staged) rows: unstaged.
    editor->outlineView()->selectionModel()->select(
        QItemSelection(model->index(0, 0), model->index(1, StatusTreeModel::fileColumn)),
        QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(editor->outlineView(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cachedNames().empty(); }, 300000));

    // A folder that appears is shown expanded down to its files; a folder the designer collapsed stays collapsed.
    editor->outlineView()->collapse(model->index(2, 0));
    repository.write("new/inner/File.txt", "1");
    repository.write("sub/Other.txt", "1");
    // The update is run to its end here, so the rows can be read straight away without polling.
    EXPECT_FALSE(finish(page.workingCopy()->updateStatus(false)));
    ASSERT_EQ(model->rowCount(), 4);
    // "new" is listed before "notes.txt", so it takes row 0 and moves the other rows down by one;
    // "sub", which was row 2, is row 3 in the last check.
    const QModelIndex added = model->index(0, 0);
    ASSERT_EQ(added.sibling(0, StatusTreeModel::fileColumn).data().toString(), "new");
    EXPECT_TRUE(editor->outlineView()->isExpanded(added));
    EXPECT_TRUE(editor->outlineView()->isExpanded(model->index(0, 0, added)));
    EXPECT_FALSE(editor->outlineView()->isExpanded(model->index(3, 0)));
}

} // namespace
} // namespace quorvel
