// The coordinator over real repositories: creation and its ignore rules, signals, document locations, HEAD
// readers, record history, exports and the fonts of versions.

#include "testing/CoordinatorTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "Quorvel/coordinator/BuiltInIgnoreRules.hpp"
#include "foundation/BackgroundWork.hpp"
#include "git/Commit.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "testing/ApplicationEnd.hpp"
#include "testing/EventLoop.hpp"
#include "testing/Fixtures.hpp"
#include "testing/HistoryFixture.hpp"
#include "testing/Lines.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using host::FontFileError;
using host::GSFont;
using testing::coordinatorFor;
using testing::lines;
using testing::TemporaryRepository;

// Reads the status through the coordinator's queue, so the handle used is one the coordinator
// opened itself, with its ignore rules. The call blocks until the list is ready.
std::vector<std::string> statusPaths(GitCoordinator& coordinator) {
    return coordinator
        .read([](git::Repository& repository) {
            std::vector<std::string> paths;
            for (const auto& file : repository.status().files) {
                paths.push_back(file.path.handle(git::StatusArea::workingTree).string());
            }
            return paths;
        })
        .result();
}

/// Runs a shell command in the working tree and answers its first output line.
std::string shell(const TemporaryRepository& repository, const std::string& command) {
    // The error output of the command, or of the last one in a pipeline, is dropped and the exit
    // status is not looked at. A failed command therefore shows only as empty or unexpected text,
    // and callers that need an id must parse the answer.
    const std::string full =
        "cd " + git::testing::quote(repository.root().string()) + " && " + command + " 2>/dev/null";
    std::FILE* pipe = popen(full.c_str(), "r");
    std::string output;
    char buffer[256];
    while (const auto read = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, read);
    }
    pclose(pipe);
    // Without a line feed `find` gives `npos`, and the whole output is returned; an empty output
    // stays empty.
    return output.substr(0, output.find('\n'));
}

git::OID headCommitID(const TemporaryRepository& repository) {
    // Needs a repository with at least one commit. The output is the 40 digits of the id and a
    // line feed, which `substr` cuts off before parsing.
    auto text = repository.git("rev-parse HEAD");
    return *git::OID::parseFull(text.substr(0, 40));
}

// MARK: Ignore rules

TEST(BuiltInIgnoreRules, HasSeventyThreeLinesEndingInALineFeed) {
    const std::string_view rules = builtInIgnoreRules();
    EXPECT_EQ(std::count(rules.begin(), rules.end(), '\n'), 73);
    EXPECT_TRUE(rules.ends_with("### End of Quorvel Rules ###\n"));
    EXPECT_TRUE(rules.starts_with("### Quorvel Rules ###\n\n## macOS\n"));
    // Git drops a carriage return right before a line feed as part of the line end. The rule
    // therefore needs two of them: the line `Icon\r\r\n` is read as the pattern `Icon\r`, the name
    // of a file that really ends in a carriage return.
    EXPECT_NE(rules.find("\nIcon\r\r\n"), std::string_view::npos);
    // The two in the `Icon` rule are the only ones. More would mean that the rules had been stored
    // with CRLF line ends.
    EXPECT_EQ(std::count(rules.begin(), rules.end(), '\r'), 2);
}

// Many ignored names have a near miss that must stay visible: `tool.pyc` and `tool.py`, `Icon\r`
// and `Icon`, `.Font.glyphs.quorvel-Ab12Cd` and `Font.glyphs.quorvel-notes`, which lacks the
// leading dot. A pattern made too broad fails on the second of each pair.
TEST(BuiltInIgnoreRules, KeepTheseFilesOutOfTheStatus) {
    TemporaryRepository repository;
    repository.write("README.md", "readme\n");
    repository.commitAll();
    struct Case {
        const char* path;
        bool ignored;
    };
    const Case cases[] = {
        {".DS_Store", true},
        {"Sources/.DS_Store", true},
        {"Font (Autosaved).glyphs", true},
        {"Font (Autosaved).glyphspackage/fontinfo.plist", true},
        {"Font.glyphs", false},
        {"Font（自動保存）.glyphs", true},
        {"Font (Automatisch gesichert).glyphs", true},
        {"Font(자동 저장됨).glyphspackage/order.plist", true},
        {"Font (تم الحفظ تلقائيًا).glyphs", true},
        {"scripts/__pycache__/tool.cpython-311.pyc", true},
        {"scripts/tool.pyc", true},
        {"scripts/tool.py", false},
        {"Font.glyphspackage/UIState.plist", true},
        {"Font.glyphspackage/fontinfo.plist", false},
        {"._Font.glyphs", true},
        {"Icon\r", true},
        {"Icon", false},
        {".Font.glyphs.quorvel-Ab12Cd", true},
        {".Font.glyphspackage.quorvel-Xy34Zw/fontinfo.plist", true},
        {"Font.glyphspackage/glyphs/.A_.glyph.quorvel-Qw56Er.old", true},
        {"Font.glyphs.quorvel-notes", false},
    };
    // The files are all written before the status is read once, so each rule is tested with the
    // others in force and the names of the other cases around it.
    for (const auto& c : cases) {
        repository.write(c.path, "x");
    }
    auto coordinator = coordinatorFor(repository);
    const auto listed = statusPaths(*coordinator);
    for (const auto& c : cases) {
        // A path counts as shown if it is listed itself or lies below a listed folder. The added
        // slash keeps names apart that only begin alike: a listed `Font.glyphs` says nothing about
        // `Font.glyphspackage/fontinfo.plist`.
        const bool shown = std::any_of(listed.begin(), listed.end(), [&](const std::string& path) {
            return path == c.path || std::string_view(c.path).starts_with(path + "/");
        });
        EXPECT_EQ(shown, !c.ignored) << c.path;
    }
    // The rules are in every handle the coordinator opens, also after a write replaced the old ones.
    coordinator->performWrite(std::nullopt, [](git::Repository&) {});
    // Comparing the whole lists also catches a path that becomes visible without belonging to any
    // of the cases.
    EXPECT_EQ(statusPaths(*coordinator), listed);
}

// MARK: Signals and scopes

