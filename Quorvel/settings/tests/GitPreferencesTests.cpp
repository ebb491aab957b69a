// The Git identity tab against the isolated home's global configuration: what it shows, what each edit writes,
// the fallbacks of blank fields; it prints nothing.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <fstream>
#include <functional>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Quorvel/settings/GitPreferencesViewController.hpp"
#include "git/Configuration.hpp"
#include "testing/TemporaryRepository.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Each test starts from a global configuration of its own and puts the shared one back afterwards.
class GitPreferences : public ::testing::Test {
protected:
    // Reads the whole file into memory. If there is no such file, nothing is inserted and saved_
    // stays empty, so TearDown leaves an empty file behind instead of none.
    void SetUp() override {
        path_ = git::testing::isolatedHome() / ".gitconfig";
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        saved_ = text.str();
    }
    // The test framework runs this even after a failed ASSERT, so a test that stops early still
    // hands the shared file back.
    void TearDown() override { std::ofstream(path_, std::ios::trunc) << saved_; }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before a pane or a snapshot reads it.
    void writeGlobal(const std::string& text) { std::ofstream(path_, std::ios::trunc) << text; }
    // Takes a new snapshot at each call, so it sees what the pane has just written. An absent
    // entry gives nullopt, which the tests tell apart from an entry that is present but empty.
    static std::optional<std::string> global(std::string_view name) {
        return git::configuration().snapshot().readString(name);
    }

    fs::path path_;
    std::string saved_;
};

TEST_F(GitPreferences, ShowsTheGlobalIdentityEachTimeItAppears) {
    // The quotes make the three spaces part of the value; unquoted, the configuration format would
    // drop them and the blank case would not be tested.
    writeGlobal("[user]\n\tname = Ada Type\n\temail = \"   \"\n");
    GitPreferencesViewController pane;
    pane.show();
    EXPECT_EQ(pane.configurationUserNameField()->text(), "Ada Type");
    // A blank entry counts as none.
    EXPECT_EQ(pane.configurationEmailAddressField()->text(), "");
    EXPECT_EQ(pane.configurationEmailAddressField()->placeholderText(), "user@localhost");
    EXPECT_EQ(pane.configurationUserNameField()->placeholderText().toStdString(),
              GitPreferencesViewController::accountUserName());

    // The same pane is shown again after the file has changed, so a pane that read the
    // configuration in its constructor alone would fail here.
    pane.hide();
    writeGlobal("[user]\n\tname = \"  Spaced  \"\n\temail = ada@example.org\n");
    pane.show();
    // Spaces around a real name are shown as stored; blankness is judged on the whole value, not
    // by trimming it.
    EXPECT_EQ(pane.configurationUserNameField()->text(), "  Spaced  ");
    EXPECT_EQ(pane.configurationEmailAddressField()->text(), "ada@example.org");

    EXPECT_EQ(pane.windowTitle(), "Git");
    EXPECT_EQ(pane.configurationTitleLabel()->text(), "Global Configuration");
}

