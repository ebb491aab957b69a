// Creating a repository for a folder, against real libgit2 and git in a temporary home.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "Quorvel/coordinator/BuiltInIgnoreRules.hpp"
#include "Quorvel/model/ProgressReporter.hpp"
#include "Quorvel/repository-window/GitUserConfigurationWindowController.hpp"
#include "Quorvel/repository-window/RepositoryInitialization.hpp"
#include "Quorvel/working-copy/UserAccount.hpp"
#include "git/Error.hpp"
#include "testing/FakeIdentityPrompt.hpp"
#include "testing/Fixtures.hpp"
#include "testing/TemporaryRepository.hpp"
#include "testing/Xvfb.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using git::testing::TemporaryRepository;
using ::testing::HasSubstr;

using git::testing::GlobalIdentity;
using testing::FakeIdentityPrompt;

struct Outcome {
    std::exception_ptr error;
    bool made = false;
};

QCoro::Task<Outcome> catching(QCoro::Task<bool> task) {
    try {
        co_return Outcome{nullptr, co_await std::move(task)};
    } catch (...) {
        co_return Outcome{std::current_exception()};
    }
}

/// Runs the task to its end and answers whether the repository was made; its failure is rethrown here (waitFor
/// itself never returns from a failed task).
bool run(QCoro::Task<bool> task) {
    auto outcome = QCoro::waitFor(catching(std::move(task)));
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    return outcome.made;
}

void write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(RepositoryInitialization, NewRepositoryOnMainWithRulesAndOneInitialCommitOfEveryFile) {
    GlobalIdentity identity("[user]\n\tname = Known Designer\n\temail = known@example.org\n");
    TemporaryRepository folder(false);
    write(folder.root() / "Sans.glyphs", "{\n.formatVersion = 3;\n}\n");
    write(folder.root() / "sources" / "notes.txt", "notes\n");
    write(folder.root() / ".DS_Store", "clutter");
    write(folder.root() / "__pycache__" / "x.pyc", "bytes");
    FakeIdentityPrompt prompt({"unused", "unused"});
    const auto progress = ProgressReporter::make({});

    EXPECT_TRUE(run(initializeGitRepository(folder.path(), prompt, progress)));

    EXPECT_TRUE(prompt.requests.empty()) << "a known identity asks nothing";
    EXPECT_EQ(folder.git("symbolic-ref HEAD"), "refs/heads/main\n");
    EXPECT_EQ(folder.git("log --format=%s%n%an"), "Initial commit\nKnown Designer\n");
    EXPECT_EQ(folder.git("ls-tree -r --name-only HEAD"), ".gitignore\nSans.glyphs\nsources/notes.txt\n")
        << "the files the rules name stay out";
    const auto rules = testing::readFile(folder.root() / ".gitignore");
    EXPECT_EQ(rules, builtInIgnoreRules());
    EXPECT_EQ(std::count(rules.begin(), rules.end(), '\n'), 73);
    EXPECT_EQ(progress->state(), (ProgressReporter::State{3, 3}));
    EXPECT_EQ(folder.git("config --local --get user.name || true"), "") << "the repository's own file gets no identity";
}