TEST(UpdateScope, UnitesAndComparesAsBits) {
    UpdateScope received;
    // A commit scope contains the index scope: `commit()` is 3, the bits 1 and 2, and `index()` is
    // 2. Inserting the index afterwards adds no bit, so `insert` answers false and the value stays
    // 3.
    received.insert(UpdateScope::commit());
    EXPECT_FALSE(received.insert(UpdateScope::index()));
    EXPECT_EQ(received.rawValue, 3);
    EXPECT_EQ((UpdateScope{UpdateScope::index(), UpdateScope(1)}).rawValue, 3);
    EXPECT_TRUE(UpdateScope::index().isSubset(UpdateScope::commit()));
    EXPECT_TRUE(UpdateScope(1).isDisjoint(UpdateScope::index()));
    // 3 without the bit 2 leaves 1. The next line takes the bits that are in just one of 3 and 1,
    // which gives 2.
    EXPECT_EQ(UpdateScope::commit().subtracting(UpdateScope::index()).rawValue, 1);
    EXPECT_EQ(UpdateScope::commit().symmetricDifference(UpdateScope(1)).rawValue, 2);
    EXPECT_TRUE(UpdateScope().isEmpty());
}

// A folder outside any repository opens as none: the coordinator refuses it with an error instead of reading it.
TEST(GitCoordinator, IsNeverMadeWithoutARepository) {
    // The test relies on the system's temporary directory lying outside any repository. The
    // assertion on `none` confirms it before the null handle goes to `make`.
    const auto outside = std::filesystem::temp_directory_path();
    const auto none = git::Repository::open(*AbsoluteFilePath::raw(outside.string()));
    ASSERT_EQ(none, nullptr);
    EXPECT_THROW((void)GitCoordinator::make(none), std::invalid_argument);
}

TEST(GitCoordinator, AWriteSignalsItsScopeOnlyWhenItSucceeds) {
    TemporaryRepository repository;
    repository.write("a.txt", "a\n");
    repository.commitAll();
    auto coordinator = coordinatorFor(repository);
    QSignalSpy spy(coordinator.get(), &GitCoordinator::stateDidChange);
    // A write hands back what its function returns, here 5, and sends its scope once the function
    // has succeeded.
    EXPECT_EQ(coordinator->performWrite(UpdateScope::index(), [](git::Repository&) { return 5; }), 5);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<UpdateScope>().rawValue, 2);
    // The return type is written out because a body that only throws would be deduced as void. The
    // exception reaches the caller and no signal is sent for the commit scope.
    EXPECT_THROW(coordinator->performWrite(UpdateScope::commit(),
                                           [](git::Repository&) -> int { throw std::runtime_error("no"); }),
                 std::runtime_error);
    // Without a scope even a successful write sends nothing. The count below is still 1 after the
    // failed write and this one.
    coordinator->performWrite(std::nullopt, [](git::Repository&) {});
    EXPECT_EQ(spy.count(), 1);
    coordinator->signalStateChange(UpdateScope::index());
    EXPECT_EQ(spy.count(), 2);
}

TEST(GitCoordinator, EndsOnItsOwnThreadWhenAWorkerDropsTheLastReference) {
    TemporaryRepository repository;
    auto coordinator = coordinatorFor(repository);
    QThread* endedOn = nullptr;
    // Connected without a receiver object, the handler runs directly on the thread that destroys
    // the coordinator, so it records the real thread of the destruction.
    QObject::connect(coordinator.get(), &QObject::destroyed, [&] { endedOn = QThread::currentThread(); });
    // The move leaves the worker with the only reference. The lambda is `mutable` because `reset`
    // changes the captured pointer.
    std::thread worker([held = std::move(coordinator)]() mutable { held.reset(); });
    worker.join();
    // The worker has ended and its reference is gone, but the object must still be alive: its end
    // is only posted to the thread it belongs to.
    EXPECT_EQ(endedOn, nullptr);
    // Delivers the posted events on this thread, which is where the coordinator is now destroyed.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(endedOn, QCoreApplication::instance()->thread());
}

// An operation that holds the last reference ends the coordinator when it ends; the application may be gone by then
// unless the program's end waits for it (a coordinator ended on its own queue's thread joins that thread).
TEST(GitCoordinator, TheProcesssBackgroundWorkIsDoneOnlyAfterEveryOperationAndTheCoordinatorsEnd) {
    TemporaryRepository repository;
    auto coordinator = coordinatorFor(repository);
    bool destroyed = false;
    QObject::connect(coordinator.get(), &QObject::destroyed, [&] { destroyed = true; });
    std::promise<void> release;
    // The operation holds its own copy of the pointer and waits for the promise. After the `reset`
    // below that copy is the last one, so the coordinator's life ends with the operation.
    auto running = coordinator->read([held = coordinator, go = release.get_future().share()](git::Repository&) {
        go.wait();
    });
    coordinator.reset();
    // A timeout of zero only asks for the present state and does not wait.
    EXPECT_FALSE(BackgroundWork::shared().waitForDone(std::chrono::milliseconds(0))) << "an operation is running";
    // The operation must be let go before the next call, which waits for the background work and
    // would otherwise wait for an operation that cannot end.
    release.set_value();
    testing::finishBackgroundWork();
    EXPECT_TRUE(running.isFinished());
    // Checked right after the background work is done, with no further round of events: the
    // destruction has to be part of what was waited for.
    EXPECT_TRUE(destroyed) << "the coordinator ended while the application still served its thread";
}

