/*
 * Tests the comparison command from its menus to the written proof. The option tests build menus
 * from a font and read the choice back through the pickers. The flow tests commit a font to a
 * temporary repository, open it as a document, link a session to it and run the command on the
 * commit's record, with the font exporter, the launcher and the beep replaced by hooks. The save
 * panel is either a hook that answers at once or the real dialog, driven by a timer while the flow
 * waits in the event loop.
 */
#include "Quorvel/coordinator/GitCoordinator.hpp"

#include <fstream>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include "Quorvel/core/Session.hpp"
#include "Quorvel/proofer/FontProoferComparison.hpp"
#include "Quorvel/proofer/FontProoferOptions.hpp"
#include "Quorvel/proofer/ProofWriter.hpp"
#include "Quorvel/proofer/tests/ProoferTestSupport.hpp"
#include "Quorvel/ui-kit/Beep.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSInstance.hpp"
#include "host/shell/GSApplication.hpp"
#include "host/shell/GSDocument.hpp"
#include "testing/ApplicationEnd.hpp"
#include "testing/EventLoop.hpp"
#include "testing/TemporaryFolder.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel::proofer {
namespace {

namespace fs = std::filesystem;
using proofer::testing::makeSans;
using proofer::testing::pythonJSON;
using proofer::testing::sansText;

// Flattens a menu into strings that one comparison can check: separators become dashes, headings
// are marked, and an indentation level counts as two spaces.
std::vector<std::string> titles(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) {
        result.push_back(entry.kind == MenuEntry::Kind::separator
                             ? "---"
                             : std::string(entry.indentation * 2, ' ') + entry.displayTitle() +
                                   (entry.kind == MenuEntry::Kind::heading ? " (heading)" : ""));
    }
    return result;
}

TEST(FontProoferOptions, TheStyleMenuOffersTheChoicesThenEveryMasterAndInstance) {
    const auto font = makeSans(R"(,
{name = Var; type = variable; userData = {fpID = "fp-var";};},
{exports = 0; name = OffVar; type = variable; userData = {fpID = "fp-offvar";};})");
    // Bold is passed as the current master, which is why the first entry names it and not Light,
    // the font's first master.
    const auto menu = makeStyleMenu(*font, font->fontMasters()[1]);
    EXPECT_EQ(titles(menu),
              (std::vector<std::string>{"Current Master \u2014 Bold", "---", "All Masters", "All Instances",
                                        "All Active Instances", "---", "Masters (heading)", "  Light", "  Bold", "---",
                                        "Instances (heading)", "  Light", "  Regular \u2014 Inactive", "  Bold",
                                        "  Var \u2014 Variable", "  OffVar \u2014 Inactive \u2014 Variable"}));
    FontProoferOptions options;
    options.setStyleMenu(menu);
    auto* picker = options.stylePicker();
    // Nothing has been picked yet, so this also fixes the preselection: a newly set menu stands on
    // its first entry.
    EXPECT_EQ(options.exportProfile()->kind, ExportProfile::Kind::selectedMaster);
    // Headings cannot be chosen.
    auto* model = picker->model();
    for (int row = 0; row < picker->count(); ++row) {
        if (picker->itemText(row).startsWith("Masters") || picker->itemText(row).startsWith("Instances")) {
            EXPECT_FALSE(model->flags(model->index(row, 0)) & Qt::ItemIsEnabled) << row;
        }
    }
    // The picker indents by four spaces a level, unlike `titles`. An instance is called Bold too,
    // but `findText` returns the first match, and the masters come first.
    picker->setCurrentIndex(picker->findText("    Bold"));
    const auto chosen = options.exportProfile();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->kind, ExportProfile::Kind::master);
    EXPECT_EQ(chosen->master, font->fontMasters()[1]);
}

