/*
 * Checks the built-in release notes, the view that shows them, its translation run and the shared
 * window around it. The content tests read the notes as plain data; the view and window tests
 * first put a fake translation service in force, then show the view and drive it by clicks, keys,
 * calls or notifications. With no gate set the fake answers without waiting, so a whole run is
 * over when the click returns and its results can be checked at once. Tests that hold a run set a
 * gate and use the event loop after opening it. The window tests work on one shared controller, so
 * what one leaves behind reaches the next.
 */
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

#include "Quorvel/about/InlineMarkdown.hpp"
#include "Quorvel/about/ReleaseNotes.hpp"
#include "Quorvel/about/ReleaseNotesWindowController.hpp"
#include "Quorvel/about/tests/FakeTranslationService.hpp"
#include "Quorvel/about/tests/Screenshot.hpp"
#include "Quorvel/ui-kit/Beep.hpp"
#include "host/NotificationCenter.hpp"
#include "testing/EventsSettled.hpp"

namespace quorvel::about {
namespace {

using testing::FakeTranslationService;
using testing::ScopedTranslationService;
using Note = ReleaseNotes::VersionView::Note;

// Adds up the notes of all versions; an empty list gives 0.
std::size_t noteCount(const std::vector<ReleaseNotes::VersionView>& versions) {
    std::size_t count = 0;
    for (const auto& version : versions) {
        count += version.notes.size();
    }
    return count;
}

TEST(ReleaseNotesContent, FifteenVersionsNewestFirstWithUniqueNumbersAndOneToSixNotes) {
    const auto& versions = ReleaseNotes::builtInVersions();
    // Stops the test here on a wrong count, because front(), back() and the fixed index 7 below
    // need the entries to exist.
    ASSERT_EQ(versions.size(), 15u);
    EXPECT_EQ(versions.front().version, QStringLiteral("0.11.1"));
    EXPECT_EQ(versions.front().date, 1750953187);
    EXPECT_EQ(versions.back().version, QStringLiteral("0.9.0"));
    const std::vector<Note> beta{Note{QStringLiteral("Initial public beta."), std::nullopt}};
    EXPECT_EQ(versions.back().notes, beta);
    // The totals 15 and 39 come back in the translation tests as the number of batches and of
    // requests, so a new release changes them there too.
    EXPECT_EQ(noteCount(versions), 39u);
    std::set<QString> numbers;
    for (std::size_t index = 0; index < versions.size(); ++index) {
        const auto& version = versions[index];
        // insert answers false in second when the number is already in the set, which is how a
        // duplicate shows up.
        EXPECT_TRUE(numbers.insert(version.version).second) << version.version.toStdString();
        EXPECT_GE(version.notes.size(), 1u);
        EXPECT_LE(version.notes.size(), 6u);
        // The first version has no newer neighbour, and index - 1 would wrap around at 0. The
        // comparison is strict, so two versions with the same time fail as well.
        if (index > 0) {
            EXPECT_LT(version.date, versions[index - 1].date) << version.version.toStdString();
        }
        for (const auto& note : version.notes) {
            EXPECT_FALSE(note.translatedMessage);
        }
    }
    // The translator's credit: the name in Chinese characters, its Latin form in parentheses, a full stop.
    const QString credit = versions[7].notes[0].message;
    // The index counts from the newest version: one more release at the front moves this entry
    // from 7 to 8. Checking the number first tells a shifted list from a changed credit.
    EXPECT_EQ(versions[7].version, QStringLiteral("0.9.7"));
    EXPECT_TRUE(credit.startsWith(QStringLiteral("Traditional Chinese localization by "))) << credit.toStdString();
    EXPECT_TRUE(credit.endsWith(QStringLiteral(").")));
    EXPECT_TRUE(credit.contains(QStringLiteral(" (")));
}

// About shows the bundle's short version, What's New its newest note: the two name one version.
TEST(ReleaseNotesContent, TheNewestNoteIsTheVersionThePlugInCarries) {
    // The macro has to expand to a string literal, and it comes from outside this source, so the
    // newest entry and the bundle version must be raised together.
    EXPECT_EQ(ReleaseNotes::builtInVersions().front().version, QStringLiteral(QUORVEL_BUNDLE_SHORT_VERSION));
}

TEST(ReleaseNotesContent, EveryNoteReadsAsMarkdownWithoutStrayMarkers) {
    int codeRuns = 0;
    int emphasisRuns = 0;
    for (const auto& version : ReleaseNotes::builtInVersions()) {
        for (const auto& note : version.notes) {
            for (const auto& run : parseInlineMarkdown(note.message)) {
                // Each flag adds 0 or 1, so these count runs, not notes: a note with two code
                // spans adds 2.
                codeRuns += run.code;
                emphasisRuns += run.emphasis;
                // Code runs are left out because they keep markers as written. In the other runs a
                // backtick or an asterisk means that a marker in the note found no partner.
                if (!run.code) {
                    EXPECT_FALSE(run.text.contains(u'`')) << note.message.toStdString();
                    EXPECT_FALSE(run.text.contains(u'*')) << note.message.toStdString();
                }
            }
        }
    }
    // qv_glyph_changeset_of_record, qv_raw_glyph_changeset_of_record, RestorationInfo.info_for(element); File, Quorvel.
    EXPECT_EQ(codeRuns, 3);
    // The exact totals catch what the search for stray markers misses: a span that was lost
    // together with its markers leaves clean text but a lower count.
    EXPECT_EQ(emphasisRuns, 2);
}

TEST(ReleaseNotesContent, FadeGradientRunsFromClearToOpaque) {
    const auto stops = ReleaseNotes::fadeGradient();
    ASSERT_EQ(stops.size(), 7u);
    // Each pair is opacity first, then location: {0.41, 0.26} means 41 % opacity at 26 % of the
    // way. Swapping the two would still run from 0 to 1 and look plausible.
    const std::vector<std::pair<double, double>> expected{{0, 0},       {0.41, 0.26}, {0.58, 0.39}, {0.71, 0.5},
                                                          {0.82, 0.61}, {0.91, 0.74}, {1, 1}};
    for (std::size_t index = 0; index < stops.size(); ++index) {
        EXPECT_DOUBLE_EQ(stops[index].opacity, expected[index].first);
        EXPECT_DOUBLE_EQ(stops[index].location, expected[index].second);
    }
}

TEST(ReleaseNotesContent, DatesAreLongDatesInTheReadersTimeZone) {
    struct Case {
        std::int64_t date;
        const char* locale;
        const char* zone;
        const char* text;
    };
    // The same instant is read in several zones: 20:23 UTC on June 23 is 00:23 on June 24 in
    // Dubai, four hours ahead, but 13:23 on June 23 in Los Angeles. The German row also checks the
    // order of day and month and the full stop after the day.
    const std::vector<Case> cases{
        {1750953187, "en_US", "UTC", "June 26, 2025"},
        // 0.11.0 was released at 20:23 UTC: the next day from UTC+04:00 on.
        {1750710229, "en_US", "UTC", "June 23, 2025"},
        {1750710229, "en_US", "Asia/Dubai", "June 24, 2025"},
        {1750710229, "en_US", "America/Los_Angeles", "June 23, 2025"},
        {1743012241, "en_US", "UTC", "March 26, 2025"},
        {1743012621, "en_US", "UTC", "March 26, 2025"},
        {1750953187, "de_DE", "Europe/Berlin", "26. Juni 2025"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(longDateText(testCase.date, testCase.locale, testCase.zone).toStdString(), testCase.text)
            << testCase.locale << " " << testCase.zone;
    }
}

TEST(ReleaseNotesContent, ANoteTakesATranslationUnlessItIsEnglish) {
    const Note note{QStringLiteral("Fixes a crash."), std::nullopt};
    struct Case {
        std::optional<QString> language;
        std::optional<Note::Translation> translation;
    };
    // The stored language is cut down to its code, so "zh-Hant" becomes "zh", and the English
    // check works on that code too: "en-GB" counts as English and leaves the note without a
    // translation. An unknown language is no reason to refuse the text; it is kept with no code.
    const std::vector<Case> cases{
        {QStringLiteral("de-DE"), Note::Translation{QStringLiteral("de"), QStringLiteral("Behebt einen Absturz.")}},
        {QStringLiteral("zh-Hant"), Note::Translation{QStringLiteral("zh"), QStringLiteral("Behebt einen Absturz.")}},
        {std::nullopt, Note::Translation{std::nullopt, QStringLiteral("Behebt einen Absturz.")}},
        {QStringLiteral("en-GB"), std::nullopt},
        {QStringLiteral("en"), std::nullopt},
    };
    for (const auto& testCase : cases) {
        const auto translated = note.translated({testCase.language, QStringLiteral("Behebt einen Absturz.")});
        // The English message stays beside the translation, so the original can still be shown or
        // compared afterwards.
        EXPECT_EQ(translated.message, note.message);
        EXPECT_EQ(translated.translatedMessage, testCase.translation)
            << testCase.language.value_or("none").toStdString();
    }
}

TEST(Translation, ThePlatformSaysPlainlyThatItCannotTranslate) {
    const auto service = TranslationService::platform();
    // finish runs the event loop until the task ends and passes on its error, which lets a plain
    // test body call a coroutine.
    EXPECT_EQ(testing::finish(service->availability(QStringLiteral("en-US"), std::nullopt)),
              TranslationAvailability::unsupported);
    EXPECT_TRUE(service->unavailabilityReason().contains(QStringLiteral("no translation engine")));
    // Making a session succeeds even without an engine, and it keeps the target it was given; the
    // refusal comes when texts are handed to it.
    const auto session = service->makeSession(QStringLiteral("en-US"), QStringLiteral("de"));
    EXPECT_EQ(session->targetLanguage(), QStringLiteral("de"));
    try {
        testing::finish(session->translations({{QStringLiteral("Fixes a crash."), std::nullopt}}));
        // Reached when no error was thrown; without this line a call that quietly returned would
        // pass the test.
        ADD_FAILURE() << "a translation without an engine";
    } catch (const TranslationError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), service->unavailabilityReason());
    }
    // Underscores separate the parts of a language name as hyphens do, so "zh_Hant_TW" is cut at
    // the first one.
    EXPECT_EQ(languageCode(QStringLiteral("zh_Hant_TW")), QStringLiteral("zh"));
    EXPECT_EQ(languageCode(QString()), std::nullopt);
}

// The view with a fake service, shown so that its availability check and translation hook run.
struct ShownNotes {
    // The order of these members matters: service refers into scoped, and the fake has to be
    // installed before the view is built.
    ScopedTranslationService scoped;
    FakeTranslationService& service = *scoped.service;
    std::unique_ptr<ReleaseNotes> notes;
    int beeps = 0;
    HookInstallation beepHandler;

