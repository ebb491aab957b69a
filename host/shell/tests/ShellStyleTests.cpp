// The host's lists paint on the GUI thread alone. Qt's raster engine hands a fill of many spans to its global thread
// pool and waits for it; whether it did shows as a pool thread, which Qt names and starts on first use. A child run
// of this program paints in a process whose pool has never run.

#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <QStandardItemModel>
#include <QThreadPool>
#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItem>
#include <QTreeView>

#include <gtest/gtest.h>

#include "host/shell/ShellStyle.hpp"
#include "testing/ChildRun.hpp"

namespace quorvel::host {
namespace {

constexpr const char* childRunVariable = "QUORVEL_SHELL_STYLE_CHILD";

int poolThreads() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        count += name == "Thread (pooled)";
    }
    return count;
}

// A list taller and wider than the scroll bars' arrows, with a header: what the outline and the changes list show.
void paintAList() {
    QStandardItemModel model(400, 3);
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column) {
            model.setItem(row, column, new QStandardItem(QStringLiteral("glyph %1 · layer %2").arg(row).arg(column)));
        }
    }
    QTreeView view;
    view.setModel(&model);
    view.header()->setMinimumSectionSize(300);
    view.resize(500, 700);
    view.show();
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    (void)view.grab();
}

TEST(ShellStyle, AListPaintsWithoutQtsThreadPool) {
    if (!quorvel::testing::isChildRun(childRunVariable)) {
        quorvel::testing::expectPassesInAChild(childRunVariable, "ShellStyle.AListPaintsWithoutQtsThreadPool");
        return;
    }
    QThreadPool::globalInstance()->setExpiryTimeout(-1); // a thread started stays to be counted
    ASSERT_EQ(poolThreads(), 0) << "Qt's pool ran before the paint";
    installShellStyle();
    paintAList();
    EXPECT_EQ(poolThreads(), 0) << "the shell style's list handed fills to Qt's pool";
    // The count sees the pool: Qt's own Fusion hands the same list's fills to it.
    QApplication::setStyle(QStringLiteral("Fusion"));
    paintAList();
    EXPECT_GT(poolThreads(), 0) << "Fusion's list painted without the pool: the count sees nothing";
}

} // namespace
} // namespace quorvel::host