TEST(FontProoferOptions, TheContentMenuOffersTheEditViewTextTheDefaultAndTheSampleTexts) {
    const auto font = makeSans();
    QVariantList samples;
    // The first newlines are real and split the text into two paragraphs; the last one is a
    // backslash followed by n, which the menu must turn into a line break. The second sample has
    // no text and the third is empty, so neither gives an entry.
    samples << QVariantMap{{"name", "Pangram"}, {"text", "/a/b\n\n/a //\\nnext"}}
            << QVariantMap{{"name", "Unnamed only"}} << QVariantMap{};
    // Thirty characters with a line break inside. The title shows the first 25, a to y, followed
    // by an ellipsis.
    const std::string thirty = "abcdefghijklmnopqrstuvwxyz\nABC";
    const auto menu = makeContentMenu(thirty, samples, *font);
    EXPECT_EQ(titles(menu), (std::vector<std::string>{"Current Text \u2014 \u201cabcdefghijklmnopqrstuvwxy\u2026\u201d",
                                                      "\u201cHello World!\u201d", "---", "Pangram", "  \u201cab\u201d",
                                                      "  \u201ca/ next\u201d"}));
    EXPECT_EQ(menu[0].representedObject.toString().toStdString(), thirty); // the whole text goes into the proof
    // The named entry carries the whole converted text, while the indented entries below it carry
    // one paragraph each.
    EXPECT_EQ(menu[3].representedObject.toString().toStdString(), "ab\n\na/\nnext");
    EXPECT_EQ(menu[5].representedObject.toString().toStdString(), "a/\nnext");

    // One element that is no dictionary of texts drops every sample text; no edit view drops the current text.
    QVariantList malformed = samples;
    malformed << QVariant(42);
    EXPECT_EQ(titles(makeContentMenu("", malformed, *font)), (std::vector<std::string>{"\u201cHello World!\u201d"}));
    EXPECT_EQ(titles(makeContentMenu("", QVariant(), *font)), (std::vector<std::string>{"\u201cHello World!\u201d"}));

    FontProoferOptions options;
    options.setContentMenu(menu);
    options.contentPicker()->setCurrentIndex(3);
    EXPECT_EQ(options.proofContent(), "ab\n\na/\nnext");
    // With no entries there is no choice to read, and the content falls back to the default text.
    options.setContentMenu({});
    EXPECT_EQ(options.proofContent(), "Hello World!");
    EXPECT_EQ(displayForm("line\nbreak", 40), "line break");
}

using quorvel::testing::waitUntil;

// Counts the direct children of the folder, subfolders included, without descending into them.
std::size_t entryCount(const fs::path& folder) {
    return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Sets up one committed font, its open document and a linked session for each test. The hooks are
// held as members, so they stay installed for the whole test and are released with the fixture.
class ComparisonFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        repository.write("Fonts/Sans.glyphs", sansText());
        repository.commitAll("first");
        fs::create_directories(proofs.path / "Proofs");
        document = host::GSApplication::shared().openDocument(repository.root() / "Fonts" / "Sans.glyphs", true);
        ASSERT_TRUE(document);
        session = core::Session::make();
        session->link(document);
        // Linking does not provide the coordinator at once; the record can be loaded only after it
        // has appeared.
        ASSERT_TRUE(waitUntil([&] { return session->coordinator() != nullptr; }));
        // The repository has a single commit, so the first record is the one under test.
        record = session->coordinator()
                     ->loadRecords(*RelativeFilePath::checked("Fonts/Sans.glyphs"), std::nullopt, 5)
                     .result()
                     .front();
        // Stands in for the real font export: it writes a small file holding the instance's name
        // and returns its path, which is enough to follow the file into the fonts folder.
        exporter = installProofInstanceExporter([](const InstanceExportJob& job) {
            const auto file = fs::path(std::string(job.exportFolder.bytes())) / ("Sans-" + job.tag + ".otf");
            std::ofstream(file) << job.instanceName;
            return file.string();
        });
        // Reports that Font Proofer is not installed, so no test starts a program. The empty
        // `open` would throw if it were called.
        launcher = installFontProoferLauncher(FontProoferLauncher{[] { return std::nullopt; }, {}});
        beepHandler = installSystemBeepHandler([this] { ++beeps; });
    }
    void TearDown() override {
        // The session goes before the document it is linked to. The document is checked because a
        // failed SetUp can leave it null.
        session.reset();
        if (document) {
            host::GSApplication::shared().closeDocument(*document, false);
        }
        // Objects passed to `deleteLater` go away only when this event is delivered, and no event
        // loop runs between the tests to do that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The repository folder goes next: no read of it may still be under way.
        quorvel::testing::finishBackgroundWork();
    }

    /// Answers `file` from the panel after choosing the style item titled `style`.
    void choose(std::optional<fs::path> file, QString style = QStringLiteral("All Masters")) {
        panel = installProofSavePanel([this, file, style](QWidget*, const QString& message, const QString& prompt,
                                                          const QString& proposed, FontProoferOptions& options) {
            panelTexts = {message.toStdString(), prompt.toStdString(), proposed.toStdString()};
            options.stylePicker()->setCurrentIndex(options.stylePicker()->findText(style));
            options.arrangementPicker()->setCurrentIndex(1);
            return file;
        });
    }

    // Runs the command to its end while events keep being processed. `done` is set after the
    // await, so a command that throws or never finishes fails the wait.
    void runFlow() {
        bool done = false;
        // The coroutine reaches its captures through this closure, so the closure needs a name
        // that outlives the wait; a temporary would be gone once the task is created.
        auto body = [&]() -> QCoro::Task<void> {
            co_await compareRecordInFontProofer(session, *record);
            done = true;
        };
        auto task = body();
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    git::testing::TemporaryRepository repository;
    quorvel::testing::TemporaryFolder proofs;
    std::shared_ptr<host::GSDocument> document;
    std::shared_ptr<core::Session> session;
    std::optional<Record> record;
    std::vector<std::string> panelTexts;
    int beeps = 0;
    // Members are destroyed in reverse order, so the hooks that use `this` are released before the
    // data they write to.
    HookInstallation exporter;
    HookInstallation launcher;
    HookInstallation panel;
    HookInstallation beepHandler;
};