    // The answer is set before the view exists, because showing the view starts the availability
    // check. Handling the pending events lets that check and the first hook finish, so each test
    // starts from a settled view with one availability query made.
    explicit ShownNotes(TranslationAvailability answer = TranslationAvailability::supported) {
        service.state->answer = answer;
        beepHandler = installSystemBeepHandler([this] { ++beeps; });
        notes = std::make_unique<ReleaseNotes>();
        notes->show();
        QCoreApplication::processEvents();
    }
    // Members are destroyed in reverse order, which would remove the beep handler before the view.
    // Ending the view first means that it never outlives the handler or the fake service. After a
    // test has already reset it, this does nothing.
    ~ShownNotes() { notes.reset(); }
    QWidget* controls() const { return notes->findChild<QWidget*>(QStringLiteral("translationControls")); }
    QToolButton* translateButton() const { return notes->findChild<QToolButton*>(QStringLiteral("translate")); }
    QProgressBar* progress() const { return notes->findChild<QProgressBar*>(QStringLiteral("translationProgress")); }
    // Counts the labels that exist, whether or not they are visible, so 0 means that no translated
    // text was added to the view.
    int shownTranslations() const { return int(notes->findChildren<QLabel*>(QStringLiteral("translation")).size()); }
};

TEST(ReleaseNotesTranslation, UnsupportedShowsOnlyDone) {
    for (const auto answer : {TranslationAvailability::unsupported}) {
        ShownNotes shown(answer);
        // The view has to have asked, or the hidden controls would prove nothing about its answer.
        EXPECT_EQ(shown.service.state->availabilityQueries, 1);
        EXPECT_FALSE(shown.notes->isTranslationAvailable());
        EXPECT_FALSE(shown.controls()->isVisible());
        EXPECT_TRUE(shown.notes->findChild<QWidget*>(QStringLiteral("done"))->isVisible());
    }
}

TEST(ReleaseNotesTranslation, FirstShowingOffersTranslationAndTheHookEndsAtEnglish) {
    // A model that is installed and one that is merely supported must lead to the same offer.
    for (const auto answer : {TranslationAvailability::installed, TranslationAvailability::supported}) {
        ShownNotes shown(answer);
        EXPECT_TRUE(shown.notes->isTranslationAvailable());
        EXPECT_TRUE(shown.controls()->isVisible());
        EXPECT_FALSE(shown.progress()->isVisible());
        // The hook ran once with the source language as target and stopped there.
        EXPECT_EQ(shown.service.state->sessionTargets, std::vector<std::optional<QString>>{QStringLiteral("en-US")});
        // A session was made but no texts were sent: with English as the target there is nothing
        // to translate.
        EXPECT_EQ(shown.service.state->batches, 0);
        EXPECT_FALSE(shown.notes->isTranslationLoading());
    }
}

TEST(ReleaseNotesTranslation, TranslateTranslatesEveryNoteAndTheControlsGoForGood) {
    ShownNotes shown;
    QTest::mouseClick(shown.translateButton(), Qt::LeftButton);
    // The button asks for no particular language. The session then picks one, here the fake's
    // "de-DE", and the view's own target stays empty.
    EXPECT_EQ(shown.notes->targetLanguageCode(), std::nullopt);
    // One batch goes out per version, 15 in all, and together they carry the 39 notes.
    EXPECT_EQ(shown.service.state->batches, 15);
    EXPECT_EQ(shown.service.state->requests, 39);
    EXPECT_TRUE(shown.notes->isTranslationCompleted());
    EXPECT_FALSE(shown.notes->isTranslationLoading());
    EXPECT_FALSE(shown.controls()->isVisible());
    const auto& versions = shown.notes->versions();
    for (std::size_t v = 0; v < versions.size(); ++v) {
        const auto& original = ReleaseNotes::builtInVersions()[v];
        for (std::size_t n = 0; n < versions[v].notes.size(); ++n) {
            EXPECT_EQ(versions[v].notes[n].message, original.notes[n].message);
            // The fake puts the target's code in front of the source text, so a translation that
            // landed on the wrong note would carry another note's English and fail here.
            EXPECT_EQ(versions[v].notes[n].translatedMessage,
                      (Note::Translation{QStringLiteral("de"), QStringLiteral("[de] ") + original.notes[n].message}));
        }
    }
    EXPECT_EQ(shown.shownTranslations(), 39);
    testing::screenshot(*shown.notes, QStringLiteral("quorvel-whats-new-translated"));
}

TEST(ReleaseNotesTranslation, AFailedBatchDropsEverythingBeepsAndOffersTranslationAgain) {
    ShownNotes shown;
    // Batches are counted from 1 and the showing sent none, so the third version's batch is the
    // one that fails.
    shown.service.state->failingBatches = {3};
    QTest::mouseClick(shown.translateButton(), Qt::LeftButton);
    EXPECT_EQ(shown.beeps, 1);
    // The count stops at 3: after the error the remaining twelve versions are not tried.
    EXPECT_EQ(shown.service.state->batches, 3);
    // Batches 1 and 2 had answered properly, yet their texts are gone too. The result is all or
    // nothing when a batch throws.
    EXPECT_EQ(shown.notes->versions(), ReleaseNotes::builtInVersions());
    EXPECT_FALSE(shown.notes->isTranslationCompleted());
    EXPECT_FALSE(shown.notes->isTranslationLoading());
    EXPECT_TRUE(shown.controls()->isVisible());
    EXPECT_FALSE(shown.progress()->isVisible());
    EXPECT_EQ(shown.shownTranslations(), 0);
    // The target is already absent: pressing again changes nothing the hook sees, so no run starts.
    QTest::mouseClick(shown.translateButton(), Qt::LeftButton);
    // Two sessions in total: one from the first showing and one from the first press. A third
    // would mean that the second press had started a run.
    EXPECT_EQ(shown.service.state->sessionTargets.size(), 2u);
    EXPECT_EQ(shown.service.state->batches, 3);
}

TEST(ReleaseNotesTranslation, AVersionAnsweredWithTheWrongNumberOfTextsStaysEnglish) {
    ShownNotes shown;
    // The second batch belongs to index 1, a version with six notes, and comes back with five
    // texts.
    shown.service.state->shortBatches = {2};
    QTest::mouseClick(shown.translateButton(), Qt::LeftButton);
    ASSERT_TRUE(shown.notes->isTranslationCompleted());
    const auto& versions = shown.notes->versions();
    // Five texts cannot be matched to six notes with certainty, so the whole version keeps its
    // English. Unlike an error, this does not end the run: the versions on both sides are
    // translated.
    EXPECT_EQ(versions[1], ReleaseNotes::builtInVersions()[1]);
    EXPECT_TRUE(versions[0].notes[0].translatedMessage);
    EXPECT_TRUE(versions[2].notes[0].translatedMessage);
    EXPECT_EQ(shown.shownTranslations(), 39 - 6);
}

TEST(ReleaseNotesTranslation, AnEnglishUserLanguageEndsTheRunAtOnce) {
    ShownNotes shown;
    // The fake reads this when it makes a session without a target, so it has to be set before the
    // click. The session of the first showing named its target and did not depend on it.
    shown.service.state->userLanguage = QStringLiteral("en-GB");
    QTest::mouseClick(shown.translateButton(), Qt::LeftButton);
    EXPECT_EQ(shown.service.state->batches, 0);
    EXPECT_FALSE(shown.notes->isTranslationLoading());
    EXPECT_FALSE(shown.notes->isTranslationCompleted());
    // Nothing was translated and nothing failed, so the offer stays.
    EXPECT_TRUE(shown.controls()->isVisible());
}

TEST(ReleaseNotesTranslation, ARunShowsProgressAndIgnoresMorePresses) {
    ShownNotes shown;
    testing::Gate gate;
    // The state keeps a bare pointer and each batch looks at it, so the gate has to live until the
    // run is over.
    shown.service.state->gate = &gate;
    QTest::mouseClick(shown.translateButton(), Qt::LeftButton);
    EXPECT_TRUE(shown.notes->isTranslationLoading());
    EXPECT_TRUE(shown.progress()->isVisible());
    // The fake counts a batch before it waits, so the held one already shows as 1.
    EXPECT_EQ(shown.service.state->batches, 1);
    QTest::mouseClick(shown.translateButton(), Qt::LeftButton);
    // Still the session of the showing and that of the first press; the press during the run added
    // none.
    EXPECT_EQ(shown.service.state->sessionTargets.size(), 2u);
    gate.open();
    // Opening the gate resumes the run through the event loop, so completion has to be waited for
    // here. The later batches find the gate open and do not wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.notes->isTranslationCompleted(); }, 300000));
    EXPECT_FALSE(shown.notes->isTranslationLoading());
    EXPECT_EQ(shown.service.state->batches, 15);
}

TEST(ReleaseNotesTranslation, AViewClosedDuringARunIsLeftAlone) {
    ShownNotes shown;
    testing::Gate gate;
    shown.service.state->gate = &gate;
    QTest::mouseClick(shown.translateButton(), Qt::LeftButton);
    ASSERT_TRUE(shown.notes->isTranslationLoading());
    // The view goes while its first batch is still held, so the answer arrives when there is
    // nobody left to take it.
    shown.notes.reset();
    gate.open();
    ASSERT_TRUE(quorvel::testing::waitForEventsSettled()); // a next batch or a beep would have come by now
    // The run ended with the view: the answered batch was not followed by a second one, and its
    // loss was not reported as a failure.
    EXPECT_EQ(shown.service.state->batches, 1);
    EXPECT_EQ(shown.beeps, 0);
}

TEST(ReleaseNotesView, ShowsEveryVersionWithHeadingDateAndNotes) {
    ScopedTranslationService scoped;
    ReleaseNotes notes;
    notes.show();
    const auto sections = notes.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^version:")));
    // Later lookups rely on the name "version:" followed by the number; the pattern finds each
    // section by that prefix.
    ASSERT_EQ(sections.size(), 15);
    const auto* first = notes.findChild<QWidget*>(QStringLiteral("version:0.11.1"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("heading"))->text(), QStringLiteral("Quorvel 0.11.1"));
    // The expected text comes from longDateText with its default locale and zone, so the check
    // does not depend on the settings of the machine.
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("date"))->text(), longDateText(1750953187));
    EXPECT_EQ(first->findChildren<QLabel*>(QStringLiteral("note")).size(), 2);
    const auto* apiNote =
        notes.findChild<QWidget*>(QStringLiteral("version:0.10.2"))->findChild<QLabel*>(QStringLiteral("note"));
    EXPECT_TRUE(apiNote->text().contains(QStringLiteral("<code>qv_glyph_changeset_of_record</code>")));
    // Readers can select and copy the text of a note, but not the title.
    EXPECT_TRUE(apiNote->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(notes.findChild<QLabel*>(QStringLiteral("title"))->textInteractionFlags() & Qt::TextSelectableByMouse);
    const QImage image = testing::screenshot(notes, QStringLiteral("quorvel-whats-new"));
    // The image is measured in device pixels and the widget in logical ones: a width of 400 at a
    // ratio of 2 has to give 800.
    EXPECT_EQ(image.width(), notes.width() * image.devicePixelRatio());
}

