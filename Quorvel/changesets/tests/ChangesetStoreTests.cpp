/*
 * Runs the changeset store against a real repository with two commits, covering computation, the
 * memory cache, cache files, background indexing and logging. The fixture supplies one record per
 * commit and a coordinator that reads directly; other tests put a held or a queued coordinator in
 * its place. The memory cache is shared by the whole process and is consulted first, so a test
 * that means to reach the cache file or the computation has to empty it beforehand.
 */
#include "Quorvel/coordinator/GitCoordinator.hpp"

#include "Quorvel/changesets/ChangesetCacheFile.hpp"
#include "Quorvel/changesets/ChangesetComputation.hpp"
#include "Quorvel/changesets/ChangesetLogging.hpp"
#include "Quorvel/changesets/ChangesetStore.hpp"
#include "Quorvel/changesets/GitChangesetCoordinator.hpp"

#include "foundation/CancellationError.hpp"
#include "testing/TemporaryRepository.hpp"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using git::testing::TemporaryRepository;

// Layer m01 of glyph a has no color of its own; the 4 belongs to the glyph. The test of the
// computed changes relies on that difference.
constexpr auto firstVersion = R"({
.formatVersion = 3;
glyphs = (
{
glyphname = a;
color = 4;
layers = (
{
layerId = m01;
width = 500;
}
);
},
{
glyphname = b;
layers = (
{
layerId = m01;
width = 400;
}
);
}
);
})";

// Against the first version, layer m01 of a goes from width 500 to 510 with its keys in another
// order, a gains a second layer, b stays the same and c is new. The entry without a glyphname has
// no name to be filed under and must not disturb the others.
constexpr auto secondVersion = R"({
.formatVersion = 3;
glyphs = (
{
glyphname = a;
color = 4;
layers = (
{
width = 510;
layerId = m01;
},
{
layerId = "0a1b2c3d-0000-4000-8000-00000000000e";
width = 510;
}
);
},
{
layerId = ignored;
},
{
glyphname = b;
layers = (
{
layerId = m01;
width = 400;
}
);
},
{
glyphname = c;
}
);
})";

/// A repository whose Font.glyphs has two versions, with the caches folder inside the test's own folder.
class ChangesetStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before any cache path is computed, so that the tests neither read nor write
        // the user's own cache folder.
        setenv("XDG_CACHE_HOME", (repository_.root() / ".caches").c_str(), 1);
        repository_.write("Font.glyphs", firstVersion);
        repository_.git("add -A && git commit -q -m first");
        repository_.write("Font.glyphs", secondVersion);
        repository_.write("notes.designspace", "<designspace/>");
        repository_.git("add -A && git commit -q -m second");
        coordinator_ = std::make_shared<DirectChangesetCoordinator>(git::Repository::open(repository_.path()));
        // The order matters to the tests: records_[0] is the second commit and records_[1] the
        // first, which has no parent.
        for (const auto& revision : {"HEAD", "HEAD^"}) {
            Record record;
            // The output of rev-parse ends with a newline; the first 40 characters are the id
            // alone.
            record.commit.id =
                *git::OID::parseFull(repository_.git(std::string("rev-parse ") + revision).substr(0, 40));
            record.filePath = *RelativeFilePath::fromRelativeComponents({"Font.glyphs"});
            records_.push_back(record);
        }
        // Emptied here and in TearDown, so that no test is answered from what another one left
        // behind.
        ChangesetStore::memoryCache().removeAll();
    }
    void TearDown() override { ChangesetStore::memoryCache().removeAll(); }

    AbsoluteFilePath cacheFile(const Record& record) const {
        return ChangesetCacheFile::path(ChangesetStore::key(record));
    }

    TemporaryRepository repository_;
    std::shared_ptr<DirectChangesetCoordinator> coordinator_;
    std::vector<Record> records_;
};

