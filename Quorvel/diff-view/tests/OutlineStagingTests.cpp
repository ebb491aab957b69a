// Staging single changes of a fixture font from the outline, checked against what Git itself reports.

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include "Quorvel/coordinator/GitCoordinator.hpp"
#include "Quorvel/diff-view/DiffOutlineViewController.hpp"
#include "Quorvel/diff-view/tests/DiffViewTestSupport.hpp"
#include "diff-tree/StringDiffItem.hpp"
#include "git/tests/TemporaryRepository.hpp"
#include "testing/Fixtures.hpp"

namespace quorvel {
namespace {

using git::testing::TemporaryRepository;

/// The text with the first "width = …;" after `anchor` set to `width`.
std::string withWidth(std::string text, std::string_view anchor, std::string_view width) {
    const auto at = text.find(anchor);
    const auto key = text.find("width = ", at);
    const auto end = text.find(';', key);
    text.replace(key + 8, end - key - 8, width);
    return text;
}

StatusEntry rowOf(GitCoordinator& coordinator, const RelativeFilePath& path) {
    const auto files = coordinator.read([](git::Repository& repository) { return repository.status().files; }).result();
    for (const auto& file : files) {
        if (file.path.handle(git::StatusArea::workingTree) == path) {
            return StatusEntry{
                StatusEntry::View::system(file.path), path.string(), 0, file.status, StatusEntry::Role::leaf, file.oid};
        }
    }
    throw std::runtime_error("no status row for " + path.string());
}

/// A fixture font committed, then two glyphs' widths changed in the working tree, shown in the outline.
class OutlineStaging : public ::testing::Test {
protected:
    void SetUp() override {
        const auto fonts = testing::fontFixturesDirectory();
        if (!fonts) {
            if (testing::runningUnderCI()) {
                FAIL() << "font fixtures are missing and CI=true";
            }
            GTEST_SKIP() << "font fixtures not found; skipping";
        }
        const std::string original = testing::readFile(*fonts / "GlyphsUnitTestSans3.glyphs");
        repository.write("Font.glyphs", original);
        repository.commitAll();
        repository.write("Font.glyphs",
                         withWidth(withWidth(original, "glyphname = A;", "700"), "glyphname = h;", "611"));
        coordinator = GitCoordinator::make(git::Repository::open(repository.path()));
        present();
    }

    /// Shows the file's diff; a fresh tree is built the way a new presentation builds it.
    void present(bool freshTree = false) {
        const auto path = *RelativeFilePath::checked("Font.glyphs");
        const auto entry = rowOf(*coordinator, path);
        auto result = coordinator->displayDiff(entry, git::StagingStatus::Side::y, std::nullopt).result();
        ASSERT_TRUE(result && result->uncachedContent());
        const DisplayDiff& diff = *result->uncachedContent();
        const auto& outline = std::get<OutlineDiff>(diff.content);
        root = freshTree
                   ? DiffItem::create(outline.diff, outline.environment.itemContext)
                   : coordinator->rootDiffItem(path, outline.diff, outline.environment.itemContext, diff.info.digest);
        auto presentation = std::make_shared<OutlinePresentation>(
            OutlinePresentation{outline.environment, StagingPresentation{diff.info, coordinator}, std::nullopt});
        EXPECT_EQ(presentation->environment.mappings, DiffItemMappings::font()) << "the coordinator names the mappings";
        controller.present(presentation, root, TopDiffItems::transparent(root));
    }

    /// The row of the width string whose source text is `width`.
    QModelIndex widthRow(std::string_view width, const QModelIndex& parent = {}) {
        auto* model = controller.model();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const auto index = model->index(row, 0, parent);
            const auto item = model->item(index);
            const auto path = item->path();
            if (!path.empty() && path.back().keyValue() && path.back().keyValue()->value() == "width") {
                if (auto string = item->asItem<StringDiffItem>(); string && string->source().value() == width) {
                    return index;
                }
            }
            if (auto found = widthRow(width, index); found.isValid()) {
                return found;
            }
        }
        return {};
    }