TEST(RepositoryInitialization, AnExistingIgnoreItemIsKeptWhateverItIs) {
    GlobalIdentity identity("[user]\n\tname = Known Designer\n\temail = known@example.org\n");
    struct Case {
        const char* name;
        std::function<void(const fs::path& gitignore)> make;
        std::string committedIgnoreFile; // empty: no .gitignore in the commit
    };
    const std::vector<Case> cases{
        {"a file is kept byte for byte and committed as it was",
         [](const fs::path& p) { write(p, "*.bak\r\nkeep me"); }, "*.bak\r\nkeep me"},
        {"a folder named .gitignore gets no file", [](const fs::path& p) { fs::create_directory(p); }, ""},
        {"a dangling link is not written through",
         [](const fs::path& p) { fs::create_symlink(p.parent_path() / "missing-target", p); }, "link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository folder(false);
        write(folder.root() / "Sans.glyphs", "{\n}\n");
        const auto gitignore = folder.root() / ".gitignore";
        c.make(gitignore);
        FakeIdentityPrompt prompt({"", ""});
        run(initializeGitRepository(folder.path(), prompt, {}));
        EXPECT_FALSE(fs::exists(folder.root() / "missing-target"));
        const auto tree = folder.git("ls-tree -r --name-only HEAD");
        EXPECT_THAT(tree, HasSubstr("Sans.glyphs"));
        if (c.committedIgnoreFile.empty()) {
            EXPECT_THAT(tree, ::testing::Not(HasSubstr(".gitignore")));
        } else if (c.committedIgnoreFile == "link") {
            EXPECT_TRUE(fs::is_symlink(gitignore));
        } else {
            EXPECT_EQ(testing::readFile(gitignore), c.committedIgnoreFile);
            EXPECT_EQ(folder.git("show HEAD:.gitignore"), c.committedIgnoreFile);
        }
    }
}

TEST(RepositoryInitialization, AMissingIdentityAsksAndWritesWhatWasEnteredOrItsFallbackForWhatWasMissing) {
    const std::string login = UserAccount::current().loginName;
    // The name field starts with the person's name, never the login name (a Return would commit as "root").
    const std::string person = UserAccount::current().fullName;
    struct Case {
        const char* name;
        const char* userSection;
        IdentityPrompt::Entry entered;
        IdentityPrompt::Request expectedRequest;
        const char* expectedName;  // in the global configuration afterwards; "" for none
        const char* expectedEmail; // likewise
    };
    const std::vector<Case> cases{
        {"nothing known, both entered (trimmed)",
         "",
         {"  Ada Type \n", " ada@example.org "},
         {person, login, ""},
         "Ada Type",
         "ada@example.org"},
        {"a blank name counts as missing; the known address is kept as it was",
         "[user]\n\tname = \"   \"\n\temail = known@example.org\n",
         {"Ada Type", "other@example.org"},
         {person, login, "known@example.org"},
         "Ada Type",
         "known@example.org"},
        {"only the address missing: the name is shown and not rewritten",
         "[user]\n\tname = Known Designer\n",
         {"Changed Name", "ada@example.org"},
         {"Known Designer", login, ""},
         "Known Designer",
         "ada@example.org"},
        {"the address left blank, as the sheet says it may be: the placeholder address",
         "",
         {"Zoë Ångström", ""},
         {person, login, ""},
         "Zoë Ångström",
         "user@localhost"},
        {"a name Git cannot sign with is asked for again, shown as it is",
         "[user]\n\tname = Ada <Type>\n\temail = ada@example.org\n",
         {"Ada Type", "other@example.org"},
         {"Ada <Type>", login, "ada@example.org"},
         "Ada Type",
         "ada@example.org"},
        {"both fields cleared: the login name and the placeholder address",
         "",
         {" ", "\n"},
         {person, login, ""},
         login.c_str(),
         "user@localhost"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalIdentity identity(c.userSection);
        TemporaryRepository folder(false);
        write(folder.root() / "Sans.glyphs", "{\n}\n");
        FakeIdentityPrompt prompt(c.entered);
        run(initializeGitRepository(folder.path(), prompt, {}));
        ASSERT_EQ(prompt.requests.size(), 1u);
        EXPECT_EQ(prompt.requests[0].userName, c.expectedRequest.userName);
        EXPECT_EQ(prompt.requests[0].userNamePlaceholder, c.expectedRequest.userNamePlaceholder);
        EXPECT_EQ(prompt.requests[0].emailAddress, c.expectedRequest.emailAddress);
        EXPECT_EQ(folder.git("config --global --get user.name"), std::string(c.expectedName) + "\n");
        EXPECT_EQ(folder.git("config --global --get user.email"), std::string(c.expectedEmail) + "\n");
        EXPECT_EQ(folder.git("log \"--format=%s%n%an <%ae>\""),
                  "Initial commit\n" + std::string(c.expectedName) + " <" + c.expectedEmail + ">\n");
    }
}

// Cancelling the identity sheet leaves the folder and the global configuration as they were: nothing is written
// that the designer did not confirm, and no repository without a first version is left for the palette to hide.
TEST(RepositoryInitialization, ACancelledIdentitySheetWritesNothing) {
    GlobalIdentity identity("");
    const std::string before = identity.text();
    TemporaryRepository folder(false);
    write(folder.root() / "Sans.glyphs", "{\n}\n");
    FakeIdentityPrompt prompt(std::nullopt);
    bool made = true;
    EXPECT_NO_THROW(made = run(initializeGitRepository(folder.path(), prompt, {})));
    EXPECT_FALSE(made) << "the caller learns that nothing was made";
    EXPECT_EQ(prompt.requests.size(), 1u);
    EXPECT_EQ(identity.text(), before) << "the global configuration is untouched";
    EXPECT_FALSE(fs::exists(folder.root() / ".git")) << "no repository";
    EXPECT_FALSE(fs::exists(folder.root() / ".gitignore"));
    EXPECT_TRUE(fs::exists(folder.root() / "Sans.glyphs"));
}

// An identity kept per folder (includeIf "gitdir:~/fonts/", the usual way to keep work and personal apart) is what
// Git will use in the new repository: set-up asks nothing and writes nothing into the global file, whose entries
// would come after the include and win in every repository below that folder. A folder that already holds a
// repository is read with its own settings.
TEST(RepositoryInitialization, AnIdentityGitUsesForTheFolderIsKeptAndNothingIsWritten) {
    const auto home = git::testing::isolatedHome();
    const auto included = home / "work-identity";
    write(included, "[user]\n\tname = Work Designer\n\temail = work@example.org\n");
    struct Case {
        const char* name;
        std::string global;
        bool ownRepository; // `git init` ran before, with the identity in its own file
    };
    const std::vector<Case> cases{
        {"gitdir include", "[includeIf \"gitdir:~/fonts/\"]\n\tpath = " + included.string() + "\n", false},
        {"gitdir/i include", "[includeIf \"gitdir/i:~/Fonts/\"]\n\tpath = " + included.string() + "\n", false},
        {"onbranch include", "[includeIf \"onbranch:main\"]\n\tpath = " + included.string() + "\n", false},
        {"the repository's own settings", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalIdentity identity(c.global);
        const std::string before = identity.text();
        const auto folder = home / "fonts" / "Other";
        write(folder / "Sans.glyphs", "{\n}\n");
        TemporaryRepository runner(false);
        if (c.ownRepository) {
            runner.git("init -q -b main " + git::testing::quote(folder.string()));
            runner.git("-C " + git::testing::quote(folder.string()) + " config user.name 'Work Designer'");
            runner.git("-C " + git::testing::quote(folder.string()) + " config user.email work@example.org");
        }
        FakeIdentityPrompt prompt({"Typed", "typed@example.org"});
        run(initializeGitRepository(*AbsoluteFilePath::raw(folder.string()), prompt, {}));
        EXPECT_TRUE(prompt.requests.empty()) << "nothing is asked";
        EXPECT_EQ(identity.text(), before) << "the global file is unchanged";
        const auto inFolder = "-C " + git::testing::quote(folder.string()) + " ";
        EXPECT_EQ(runner.git(inFolder + "config user.name"), "Work Designer\n");
        EXPECT_EQ(runner.git(inFolder + "log --format=%an%n%ae"), "Work Designer\nwork@example.org\n");
        fs::remove_all(home / "fonts");
    }
    // Only what is missing there is asked for and written: the included name stays, the address goes global.
    GlobalIdentity identity("[includeIf \"gitdir:~/fonts/\"]\n\tpath = " + (home / "name-only").string() + "\n");
    write(home / "name-only", "[user]\n\tname = Work Designer\n");
    const auto folder = home / "fonts" / "Other";
    write(folder / "Sans.glyphs", "{\n}\n");
    FakeIdentityPrompt prompt({"Typed", "typed@example.org"});
    run(initializeGitRepository(*AbsoluteFilePath::raw(folder.string()), prompt, {}));
    ASSERT_EQ(prompt.requests.size(), 1u);
    EXPECT_EQ(prompt.requests[0].userName, "Work Designer");
    EXPECT_THAT(identity.text(), ::testing::Not(HasSubstr("name =")));
    TemporaryRepository runner(false);
    EXPECT_EQ(runner.git("-C " + git::testing::quote(folder.string()) + " log --format=%an%n%ae"),
              "Work Designer\ntyped@example.org\n");
    fs::remove_all(home / "fonts");
}

/// Keeps new entries out of a folder while it lives: write permission removed and, for a user that writes
/// anyway (root), the file system's immutable flag; whether it holds.
class ClosedFolder {
public:
    explicit ClosedFolder(fs::path folder) : folder_(std::move(folder)) {
        fs::permissions(folder_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        if (!holds()) {
            immutable_ = setImmutable(true);
        }
    }
    ~ClosedFolder() {
        if (immutable_) {
            setImmutable(false);
        }
        fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::add);
    }
    bool holds() const {
        const auto probe = folder_ / "probe";
        const bool written = std::ofstream(probe).good();
        std::error_code ec;
        fs::remove(probe, ec);
        return !written;
    }

private:
    bool setImmutable(bool on) {
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    fs::path folder_;
    bool immutable_ = false;
};

TEST(RepositoryInitialization, AFolderWhereTheRulesCannotBeWrittenStillGetsARepositoryWithoutCommitOrError) {
    GlobalIdentity identity("[user]\n\tname = Known Designer\n\temail = known@example.org\n");
    TemporaryRepository folder(false);
    // Git makes the repository first; then the folder is closed, so only the new .gitignore fails.
    folder.git("init -q -b main");
    FakeIdentityPrompt prompt({"", ""});
    {
        ClosedFolder closed(folder.root());
        if (!closed.holds()) {
            GTEST_SKIP() << "this file system cannot keep a folder closed for this user";
        }
        EXPECT_NO_THROW(run(initializeGitRepository(folder.path(), prompt, {})));
    }
    EXPECT_FALSE(fs::exists(folder.root() / ".gitignore"));
    EXPECT_EQ(folder.git("rev-parse --verify -q HEAD || true"), "");
    EXPECT_EQ(folder.git("symbolic-ref HEAD"), "refs/heads/main\n");
}

TEST(RepositoryInitialization, AFolderThatCannotHoldARepositoryThrowsTheGitError) {
    GlobalIdentity identity("[user]\n\tname = Known Designer\n\temail = known@example.org\n");
    TemporaryRepository folder(false);
    write(folder.root() / "file", "x");
    FakeIdentityPrompt prompt({"", ""});
    EXPECT_THROW(run(initializeGitRepository(*AbsoluteFilePath::raw((folder.root() / "file").string()), prompt, {})),
                 git::Error);
}

TEST(RepositoryInitialization, IdentityValuesAreTrimmedAndOnlyMissingOnesAreWritten) {
    struct Case {
        std::optional<std::string> name, email;
        IdentityPrompt::Entry entry;
        IdentityWrites expected;
    };
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, {" A ", " a@b "}, {"A", "a@b"}},
        {"\t\n", "", {"A", ""}, {"A", "user@localhost"}},
        {"Known", std::nullopt, {"Other", "\n"}, {std::nullopt, "user@localhost"}},
        {" Known ", "k@x", {"", ""}, {std::nullopt, std::nullopt}},
        {std::nullopt, "k@x", {" ", ""}, {"login", std::nullopt}},
        {"A", "<k@x>", {"B", "still <k@x>"}, {std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(identityWrites(c.name, c.email, c.entry, "login"), c.expected);
    }
    // An account without a login name leaves a blank name unwritten.
    EXPECT_EQ(identityWrites(std::nullopt, "k@x", {"", ""}, ""), IdentityWrites{});
    EXPECT_EQ(trimmedIdentityValue(" \t a b \r\n"), "a b");
    EXPECT_TRUE(isMissingIdentityValue(std::nullopt));
    EXPECT_TRUE(isMissingIdentityValue(" \n"));
    EXPECT_FALSE(isMissingIdentityValue(" x "));
}

TEST(RepositoryInitialization, TheNameFilledInIsThePersonsFromTheAccountNeverTheLoginName) {
    struct Case {
        const char* comment;
        const char* login;
        const char* expected;
    };
    const Case cases[] = {
        {"Ada Lovelace,Room 2,555,,", "ada", "Ada Lovelace"},
        {"root", "root", ""},
        {"", "ada", ""},
        {" ,Room 2", "ada", ""},
        {"& Lovelace", "ada", "Ada Lovelace"},
        {"  Zoë Ångström  ", "zoe", "Zoë Ångström"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserAccount::fullNameFromComment(c.comment, c.login), c.expected) << c.comment;
    }
    if (!UserAccount::current().loginName.empty()) {
        EXPECT_NE(UserAccount::current().fullName, UserAccount::current().loginName);
    }
}

// libgit2 signs no version with "<" or ">" in the name or the address: written to the global configuration, such
// an entry would make the first commit and every later one fail.
TEST(IdentitySheet, DoneWaitsWhileAFieldHoldsAValueGitCannotSignWith) {
    struct Case {
        const char* name;
        QString userName, emailAddress;
        bool signable;
    };
    const Case cases[] = {
        {"plain", "Zoë Ångström", "zoe@example.org", true},
        {"blank fields", "", "", true},
        {"address copied from a mail header", "Zoë", "Zoë <zoe@example.org>", false},
        {"name with a bracket", "Zoë>", "", false},
    };
    GitUserConfigurationWindowController sheet;
    const QSize fitted = sheet.sizeHint();
    for (const auto& c : cases) {
        sheet.userNameField()->setText(c.userName);
        sheet.emailAddressField()->setText(c.emailAddress);
        sheet.open();
        QSignalSpy finished(&sheet, &QDialog::finished);
        sheet.submitButton()->click();
        EXPECT_EQ(finished.size(), c.signable ? 1 : 0) << c.name;
        EXPECT_EQ(sheet.submitButton()->isEnabled(), c.signable) << c.name;
        EXPECT_EQ(sheet.unsignableValueLabel()->isVisibleTo(&sheet), !c.signable) << c.name;
        EXPECT_EQ(sheet.sizeHint(), fitted) << c.name << ": the note has its place kept";
        if (!c.signable) {
            sheet.submitUserConfiguration();
            EXPECT_EQ(finished.size(), 0) << c.name << ": nor does the action behind the button";
        }
        sheet.hide();
    }
    EXPECT_TRUE(isSignableIdentityValue("Zoë"));
    EXPECT_FALSE(isSignableIdentityValue("<"));
}

/// The identity sheet asked on a window, and its answer once the waiting code resumes.
struct AskedSheet {
    SheetIdentityPrompt prompt;
    bool resumed = false;
    std::optional<IdentityPrompt::Entry> answer{IdentityPrompt::Entry{}};
    QObject context;

    AskedSheet(QWidget* window, IdentityPrompt::Request request) : prompt(window) {
        QCoro::connect(prompt.ask(std::move(request)), &context, [this](std::optional<IdentityPrompt::Entry> entry) {
            resumed = true;
            answer = std::move(entry);
        });
    }
};

// A window that closes, or goes, while its identity sheet is open ends the sheet: the waiting code resumes
// without an answer, and the shared sheet serves the next window.
TEST(IdentitySheet, EndsUnansweredWhenItsWindowClosesOrGoes) {
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "closed");
        auto* window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        AskedSheet asked(window, {"Ada", "ada", ""});
        ASSERT_TRUE(GitUserConfigurationWindowController::shared().isVisible());
        deleted ? delete window : (void)window->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return asked.resumed; }, 300000));
        EXPECT_EQ(asked.answer, std::nullopt);
        EXPECT_FALSE(GitUserConfigurationWindowController::shared().isVisible());
    }
}

