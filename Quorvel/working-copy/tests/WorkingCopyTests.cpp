// The status pass over real repositories: the tree of a package, HEAD corrections, glyph order, item reuse,
// conflicting paths, a lost repository, and the join and restart rules of updates.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Quorvel/working-copy/tests/WorkingCopyTestSupport.hpp"

#include "Quorvel/model/HierarchicalOrder.hpp"
#include "Quorvel/working-copy/StatusTreeModel.hpp"
#include "Quorvel/working-copy/WorkingCopyEditor.hpp"
#include "foundation/WellKnownFileType.hpp"
#include "testing/IndexFileWriter.hpp"
#include "testing/IndexUpdate.hpp"
#include "testing/LogCapture.hpp"
#include "testing/PipeInPlace.hpp"

#include <QAbstractItemModelTester>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <filesystem>
#include <fstream>
#include <future>

namespace quorvel {
namespace {

using namespace quorvel::testing;
using ::testing::ElementsAre;

struct WorkingCopyTest : ::testing::Test {
    TemporaryRepository repository;
    std::shared_ptr<WorkingCopy> workingCopy;

    void open() { workingCopy = WorkingCopy::make(coordinatorFor(repository)); }
    void update() { ASSERT_FALSE(finish(workingCopy->updateStatus(false))); }
    /// The rows of a list model over the working copy's tree.
    auto itemsOf() {
        return [this](const StatusItem* parent) {
            if (!parent) {
                return workingCopy->rootStatusItems();
            }
            const auto* children = parent->content().asListing();
            return children ? *children : WorkingCopy::Items{};
        };
    }
};

TEST_F(WorkingCopyTest, PackagesListTheirMembersByGlyphNameInGlyphOrder) {
    writePackage(repository, "Font.glyphspackage", {"b", "A", "c", ".notdef"});
    repository.write("notes.txt", "first\n");
    repository.commitAll();
    // b and A change, c is deleted, z is new and missing from the order file.
    repository.write("Font.glyphspackage/glyphs/b.glyph", "{\nglyphname = b;\n}\n");
    repository.write("Font.glyphspackage/glyphs/A_.glyph", "{\nglyphname = A;\n}\n");
    repository.write("Font.glyphspackage/glyphs/_notdef.glyph", "{\nglyphname = .notdef;\n}\n");
    repository.remove("Font.glyphspackage/glyphs/c.glyph");
    repository.write("Font.glyphspackage/glyphs/z.glyph", "{\nglyphname = z;\n}\n");
    repository.write("Font.glyphspackage/order.plist", "(\nb,\nA,\n.notdef\n)\n");
    repository.write("New Folder/a10.txt", "x");
    repository.write("New Folder/a9.txt", "x");
    open();
    update();

    const auto& roots = workingCopy->rootStatusItems();
    // The package existed in HEAD: its composed status is corrected; the new folder keeps "untracked".
    EXPECT_THAT(describe(roots), ElementsAre("Font  M", "New Folder  ?"));
    EXPECT_THAT(describe(*roots[0]->content().asListing()), ElementsAre("Glyph Order  M", "Glyphs  M"));
    const auto glyphs = child(roots[0], "Glyphs");
    ASSERT_TRUE(glyphs);
    // Order-file order, the deleted glyph where HEAD had it, then the glyph the order does not name.
    EXPECT_THAT(describe(*glyphs->content().asListing()), ElementsAre("b  M", "A  M", "c  D", ".notdef  M", "z  ?"));
    EXPECT_THAT(describe(*roots[1]->content().asListing()), ElementsAre("a9.txt  ?", "a10.txt  ?"));
    EXPECT_TRUE(workingCopy->isRepository());
}

TEST_F(WorkingCopyTest, ChangedGlyphsStandInTheWorkingTreeOrderWhenNoneIsDeleted) {
    writePackage(repository, "Font.glyphspackage", {"c", "b", "A"});
    repository.commitAll();
    // Only changed glyphs are listed; the order repeats b and names glyphs that did not change.
    for (const std::string glyph : {"A", "b", "c"}) {
        repository.write("Font.glyphspackage/glyphs/" + host::glyphFileNameForName(glyph),
                         "{\nglyphname = " + glyph + ";\n}\n");
    }
    repository.write("Font.glyphspackage/glyphs/z.glyph", "{\nglyphname = z;\n}\n");
    repository.write("Font.glyphspackage/order.plist",
                     "(\nx,\nb,\nA,\nb,\n\"a.long.name.that.is.not.listed\",\nc\n)\n");
    open();
    update();

    const auto glyphs = child(workingCopy->rootStatusItems()[0], "Glyphs");
    ASSERT_TRUE(glyphs);
    EXPECT_THAT(describe(*glyphs->content().asListing()), ElementsAre("b  M", "A  M", "c  M", "z  ?"));
}

TEST_F(WorkingCopyTest, APipeInTheOrderFilesPlaceIsReadAsNoOrderWithoutWaitingForAWriter) {
    writePackage(repository, "Font.glyphspackage", {"c", "b", "A"});
    repository.commitAll();
    for (const std::string glyph : {"A", "b", "c"}) {
        repository.write("Font.glyphspackage/glyphs/" + host::glyphFileNameForName(glyph),
                         "{\nglyphname = " + glyph + ";\n}\n");
    }
    const PipeInPlace pipe(repository.root() / "Font.glyphspackage/order.plist");
    open();
    {
        const PipeInPlace::Releasing releasing(pipe.path());
        update();
    }

    // As without an order file: by name.
    const auto glyphs = child(workingCopy->rootStatusItems()[0], "Glyphs");
    ASSERT_TRUE(glyphs);
    EXPECT_THAT(describe(*glyphs->content().asListing()), ElementsAre("A  M", "b  M", "c  M"));
}

// An order file of 256 MB of zeros took minutes to parse for the change list: one beyond the bound, in the working
// tree or in HEAD, is refused unread in words naming it, and the glyphs are ordered as without it.
TEST_F(WorkingCopyTest, AnOrderFileBeyondItsBoundIsRefusedUnread) {
    struct Case {
        std::string name;
        bool inHead;
        std::vector<std::string> glyphs;
        std::string message;
    };
    const std::string order = "Font.glyphspackage/order.plist";
    const std::vector<Case> cases{
        {"in the working tree", false, {"A  M", "b  M", "c  M"}, "the file is too large: "},
        // The deleted glyph asks for HEAD's order; the working tree's is used alone.
        {"in HEAD", true, {"c  M", "A  M", "b  D"}, "the file is too large in HEAD: " + order},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        writePackage(repo, "Font.glyphspackage", {"c", "b", "A"});
        const auto beyondBound = [&] { std::filesystem::resize_file(repo.root() / order, maximumGlyphOrderBytes + 1); };
        if (c.inHead) {
            beyondBound();
        }
        repo.commitAll();
        for (const std::string glyph : {"A", "c"}) {
            repo.write("Font.glyphspackage/glyphs/" + host::glyphFileNameForName(glyph),
                       "{\nglyphname = " + glyph + ";\n}\n");
        }
        if (c.inHead) {
            repo.remove("Font.glyphspackage/glyphs/b.glyph");
            repo.write(order, "(\nc,\nA\n)\n");
        } else {
            repo.write("Font.glyphspackage/glyphs/b.glyph", "{\nglyphname = b;\n}\n");
            beyondBound();
        }
        const LogCapture log;
        workingCopy = WorkingCopy::make(coordinatorFor(repo));
        update();

        const auto glyphs = child(workingCopy->rootStatusItems()[0], "Glyphs");
        ASSERT_TRUE(glyphs);
        EXPECT_THAT(describe(*glyphs->content().asListing()), ::testing::ElementsAreArray(c.glyphs));
        const auto logged = log.captured();
        EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [&](const LogCapture::Entry& entry) {
            return entry.message.starts_with("cannot read glyph order data: " + c.message) &&
                   entry.message.ends_with(order);
        }));
    }
}