TEST_F(ComparisonFlowTest, AVersionsMastersAreExportedBesideTheOpenFontsMasters) {
    fs::create_directories(proofs.path / "Proofs" / "Proofs Proof Fonts");
    choose(proofs.path / "Proofs" / "Sans-x.proof");
    runFlow();
    const auto shortID = record->commit.id.displayCode();
    // The proposed name is built from the family and the commit's short ID; the panel's answer,
    // Sans-x.proof, is used instead of it.
    EXPECT_EQ(panelTexts, (std::vector<std::string>{"Create a new Font\u00a0 Proofer proof comparing the current "
                                                    "version and the selected version.",
                                                    "Create Proof", "Sans-" + shortID + ".proof"}));
    const auto proof = proofs.path / "Proofs" / "Sans-x.proof";
    ASSERT_TRUE(fs::exists(proof));
    const auto fonts = proofs.path / "Proofs" / "Proofs Proof Fonts 2"; // the first name was taken
    // An exported style has a file path and a current master the ID of its source, so the list
    // shows both kinds. The order matters: m01 is followed by the exported Light, then m02 by the
    // exported Bold.
    EXPECT_EQ(pythonJSON(proof, "[s.get('filePath', s.get('fontProjectStyle', {}).get('id')) "
                                "for s in d['fonts']['styles']]"),
              "[\"m01\", \"" + fonts.string() + "/Sans-M0-" + shortID + "-M0.otf\", \"m02\", \"" + fonts.string() +
                  "/Sans-M1-" + shortID + "-M1.otf\"]");
    EXPECT_EQ(pythonJSON(proof, "d['sections'][0]['design']['styleArrangement']"), "\"columns\"");
    EXPECT_EQ(pythonJSON(proof, "d['sections'][0]['content']"), "\"Hello World!\"");
    EXPECT_TRUE(fs::exists(fonts / ("Sans-M0-" + shortID + "-M0.otf")));
    // The status must be back to idle, or the window would go on showing the export as running.
    EXPECT_TRUE(session->status()->state().isIdle());
}