/// Asks the window manager's way for `window` to close (its close button, Alt+F4): the delete-window message of the
/// X protocols, which reaches the program as a close of the window from outside.
void closeAsTheWindowManagerDoes(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_TRUE(x11);
    xcb_connection_t* connection = x11->connection();
    const auto atom = [&](const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, false, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window.winId());
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, false, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

// Closing the window from outside while its identity sheet is open (its close button, Alt+F4) closes it, and the
// sheet ends unanswered as Cancel ends it. The sheet once kept the window from closing: the window was blocked by
// it, and a close from outside was refused before the program saw it. The window takes no input meanwhile.
TEST(IdentitySheet, ClosingItsWindowFromOutsideClosesTheWindowAndEndsTheSheetUnanswered) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        QUORVEL_REQUIRE_XVFB();
        const auto run = testing::runUnderXvfb(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral(
                "--gtest_filter=IdentitySheet.ClosingItsWindowFromOutsideClosesTheWindowAndEndsTheSheetUnanswered")},
            QSize(1280, 800));
        ASSERT_TRUE(run.finished) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
        return;
    }
    QWidget window;
    auto* field = new QLineEdit(&window);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AskedSheet asked(&window, {"Ada", "ada", ""});
    auto& sheet = GitUserConfigurationWindowController::shared();
    ASSERT_TRUE(sheet.isVisible());
    QTest::keyClicks(field, QStringLiteral("typed"));
    QTest::mouseDClick(field, Qt::LeftButton);
    EXPECT_EQ(field->text(), QString()) << "the window takes no input while the sheet is open";

    closeAsTheWindowManagerDoes(window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked.resumed && !window.isVisible(); }, 100000))
        << "the window " << (window.isVisible() ? "stayed open" : "closed") << "; the sheet "
        << (asked.resumed ? "ended" : "stayed");
    EXPECT_EQ(asked.answer, std::nullopt);
    EXPECT_FALSE(sheet.isVisible());
}