/// The folder rows on the way down to the first leaf, each with its status code.
std::vector<std::string> workingCopyFolderRows(const WorkingCopy::Items& items) {
    std::vector<std::string> rows;
    const WorkingCopy::Items* level = &items;
    while (!level->empty() && level->front()->entry().role == StatusEntry::Role::directory) {
        rows.push_back(level->front()->entry().displayName + " " + level->front()->entry().status.rawValue());
        level = level->front()->content().asListing();
    }
    return rows;
}

TEST_F(WorkingCopyTest, FoldersOfAPackageWithOneGlyphChangedStageAsGitAddAllDoes) {
    enum class Layout { alone, besideAFontFile, atTheRoot };
    enum class Change { deleted, added, modified };
    struct Case {
        const char* name;
        Layout layout;
        Change change;
        std::vector<std::string> folders;
    };
    const std::vector<std::string> inFolder{"fonts  M", "Font  M", "Glyphs  M"};
    const std::vector<std::string> atRoot{"Font  M", "Glyphs  M"};
    const std::vector<Case> cases{
        {"alone, deleted", Layout::alone, Change::deleted, inFolder},
        {"alone, added", Layout::alone, Change::added, inFolder},
        {"alone, modified", Layout::alone, Change::modified, inFolder},
        {"beside, deleted", Layout::besideAFontFile, Change::deleted, inFolder},
        {"beside, added", Layout::besideAFontFile, Change::added, inFolder},
        {"beside, modified", Layout::besideAFontFile, Change::modified, inFolder},
        {"root, deleted", Layout::atTheRoot, Change::deleted, atRoot},
        {"root, added", Layout::atTheRoot, Change::added, atRoot},
        {"root, modified", Layout::atTheRoot, Change::modified, atRoot},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryRepository repo;
        const std::string folder = c.layout == Layout::atTheRoot ? "Font.glyphspackage" : "fonts";
        const std::string package = c.layout == Layout::atTheRoot ? folder : folder + "/Font.glyphspackage";
        writePackage(repo, package, {"a", "b", "dollar"});
        if (c.layout == Layout::besideAFontFile) {
            repo.write("fonts/Other.glyphs", "{\n.formatVersion = 3;\n}\n");
        }
        repo.commitAll();
        switch (c.change) {
        case Change::deleted:
            repo.remove(package + "/glyphs/dollar.glyph");
            break;
        case Change::added:
            repo.write(package + "/glyphs/euro.glyph", "{\nglyphname = euro;\n}\n");
            break;
        case Change::modified:
            repo.write(package + "/glyphs/dollar.glyph", "{\nglyphname = dollar;\n}\n");
            break;
        }
        // What Git itself stages for the folder, in a copy of the repository.
        TemporaryRepository copy(false);
        std::filesystem::copy(repo.root(), copy.root(), std::filesystem::copy_options::recursive);
        copy.git("add -A " + folder);

        const auto coordinator = coordinatorFor(repo);
        const auto model = WorkingCopy::make(coordinator);
        ASSERT_FALSE(finish(model->updateStatus(false)));
        EXPECT_EQ(workingCopyFolderRows(model->rootStatusItems()), c.folders);
        testing::updateIndex(*coordinator, WorkingCopyEditor::stagingActions(model->rootStatusItems(), false));
        EXPECT_EQ(repo.git("ls-files -s"), copy.git("ls-files -s"));
    }
}