TEST(GitCoordinator, TheGUIThreadDroppingTheLastReferenceNeverWaitsForARunningOperation) {
    TemporaryRepository repository;
    auto coordinator = coordinatorFor(repository);
    bool destroyed = false;
    QObject::connect(coordinator.get(), &QObject::destroyed, [&] { destroyed = true; });
    // The mutex guards the flags that the test thread and the operation exchange: `started` goes
    // one way and `dropReturned` the other. The operation leaves its verdict in `sawDropReturn`.
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool dropReturned = false;
    bool sawDropReturn = false;
    auto running = coordinator->read([&](git::Repository&) {
        std::unique_lock lock(mutex);
        started = true;
        changed.notify_all();
        // Bounded only so that a GUI thread that waits for this operation fails the test instead of hanging it.
        sawDropReturn = changed.wait_for(lock, std::chrono::minutes(1), [&] { return dropReturned; });
    });
    {
        std::unique_lock lock(mutex);
        // The reference may be dropped only once the operation is running. An operation still in
        // the queue would not show whether dropping waits for a running one.
        changed.wait(lock, [&] { return started; });
    }
    // Has to return while the operation is still waiting for `dropReturned`. If it waited for the
    // operation instead, the flag would come too late, and the operation would give up after its
    // minute with `sawDropReturn` false.
    coordinator.reset();
    {
        // The flag is set under the mutex, so the change cannot fall between the operation's look
        // at the flag and its going to sleep.
        std::lock_guard lock(mutex);
        dropReturned = true;
        changed.notify_all();
    }
    // The coordinator ends some time after its last reference was dropped, so the test waits for
    // it instead of checking at once.
    ASSERT_TRUE(testing::waitUntil([&] { return destroyed; }));
    EXPECT_TRUE(sawDropReturn);
    EXPECT_TRUE(running.isFinished());
}

TEST(GitCoordinator, RelativeFilePathOfDocuments) {
    TemporaryRepository repository;
    // The working tree's folder name precomposed, the document's decomposed.
    const fs::path accented = repository.root() / "Caf\xc3\xa9";
    // A second repository inside the temporary one. It is the working tree under test, while the
    // outer folder provides a place beside it.
    repository.git("init -q " + git::testing::quote(accented.filename().string()));
    auto coordinator = GitCoordinator::make(git::Repository::open(*AbsoluteFilePath::raw(accented.string())));
    const std::string decomposed = (repository.root() / "Cafe\xcc\x81" / "Sources" / "Font.glyphs").string();
    // The two spellings of the folder name differ in bytes but mean the same text, so the document
    // counts as lying inside. Neither `Sources` nor the file exists on disk: the answer comes from
    // the paths alone.
    EXPECT_EQ(coordinator->relativeFilePath(decomposed), "Sources/Font.glyphs"_rel);
    // A document without a path has no relative path either; that is no error.
    EXPECT_EQ(coordinator->relativeFilePath(std::nullopt), std::nullopt);
    // `Other` lies next to the accented folder. It is inside the outer repository but outside the
    // coordinator's own working tree, which is what counts.
    const std::string beside = (repository.root() / "Other" / "Font.glyphs").string();
    try {
        (void)coordinator->relativeFilePath(beside);
        FAIL() << "a file beside the working tree";
    } catch (const GitCoordinator::Error& error) {
        // The message must name both the file and the working tree in full, since the user reads
        // it as it is.
        EXPECT_EQ(std::string(error.what()), "The file " + beside + " is not part of the Git repository " +
                                                 coordinator->workingTree().string() + ".");
    }
}

// Linux keeps a file's name as bytes, and Git stores those bytes: a name in decomposed form (as files copied
// from some Mac volumes have) must reach the history unchanged, or the font has no versions.
TEST(GitCoordinator, ADocumentKeepsTheBytesOfItsFileNameBelowTheWorkingTree) {
    TemporaryRepository repository;
    // The first two names look alike but are different files: one writes the letter as `o` with a
    // combining mark, the other as a single character. Both are committed to the same repository,
    // and the third name has the combining form below a folder.
    for (const std::string name : {"Fo\xcc\x88nt.glyphs", "F\xc3\xb6nt.glyphs", "Sources/Fo\xcc\x88nt Bold.glyphs"}) {
        SCOPED_TRACE(name);
        repository.write(name, "{v=1;}\n");
        repository.commitAll("add");
        auto coordinator = coordinatorFor(repository);
        const auto path = coordinator->relativeFilePath((repository.root() / name).string());
        ASSERT_TRUE(path);
        EXPECT_EQ(path->string(), name);
        // Finds exactly the commit that added this name. Had the path been brought into the other
        // form, the first and third names would have no history, and the two similar names would
        // share one.
        EXPECT_EQ(coordinator->loadRecords(*path, std::nullopt, 10).result().size(), 1u);
        EXPECT_TRUE(coordinator->headData(*path).result());
    }
}

// MARK: HEAD readers

TEST(GitCoordinator, HeadReaders) {
    TemporaryRepository repository;
    auto coordinator = coordinatorFor(repository);
    // There is no commit yet, so the three readers answer with nothing instead of failing. The
    // same coordinator is used after the commit below and must then see the new HEAD.
    EXPECT_EQ(coordinator->headOID("a.txt"_rel).result(), std::nullopt) << "unborn HEAD";
    EXPECT_EQ(coordinator->headData("a.txt"_rel).result().has_value(), false);
    EXPECT_FALSE(coordinator->headEntry("a.txt"_rel).result().has_value());
    repository.write("a.txt", "alpha\n");
    repository.write("empty.txt", "");
    repository.write("Font.glyphspackage/fontinfo.plist", "{}\n");
    repository.commitAll();
    const auto data = coordinator->headData("a.txt"_rel).result();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data, "alpha\n");
    EXPECT_EQ(coordinator->headOID("a.txt"_rel).result(), data->oid);
    EXPECT_EQ(data->oid.description(), repository.git("rev-parse HEAD:a.txt").substr(0, 40));
    // An empty file is a present value with empty data, not a missing one: an empty optional here
    // would mean that HEAD has no such file.
    EXPECT_EQ(coordinator->headData("empty.txt"_rel).result()->data, "");
    EXPECT_EQ(coordinator->headOID("untracked.txt"_rel).result(), std::nullopt);
    // A folder in HEAD has an id too, that of its tree. Its data cannot be had, as the check of
    // `headData` below expects.
    const auto folder = coordinator->headOID("Font.glyphspackage"_rel).result();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->description(), repository.git("rev-parse HEAD:Font.glyphspackage").substr(0, 40));
    EXPECT_FALSE(coordinator->headData("Font.glyphspackage"_rel).result().has_value());
    EXPECT_FALSE(coordinator->headEntry("untracked.txt"_rel).result().has_value());
    // The commit and the entry come from the same HEAD, also after HEAD moved.
    for (const std::string text : {"alpha\n", "beta\n"}) {
        repository.write("a.txt", text);
        // The first pass writes what HEAD already holds, so there is nothing to commit and the
        // answers must describe the old HEAD. Only the second pass makes a commit, after which
        // both ids must have moved.
        if (text != "alpha\n") {
            repository.commitAll();
        }
        const auto head = coordinator->headEntry("a.txt"_rel).result();
        ASSERT_TRUE(head) << text;
        EXPECT_EQ(head->commit.description(), repository.git("rev-parse HEAD").substr(0, 40)) << text;
        EXPECT_EQ(head->entry.description(), repository.git("rev-parse HEAD:a.txt").substr(0, 40)) << text;
        EXPECT_EQ(coordinator->headOID("a.txt"_rel).result(), head->entry) << text;
    }
}