TEST_F(ChangesetStoreTest, ComputesTheChangesOfADocument) {
    const auto latest = ChangesetStore::load(records_[0], coordinator_.get());
    ASSERT_TRUE(latest);
    // Glyph b is unchanged and therefore absent. Colour 4 is what a had in the first version, and
    // 15 stands for m01 having had none. The second layer id is written in upper case here and in
    // lower case in the document, and the two still compare equal because LayerID ignores case for
    // UUIDs.
    FontChangeset expected;
    // a: one layer modified (key order alone would not count), one added; c: new without layers, so absent.
    expected.glyphs["a"] = {{FontChangeset::Status::modified, FontChangeset::Color(4)},
                            {{LayerID("m01"), {FontChangeset::Status::modified, FontChangeset::Color(15)}},
                             {LayerID("0A1B2C3D-0000-4000-8000-00000000000E"), {FontChangeset::Status::added, {}}}}};
    EXPECT_EQ(*latest, expected);
    const auto first = ChangesetStore::load(records_[1], coordinator_.get());
    ASSERT_TRUE(first);
    // The first commit has nothing to compare with, so both of its glyphs count as added.
    EXPECT_EQ(first->glyphs.size(), 2u);
    EXPECT_EQ(first->glyphs.at("b").info.status, FontChangeset::Status::added);
    // load() never writes a file.
    EXPECT_FALSE(fs::exists(cacheFile(records_[0]).string()));

    // The same answer off the calling thread; a request stopped before it starts never runs.
    ChangesetStore::memoryCache().removeAll();
    EXPECT_EQ(ChangesetStore::loadAsync(records_[0], coordinator_).get(), latest);
    std::stop_source stopped;
    stopped.request_stop();
    ChangesetStore::memoryCache().removeAll();
    auto never = ChangesetStore::loadAsync(records_[0], coordinator_, stopped.get_token());
    EXPECT_THROW(never.get(), CancellationError);
    // An empty cache confirms that the stopped request stored no result.
    EXPECT_FALSE(ChangesetStore::memoryCache().value(ChangesetStore::key(records_[0])));
}

TEST_F(ChangesetStoreTest, BatchesWriteFilesThatLaterRunsRead) {
    auto reporter = ProgressReporter::make({2, 0});
    ChangesetStore::cacheChangesets(records_, 7, *coordinator_, *reporter);
    EXPECT_EQ(reporter->state().completedCount, 2);
    ASSERT_TRUE(fs::exists(cacheFile(records_[0]).string()));
    const auto computed = ChangesetStore::memoryCache().value(ChangesetStore::key(records_[0]));
    ASSERT_TRUE(computed);

    // With memory empty and no coordinator passed, the file is the only place the next answer can
    // come from.
    ChangesetStore::memoryCache().removeAll();
    const auto answer = ChangesetStore::changeset(records_[0], std::nullopt, std::nullopt, nullptr);
    EXPECT_TRUE(answer.fromFile);
    EXPECT_EQ(answer.changeset, computed);
    // An answer read from a file is also put into the memory cache, so the next request need not
    // open the file.
    EXPECT_TRUE(ChangesetStore::memoryCache().value(ChangesetStore::key(records_[0])));
    // Without a coordinator and without a file there is no answer.
    ChangesetStore::memoryCache().removeAll();
    fs::remove(cacheFile(records_[1]).string());
    EXPECT_FALSE(ChangesetStore::load(records_[1], nullptr));
}

