#include <gtest/gtest.h>

#include "Quorvel/core/Status.hpp"

namespace quorvel::core {
namespace {

TEST(Status, OverlappingOperationsEmitEveryAssignmentAndEndIdle) {
    auto status = Status::make();
    EXPECT_TRUE(status->state().isIdle());
    std::vector<bool> told; // idle?
    std::vector<bool> storedWhenTold;
    auto subscription = status->subscribe([&](const Status::State& state) {
        told.push_back(state.isIdle());
        storedWhenTold.push_back(status->state() == state);
    });
    auto a = status->beginOperation();
    auto b = status->beginOperation();
    EXPECT_NE(a->id, b->id);
    EXPECT_EQ(a->status, status);
    a->status->endOperation(a->id);
    EXPECT_FALSE(status->state().isIdle());
    b->status->endOperation(b->id);
    EXPECT_TRUE(status->state().isIdle());
    // Ending twice changes nothing and tells the current state again.
    a->status->endOperation(a->id);
    EXPECT_EQ(told, (std::vector<bool>{true, false, false, false, true, true}));
    // Subscribers hear of a value before it is stored (the first delivery is the current value).
    EXPECT_EQ(storedWhenTold, (std::vector<bool>{true, false, true, true, false, true}));

    subscription.cancel();
    status->beginOperation();
    EXPECT_EQ(told.size(), 6u);
}

} // namespace
} // namespace quorvel::core