// MARK: Record history

std::vector<std::string> ids(const std::vector<Record>& records) {
    std::vector<std::string> result;
    for (const auto& record : records) {
        result.push_back(record.commit.id.description());
    }
    return result;
}

TEST(RecordHistory, VersionsOfAFileByPathName) {
    TemporaryRepository repository;
    auto coordinator = coordinatorFor(repository);
    // A repository without any commit has an empty history, which is not an error.
    EXPECT_TRUE(coordinator->loadRecords("Font.glyphs"_rel, std::nullopt, 10).result().empty());
    repository.write("Font.glyphs", "{v=1;}\n");
    repository.write("Font.glyphspackage/glyphs/A.glyph", "{glyphname=A;}\n");
    repository.commitAll("first");
    repository.write("other.txt", "x\n");
    repository.commitAll("unrelated");
    repository.write("Font.glyphs", "{v=2;}\n");
    repository.commitAll("second");
    repository.write("Font.glyphspackage/glyphs/B.glyph", "{glyphname=B;}\n");
    repository.commitAll("package");
    // The rename takes `Font.glyphs` away, and the next write puts a new file at the same path.
    // The history belongs to the path name: it must go on past the gap and must not follow the
    // file to `Renamed.glyphs`.
    repository.git("mv Font.glyphs Renamed.glyphs");
    repository.commitAll("rename");
    repository.write("Font.glyphs", "{v=3;}\n");
    repository.commitAll("again");

    const auto all = coordinator->loadRecords("Font.glyphs"_rel, std::nullopt, 100).result();
    // The history of the path name: the deletion by the rename is no version of it.
    EXPECT_EQ(ids(all), lines(repository.git("log --format=%H --diff-filter=AMT -- Font.glyphs")));
    // Newest first these are `again`, `second` and `first`, with the contents v=3, v=2 and v=1.
    // The commits `unrelated` and `package` do not touch the path, and `rename` only deletes it.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].commit.summary, "again");
    // Six commits were made, so `HEAD~5` is the first. The record must hold the blob of that
    // version and not the present one.
    EXPECT_EQ(all.back().fileOID.description(), lines(repository.git("rev-parse HEAD~5:Font.glyphs"))[0]);
    EXPECT_EQ(all[0].commit.committer.time.time_since_epoch().count(),
              std::stoll(repository.git("log -1 --format=%ct")));

    // A package is a folder, so a change to any file in it makes a new version, here the commits
    // `first` and `package`. The id in the record is that of the folder's tree.
    const auto package = coordinator->loadRecords("Font.glyphspackage"_rel, std::nullopt, 100).result();
    EXPECT_EQ(ids(package), lines(repository.git("log --format=%H -- Font.glyphspackage")));
    EXPECT_EQ(package[0].fileOID.description(), lines(repository.git("rev-parse HEAD:Font.glyphspackage"))[0]);

    EXPECT_EQ(coordinator->loadRecords("Font.glyphs"_rel, std::nullopt, 1).result().size(), 1u);
    // A limit of zero gives no records; it does not mean unlimited.
    EXPECT_TRUE(coordinator->loadRecords("Font.glyphs"_rel, std::nullopt, 0).result().empty());
    EXPECT_TRUE(coordinator->loadRecords("Never.glyphs"_rel, std::nullopt, 10).result().empty());

    // Bounded by an end commit: stops before it, and says so.
    const auto end = all[1].commit.id;
    // The end is the commit `second`, which is not listed itself. Only `again` is left, hence one
    // record.
    const auto bounded = coordinator->loadRecords("Font.glyphs"_rel, std::nullopt, 100, end).result();
    EXPECT_TRUE(bounded.didStopAtEnd);
    EXPECT_EQ(bounded.records.size(), 1u);
    // The same single record, but for another reason: the limit of 1 is reached before the walk
    // meets the end commit. A caller must be able to tell that there may be more versions in
    // between.
    const auto limited = coordinator->loadRecords("Font.glyphs"_rel, std::nullopt, 1, end).result();
    EXPECT_FALSE(limited.didStopAtEnd);
    // A batch from the last listed commit lists it again.
    const auto next = coordinator->loadRecords("Font.glyphs"_rel, all[1].commit.id, 100).result();
    EXPECT_EQ(ids(next).front(), all[1].commit.id.description());
}