// Typing writes nothing until the edit ends (Return, the focus leaving, the tab going away), then once; the
// address never reaches the terminal.
TEST_F(GitPreferences, WritesAnEditOnceItEndsAndPrintsNothing) {
    // ending labels the case in failure output; end performs the action that closes the edit.
    struct Case {
        const char* ending;
        std::function<void(GitPreferencesViewController&)> end;
    };
    const Case cases[] = {
        {"Return", [](auto& pane) { QTest::keyClick(pane.configurationEmailAddressField(), Qt::Key_Return); }},
        {"focus to the other field", [](auto& pane) { pane.configurationUserNameField()->setFocus(); }},
        {"tab hidden", [](auto& pane) { pane.hide(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        // Each round starts with no entries, so whatever global() finds was written by this
        // round's pane.
        writeGlobal("");
        GitPreferencesViewController pane;
        pane.show();
        pane.activateWindow();
        // Focus events reach the fields once the window is active. Without the wait, the case that
        // moves the focus could end no edit at all.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
        pane.configurationEmailAddressField()->setFocus();
        ::testing::internal::CaptureStdout();
        // Real key events are used because setText would not count as typing. The capture began
        // before them, so it covers both the typing and the end of the edit.
        QTest::keyClicks(pane.configurationEmailAddressField(), "a@b");
        EXPECT_EQ(global("user.email"), std::nullopt) << "not while typing";
        c.end(pane);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(global("user.email"), "a@b");
        // The name was not edited, so its login-name fallback must not be written either, even
        // when the focus moves into that field.
        EXPECT_EQ(global("user.name"), std::nullopt);
    }
}

TEST_F(GitPreferences, TheDetailsSayWhatAnEmptyAddressIsRecordedAs) {
    GitPreferencesViewController pane;
    const auto details = pane.configurationDetailsLabel()->text().toStdString();
    EXPECT_THAT(details, ::testing::HasSubstr("you want; they are not used to create an account"));
    EXPECT_THAT(details, ::testing::HasSubstr("An empty email address is recorded as “user@localhost”."));
}

TEST_F(GitPreferences, BlankFieldsWriteTheirFallbacks) {
    struct Case {
        const char* name;
        bool nameField;
        QString typed;
        std::string expected;
    };
    // Depends on the account that runs the tests, so it is asked for at run time. It can be empty.
    const std::string login = GitPreferencesViewController::accountUserName();
    const Case cases[] = {
        {"name kept with its spaces", true, "  Ada  ", "  Ada  "},
        {"spaces only write the login name", true, "   ", login},
        {"cleared name writes the login name", true, "", login},
        {"cleared address writes the placeholder", false, "", "user@localhost"},
        {"line breaks only write the placeholder", false, "\n\t", "user@localhost"},
    };
    for (const auto& c : cases) {
        // Both entries start with other values, so a fallback has to overwrite something to pass;
        // leaving the entry alone would fail.
        writeGlobal("[user]\n\tname = Before\n\temail = before@example.org\n");
        GitPreferencesViewController pane;
        pane.show();
        auto* field = c.nameField ? pane.configurationUserNameField() : pane.configurationEmailAddressField();
        // setText does not signal the end of an edit, so the handler is called directly below.
        field->setText(c.typed);
        ::testing::internal::CaptureStdout();
        pane.controlTextDidEndEditing(field);
        ::testing::internal::GetCapturedStdout();
        // Reached by the two login-name cases when the login name is empty. The capture has
        // already been ended above, so the next round can start its own.
        if (c.expected.empty()) {
            continue; // an account without a login name: nothing to fall back on
        }
        EXPECT_EQ(global(c.nameField ? "user.name" : "user.email"), c.expected) << c.name;
        EXPECT_EQ(field->text(), c.typed) << c.name << ": the field keeps what was typed";
    }
}

TEST_F(GitPreferences, AFailedWriteIsShownAndTheFieldKeepsItsText) {
    writeGlobal("[user]\n\tname = Before\n");
    QWidget window;
    // The window owns the pane and deletes it; the pane is put inside it so that the alert can be
    // looked up from the window.
    auto* pane = new GitPreferencesViewController(&window);
    window.show();
    // Another writer holds the configuration's lock file: libgit2 refuses to write (also for the superuser).
    const fs::path lock = path_.string() + ".lock";
    // An empty file is enough, since its existence is the lock. It is removed below so that later
    // writes to the configuration are not refused as well.
    std::ofstream(lock) << "";
    pane->configurationUserNameField()->setText("After");
    ::testing::internal::CaptureStdout();
    pane->controlTextDidEndEditing(pane->configurationUserNameField());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    fs::remove(lock);
    EXPECT_EQ(global("user.name"), "Before");
    EXPECT_EQ(pane->configurationUserNameField()->text(), "After");
    // The search goes through all descendants, so it finds the alert whether its parent is the
    // window or the pane.
    QMessageBox* alert = window.findChild<QMessageBox*>();
    ASSERT_NE(alert, nullptr);
    // The handler has returned while the alert is still open, so the alert must not block; a
    // blocking one would hang the test.
    EXPECT_TRUE(alert->isVisible());
    alert->close();
}

// libgit2 refuses to sign with "<" or ">" in either entry, so such a value would make every later commit fail.
TEST_F(GitPreferences, AValueGitCannotSignWithIsNotWrittenAndSaysSo) {
    struct Case {
        const char* name;
        bool nameField;
        QString typed;
    };
    const Case cases[] = {
        {"address copied from a mail header", false, "Ada Type <ada@example.org>"},
        {"name with a bracket", true, "Ada <Type"},
        {"name with a closing bracket", true, "Ada>"},
    };
    for (const auto& c : cases) {
        writeGlobal("[user]\n\tname = Before\n\temail = before@example.org\n");
        GitPreferencesViewController pane;
        pane.show();
        EXPECT_FALSE(pane.unsignableValueLabel()->isVisibleTo(&pane)) << c.name;
        // Measured while the note is hidden. For the later comparison to hold, the layout must
        // reserve the note's space even when it is not shown.
        const QSize fitted = pane.sizeHint();
        auto* field = c.nameField ? pane.configurationUserNameField() : pane.configurationEmailAddressField();
        field->setText(c.typed);
        ::testing::internal::CaptureStdout();
        pane.controlTextDidEndEditing(field);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.name;
        // Both entries are checked whichever field was edited, since a rejected value may change
        // neither.
        EXPECT_EQ(global("user.name"), "Before") << c.name;
        EXPECT_EQ(global("user.email"), "before@example.org") << c.name;
        EXPECT_TRUE(pane.unsignableValueLabel()->isVisibleTo(&pane)) << c.name;
        EXPECT_EQ(pane.sizeHint(), fitted) << c.name << ": the window fitted to the tab has room for the note";
        EXPECT_EQ(field->text(), c.typed) << c.name << ": the field keeps what was typed";

        // The same pane must recover: "Ada" has no brackets and is accepted in either field, which
        // stores it and hides the note again.
        field->setText("Ada");
        ::testing::internal::CaptureStdout();
        pane.controlTextDidEndEditing(field);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(global(c.nameField ? "user.name" : "user.email"), "Ada") << c.name;
        EXPECT_FALSE(pane.unsignableValueLabel()->isVisibleTo(&pane)) << c.name;
    }
    // A stored value that Git cannot sign with is pointed out when the tab appears.
    writeGlobal("[user]\n\tname = Ada\n\temail = <ada@example.org>\n");
    // Nothing is edited in this pane, so the note can come from the stored address alone.
    GitPreferencesViewController pane;
    pane.show();
    EXPECT_TRUE(pane.unsignableValueLabel()->isVisibleTo(&pane));
}

} // namespace
} // namespace quorvel