TEST_F(ChangesetStoreTest, ADamagedFileIsAMissThatIsRemovedAndRecomputed) {
    auto reporter = ProgressReporter::make({2, 0});
    ChangesetStore::cacheChangesets(records_, 7, *coordinator_, *reporter);
    const auto path = cacheFile(records_[0]);
    // These bytes serve both as the raw material for the damaged variants and as the result that
    // the batch caching has to restore.
    const auto good = *ChangesetCacheFile::read(path);
    const auto expected = FontChangeset::decode(good);
    // The same sections under version 1, which had no end check: an outdated file, rebuilt like a damaged one.
    auto versionOne = std::vector<std::uint8_t>(good.begin(), good.end() - FontChangeset::endCheckSize);
    // The sections keep their bytes; only the 12 bytes of the end check are gone and the version
    // byte goes from 2 to 1.
    versionOne.front() = 0x01;
    // The variants are a file cut to 4 bytes, one with version byte 0, one of the current version
    // too short to hold the 12-byte end check, one missing its last byte, and the outdated one.
    for (const auto& damaged : {std::vector<std::uint8_t>(good.begin(), good.begin() + 4),
                                std::vector<std::uint8_t>{0x00}, std::vector<std::uint8_t>{0x02, 0x47, 0x00},
                                std::vector<std::uint8_t>(good.begin(), good.end() - 1), versionOne}) {
        ChangesetStore::memoryCache().removeAll();
        ChangesetCacheFile::write(path, damaged);
        // Without a coordinator the damaged file gives nothing, and is gone afterwards.
        EXPECT_FALSE(ChangesetStore::load(records_[0], nullptr));
        EXPECT_FALSE(fs::exists(path.string()));

        // The load above removed the file, so the damage is written again. Memory is still empty
        // because that load gave nothing, and the coordinator now allows the changeset to be
        // computed.
        ChangesetCacheFile::write(path, damaged);
        const auto answer = ChangesetStore::changeset(records_[0], std::nullopt, std::nullopt, coordinator_.get());
        EXPECT_FALSE(answer.fromFile);
        EXPECT_EQ(answer.changeset, expected);

        // The batch caching writes the good file back.
        ChangesetStore::memoryCache().removeAll();
        ChangesetCacheFile::write(path, damaged);
        ChangesetStore::cacheChangesets({records_[0]}, 7, *coordinator_, *ProgressReporter::make({1, 0}));
        // The comparison is byte for byte, so encoding the same changeset again has to give the
        // same bytes.
        EXPECT_EQ(ChangesetCacheFile::read(path), good);
    }
}

// The three records are a path of another file type, a well-formed id that no commit here has, and
// a .glyphs path that was never committed. None of them may stop the batch or leave the progress
// short of its total.
TEST_F(ChangesetStoreTest, RecordsOfOtherKindsAndUnknownCommitsCountAsDone) {
    Record designspace = records_[0];
    designspace.filePath = *RelativeFilePath::fromRelativeComponents({"notes.designspace"});
    Record unknown = records_[0];
    unknown.commit.id = *git::OID::parseFull("0123456789abcdef0123456789abcdef01234567");
    Record broken = records_[0];
    broken.filePath = *RelativeFilePath::fromRelativeComponents({"notes.glyphs"});
    auto reporter = ProgressReporter::make({3, 0});
    ChangesetStore::cacheChangesets({designspace, unknown, broken}, 8, *coordinator_, *reporter);
    EXPECT_EQ(reporter->state().completedCount, 3);
    // A path of another type leaves no entry at all, unlike the unknown commit below, whose empty
    // changeset is stored.
    EXPECT_FALSE(ChangesetStore::memoryCache().value(ChangesetStore::key(designspace)));
    // An unknown commit is an empty changeset for a document, and is stored.
    EXPECT_EQ(ChangesetStore::memoryCache().value(ChangesetStore::key(unknown)), FontChangeset{});
}