// A walk bounded by an earlier newest version answers every version since it: a merged branch's commits older
// than that version are no ancestors of it and still new to the list. An end that is no ancestor (a rewritten
// history) leaves the walk unbounded and says so.
TEST(RecordHistory, AnEndCommitBoundsTheWalkByAncestryNotByDate) {
    TemporaryRepository repository;
    // Main changes the first line, the side branch the last: far apart, so the merge is clean.
    const auto text = [](int a, int b) {
        return "{\na = " + std::to_string(a) +
               ";\nc1 = 0;\nc2 = 0;\nc3 = 0;\nc4 = 0;\nc5 = 0;\nc6 = 0;\nb = " + std::to_string(b) + ";\n}\n";
    };
    // Sets fixed dates through the environment, which the git commands started from here inherit.
    // Each commit gets its own second, so the order by date is known and does not depend on the
    // speed of the test.
    const auto commitAt = [&](const std::string& text, const std::string& message, int seconds) {
        const std::string date = std::to_string(1700000000 + seconds) + " +0000";
        setenv("GIT_COMMITTER_DATE", date.c_str(), 1);
        setenv("GIT_AUTHOR_DATE", date.c_str(), 1);
        repository.write("Font.glyphs", text);
        repository.commitAll(message);
    };
    commitAt(text(0, 0), "base", 0);
    repository.git("branch side");
    commitAt(text(1, 0), "main 1", 100);
    repository.git("checkout -q side");
    commitAt(text(0, 1), "side 1", 200);
    repository.git("checkout -q main");
    commitAt(text(2, 0), "main 2", 300);
    // This is `main 2`, dated 300, the newest version a list would have had before the merge.
    // `side 1` is dated 200 and therefore older, yet it is no ancestor of `main 2`.
    const auto listedNewest = *git::OID::parseFull(lines(repository.git("rev-parse HEAD"))[0]);
    repository.git("checkout -q side");
    commitAt(text(0, 2), "side 2", 400);
    repository.git("checkout -q main");
    // The merge is dated 500 and so is the newest commit of all.
    setenv("GIT_COMMITTER_DATE", "1700000500 +0000", 1);
    repository.git("merge -q --no-edit side");
    // Both variables are taken back, since later tests in the same process would otherwise give
    // their commits these dates.
    unsetenv("GIT_COMMITTER_DATE");
    unsetenv("GIT_AUTHOR_DATE");

    auto coordinator = coordinatorFor(repository);
    const auto since = coordinator->loadRecords("Font.glyphs"_rel, std::nullopt, 100, listedNewest).result();
    // `main~1` is the first parent of the merge, that is `main 2`. The range holds the merge,
    // `side 2` and `side 1`; a walk that stopped at the date of `main 2` would lose `side 1` and
    // find only two.
    EXPECT_EQ(ids(since.records), lines(repository.git("log --format=%H main~1..main -- Font.glyphs")));
    EXPECT_EQ(since.records.size(), 3u);
    EXPECT_TRUE(since.didStopAtEnd);

    // HEAD now stands at `side 1`, whose history is `side 1` and `base`. `main 2` still exists as
    // an object but is not reached from here, so the walk runs down to the root.
    repository.git("checkout -q --detach side~1");
    const auto rewritten = coordinator->loadRecords("Font.glyphs"_rel, std::nullopt, 100, listedNewest).result();
    EXPECT_EQ(ids(rewritten.records), lines(repository.git("log --format=%H -- Font.glyphs")));
    EXPECT_FALSE(rewritten.didStopAtEnd);
}

// A shallow clone holds the history down to commits whose parents it lacks: their versions are listed, as git log
// lists them, and the walk ends there instead of failing on the missing parents.
TEST(RecordHistory, AShallowCloneListsTheVersionsItHolds) {
    TemporaryRepository origin;
    // Five commits, of which the first, third and fourth change `Font.glyphs`. The newest touches
    // only `other.txt`, so a clone of depth 1 does not hold the commit that last changed the font.
    for (const auto& [file, text] : std::vector<std::pair<std::string, std::string>>{{"Font.glyphs", "{v=1;}\n"},
                                                                                     {"other.txt", "x\n"},
                                                                                     {"Font.glyphs", "{v=2;}\n"},
                                                                                     {"Font.glyphs", "{v=3;}\n"},
                                                                                     {"other.txt", "y\n"}}) {
        origin.write(file, text);
        origin.commitAll(file + " " + text);
    }
    // A commit at the cut has no parent to compare with, so its files count as added there. At
    // depth 1 the newest commit therefore lists the font although it changed only `other.txt`; at
    // depth 3 the versions v=2 and v=3 are listed, and at depth 5 the three of them.
    for (const int depth : {1, 2, 3, 5}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        // No repository is set up beforehand, because `git clone` into the present folder needs it
        // empty.
        TemporaryRepository clone(false);
        clone.git("clone -q --depth " + std::to_string(depth) + " " +
                  git::testing::quote("file://" + origin.root().string()) + " .");
        auto coordinator = coordinatorFor(clone);
        const auto records = coordinator->loadRecords("Font.glyphs"_rel, std::nullopt, 100).result();
        EXPECT_EQ(ids(records), lines(clone.git("log --format=%H -- Font.glyphs")));
        // The id of the end commit names no object in the clone. The walk must neither fail nor
        // stop because of it, so it lists the same records as without an end.
        const auto bounded =
            coordinator->loadRecords("Font.glyphs"_rel, std::nullopt, 100, *git::OID::parseFull(std::string(40, 'a')))
                .result();
        EXPECT_EQ(bounded.records.size(), records.size());
        EXPECT_FALSE(bounded.didStopAtEnd);
    }
}

TEST(RecordHistory, RealHistoryEqualsGitLog) {
    QUORVEL_REQUIRE_HISTORY(bundle, "anton.bundle");
    TemporaryRepository repository(false);
    git::testing::cloneHistory(repository, bundle);
    auto coordinator = coordinatorFor(repository);
    const auto records = coordinator->loadRecords("sources/Anton.glyphs"_rel, std::nullopt, 1000).result();
    const auto logged = lines(repository.git("log --follow --format=%H -- sources/Anton.glyphs"));
    // git log also lists the commit that deleted the file; a version needs the file, so it is no record.
    std::vector<std::string> withFile;
    for (const auto& id : logged) {
        // `git cat-file -e` only tests whether the object exists and answers by its exit status,
        // so each logged commit is kept only if the file is in its tree.
        const std::string check = "cd " + git::testing::quote(repository.root().string()) + " && git cat-file -e " +
                                  id + ":sources/Anton.glyphs 2>/dev/null";
        if (std::system(check.c_str()) == 0) {
            withFile.push_back(id);
        }
    }
    EXPECT_EQ(ids(records), withFile);
    EXPECT_EQ(logged.size(), withFile.size() + 1) << "the history holds one deletion of the file";
}

