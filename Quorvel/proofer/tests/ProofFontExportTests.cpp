/*
 * Runs exportComparisonFonts and checks which jobs reach the exporter, how many run at once, where
 * files land and which error ends a run. The fixture builds each run from two fonts: the open one
 * supplies definitions and index tables, the version font is what gets exported. A fake exporter
 * can hold its jobs until the test releases their tags; meanwhile the test must serve the main
 * thread's events so that results arrive and the task goes on. The functions that match styles
 * between versions are tested directly on font texts. Two tests use the host's own exporter and
 * need fontmake.
 */
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include "Quorvel/proofer/ProofFontExport.hpp"
#include "Quorvel/proofer/tests/ProoferTestSupport.hpp"
#include "foundation/CancellationError.hpp"
#include "host/GSAxis.hpp"
#include "host/GSFontMaster.hpp"
#include "host/GSInstance.hpp"
#include "host/shell/GSExportInstanceOperation.hpp"
#include "testing/TemporaryFolder.hpp"
#include "testing/Values.hpp"

namespace quorvel::proofer {
namespace {

namespace fs = std::filesystem;
using proofer::testing::makeSans;

using quorvel::testing::pathOf;

/// Serves the main thread's events until the condition holds (the test fails after a minute).
template <class Condition> void serveUntil(Condition condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // ASSERT_LT returns from this function alone; the caller carries on with the failure
        // recorded.
        ASSERT_LT(timer.elapsed(), 300000) << "the condition never held";
        // Handles events for at most 10 ms before the condition is tested again, since the awaited
        // change may come from a worker thread.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

/// The task's result or its error (QCoro's own waitFor never returns from a task that throws).
template <class T> T finishedResult(QCoro::Task<T>& task) {
    // An optional, so that T needs no default constructor; it stays empty when the task throws.
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    // A coroutine lambda keeps its captures in the lambda object, not in the coroutine. `wait`
    // therefore has a name and lives until the coroutine is done.
    auto wait = [&]() -> QCoro::Task<void> {
        try {
            result = co_await task;
        } catch (...) {
            // The error is stored here so that `done` is set on this path too, and it is thrown
            // again below, where the calling test can catch it.
            error = std::current_exception();
        }
        done = true;
    };
    auto waiting = wait();
    serveUntil([&] { return done; });
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}

/// A stand-in for the host's export: records what it is given and writes "<tag>.otf" into the export folder,
/// or answers what the test says.
struct FakeExporter {
    // Guards the fields that the exporting threads and the test share while a run is going on.
    std::mutex mutex;
    std::condition_variable changed;
    // Copies of the jobs in the order in which they started, which need not be the order in which
    // they end.
    std::vector<InstanceExportJob> jobs;
    // Tags stay in the set, so a job released before it starts passes straight through.
    std::set<std::string> released;
    // While true, no job waits. A test that wants to hold jobs sets it to false before it starts
    // the run.
    bool releaseAll = true;
    int active = 0;
    int maximumActive = 0;
    // Replaces the default file when set, and may throw to make an export fail.
    std::function<std::string(const InstanceExportJob&)> answer;

    InstanceExporter exporter() {
        // The returned function points back to this object, which must outlive the run that uses
        // it.
        return [this](const InstanceExportJob& job) {
            std::unique_lock lock(mutex);
            jobs.push_back(job);
            // Counted on entry, so jobs held in the wait below are included in the maximum.
            maximumActive = std::max(maximumActive, ++active);
            changed.notify_all();
            // Waiting gives up the mutex, so further jobs can enter and be counted while this one
            // is held.
            changed.wait(lock, [&] { return releaseAll || released.count(job.tag) > 0; });
            --active;
            if (answer) {
                // Called with the mutex still locked: answers run one after another, and an answer
                // that called release() or started() would lock the same mutex twice.
                return answer(job);
            }
            // The tag differs from definition to definition, so the files of one run do not
            // overwrite each other in the shared folder.
            const auto file = fs::path(std::string(job.exportFolder.bytes())) / (job.tag + ".otf");
            std::ofstream(file) << job.instanceName;
            return file.string();
        };
    }
    void release(const std::string& tag) {
        std::lock_guard lock(mutex);
        released.insert(tag);
        // Held jobs wait for different tags on one condition, so all are woken, and those whose
        // tag is still missing go back to waiting.
        changed.notify_all();
    }
    std::size_t started() {
        std::lock_guard lock(mutex);
        return jobs.size();
    }
};

class ProofFontExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The exporter writes into "export", the run moves finished files to "staging", and
        // "fonts" just supplies destination paths in these tests.
        for (const auto* name : {"export", "staging", "fonts"}) {
            fs::create_directories(folder.path / name);
        }
    }