TEST_F(ChangesetStoreTest, TheMemoryCacheIsBoundedBySize) {
    FontChangeset big;
    for (int g = 0; g < 1000; ++g) {
        big.glyphs["glyph" + std::to_string(g)] = {{FontChangeset::Status::added, {}}, {{LayerID("m01"), {}}}};
    }
    ChangesetStore::insert(ChangesetStore::key(records_[0]), big);
    // SetUp emptied the cache, so its total is the cost of this one entry.
    EXPECT_EQ(ChangesetStore::memoryCache().totalCost(), big.memoryCost());
    // For 1000 glyphs with one layer each this asks for more than 200 bytes per glyph, so names
    // and layers have to be counted and not just the number of glyphs.
    EXPECT_GT(big.memoryCost(), 200'000);
    EXPECT_EQ(ChangesetStore::memoryCache().costLimit(), ChangesetStore::memoryCacheCostLimit);
}

TEST_F(ChangesetStoreTest, IndexingKeepsOneReporterPerSessionUntilEveryRecordIsCounted) {
    // An empty batch registers no progress for its session.
    ChangesetStore::beginIndexing({}, 41, coordinator_);
    EXPECT_EQ(ChangesetStore::runningIndexingProgress(41), nullptr);

    ChangesetStore::beginIndexing(records_, 42, coordinator_);
    // A second batch of the same session joins the reporter of the first, which gives 2 + 1 = 3
    // records in total.
    ChangesetStore::beginIndexing({records_[0]}, 42, coordinator_);
    const auto reporter = ChangesetStore::runningIndexingProgress(42);
    ChangesetStore::waitForIndexing();
    EXPECT_EQ(ChangesetStore::runningIndexingProgress(42), nullptr);
    // Indexing runs in the background and may be done before the reporter is asked for. The
    // pointer is then null and the counts are not checked.
    if (reporter) {
        EXPECT_EQ(reporter->state().totalCount, 3);
        EXPECT_EQ(reporter->state().completedCount, 3);
    }
    EXPECT_TRUE(ChangesetStore::memoryCache().value(ChangesetStore::key(records_[1])));
}

/// Reads directly, each one held until the test releases them all.
class HeldChangesetCoordinator final : public ChangesetCoordinator {
public:
    explicit HeldChangesetCoordinator(std::shared_ptr<ChangesetCoordinator> inner) : inner_(std::move(inner)) {}
    const AbsoluteFilePath& workingTree() const override { return inner_->workingTree(); }
    void performRead(const std::function<void(const git::Repository&)>& body) override {
        // Reads of several batches can arrive at once, and setting a promise twice throws. The
        // exchange lets just the first of them through.
        if (!entered_.exchange(true)) {
            firstRead_.set_value();
        }
        // Blocks before the inner read starts, so no held record can finish until the test calls
        // release. Once released, later reads pass straight through.
        released_.wait();
        inner_->performRead(body);
    }
    void waitForFirstRead() { firstReadSeen_.wait(); }
    // May be called once per object, since a second set_value on the promise would throw.
    void release() { release_.set_value(); }

private:
    std::shared_ptr<ChangesetCoordinator> inner_;
    std::atomic<bool> entered_{false};
    std::promise<void> firstRead_;
    // Initialised from the promise declared above it, so the declaration order has to stay. The
    // future is shared because get_future works only once per promise; the same holds for the
    // release pair below, on which several reads may wait.
    std::shared_future<void> firstReadSeen_ = firstRead_.get_future().share();
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
};

TEST_F(ChangesetStoreTest, StoppingIndexingEndsEachBatchAtItsRunningRecord) {
    // Two batches of versions that each take a read (unknown commits: empty changesets, each with its file).
    std::vector<std::vector<Record>> batches(2);
    // Even numbers go to the first batch and odd ones to the second, 200 records each, far more
    // than may complete once indexing is stopped.
    for (int i = 0; i < 400; ++i) {
        Record record = records_[0];
        char id[41];
        // Pads the number with zeros to 40 hexadecimal digits, so i = 1 gives 36 zeros followed by
        // 5001. The buffer's 41st byte is for the terminating NUL.
        std::snprintf(id, sizeof id, "%040x", 0x5000 + i);
        record.commit.id = *git::OID::parseFull(id);
        batches[i % 2].push_back(record);
    }
    const auto held = std::make_shared<HeldChangesetCoordinator>(coordinator_);
    for (const auto& batch : batches) {
        ChangesetStore::beginIndexing(batch, 60, held);
    }
    // Taken before the stop, after which the store no longer hands it out. It cannot be missing
    // here, as the held reads keep both batches from finishing.
    const auto reporter = ChangesetStore::runningIndexingProgress(60);
    ASSERT_TRUE(reporter);
    // Stopping before any record had started could end with nothing completed, and the lower bound
    // of 1 below would not hold.
    held->waitForFirstRead();
    ChangesetStore::stopIndexing();
    EXPECT_EQ(ChangesetStore::runningIndexingProgress(60), nullptr) << "no indexing is shown as running";
    // Comes after the stop, so that each batch meets the request as soon as its current record is
    // done. Without the release, waitForIndexing would never return.
    held->release();
    ChangesetStore::waitForIndexing();

    // At most the record each batch was at ran to its end, and wrote its file whole.
    const auto completed = reporter->state().completedCount;
    // One read had begun before the stop, which gives at least 1; two batches with one running
    // record each give at most 2.
    EXPECT_GE(completed, 1);
    EXPECT_LE(completed, 2);
    std::int64_t files = 0;
    for (const auto& batch : batches) {
        for (const auto& record : batch) {
            if (const auto bytes = ChangesetCacheFile::read(cacheFile(record))) {
                EXPECT_EQ(FontChangeset::decode(*bytes), FontChangeset{});
                ++files;
            }
        }
    }
    // Equal counts mean that no record was counted without its file and no file was written
    // without being counted.
    EXPECT_EQ(files, completed);

    // Indexing begun afterwards runs.
    ChangesetStore::beginIndexing(records_, 61, coordinator_);
    ChangesetStore::waitForIndexing();
    EXPECT_TRUE(ChangesetStore::memoryCache().value(ChangesetStore::key(records_[1])));
    EXPECT_EQ(ChangesetStore::runningIndexingProgress(61), nullptr);
}

TEST_F(ChangesetStoreTest, ReadsRunAsOperationsOfTheGitCoordinatorsQueue) {
    const auto gitCoordinator = GitCoordinator::make(git::Repository::open(repository_.path()));
    const auto changesets = GitChangesetCoordinator::make(gitCoordinator);
    EXPECT_EQ(changesets->workingTree(), gitCoordinator->workingTree());

    bool onQueue = false;
    // The flag may be captured by reference because performRead returns only after the body has
    // run.
    changesets->performRead([&](const git::Repository&) { onQueue = gitCoordinator->queue().isRunningOperation(); });
    EXPECT_TRUE(onQueue);
    // An exception thrown in the body crosses the queue and reaches the thread that called
    // performRead.
    EXPECT_THROW(changesets->performRead([](const git::Repository&) { throw std::runtime_error("read failed"); }),
                 std::runtime_error);

    // A read waits while a write runs.
    std::promise<void> release;
    const auto released = release.get_future().share();
    // The lambda holds its own copy of the shared future, and the write occupies the queue until
    // the promise is set.
    auto write = gitCoordinator->queue().write([released](git::Repository&) { released.wait(); });
    std::atomic<bool> readDone{false};
    std::thread reader([&] {
        changesets->performRead([](const git::Repository&) {});
        readDone = true;
    });
    // Gives the reader time to get through if nothing held it back. A slow machine cannot make the
    // check below fail, because a reader that has not started has not finished either.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(readDone);
    // Has to precede the join, since the reader waits for the write and the write waits for this
    // promise.
    release.set_value();
    reader.join();
    write.waitForFinished();
    EXPECT_TRUE(readDone);

    // The store computes and indexes through the queue as it does directly.
    const auto expected = ChangesetStore::load(records_[0], coordinator_.get());
    ChangesetStore::memoryCache().removeAll();
    EXPECT_EQ(ChangesetStore::load(records_[0], changesets.get()), expected);
    ChangesetStore::memoryCache().removeAll();
    ChangesetStore::beginIndexing(records_, 43, changesets);
    ChangesetStore::waitForIndexing();
    EXPECT_EQ(ChangesetStore::memoryCache().value(ChangesetStore::key(records_[0])), expected);
    EXPECT_TRUE(ChangesetStore::memoryCache().value(ChangesetStore::key(records_[1])));
}

/// The lines of the changesets' category while it lives, debug lines included.
class CapturedLog {
public:
    CapturedLog() {
        QLoggingCategory::setFilterRules("org.quorvel.Quorvel.FontChangeset.debug=true");
        // The lines are static and outlive each capture, so those of an earlier one are dropped
        // before the handler is installed.
        lines().clear();
        // Qt takes a plain function pointer, so the lambda can capture nothing and reaches the
        // lines and their mutex through static functions. The lock is needed because messages may
        // come from several threads.
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            // The category can be null, and building a string_view from a null pointer is
            // undefined.
            if (std::string_view(context.category ? context.category : "") == "org.quorvel.Quorvel.FontChangeset") {
                const std::lock_guard lock(mutex());
                lines().push_back(text.toStdString());
            }
        });
    }
    ~CapturedLog() {
        // Puts back the handler that was installed before, then clears the filter rules.
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }
    std::vector<std::string> taken() const {
        // Returns a copy made under the lock, so the caller can go through it while more lines
        // arrive.
        const std::lock_guard lock(mutex());
        return lines();
    }