// Points the temporary directory at a fresh folder for one test: the private
// stage folder is per user, so tests running side by side would otherwise
// see each other's stages.
class TemporaryDirectoryOverride {
public:
    TemporaryDirectoryOverride() : base_(git::testing::makeTemporaryFolder("quorvel-tmp-")) {
        // The old value is copied before `setenv`, because the pointer from `getenv` may become
        // invalid when the variable changes.
        if (const char* previous = std::getenv("TMPDIR")) {
            previous_ = previous;
        }
        setenv("TMPDIR", base_.c_str(), 1);
    }
    ~TemporaryDirectoryOverride() {
        // A variable that was not set before is removed, not set to an empty text, so later tests
        // find the environment as it was.
        if (previous_) {
            setenv("TMPDIR", previous_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        // The overload with an error code is used so that a failed removal cannot throw from the
        // destructor.
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }
    // A second object would restore the variable and delete the folder a second time.
    TemporaryDirectoryOverride(const TemporaryDirectoryOverride&) = delete;
    TemporaryDirectoryOverride& operator=(const TemporaryDirectoryOverride&) = delete;

    const fs::path& base() const { return base_; }

private:
    fs::path base_;
    // Without a value the variable was not set at all, which is different from being set to
    // nothing.
    std::optional<std::string> previous_;
};

// MARK: Exports

TEST(Exports, LoadFileStagesAFileAndAPackageThenRemovesThem) {
    // Declared first and so destroyed last: the folder and the variable must outlast the
    // coordinator and the stages that use them.
    const TemporaryDirectoryOverride temporaryDirectory;
    TemporaryRepository repository;
    repository.write("Sources/Sans.glyphs", "{}\n");
    repository.write("Sources/Font.glyphspackage/fontinfo.plist", "{a=1;}\n");
    repository.write("Sources/Font.glyphspackage/order.plist", "(A)\n");
    repository.write("Sources/README", "text\n");
    repository.commitAll("first");
    auto coordinator = coordinatorFor(repository);
    const auto records = coordinator->loadRecords("Sources/Sans.glyphs"_rel, std::nullopt, 1).result();
    ASSERT_EQ(records.size(), 1u);
    auto stage = coordinator->loadFile(records[0]).result();
    const fs::path file = stage->filePath().string();
    EXPECT_EQ(testing::readFile(file), "{}\n");
    EXPECT_EQ(file.extension(), ".glyphs");
    const fs::path container = stage->container().string();
    EXPECT_EQ(container.parent_path().filename(), "Git");
    EXPECT_EQ(container.parent_path().parent_path().filename(), "Records");
    // From the container the path goes up over `Git` and `Records` to the private folder. `lstat`
    // looks at that entry itself and would not follow a link in its place.
    struct stat status {};
    ASSERT_EQ(lstat(container.parent_path().parent_path().parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << "the private folder is the user's alone";

    Record package = records[0];
    package.filePath = "Sources/Font.glyphspackage"_rel;
    // The copied record still has the `fileOID` of `Sans.glyphs`; only its path was changed. The
    // expected content of the package can thus come only from the commit and the path.
    auto packageStage = coordinator->loadFile(package).result();
    const fs::path folder = packageStage->filePath().string();
    EXPECT_EQ(folder.extension(), ".glyphspackage");
    EXPECT_EQ(testing::readFile(folder / "order.plist"), "(A)\n");
    // The commit holds only `fontinfo.plist` and `order.plist`, and Git stores no empty folders.
    // The export itself has to make this one.
    EXPECT_TRUE(fs::is_directory(folder / "glyphs")) << "a package always has its glyphs folder";

    Record plain = records[0];
    // A file without an extension, so the staged name has nothing after the date.
    plain.filePath = "Sources/README"_rel;
    auto plainStage = coordinator->loadFile(plain).result();
    // Named by the committer's date alone: "yyyy-MM-dd HH.mm.ss".
    const std::string name = fs::path(plainStage->filePath().string()).filename().string();
    // A `d` stands for any digit, the other characters for themselves. The lengths are compared
    // first, so the loop below can index both texts.
    const std::string shape = "dddd-dd-dd dd.dd.dd";
    ASSERT_EQ(name.size(), shape.size()) << name;
    for (std::size_t i = 0; i < name.size(); ++i) {
        EXPECT_TRUE(shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(name[i])) != 0 : name[i] == shape[i])
            << name;
    }

    Record missing = records[0];
    missing.filePath = "Sources/Missing.glyphs"_rel;
    EXPECT_THROW(coordinator->loadFile(missing).result(), GitCoordinator::FileExportError);
    // A shortened id that names no commit here. A missing commit and a missing path must end in
    // the same type of error.
    missing.commit.id = *git::OID::parse("1234");
    EXPECT_THROW(coordinator->loadFile(missing).result(), GitCoordinator::FileExportError);

    // Two stages are ended by call and one by dropping its pointer; each way must remove the
    // files.
    stage->end();
    packageStage.reset();
    plainStage->end();
    // The removals run in the background, so the folders may still be there until this call
    // returns.
    TemporaryFileStage::waitForRemovals();
    EXPECT_FALSE(fs::exists(container));
    EXPECT_FALSE(fs::exists(folder));
    // Failed loadings leave no stage folder behind.
    EXPECT_TRUE(fs::is_empty(container.parent_path()));
}

TEST(Exports, ACraftedTreeCannotWriteOutsideItsFolderNorFollowLinks) {
    // Its own stage folder: an export of a test running beside it would otherwise show in the transit folder.
    const TemporaryDirectoryOverride temporaryDirectory;
    TemporaryRepository repository;
    repository.write("seed", "x\n");
    repository.commitAll();
    // Stores the content of `seed` as a blob and answers its id, which the handmade trees below
    // build on.
    const std::string blob = shell(repository, "git hash-object -w seed");
    // A tree with an entry named "..", written with the object database itself.
    const std::string inner =
        shell(repository, "printf '100644 blob " + blob + "\\tescaped\\n' | git mktree --missing");
    // The trees are nested so that the finished path reads `Font.glyphspackage/../escaped`.
    // Writing it as it stands would place the file beside the package folder instead of in it.
    const std::string crafted = shell(repository, "printf '40000 tree " + inner + "\\t..\\n' | git mktree --missing");
    // Where git refuses such a tree, `shell` answers with something that is no full id. The export
    // would then have nothing to be tested on, so the test is skipped and not failed.
    if (!git::OID::parseFull(crafted)) {
        GTEST_SKIP() << "git refuses to write a tree with a '..' entry here";
    }
    const std::string package =
        shell(repository, "printf '40000 tree " + crafted + "\\tFont.glyphspackage\\n' | git mktree --missing");
    // A commit without a parent and on no branch, so HEAD and the history of `seed` stay as they
    // were.
    const std::string commit = shell(repository, "git commit-tree -m crafted " + package);
    ASSERT_TRUE(git::OID::parseFull(commit)) << commit;
    auto coordinator = coordinatorFor(repository);
    // No history leads to the crafted commit, so a real record is borrowed from `seed` and pointed
    // at it.
    Record record = coordinator->loadRecords("seed"_rel, std::nullopt, 1).result().at(0);
    record.commit.id = *git::OID::parseFull(commit);
    record.filePath = "Font.glyphspackage"_rel;
    EXPECT_ANY_THROW(coordinator->loadFile(record).result());
    TemporaryFileStage::waitForRemovals();
    const fs::path privateFolder = privateTemporaryFolder();
    // The two places where the file would turn up if `..` were followed out of the folder that an
    // export uses.
    EXPECT_FALSE(fs::exists(privateFolder / "Records" / "escaped"));
    EXPECT_FALSE(fs::exists(privateFolder / "Transit" / "escaped"));
    EXPECT_TRUE(!fs::exists(privateFolder / "Transit") || fs::is_empty(privateFolder / "Transit"))
        << "a failed export leaves no transit folder";
}

TEST(Exports, SymbolicLinksAreExportedAsPlainFiles) {
    TemporaryRepository repository;
    repository.write("Font.glyphspackage/fontinfo.plist", "{}\n");
    // The target exists on the test machine, so following the link would give real content of
    // another file and not an error.
    fs::create_symlink("/etc/passwd", repository.root() / "Font.glyphspackage" / "order.plist");
    repository.commitAll();
    auto coordinator = coordinatorFor(repository);
    const auto records = coordinator->loadRecords("Font.glyphspackage"_rel, std::nullopt, 1).result();
    auto stage = coordinator->loadFile(records.at(0)).result();
    const fs::path link = fs::path(stage->filePath().string()) / "order.plist";
    EXPECT_FALSE(fs::is_symlink(link));
    // Git stores a link as a blob whose content is the target's path. That text is what the plain
    // file must hold, and not the content of the target.
    EXPECT_EQ(testing::readFile(link), "/etc/passwd");
}

TEST(Exports, MovingNeverReplacesAnExistingItem) {
    const fs::path folder = git::testing::makeTemporaryFolder("quorvel-move-");
    std::ofstream(folder / "from") << "new";
    std::ofstream(folder / "to") << "old";
    // The refused move must leave both files alone. The old content of `to` is checked next, and
    // the move after it succeeds only because `from` is still there.
    EXPECT_THROW(moveWithoutReplacing(folder / "from", folder / "to"), std::system_error);
    EXPECT_EQ(testing::readFile(folder / "to"), "old");
    moveWithoutReplacing(folder / "from", folder / "moved");
    EXPECT_EQ(testing::readFile(folder / "moved"), "new");
    fs::remove_all(folder);
}

// An export never takes the place of what is already at its destination, a file's export as little as a folder's.
TEST(Exports, AnExportRefusesAnExistingDestinationAndLeavesIt) {
    TemporaryRepository repository;
    repository.write("Font.glyphs", "{v=1;}\n");
    repository.write("Font.glyphspackage/fontinfo.plist", "{a=1;}\n");
    repository.commitAll("first");
    const auto commit = *git::OID::parseFull(lines(repository.git("rev-parse HEAD"))[0]);
    auto coordinator = coordinatorFor(repository);
    const fs::path folder = git::testing::makeTemporaryFolder("quorvel-export-");
    std::ofstream(folder / "existing") << "the user's bytes";
    // The same existing file is the destination for a single file and for a whole package, since
    // the two may be put in place in different ways.
    for (const auto* path : {"Font.glyphs", "Font.glyphspackage"}) {
        SCOPED_TRACE(path);
        const auto destination = *AbsoluteFilePath::raw((folder / "existing").string());
        // Waiting for the operation rethrows its exception on this thread. It also keeps the
        // references captured by the function valid until the operation has ended.
        EXPECT_THROW(coordinator
                         ->read([&](git::Repository& opened) {
                             GitCoordinator::exportFile(opened, *RelativeFilePath::checked(path), commit, destination);
                         })
                         .waitForFinished(),
                     std::system_error);
        EXPECT_EQ(testing::readFile(folder / "existing"), "the user's bytes");
        // The folder must hold one entry, the old file. A half-written export beside it would make
        // the count larger.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "nothing left over";
    }
    fs::remove_all(folder);
}

TEST(Exports, APrivateFolderOfSomeoneElseOrALinkIsRefused) {
    const TemporaryDirectoryOverride temporaryDirectory;
    // The name ends in the user's id, so users who share a temporary directory get different
    // folders.
    const fs::path expected = temporaryDirectory.base() / ("org.quorvel.Quorvel-" + std::to_string(getuid()));
    // The link leads to a real folder of the same user, yet it is refused: what counts is that the
    // entry itself is a link.
    fs::create_directory_symlink(temporaryDirectory.base(), expected);
    EXPECT_THROW(privateTemporaryFolder(), std::system_error);
    fs::remove(expected);
    fs::create_directory(expected);
    // The rights are set in a separate step because the process's mask limits those of
    // `create_directory`. The folder belongs to the user now, but anyone could write to it, and
    // that alone must be refused.
    fs::permissions(expected, fs::perms::all);
    EXPECT_THROW(privateTemporaryFolder(), std::system_error);
    // With nothing in its place the folder is made, which shows that the two refusals above came
    // from what was there and not from the path.
    fs::remove(expected);
    EXPECT_EQ(privateTemporaryFolder(), expected);
}

// MARK: Fonts of versions

TEST(FontsForRecords, AVersionCarriesTheWorkingTreePathAndIsNeverSaved) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    TemporaryRepository repository;
    // `copy_file` does not make missing folders.
    fs::create_directories(repository.root() / "Sources");
    fs::copy_file(fonts / "GlyphsUnitTestSans3.glyphs", repository.root() / "Sources" / "Sans.glyphs");
    repository.commitAll("font");
    auto coordinator = coordinatorFor(repository);
    const Record::ID id{headCommitID(repository), "Sources/Sans.glyphs"_rel};
    // Asked twice for the same commit and path. Equal handles mean that the second call joined the
    // first loading and did not start its own.
    const auto font = coordinator->cachedFont(id);
    const auto again = coordinator->cachedFont(id);
    EXPECT_TRUE(font == again) << "one loading per version";
    font.withValue([&](const GSFont& loaded) {
        EXPECT_GT(loaded.glyphs().size(), 0u);
        // The path is that of the file in the working tree, not of a temporary copy, although the
        // content comes from the commit.
        EXPECT_EQ(loaded.tempDataForKey<std::string>(GSFont::GSFontFilePathKey),
                  (repository.root() / "Sources" / "Sans.glyphs").string());
        EXPECT_FALSE(loaded.isSaveable());
        // A holder could reach the object without const (it was made mutable); even then nothing is written.
        EXPECT_THROW(const_cast<GSFont&>(loaded).save(repository.root() / "Sources" / "Sans.glyphs"), FontFileError);
    });
    // The refused `save` was aimed at this very file, so it must still equal the fixture byte for
    // byte.
    EXPECT_EQ(testing::readFile(repository.root() / "Sources" / "Sans.glyphs"),
              testing::readFile(fonts / "GlyphsUnitTestSans3.glyphs"));
    // The commit exists but has no such path. This goes through `loadFont`, and its error reaches
    // the caller when the result is taken.
    EXPECT_THROW(coordinator->loadFont(Record::ID{id.commitOID, "Sources/Missing.glyphs"_rel}).result(),
                 GitCoordinator::LoadFontError);
    TemporaryFileStage::waitForRemovals();
}

TEST(FontsForRecords, AHeadSnapshotOfAFileReadsAsItsExportedCopyAndWritesNoFile) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    const TemporaryDirectoryOverride temporaryDirectory;
    TemporaryRepository repository;
    struct Case {
        const char* name;
        RelativeFilePath path;
        std::string bytes;
    };
    // Besides a real font the cases hold texts whose bytes are easily lost: CRLF line ends without
    // a last line feed, and blank lines after the end of the document.
    const std::vector<Case> cases = {
        {"a real font", "Sources/Sans.glyphs"_rel, testing::readFile(fonts / "GlyphsUnitTestSans3.glyphs")},
        {"CRLF line breaks and no final line feed", "Sources/Windows.glyphs"_rel,
         "{\r\n.formatVersion = 3;\r\nglyphs = (\r\n{\r\nglyphname = A;\r\n}\r\n);\r\n}"},
        {"format 2 and trailing blank lines", "Old.glyphs"_rel,
         "{\nfamilyName = Old;\nglyphs = (\n{\nglyphname = a;\n}\n);\n}\n\n\n"},
    };
    for (const auto& c : cases) {
        repository.write(c.path.string(), c.bytes);
    }
    repository.commitAll("fonts");
    auto coordinator = coordinatorFor(repository);
    const auto commit = headCommitID(repository);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before any export in this pass, because the check that follows is about the
        // temporary folder still being without `Records`.
        const auto snapshot = coordinator->cachedFont(Record::ID{commit, c.path});
        // Nothing was written to the temporary folder: not even a stage folder was made.
        EXPECT_FALSE(fs::exists(privateTemporaryFolder() / "Records"));

        const auto records = coordinator->loadRecords(c.path, std::nullopt, 1).result();
        ASSERT_EQ(records.size(), 1u);
        // The exported copy is made only for comparison. It writes to the temporary folder and so
        // must come after the check above.
        auto stage = coordinator->loadFile(records[0]).result();
        const auto exported = GSFont::open(stage->filePath().string());
        // The stage can end here because the copy has already been opened; the comparisons below
        // use the object and not the file.
        stage->end();
        snapshot.withValue([&](const GSFont& font) {
            EXPECT_EQ(font.fileText(), exported->fileText());
            EXPECT_EQ(font.fileText(), c.bytes) << "an unchanged version keeps its bytes";
            EXPECT_EQ(font.formatVersion(), exported->formatVersion());
            // An assertion rather than an expectation, since the loop uses one index for both
            // lists.
            ASSERT_EQ(font.glyphs().size(), exported->glyphs().size());
            for (std::size_t i = 0; i < font.glyphs().size(); ++i) {
                EXPECT_EQ(font.glyphs()[i]->propertyList(), exported->glyphs()[i]->propertyList());
            }
        });
        // The removals must be over before the folder itself is deleted. The next pass checks
        // again that `Records` does not exist and would otherwise find what this pass left.
        TemporaryFileStage::waitForRemovals();
        fs::remove_all(privateTemporaryFolder() / "Records");
    }
}