    // Builds a run from the fonts as they are now, so a test changes or replaces them before
    // calling it. Without `version`, the fixture's version font is exported.
    ExportRun run(std::vector<ExportDefinition> definitions, std::shared_ptr<host::GSFont> version = nullptr) {
        IndexTable masters;
        // Positions come from the open font and become the number in the tag: the master at
        // position 1 gets M1, the instance at position 2 gets I2.
        for (std::size_t i = 0; i < open->fontMasters().size(); ++i) {
            masters.emplace(open->fontMasters()[i]->id(), int(i));
        }
        IndexTable instances;
        for (std::size_t i = 0; i < open->instances().size(); ++i) {
            // An instance without an ID gets no entry in the table.
            if (auto id = open->instances()[i]->userDataForKey<std::string>("fpID")) {
                instances.emplace(*id, int(i));
            }
        }
        // Designated initializers must keep the order in which ExportRun declares its fields. The
        // limit on concurrent exports is not named, so it keeps its default.
        return ExportRun{
            .definitions = std::move(definitions),
            .versionFont =
                Immutable<host::GSFont>(std::shared_ptr<const host::GSFont>(version ? version : versionFont)),
            .masterIndices = masters,
            .instanceIndices = instances,
            .commitDate = "December 14, 2026 at 10:00",
            .shortCommitID = "1234abc",
            .exporter = fake.exporter(),
            .exportFolder = pathOf(folder.path / "export"),
            .stagingFolder = pathOf(folder.path / "staging"),
            .destinationFolder = pathOf(folder.path / "fonts"),
        };
    }

    /// Both fonts get `count` more instances; answers a definition for every instance of the open font.
    std::vector<ExportDefinition> withExtraInstances(int count) {
        std::string extra;
        for (int i = 0; i < count; ++i) {
            // Starts with a comma because the text continues the list of instances that makeSans
            // already has. Each instance gets its own ID, since the index table is keyed by it.
            extra += ",\n{name = S" + std::to_string(i) + "; userData = {fpID = \"fp-s" + std::to_string(i) + "\";};}";
        }
        // Both fonts are replaced, so this has to come before run(), which reads them.
        open = makeSans(extra);
        versionFont = makeSans(extra);
        std::vector<ExportDefinition> definitions;
        for (const auto& instance : open->instances()) {
            definitions.push_back(ExportDefinition::of(instance));
        }
        return definitions;
    }

    std::vector<ExportItem> exportNow(ExportRun exportRun) {
        // Kept in a variable because finishedResult takes the task by reference and awaits it
        // while serving events.
        auto task = exportComparisonFonts(std::move(exportRun));
        return finishedResult(task);
    }