    void waitForIndexWrite(QSignalSpy& spy) { ASSERT_TRUE(spy.count() > 0 || spy.wait(10000)); }

    TemporaryRepository repository;
    std::shared_ptr<GitCoordinator> coordinator;
    std::shared_ptr<DiffItem> root;
    DiffOutlineViewController controller;
};

TEST_F(OutlineStaging, TickingOneChangeStagesExactlyThatChangeAndUntickingResetsTheFile) {
    QAbstractItemModelTester tester(controller.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto aWidth = widthRow("753");
    ASSERT_TRUE(aWidth.isValid()) << "the changed width of A is listed";
    EXPECT_EQ(controller.model()->data(aWidth, Qt::CheckStateRole).toInt(), Qt::Unchecked);

    QSignalSpy written(&controller, &DiffOutlineViewController::indexWriteDidFinish);
    ASSERT_TRUE(controller.model()->setData(aWidth, Qt::Checked, Qt::CheckStateRole));
    waitForIndexWrite(written);

    const std::string staged = repository.git("diff --cached -U0");
    EXPECT_NE(staged.find("-width = 753;"), std::string::npos) << staged;
    EXPECT_NE(staged.find("+width = 700;"), std::string::npos) << staged;
    EXPECT_EQ(staged.find("611"), std::string::npos) << "the other change stays unstaged:\n" << staged;
    const std::string unstaged = repository.git("diff -U0");
    EXPECT_NE(unstaged.find("+width = 611;"), std::string::npos) << unstaged;
    EXPECT_EQ(unstaged.find("700"), std::string::npos) << unstaged;
    EXPECT_EQ(controller.model()->data(aWidth, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(root->containsStagedDescendants());

    written.clear();
    ASSERT_TRUE(controller.model()->setData(aWidth, Qt::Unchecked, Qt::CheckStateRole));
    waitForIndexWrite(written);
    EXPECT_EQ(repository.git("diff --cached"), "") << "nothing staged resets the file's index entry";
}

TEST_F(OutlineStaging, StagingEveryChangeAddsTheWholeFile) {
    controller.outlineView()->selectAll();
    QSignalSpy written(&controller, &DiffOutlineViewController::indexWriteDidFinish);
    QTest::keyClick(controller.outlineView(), Qt::Key_Space);
    waitForIndexWrite(written);
    EXPECT_TRUE(root->isStaged());
    EXPECT_EQ(repository.git("diff"), "") << "the working-tree file is staged as it is";
    EXPECT_NE(repository.git("diff --cached").find("+width = 611;"), std::string::npos);
}

TEST_F(OutlineStaging, APartlyStagedFileShowsItsStagedItemsAgainFromTheCacheOrIsResetWithoutThem) {
    QSignalSpy written(&controller, &DiffOutlineViewController::indexWriteDidFinish);
    controller.model()->setData(widthRow("753"), Qt::Checked, Qt::CheckStateRole);
    waitForIndexWrite(written);
    const std::string staged = repository.git("diff --cached");

    written.clear();
    present(true);
    const auto aWidth = widthRow("753");
    const auto hWidth = widthRow("511");
    ASSERT_TRUE(aWidth.isValid() && hWidth.isValid());
    EXPECT_EQ(controller.model()->data(aWidth, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(controller.model()->data(hWidth, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    QApplication::processEvents();
    EXPECT_EQ(written.count(), 0) << "a restored staging state writes nothing";
    EXPECT_EQ(repository.git("diff --cached"), staged);

    // Another coordinator has no cached paths (they live in memory only): the index entry is reset.
    coordinator = GitCoordinator::make(git::Repository::open(repository.path()));
    present(true);
    waitForIndexWrite(written);
    EXPECT_EQ(repository.git("diff --cached"), "");
}

} // namespace
} // namespace quorvel
