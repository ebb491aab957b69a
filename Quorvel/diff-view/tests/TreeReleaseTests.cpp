// The outline frees the trees it lets go of off the GUI thread.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <QCoreApplication>

#include "Quorvel/diff-view/DiffOutlineModel.hpp"
#include "Quorvel/diff-view/DiffOutlineView.hpp"
#include "Quorvel/diff-view/tests/DiffViewTestSupport.hpp"
#include "testing/EventLoop.hpp"

namespace quorvel {
namespace {

/// Ends with the last item of a tree that holds the user info it sits in.
struct TreeEnd {
    explicit TreeEnd(std::shared_ptr<std::promise<std::thread::id>> promise) : endedOn(std::move(promise)) {}
    TreeEnd(const TreeEnd&) = delete;
    TreeEnd& operator=(const TreeEnd&) = delete;
    ~TreeEnd() { endedOn->set_value(std::this_thread::get_id()); }
    std::shared_ptr<std::promise<std::thread::id>> endedOn;
};

struct TreeEndKey {
    using Value = std::shared_ptr<TreeEnd>;
};

/// A small font's tree whose last item reports the thread it ended on to `endedOn`.
std::shared_ptr<DiffItem> treeReportingItsEnd(std::shared_ptr<std::promise<std::thread::id>> endedOn) {
    DiffUserInfo info;
    info.set<TreeEndKey>(std::make_shared<TreeEnd>(std::move(endedOn)));
    return testing::fontTree(host::fixtures::smallFontText, testing::smallFontWithOtherWidths(),
                             ItemTransformers::font(), std::move(info));
}

bool hasEnded(const std::future<std::thread::id>& ended) {
    return ended.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Closing the view, or presenting another tree in it, freed a font's tree on the GUI thread, many milliseconds for
// a large font: the last reference goes to the pool, even with a row selected, whose path the breadcrumb holds.
TEST(DiffOutlineViewController, ClosingTheViewOrPresentingAnotherTreeFreesTheTreeOffTheGUIThread) {
    for (const bool closing : {true, false}) {
        SCOPED_TRACE(closing ? "closing" : "presenting another tree");
        auto endedOn = std::make_shared<std::promise<std::thread::id>>();
        auto ended = endedOn->get_future();
        auto controller = std::make_unique<DiffOutlineViewController>();
        {
            const auto root = treeReportingItsEnd(endedOn);
            controller->resize(800, 600);
            controller->present(testing::presentation(), root, TopDiffItems::transparent(root));
            controller->show();
            controller->outlineView()->expand(controller->model()->indexOf(*testing::itemAt(root, "glyphs")));
            QCoreApplication::processEvents();
            controller->outlineView()->selectionModel()->select(
                controller->model()->indexOf(*testing::itemAt(root, "glyphs/0")),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            QCoreApplication::processEvents();
        }
        ASSERT_FALSE(hasEnded(ended)) << "the tree holds the user info";
        if (closing) {
            controller.reset();
        } else {
            const auto next = testing::fontTree(host::fixtures::smallFontText, testing::smallFontWithOtherWidths(),
                                                ItemTransformers::font());
            controller->present(testing::presentation(), next, TopDiffItems::transparent(next));
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(testing::waitUntil([&] { return hasEnded(ended); }));
        EXPECT_NE(ended.get(), std::this_thread::get_id());
    }
}

} // namespace
} // namespace quorvel