    quorvel::testing::TemporaryFolder folder;
    std::shared_ptr<host::GSFont> open = makeSans();
    // A separate object with the same content, so a test can change one of the fonts and leave the
    // other alone.
    std::shared_ptr<host::GSFont> versionFont = makeSans();
    FakeExporter fake;
};

TEST_F(ProofFontExportTest, NoDefinitionsStartNoExport) {
    EXPECT_TRUE(exportNow(run({})).empty());
    EXPECT_EQ(fake.started(), 0u);
}

// The exporting pool runs at least two threads on any machine, so a limit of two is what a test can watch fill.
TEST_F(ProofFontExportTest, NoMoreExportsRunAtOnceThanTheLimitAndTheResultKeepsTheDefinitionOrder) {
    // The font has three instances of its own; seven more make ten, with the tags I0 to I9.
    const auto definitions = withExtraInstances(7);
    ASSERT_EQ(definitions.size(), 10u);
    // Set before the task starts, or the first jobs would run straight through and the count of
    // two could not be observed.
    fake.releaseAll = false;
    auto limited = run(definitions);
    limited.maximumConcurrentExports = 2;
    auto task = exportComparisonFonts(std::move(limited));
    serveUntil([&] { return fake.started() == 2; });
    // A third starts only when one is delivered, and none can be before a release.
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.started(), 2u);
    fake.release("I1"); // the last one started finishes first
    serveUntil([&] { return fake.started() == 3; });
    // Releasing from I9 down to I0 lets jobs pass whatever their order, including those not
    // started yet; I1 is simply released again.
    for (int i = 9; i >= 0; --i) {
        fake.release("I" + std::to_string(i));
    }
    const auto items = finishedResult(task);
    EXPECT_EQ(fake.maximumActive, 2);
    ASSERT_EQ(items.size(), 10u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].index, std::int64_t(i));
        // For i = 3 the fake writes I3.otf, and stem, commit and tag then give I3-1234abc-I3.otf.
        const auto name = "I" + std::to_string(i) + "-1234abc-I" + std::to_string(i) + ".otf";
        EXPECT_EQ(items[i].stageFilePath, pathOf(folder.path / "staging" / name));
        // A destination is planned but not filled: the file itself is still in the staging folder.
        EXPECT_EQ(items[i].destinationFilePath, pathOf(folder.path / "fonts" / name));
        EXPECT_TRUE(fs::exists(folder.path / "staging" / name));
    }
    // Finished files are moved out of the export folder, not copied.
    EXPECT_TRUE(fs::is_empty(folder.path / "export"));
}

TEST_F(ProofFontExportTest, AtMostSixExportsRunAtOnceByDefaultAndAllFinish) {
    const auto definitions = withExtraInstances(9);
    auto defaults = run(definitions);
    EXPECT_EQ(defaults.maximumConcurrentExports, 6);
    auto task = exportComparisonFonts(std::move(defaults));
    const auto items = finishedResult(task);
    EXPECT_LE(fake.maximumActive, 6);
    // Nine added instances and the three of the font make twelve, twice the limit, so the run has
    // to go on starting exports as earlier ones are delivered.
    EXPECT_EQ(items.size(), 12u);
    EXPECT_EQ(fake.started(), 12u);
}

TEST_F(ProofFontExportTest, TheExportedInstanceCarriesTheVersionInItsName) {
    // Set on the version font so that the check below can show the exported copy losing it; the
    // files have to arrive in the run's own folder.
    versionFont->instances()[2]->setCustomValue("Export Folder", host::plist::makeString("/elsewhere"));
    const auto items = exportNow(run({ExportDefinition::of(open->instances()[2])}));
    ASSERT_EQ(fake.jobs.size(), 1u);
    const auto& job = fake.jobs[0];
    EXPECT_EQ(job.tag, "I2");
    EXPECT_EQ(job.instanceName, "Bold (December 14, 2026 at 10:00) [1234abc]");
    EXPECT_EQ(job.outlineFormat, 1);
    // What the host reads: the version font with the renamed copy added to its instances.
    const auto exported = host::GSFont::fromFileText(job.sourceText);
    // Three instances of the version and the renamed copy at the end, so the original Bold keeps
    // position 2.
    ASSERT_EQ(exported->instances().size(), 4u);
    EXPECT_EQ(exported->instances()[2]->name(), "Bold");
    const auto& instance = *exported->instances()[3];
    EXPECT_EQ(instance.name(), job.instanceName);
    EXPECT_FALSE(instance.customValueForKey("Export Folder"));
    // The file name is set without date and commit, although the instance's name carries both.
    EXPECT_EQ(host::plist::text(*instance.customValueForKey("fileName")), "Sans-Bold");
    EXPECT_EQ(exported->glyphs().size(), versionFont->glyphs().size());
    // The version font itself is untouched.
    EXPECT_EQ(versionFont->instances()[2]->name(), "Bold");
    EXPECT_EQ(versionFont->instances().size(), 3u);
    ASSERT_EQ(items.size(), 1u);
    // The fake names its file after the tag, hence I2 at both ends; the fileName value checked
    // above plays no part in it.
    EXPECT_EQ(items[0].stageFilePath.lastComponent(), "I2-1234abc-I2.otf");
}

