/*
 * Checks that one undo reverts a whole group and that undoing makes the step available for redo
 * under the same name, by driving one integer through a setter that records its own inverse.
 */
#include <gtest/gtest.h>

#include "host/BasicUndoManager.hpp"

using namespace quorvel::host;

TEST(UndoManager, GroupsUndoAndRedoAlternateUnderOneName) {
    BasicUndoManager undo;
    int value = 0;
    std::function<void(int)> set = [&](int next) {
        const int old = value;
        value = next;
        // The registered action calls the setter again, so undoing registers the opposite change.
        undo.registerUndo([&, old] { set(old); });
    };
    undo.beginUndoGrouping();
    set(1);
    set(2);
    undo.setActionName("Two Steps");
    undo.endUndoGrouping();
    set(3);
    EXPECT_EQ(undo.undoCount(), 2u);
    undo.undo();
    EXPECT_EQ(value, 2);
    undo.undo();
    EXPECT_EQ(value, 0);
    EXPECT_EQ(undo.redoActionName(), "Two Steps");
    undo.redo();
    EXPECT_EQ(value, 2);
    EXPECT_EQ(undo.undoActionName(), "Two Steps");
    set(5); // a new change drops what could be redone
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    undo.undo();
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(undo.canUndo());
}