TEST(FontsForRecords, AVersionThatCannotBeReadIsToldByItsPlaceAndCommit) {
    // The reader sees an exported copy in a private folder; the user must read which file of which version failed.
    const TemporaryDirectoryOverride temporaryDirectory;
    TemporaryRepository repository;
    // The document breaks off inside its `glyphs` list. In the package only the font info is
    // broken, by a key without a value, while its order file is valid.
    repository.write("Sources/Broken.glyphs", "{\nfamilyName = \"Sans\";\nglyphs = (\n");
    repository.write("Sources/Broken.glyphspackage/fontinfo.plist", "{\nfamilyName = ;\n}\n");
    repository.write("Sources/Broken.glyphspackage/order.plist", "(A)\n");
    repository.commitAll("broken");
    auto coordinator = coordinatorFor(repository);
    const auto commit = headCommitID(repository);
    // For a package the message has to name the file inside it that failed, so the expected text
    // is longer than the path that was asked for.
    for (const auto& [path, named] :
         {std::pair{"Sources/Broken.glyphs"_rel, std::string("Sources/Broken.glyphs")},
          std::pair{"Sources/Broken.glyphspackage"_rel, std::string("Sources/Broken.glyphspackage/fontinfo.plist")}}) {
        SCOPED_TRACE(path.string());
        try {
            (void)coordinator->loadFont(Record::ID{commit, path}).result();
            // Unlike `FAIL`, this does not leave the function, so the second case still runs.
            ADD_FAILURE() << "a broken version was read";
        } catch (const FontFileError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(commit.displayCode()), std::string::npos) << message;
            EXPECT_NE(message.find(named), std::string::npos) << message;
            // The path of the private folder must not appear: the user knows the file by its place
            // in the repository and the version by its commit.
            EXPECT_EQ(message.find(privateTemporaryFolder().string()), std::string::npos) << message;
        }
    }
    TemporaryFileStage::waitForRemovals();
}

} // namespace
} // namespace quorvel