TEST_F(ProofFontExportTest, AVariableInstanceIsExportedInTheVariableFormat) {
    // Begins with a comma to continue the list of instances; the new one comes fourth, at position
    // 3.
    const auto extra = R"(,
{name = Var; type = variable; userData = {fpID = "fp-var";};})";
    open = makeSans(extra);
    versionFont = makeSans(extra);
    (void)exportNow(run({ExportDefinition::of(open->instances()[3])}));
    ASSERT_EQ(fake.jobs.size(), 1u);
    EXPECT_EQ(fake.jobs[0].outlineFormat, 3);
    EXPECT_EQ(outlineFormatName(3), "variable");
}

TEST_F(ProofFontExportTest, TheHostsFileIsStagedUnderItsStemTheCommitAndTheTag) {
    // A name that is just an extension has no stem, so "Font" takes its place and .otf stays. A
    // name without an extension gets none: the staged name ends with the tag.
    const struct {
        std::string written; ///< relative to the export folder
        std::string staged;
    } cases[] = {
        {"Sans-Bold.otf", "Sans-Bold-1234abc-M1.otf"},
        {".otf", "Font-1234abc-M1.otf"},
        {"Sans Bold", "Sans Bold-1234abc-M1"},
    };
    for (const auto& c : cases) {
        // Holds `c` by reference, which works because exportNow finishes the run within the same
        // turn of the loop.
        fake.answer = [&](const InstanceExportJob& job) {
            const auto file = fs::path(std::string(job.exportFolder.bytes())) / c.written;
            std::ofstream(file) << "font";
            return file.string();
        };
        const auto items = exportNow(run({ExportDefinition::of(open->fontMasters()[1])}));
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].stageFilePath.lastComponent(), c.staged) << c.written;
        EXPECT_TRUE(fs::exists(std::string(items[0].stageFilePath.bytes()))) << c.written;
    }
}

TEST_F(ProofFontExportTest, PathsTheHostGivesAreCheckedBeforeAnythingMoves) {
    const auto outside = folder.path / "outside.otf";
    // The file really exists, so its path is refused for where it lies, not because nothing is
    // there.
    std::ofstream(outside) << "not ours";
    // An accepted path is absolute and lies inside the export folder once ".." is resolved; the
    // folder itself does not count. The last case meets these rules but has no file, so it gives a
    // different error.
    const struct {
        std::string answer;
        FontProoferExportError::Kind expected;
    } cases[] = {
        {"", FontProoferExportError::Kind::invalidExportFilePath},
        {"relative.otf", FontProoferExportError::Kind::invalidExportFilePath},
        {outside.string(), FontProoferExportError::Kind::invalidExportFilePath},
        {(folder.path / "export" / ".." / "outside.otf").string(), FontProoferExportError::Kind::invalidExportFilePath},
        {(folder.path / "export").string(), FontProoferExportError::Kind::invalidExportFilePath},
        {(folder.path / "export" / "missing.otf").string(), FontProoferExportError::Kind::cannotExportInstance},
    };
    for (const auto& c : cases) {
        fake.answer = [&](const InstanceExportJob&) { return c.answer; };
        try {
            (void)exportNow(run({ExportDefinition::of(open->instances()[0])}));
            ADD_FAILURE() << "accepted " << c.answer;
        } catch (const FontProoferExportError& error) {
            EXPECT_EQ(error.kind(), c.expected) << c.answer;
            // The error names the renamed copy that was exported, not plain "Light".
            EXPECT_EQ(error.instanceName(), "Light (December 14, 2026 at 10:00) [1234abc]");
        }
    }
    EXPECT_EQ(quorvel::testing::readFile(outside), "not ours");
    // No refused path left anything behind in staging.
    EXPECT_TRUE(fs::is_empty(folder.path / "staging"));
}