// The save panel adds ".proof" to a name typed without it, and the exported styles carry the committer's date as
// the long date and the standard time.
TEST_F(ComparisonFlowTest, TheSavePanelAddsTheProofExtensionAndStylesCarryTheDate) {
    struct Case {
        const char* typed;
        const char* saved;
    };
    for (const auto& c :
         {Case{"Typed", "Typed.proof"}, Case{"Sans.v2", "Sans.v2.proof"}, Case{"Kept.proof", "Kept.proof"}}) {
        SCOPED_TRACE(c.typed);
        // No panel hook is installed here, so the real dialog opens while `runFlow` waits; the
        // timer looks for it every 10 ms and fills it in.
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (auto* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                if (!dialog || !dialog->isVisible()) {
                    continue;
                }
                // Stopped before the dialog is accepted, so that a later tick does not fill it in
                // again.
                answer.stop();
                auto* options = dialog->findChild<FontProoferOptions*>();
                ASSERT_TRUE(options);
                options->stylePicker()->setCurrentIndex(
                    options->stylePicker()->findText(QStringLiteral("All Masters")));
                dialog->setDirectory(QString::fromStdString((proofs.path / "Proofs").string()));
                dialog->selectFile(QString::fromUtf8(c.typed));
                // `QFileDialog` declares `accept` protected, so it is called by name through the
                // meta-object.
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
        answer.start();
        runFlow();
        EXPECT_TRUE(fs::exists(proofs.path / "Proofs" / c.saved));
    }
    EXPECT_EQ(withProofExtension("/p/Sans"), fs::path("/p/Sans.proof"));

    // A copy gets a fixed time, as the real commit's time differs from run to run. 15:53:07 in UTC
    // reads 3:53:07 PM, with a narrow no-break space before PM.
    auto dated = *record;
    dated.commit.committer.time = std::chrono::sys_days(std::chrono::year(2025) / 6 / 26) + std::chrono::hours(15) +
                                  std::chrono::minutes(53) + std::chrono::seconds(7);
    EXPECT_EQ(committerDateText(dated, {"en_US", "UTC"}), "June 26, 2025 at 3:53:07\u202fPM");
}

// The save panel asks before replacing the proof it writes. A name typed with a dot ("Lexend-v1.2") got no
// default suffix from the dialog, which therefore asked nothing, and the flow then replaced "Lexend-v1.2.proof".
TEST_F(ComparisonFlowTest, TheSavePanelAsksBeforeReplacingTheProofItWrites) {
    struct Case {
        const char* name;
        const char* typed;
        const char* existing;
        QMessageBox::StandardButton answer; // NoButton: no question is expected
        const char* saved;                  // the proof written, "" for none
    };
    // The first two rows differ only in the answer. In the last one a file has the typed name but
    // not the name to be written, so no question may come and that file must survive.
    const Case cases[] = {
        {"a name with a dot, kept", "Lexend-v1.2", "Lexend-v1.2.proof", QMessageBox::No, ""},
        {"a name with a dot, replaced", "Lexend-v1.2", "Lexend-v1.2.proof", QMessageBox::Yes, "Lexend-v1.2.proof"},
        {"a name without a dot, kept", "Lexend", "Lexend.proof", QMessageBox::No, ""},
        {"only the typed name exists", "Lexend-v1.2", "Lexend-v1.2", QMessageBox::NoButton, "Lexend-v1.2.proof"},
    };
    const std::string earlier = "an earlier proof\n";
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto folder = proofs.path / "Proofs";
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream(folder / test.existing) << earlier;
        QStringList questions;
        bool typed = false;
        QTimer driver;
        driver.setInterval(10);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            for (auto* widget : QApplication::topLevelWidgets()) {
                // Message boxes are looked for first: the file dialog stays visible behind its
                // question, and the loop below would reject it before the question was answered.
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    questions << box->text();
                    // An unexpected question is answered No, so that the flow ends and the check
                    // on `questions` reports it instead of the test hanging.
                    box->button(test.answer == QMessageBox::NoButton ? QMessageBox::No : test.answer)->click();
                    return;
                }
            }
            for (auto* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                if (!dialog || !dialog->isVisible()) {
                    continue;
                }
                if (typed) {
                    dialog->reject(); // still open after the answer kept the file
                    return;
                }
                // Set before the dialog is filled in, so the next tick that finds it still open
                // without a question cancels it.
                typed = true;
                auto* options = dialog->findChild<FontProoferOptions*>();
                ASSERT_TRUE(options);
                options->stylePicker()->setCurrentIndex(
                    options->stylePicker()->findText(QStringLiteral("All Masters")));
                dialog->setDirectory(QString::fromStdString(folder.string()));
                dialog->selectFile(QString::fromUtf8(test.typed));
                // Queued, so that this handler returns first. `accept` can stay in the question's
                // event loop, and Qt does not fire a timer again while its own handler is running,
                // so nobody would answer.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                return;
            }
        });
        driver.start();
        runFlow();
        driver.stop();

        if (test.answer == QMessageBox::NoButton) {
            EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();
        } else {
            ASSERT_EQ(questions.size(), 1);
            EXPECT_TRUE(questions.front().contains(QString::fromUtf8(test.existing)))
                << questions.front().toStdString();
        }
        // The earlier content must be intact exactly when the written proof is a different file.
        // In the second row both names are Lexend-v1.2.proof, so the content must have changed.
        // The `std::string` makes this a comparison of text, not of pointers.
        EXPECT_EQ(quorvel::testing::readFile(folder / test.existing) == earlier,
                  test.existing != std::string(test.saved));
        if (*test.saved) {
            EXPECT_NE(pythonJSON(folder / test.saved, "d['sections'][0]['content']"), "");
        } else {
            // One entry also means that no fonts folder was left behind.
            EXPECT_EQ(entryCount(folder), 1u) << "nothing but the earlier proof";
        }
    }
}