private:
    static std::vector<std::string>& lines() {
        static std::vector<std::string> captured;
        return captured;
    }
    static std::mutex& mutex() {
        static std::mutex guard;
        return guard;
    }
    QtMessageHandler previous_;
};

TEST_F(ChangesetStoreTest, LogLinesHideFilesAndCommitsAndBracketEachChangeset) {
    const auto path = cacheFile(records_[0]);
    // Too short to hold an end check, so decoding fails and the batch has to log that failure
    // before it computes the changeset.
    ChangesetCacheFile::write(path, std::vector<std::uint8_t>{0x02, 0x47, 0x00});
    std::vector<std::string> lines;
    {
        // The inner scope restores the normal handler before the lines are checked.
        const CapturedLog capture;
        ChangesetStore::cacheChangesets(records_, 9, *coordinator_, *ProgressReporter::make({2, 0}));
        lines = capture.taken();
    }
    // Neither the file name, the codes of the two commits nor the repository's folder may appear
    // in a captured line.
    const std::string hidden[] = {"Font.glyphs", records_[0].commit.id.displayCode(),
                                  records_[1].commit.id.displayCode(), repository_.root().string()};
    int begins = 0;
    int ends = 0;
    bool decodingFailure = false;
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        for (const auto& text : hidden) {
            EXPECT_EQ(line.find(text), std::string::npos);
        }
        begins += line.starts_with("begin changeset #") ? 1 : 0;
        ends += line.starts_with("end changeset #") ? 1 : 0;
        decodingFailure |= line.starts_with("failed to decode changeset for <hash:");
    }
    // Two records give two begin lines and two end lines, so the one whose file was damaged is
    // bracketed like the other.
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(ends, 2);
    EXPECT_TRUE(decodingFailure);
    // One file, one hash: lines about the same file can be matched.
    EXPECT_EQ(log::hashed("Font.glyphs"), log::hashed("Font.glyphs"));
    // Lines about different files have to stay distinguishable even though the names are hidden.
    EXPECT_NE(log::hashed("Font.glyphs"), log::hashed("Font2.glyphs"));
}

TEST(ChangesetComputationLimits, ParseCacheLimitFollowsPhysicalMemory) {
    constexpr std::uint64_t gib = 1ull << 30;
    // The expected values fit 1,000,000 per GiB with a floor of 8,000,000: 4 GiB would come to
    // 4,000,000 and is raised to the floor, 8 GiB meets it exactly, and 16 GiB gives 16,000,000.
    EXPECT_EQ(ChangesetComputation::parseCacheCostLimit(4 * gib), 8'000'000);
    EXPECT_EQ(ChangesetComputation::parseCacheCostLimit(8 * gib), 8'000'000);
    EXPECT_EQ(ChangesetComputation::parseCacheCostLimit(16 * gib), 16'000'000);
    EXPECT_EQ(ChangesetComputation::parseCacheCostLimit(32 * gib), 32'000'000);
}

} // namespace
} // namespace quorvel