TEST_F(ProofFontExportTest, SetUpFailuresComeBeforeAnyExportOfTheStyle) {
    // Removed before run() builds its table and before the definition is made, so neither of them
    // knows an ID.
    open->instances()[1]->removeUserDataForKey("fpID");
    try {
        (void)exportNow(run({ExportDefinition::of(open->instances()[1])}));
        FAIL() << "no error";
    } catch (const FontProoferExportError& error) {
        EXPECT_EQ(error.kind(), FontProoferExportError::Kind::missingInstanceId);
        // The plain name of the open font's instance: the failure comes before any copy is renamed
        // with date and commit.
        EXPECT_EQ(error.instanceName(), "Regular");
    }
    // A version with a master but no instances, while the definition comes from an instance of the
    // open font.
    const auto noInstances = host::GSFont::fromFileText(R"({.formatVersion = 3; familyName = Sans;
fontMaster = ({id = m01; name = Light;}); unitsPerEm = 1000;})");
    try {
        (void)exportNow(run({ExportDefinition::of(open->instances()[0])}, noInstances));
        FAIL() << "no error";
    } catch (const FontProoferExportError& error) {
        EXPECT_EQ(error.kind(), FontProoferExportError::Kind::noInstancesInVersion);
    }
    // Neither of the two runs reached the exporter.
    EXPECT_EQ(fake.started(), 0u);
}

TEST_F(ProofFontExportTest, OneFailedExportCancelsTheOthersAndEndsTheRunWithItsError) {
    fake.releaseAll = false;
    fake.answer = [](const InstanceExportJob& job) -> std::string {
        // Only I1 fails. The others write a file as usual, so the error the run ends with can have
        // come from nowhere else.
        if (job.tag == "I1") {
            throw FontExportError({{job.instanceName, {{job.instanceName, "fontmake failed"}}}});
        }
        const auto file = fs::path(std::string(job.exportFolder.bytes())) / (job.tag + ".otf");
        std::ofstream(file) << "font";
        return file.string();
    };
    std::vector<ExportDefinition> definitions;
    for (const auto& instance : open->instances()) {
        definitions.push_back(ExportDefinition::of(instance));
    }
    auto limited = run(definitions);
    limited.maximumConcurrentExports = 2; // what the pool runs at once on any machine
    auto task = exportComparisonFonts(std::move(limited));
    // Waits until I0 and I1 are both held, so the failure comes while another export is still
    // running.
    serveUntil([&] { return fake.started() == 2; });
    fake.release("I1");
    // I0 has to be released as well, because the run waits for exports already begun even after
    // one has failed.
    for (const auto* tag : {"I0", "I2"}) {
        fake.release(tag); // I2 starts only when I0 is delivered before I1's failure
    }
    try {
        (void)finishedResult(task);
        FAIL() << "no error";
    } catch (const FontExportError& error) {
        // The exporter's own error arrives with its type and its entries intact, not wrapped in
        // another one.
        ASSERT_EQ(error.errorDicts().size(), 1u);
        EXPECT_EQ(error.errorDicts().begin()->second.begin()->second, "fontmake failed");
    }
    EXPECT_EQ(fake.active, 0); // every export was awaited
}