TEST_F(WorkingCopyTest, ItemsOfRowsThatStayAreKeptAcrossUpdates) {
    repository.write("a.txt", "1");
    repository.write("b.txt", "1");
    repository.commitAll();
    repository.write("a.txt", "2");
    repository.write("b.txt", "2");
    open();
    int notifications = 0;
    QObject guard;
    workingCopy->setRootItemsObserver(&guard, [&] { ++notifications; });
    update();
    ASSERT_EQ(workingCopy->rootStatusItems().size(), 2u);
    const auto a = workingCopy->rootStatusItems()[0];
    repository.git("add a.txt");
    repository.write("b.txt", "1");
    repository.write("c.txt", "new");
    update();
    EXPECT_THAT(describe(workingCopy->rootStatusItems()), ElementsAre("a.txt M ", "c.txt  ?"));
    EXPECT_EQ(workingCopy->rootStatusItems()[0], a); // same object, new status
    EXPECT_EQ(notifications, 2);

    repository.write("a.txt", "1");
    repository.git("add a.txt");
    repository.remove("c.txt");
    update();
    EXPECT_TRUE(workingCopy->rootStatusItems().empty());
    EXPECT_EQ(notifications, 3);
}

TEST_F(WorkingCopyTest, ConflictingPathsKeepThePreviousTree) {
    repository.write("thing", "file");
    repository.commitAll();
    repository.write("other.txt", "x");
    open();
    update();
    ASSERT_EQ(workingCopy->rootStatusItems().size(), 1u);
    // The file is staged as deleted and a folder of the same name appears in its place.
    repository.git("rm -q --cached thing");
    repository.remove("thing");
    repository.write("thing/inside.txt", "y");
    repository.git("add thing/inside.txt");
    repository.write("thing", "");
    update();
    EXPECT_THAT(describe(workingCopy->rootStatusItems()), ElementsAre("other.txt  ?"));
}