// Cancel, Escape and the window's close button each end the sheet unanswered, so that the waiting code goes on
// without writing anything; the shared sheet is ready for the next use afterwards.
TEST(IdentitySheet, CancelEscapeAndClosingEndItUnanswered) {
    struct Case {
        const char* name;
        std::function<void(GitUserConfigurationWindowController&)> end;
    };
    const Case cases[] = {
        {"Cancel", [](auto& sheet) { sheet.cancelButton()->click(); }},
        {"Escape", [](auto& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); }},
        {"close button", [](auto& sheet) { sheet.close(); }},
    };
    QWidget window;
    window.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AskedSheet asked(&window, {"Ada", "ada", "ada@example.org"});
        auto& sheet = GitUserConfigurationWindowController::shared();
        ASSERT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.windowTitle(), "Quorvel") << "the plug-in speaks, not the host";
        EXPECT_TRUE(sheet.cancelButton()->isVisibleTo(&sheet));
        c.end(sheet);
        EXPECT_TRUE(QTest::qWaitFor([&] { return asked.resumed; }, 300000));
        EXPECT_EQ(asked.answer, std::nullopt);
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_TRUE(window.isVisible()) << "the window stays";
    }
}

// The sheet opens with the focus in its first empty field, also after a Cancel that left the focus on that button:
// typing goes into the field, a space is a space there, not a press of Cancel, and Return is Done.
TEST(IdentitySheet, OpensWithTheFocusInItsFirstEmptyField) {
    QWidget window;
    window.show();
    auto& sheet = GitUserConfigurationWindowController::shared();
    struct Case {
        IdentityPrompt::Request request;
        QLineEdit* expected;
    };
    const Case cases[] = {
        {{"", "ada", ""}, sheet.userNameField()},
        {{"Ada", "ada", ""}, sheet.emailAddressField()},
        {{"Ada", "ada", "ada@example.org"}, sheet.userNameField()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.userName + " / " + c.request.emailAddress);
        {
            AskedSheet cancelled(&window, c.request);
            sheet.cancelButton()->setFocus(); // where a click on it leaves the focus
            sheet.cancelButton()->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled.resumed; }, 300000));
        }
        AskedSheet asked(&window, c.request);
        ASSERT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.focusWidget(), c.expected);
        const QString before = c.expected->text();
        QTest::keyClick(sheet.focusWidget(), Qt::Key_Space);
        EXPECT_TRUE(sheet.isVisible()) << "a space does not end the sheet";
        EXPECT_EQ(c.expected->text(), before + QLatin1Char(' '));
        QTest::keyClick(sheet.focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked.resumed; }, 300000));
        EXPECT_NE(asked.answer, std::nullopt) << "Return is Done, not Cancel";
    }
}

// The sheet's sentences have their subject, and the placeholder address is named before Done writes it.
TEST(IdentitySheet, SaysThatAnEmptyAddressIsRecordedAsThePlaceholderBeforeItIsWritten) {
    GitUserConfigurationWindowController sheet;
    EXPECT_THAT(sheet.detailsLabel()->text().toStdString(),
                HasSubstr("any name and email address you want; they are not used to create an account"));
    EXPECT_THAT(sheet.emailAddressHintLabel()->text().toStdString(), HasSubstr("“user@localhost”"));
    EXPECT_EQ(sheet.emailAddressField()->placeholderText().toStdString(), placeholderIdentityEmailAddress);
}

} // namespace
} // namespace quorvel