TEST_F(ComparisonFlowTest, ACancelledPanelOrAnUnusableChoiceEndsQuietly) {
    choose(std::nullopt);
    runFlow();
    choose(fs::path("/root-proof.proof")); // a proof in the root has no folder to name its fonts after
    runFlow();
    // `findText` matches whole titles, so this finds the heading and not "All Masters". Setting
    // the index from code selects it although a user could not.
    choose(proofs.path / "Proofs" / "Sans.proof", QStringLiteral("Masters")); // a heading holds no choice
    runFlow();
    EXPECT_TRUE(fs::is_empty(proofs.path / "Proofs"));
    EXPECT_FALSE(fs::exists("/root-proof.proof"));
    EXPECT_EQ(beeps, 0);
}

TEST_F(ComparisonFlowTest, AnInstanceWithoutFontProoferIDFailsEvenWhenOnlyMastersAreCompared) {
    // Removed from the open font only; the committed version keeps its ID. The choice is "All
    // Masters", so Regular itself would not be part of the proof.
    document->font()->instances()[1]->removeUserDataForKey("fpID");
    choose(proofs.path / "Proofs" / "Sans.proof");
    runFlow();
    // The failure comes before anything is put in place: neither the document nor its fonts folder
    // may exist.
    EXPECT_FALSE(fs::exists(proofs.path / "Proofs" / "Sans.proof"));
    EXPECT_FALSE(fs::exists(proofs.path / "Proofs" / "Proofs Proof Fonts"));
    // The flow has already ended while its alert is still showing. It may not be the active modal
    // widget, so the visible message boxes are searched as well.
    auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!alert) {
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                alert = box;
            }
        }
    }
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("Regular"))) << alert->text().toStdString();
    // Closed so that later tests, which look through the top-level windows for message boxes, do
    // not come across it.
    alert->close();
}

TEST_F(ComparisonFlowTest, AnUnsavedDocumentBeepsAndShowsNoPanel) {
    bool panelShown = false;
    // Held in a local, so this panel is removed when the test ends; it records being asked and
    // answers as if cancelled.
    const auto refusingPanel =
        installProofSavePanel([&](QWidget*, const QString&, const QString&, const QString&, FontProoferOptions&) {
            panelShown = true;
            return std::optional<fs::path>();
        });
    // This document was made from a font in memory and has no file, so there is nothing to compare
    // the record with.
    auto untitled = host::GSDocument::untitled(makeSans());
    session->link(untitled);
    runFlow();
    EXPECT_FALSE(panelShown);
    EXPECT_EQ(beeps, 1);
    // Links the fixture's document again, so that TearDown finds the session as SetUp left it.
    session->link(document);
}

} // namespace
} // namespace quorvel::proofer