TEST(ReleaseNotesWindow, OneFloatingWindowThatDoneAndTheNotificationClose) {
    ScopedTranslationService scoped;
    auto* controller = ReleaseNotesWindowController::shared();
    ASSERT_TRUE(controller);
    // This holds if nothing in the process has shown the shared window before; a test that opens
    // it earlier would break it.
    EXPECT_EQ(ReleaseNotesWindowController::shared(), controller);
    // Before the window exists the notification finds nobody.
    EXPECT_FALSE(controller->isWindowLoaded());
    host::NotificationCenter::defaultCenter().post(ReleaseNotes::closeWindowNotification);
    // Asking for the window would create it. A close notification must not do so.
    EXPECT_FALSE(controller->isWindowLoaded());

    ReleaseNotesWindowController::showShared();
    QWidget* window = controller->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    const QPoint screenCentre = window->screen()->availableGeometry().center();
    // The distance is the sum of the horizontal and vertical offsets; 2 leaves room for rounding
    // when sizes are halved.
    EXPECT_LE((window->frameGeometry().center() - screenCentre).manhattanLength(), 2);

    // Return is the Done button, which posts the notification.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The key goes to the notes view inside the window. The window has to be active first, or the
    // key may not reach the button.
    QTest::keyClick(controller->releaseNotes(), Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());

    // Moves the window off centre, so that the check below proves that each showing centres it
    // again and not just the first.
    window->move(10, 10);
    ReleaseNotesWindowController::showShared();
    EXPECT_EQ(controller->window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_LE((window->frameGeometry().center() - screenCentre).manhattanLength(), 2);
    host::NotificationCenter::defaultCenter().post(ReleaseNotes::closeWindowNotification);
    EXPECT_FALSE(window->isVisible());
    // Closing hides the window and keeps it: the same pointer is still listed once among the
    // top-level widgets.
    EXPECT_EQ(QApplication::topLevelWidgets().count(window), 1);

    // Escape closes it, as it closes a dialog.
    ReleaseNotesWindowController::showShared();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The focused widget gets the key as it would from a keyboard; with no focus set, the window
    // itself takes it.
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST(ReleaseNotesWindow, ACompletedTranslationStaysWhenTheWindowOpensAgain) {
    ScopedTranslationService scoped;
    ReleaseNotesWindowController::showShared();
    auto* notes = ReleaseNotesWindowController::shared()->releaseNotes();
    // Runs the availability check to its end before the translation starts, so the outcome does
    // not depend on when the view's own check gets its turn.
    testing::finish(notes->checkTranslationAvailability());
    notes->startTranslation();
    ASSERT_TRUE(notes->isTranslationCompleted());
    host::NotificationCenter::defaultCenter().post(ReleaseNotes::closeWindowNotification);
    ReleaseNotesWindowController::showShared();
    // The translation survives because the view does: reopening shows the same object with its 39
    // labels, not a fresh one.
    EXPECT_EQ(ReleaseNotesWindowController::shared()->releaseNotes(), notes);
    EXPECT_TRUE(notes->isTranslationCompleted());
    EXPECT_EQ(notes->findChildren<QLabel*>(QStringLiteral("translation")).size(), 39);
    // Leaves the shared window closed before the fake service is taken out of force.
    host::NotificationCenter::defaultCenter().post(ReleaseNotes::closeWindowNotification);
}

} // namespace
} // namespace quorvel::about