TEST(StyleMatching, MastersAndInstancesMatchByNameThenLocation) {
    // The version differs from the open font on purpose: the masters near 100 and 700 have other
    // ids and names, and the open Bold's id m02 belongs to Black at 900. Matching by id alone
    // would pick the wrong master.
    const auto version = host::GSFont::fromFileText(R"({.formatVersion = 3; familyName = Sans;
axes = ({name = Weight; tag = wght;});
fontMaster = ({axesValues = (100); id = x1; name = Thin;}, {axesValues = (700.1); id = x2; name = Heavy;},
              {axesValues = (900); id = m02; name = Black;});
instances = ({axesValues = (100); name = Thin;}, {axesValues = (699.9); name = Other;},
             {axesValues = (700); isBold = 1; name = Heavy;}, {axesValues = (700.15); name = Near;});
unitsPerEm = 1000;})");
    const auto open = makeSans();
    // Light: no name matches, no location within 0.1 (300): the first of equal scores.
    EXPECT_EQ(bestMatchingMaster(*version, *open->fontMasters()[0])->id(), "x1");
    // Bold at 700: Heavy lies within 0.1; the id m02 counts only after the location.
    EXPECT_EQ(bestMatchingMaster(*version, *open->fontMasters()[1])->id(), "x2");
    // Bold at 700: Other and Heavy lie within 0.1; Heavy agrees on bold and italic.
    EXPECT_EQ(bestMatchingInstance(*version, *open->instances()[2])->name(), "Heavy");
    // The table is keyed by the open font's master id, so m02 gives position 1 and the tag M1,
    // although the master matched in the version is x2.
    const auto prepared = makeInstance(*open->fontMasters()[1], *version, {{"m02", 1}});
    EXPECT_EQ(prepared.tag, "M1");
    EXPECT_EQ(prepared.instance->name(),
              "Heavy"); // Heavy (700) and Near (700.15) lie at 700.1: the one named like the master
    // Black at 900 has no instance: a new one there.
    const auto black = makeInstance(*version->fontMasters()[2], *version, {});
    // The table is empty, so the master's id is not found and the number falls back to 0.
    EXPECT_EQ(black.tag, "M0");
    // The value is asked for by an axis id of this font, so the new instance is attached to it
    // first.
    black.instance->setFont(std::const_pointer_cast<host::GSFont>(version));
    EXPECT_EQ(black.instance->axisValueValueForId(version->axes()[0]->axisId()), 900);
    // The second "a" is dropped: a repeated key keeps its first position, 0 and not 2.
    EXPECT_EQ(makeIndexTable({{"a", 0}, {"b", 1}, {"a", 2}}), (IndexTable{{"a", 0}, {"b", 1}}));
}

TEST(StyleMatching, LocationsWithinATenthAreTheSame) {
    // A tenth itself still counts as the same. As doubles, 700.1 - 700 comes out slightly above
    // 0.1, so a plain comparison with 0.1 would refuse the first case. The second axis is 100 on
    // both sides and does not affect the result.
    for (const auto& [value, same] : {std::pair("700.1", true), std::pair("699.9", true), std::pair("700", true),
                                      std::pair("700.11", false), std::pair("699.89", false)}) {
        const auto font = host::GSFont::fromFileText(std::string(R"({.formatVersion = 3; familyName = Sans;
axes = ({name = Weight; tag = wght;}, {name = Width; tag = wdth;});
fontMaster = ({axesValues = (700, 100); id = m; name = Bold;});
instances = ({axesValues = ()") + value + R"(, 100); name = I;});
unitsPerEm = 1000;})");
        EXPECT_EQ(hasSameAxisLocation(*font, *font->instances()[0], *font->fontMasters()[0]), same) << value;
    }
    const auto noAxes = host::GSFont::fromFileText(R"({.formatVersion = 3; familyName = Sans;
fontMaster = ({id = m; name = Bold;}); instances = ({name = I;}); unitsPerEm = 1000;})");
    // Without axes there is nothing in which the two could differ, so they count as the same
    // location.
    EXPECT_TRUE(hasSameAxisLocation(*noAxes, *noAxes->instances()[0], *noAxes->fontMasters()[0]));
}