// An index entry 100,000 folders deep (anyone can push a commit whose file lies that deep) passed the status read,
// and building the rows took a call per level until the stack overflowed. The deepest path a list shows is built
// as folders; a deeper one (a runaway copy in the working tree) is a row of its own at the top, named by its path,
// and every other row is listed beside it.
TEST_F(WorkingCopyTest, ADeepPathIsListedAndOneTooDeepIsARowOfItsOwn) {
    repository.write("a.txt", "1");
    const auto blob = repository.git("hash-object -w a.txt").substr(0, 40);
    repository.commitAll();
    repository.write("a.txt", "2");
    open();
    StatusTreeModel model(itemsOf());
    workingCopy->setRootItemsObserver(&model, [&] { model.update(); });
    update();
    ASSERT_THAT(describe(workingCopy->rootStatusItems()), ElementsAre("a.txt  M"));
    struct Case {
        std::size_t folders;
        bool asFolders;
    };
    for (const auto& c : {Case{HierarchicalOrderError::maximumDepth - 1, true},
                          Case{HierarchicalOrderError::maximumDepth, false}, Case{100'000, false}}) {
        SCOPED_TRACE(c.folders);
        std::string path;
        for (std::size_t level = 0; level < c.folders; ++level) {
            path += "d/";
        }
        std::ofstream(repository.root() / ".git" / "index", std::ios::binary | std::ios::trunc)
            << git::testing::IndexFileWriter().add("a.txt", blob).add(path + "f.txt", blob).bytes();
        const auto error = finish(workingCopy->updateStatus(false));
        ASSERT_FALSE(error);
        EXPECT_EQ(model.rowCount(), 2);
        if (!c.asFolders) {
            EXPECT_THAT(
                describe(workingCopy->rootStatusItems()),
                ElementsAre("a.txt  M", "d/…/f.txt (nested " + std::to_string(c.folders) + " folders deep) AD"));
            const auto& row = workingCopy->rootStatusItems().back();
            EXPECT_FALSE(row->content().asListing());
            EXPECT_EQ(row->entry().view.asSystem()->handle(git::StatusArea::workingTree).string(), path + "f.txt");
            continue;
        }
        EXPECT_THAT(describe(workingCopy->rootStatusItems()), ElementsAre("a.txt  M", "d AD"));
        auto row = workingCopy->rootStatusItems().back();
        std::size_t depth = 0;
        for (; row->content().asListing(); row = row->content().asListing()->front()) {
            ++depth;
        }
        EXPECT_EQ(depth, c.folders);
        EXPECT_EQ(row->entry().displayName, "f.txt");
    }
}

TEST_F(WorkingCopyTest, ALostRepositoryEmptiesTheListAndReportsIt) {
    repository.write("a.txt", "1");
    repository.commitAll();
    repository.write("a.txt", "2");
    open();
    update();
    ASSERT_EQ(workingCopy->rootStatusItems().size(), 1u);
    // The repository's folder goes away under the handles the coordinator keeps open.
    std::filesystem::remove_all(repository.root() / ".git");
    const auto error = finish(workingCopy->updateStatus(false));
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), WorkingCopy::StatusError);
    EXPECT_FALSE(workingCopy->isRepository());
    EXPECT_TRUE(workingCopy->rootStatusItems().empty());
}

