/*
 * Checks helpers that map, filter or sort a range into a new vector. The callbacks count or record
 * their calls, so the tests cover not only the results but also when a callback is called and in
 * what order.
 */
#include <list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ContiguousArray.hpp"

namespace quorvel {
namespace {

TEST(ContiguousArrayTests, emptyRangesCallNothing) {
    const std::vector<int> none;
    int calls = 0;
    const auto count = [&](int) {
        ++calls;
        return true;
    };
    EXPECT_TRUE(contiguousMap(none, count).empty());
    EXPECT_TRUE(contiguousFilter(none, count).empty());
    // The comparator goes through count as well, so a comparison on the empty range would show up
    // in calls.
    EXPECT_TRUE(contiguousSorted(none, [&](int, int) { return count(0); }).empty());
    EXPECT_TRUE(contiguousSorted(none).empty());
    EXPECT_EQ(calls, 0);
}

TEST(ContiguousArrayTests, aFailingTransformStopsTheWalk) {
    // A list has no contiguous storage or random access, so the map has to work by walking the
    // range forward.
    const std::list<int> values{1, 2, 3, 4};
    std::vector<int> visited;
    EXPECT_THROW(contiguousMap(values,
                               [&](int value) {
                                   visited.push_back(value);
                                   if (value == 3) {
                                       throw std::runtime_error("third");
                                   }
                                   return value * 2;
                               }),
                 std::runtime_error);
    // The exception leaves the map at 3, so 4 is never visited, and the caller sees the original
    // exception type.
    EXPECT_EQ(visited, (std::vector{1, 2, 3}));
    EXPECT_EQ(contiguousMap(values, [](int value) { return std::to_string(value); }),
              (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST(ContiguousArrayTests, filterAndSortsKeepOrder) {
    EXPECT_EQ(contiguousFilter(std::vector{5, 2, 8, 1, 6}, [](int value) { return value > 3; }),
              (std::vector{5, 8, 6}));
    EXPECT_EQ(contiguousSorted(std::vector{3, 1, 2}), (std::vector{1, 2, 3}));
    // The letters mark the input order among equal numbers. The comparator ignores them, so b
    // before d and a before c shows that the sort is stable.
    const std::vector<std::pair<int, char>> records{{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}};
    EXPECT_EQ(contiguousSorted(records, [](const auto& a, const auto& b) { return a.first < b.first; }),
              (std::vector<std::pair<int, char>>{{1, 'b'}, {1, 'd'}, {2, 'a'}, {2, 'c'}}));
}

} // namespace
} // namespace quorvel