// A macro because FAIL and GTEST_SKIP return from the function they stand in; from a helper
// function they would not end the test.
#define QUORVEL_REQUIRE_FONTMAKE()                                                                                     \
    if (!host::GSExportInstanceOperation::fontmakeExecutable()) {                                                      \
        if (quorvel::testing::runningUnderCI()) {                                                                      \
            FAIL() << "fontmake is missing and CI=true";                                                               \
        }                                                                                                              \
        GTEST_SKIP() << "fontmake not found (Debian package fontmake); skipping";                                      \
    }

/// What Debian's fontTools says of the font file: `expression` over the font `f`, or the error's text.
std::string fontToolsAnswer(const std::string& path, const std::string& expression) {
    // The path travels as an argument of the script, so quotes or spaces in it do no harm, while
    // `expression` becomes part of the Python source and must be valid there.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QString::fromStdString("import sys; from fontTools.ttLib import TTFont; f = TTFont(sys.argv[1]); "
                                         "print(" +
                                         expression + ")"),
                  QString::fromStdString(path)});
    // Also reached when Python cannot be started or takes longer than a minute. The text returned
    // then matches no expected answer and shows up in the test's message.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        return "fontTools failed: " + python.readAllStandardError().toStdString();
    }
    return python.readAllStandardOutput().trimmed().toStdString();
}

TEST_F(ProofFontExportTest, TheHostExportsTheVersionsStyleAsAFontThatFontToolsOpens) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    QUORVEL_REQUIRE_FONTMAKE();
    open = host::GSFont::open(fixtures / "GlyphsUnitTestSans3.glyphs");
    versionFont = host::GSFont::open(fixtures / "GlyphsUnitTestSans3.glyphs");
    auto exportRun = run({ExportDefinition::of(open->fontMasters()[0])});
    // Takes the place of the fake that run() put in; the folders and tables stay the same.
    exportRun.exporter = hostInstanceExporter();
    const auto items = exportNow(std::move(exportRun));
    ASSERT_EQ(items.size(), 1u);
    const auto staged = std::string(items[0].stageFilePath.bytes());
    // The beginning of the name is the host's choice, so just the part added in staging is
    // checked.
    EXPECT_TRUE(items[0].stageFilePath.lastComponent()->ends_with("-1234abc-M0.otf")) << staged;
    // Name ID 4 is the full font name, family and style together, so the version has made it into
    // the finished font.
    EXPECT_EQ(fontToolsAnswer(staged, "f['name'].getDebugName(4)"),
              "Glyphs Unit Test Sans Thin (December 14, 2026 at 10:00) [1234abc]");
}

TEST_F(ProofFontExportTest, TheHostExportsAVariableSettingAsTheFontsVariableFont) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fixtures);
    QUORVEL_REQUIRE_FONTMAKE();
    auto text = host::GSFont::open(fixtures / "GlyphsUnitTestSans3.glyphs")->fileText();
    const std::string list = "\ninstances = (\n";
    const auto at = text.find(list);
    // The setting is inserted by searching the text, so the test stops here if the font's text
    // does not contain the list in exactly this form.
    ASSERT_NE(at, std::string::npos);
    // Inserted at the head of the list, which makes it instance 0 in both fonts; the ID is needed
    // for the index table.
    text.insert(at + list.size(), "{\nname = Var;\ntype = variable;\nuserData = {\nfpID = \"fp-var\";\n};\n},\n");
    open = host::GSFont::fromFileText(text);
    versionFont = host::GSFont::fromFileText(text);
    auto exportRun = run({ExportDefinition::of(open->instances()[0])});
    exportRun.exporter = hostInstanceExporter();
    const auto items = exportNow(std::move(exportRun));
    ASSERT_EQ(items.size(), 1u);
    const auto staged = std::string(items[0].stageFilePath.bytes());
    EXPECT_EQ(items[0].stageFilePath.extension(), std::optional<std::string_view>("ttf")) << staged;
    // The fvar table lists the axes of a variable font, so the answer shows the weight axis
    // survived the export; a static font has no such table and would give the error text.
    EXPECT_EQ(fontToolsAnswer(staged, "' '.join(a.axisTag for a in f['fvar'].axes)"), "wght");
}

} // namespace
} // namespace quorvel::proofer