TEST_F(WorkingCopyTest, RequestsJoinOrRestartTheRunningUpdate) {
    repository.write("a.txt", "1");
    open();
    // Keep the coordinator's queue busy so the first pass waits for its repository check.
    std::promise<void> release;
    auto blocker = workingCopy->coordinator().queue().write(
        [gate = release.get_future().share()](git::Repository&) { gate.wait(); });
    const auto first = workingCopy->updateStatus(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return workingCopy->passCount() == 1; }, 300000));
    const auto joined = workingCopy->updateStatus(true);
    const auto restarted = workingCopy->updateStatus(false);
    release.set_value();
    EXPECT_FALSE(finish(restarted));
    EXPECT_TRUE(joined.isFinished());
    EXPECT_TRUE(first.isFinished());
    EXPECT_EQ(workingCopy->rootStatusItems().size(), 1u);
    // The pass that was cancelled while it waited ran again, in the same update.
    EXPECT_EQ(workingCopy->passCount(), 2u);
    // A new request after the end starts a new update.
    const auto next = workingCopy->updateStatus(true);
    EXPECT_FALSE(finish(next));
    EXPECT_EQ(workingCopy->passCount(), 3u);
}

// An update waits for the main thread to take its result, while the main thread may wait for Qt's shared pool
// (Qt's raster engine spreads large fills over it): the update runs on a thread of the Git pool, never the shared
// one, so even a shared pool of one thread still serves the main thread.
TEST_F(WorkingCopyTest, AnUpdateWaitingForTheMainThreadLeavesTheSharedPoolFree) {
    repository.write("a.txt", "1");
    open();
    auto* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    const auto update = workingCopy->updateStatus(false);
    auto served = std::make_shared<QSemaphore>();
    pool->start([served] { served->release(); });
    // This thread waits for the pool without running events, as painting does.
    EXPECT_TRUE(served->tryAcquire(1, 10000)) << "the pool's only thread waits for this one";
    EXPECT_FALSE(finish(update));
    pool->setMaxThreadCount(threads);
    EXPECT_EQ(workingCopy->rootStatusItems().size(), 1u);
}

TEST_F(WorkingCopyTest, TheListModelMirrorsTheTreeThroughUpdates) {
    writePackage(repository, "Font.glyphspackage", {"a", "b"});
    repository.commitAll();
    repository.write("Font.glyphspackage/glyphs/a.glyph", "{\nglyphname = a;\n}\n");
    open();
    StatusTreeModel model(itemsOf());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    workingCopy->setRootItemsObserver(&model, [&] { model.update(); });
    update();
    ASSERT_EQ(model.rowCount(), 1);
    const auto font = model.index(0, StatusTreeModel::fileColumn);
    EXPECT_EQ(font.data().toString(), "Font");
    const auto glyphs = model.index(0, 0, model.index(0, 0));
    EXPECT_EQ(model.index(0, StatusTreeModel::fileColumn, glyphs).data().toString(), "a");
    EXPECT_EQ(model.index(0, StatusTreeModel::statusColumn, glyphs).data(Qt::CheckStateRole).value<Qt::CheckState>(),
              Qt::Unchecked);

    repository.write("Font.glyphspackage/glyphs/b.glyph", "{\nglyphname = b;\n}\n");
    repository.write("README", "new");
    repository.git("add Font.glyphspackage/glyphs/a.glyph");
    update();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rowCount(glyphs), 2);
    EXPECT_EQ(model.index(0, StatusTreeModel::statusColumn, glyphs).data(Qt::CheckStateRole).value<Qt::CheckState>(),
              Qt::Checked);

    repository.git("reset -q --hard");
    repository.remove("README");
    update();
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
} // namespace quorvel
