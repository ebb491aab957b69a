#pragma once

// Tells on which thread an object ended: held by what a test hands between threads, it shows whether the last
// reference ended where it should.
//
//     std::atomic<std::thread::id> endedOn{};
//     auto mark = std::make_shared<testing::EndMark>(endedOn);
//     …
//     EXPECT_EQ(endedOn.load(), std::this_thread::get_id());

#include <atomic>
#include <thread>

namespace quorvel::testing {

struct EndMark {
    explicit EndMark(std::atomic<std::thread::id>& endedOn) : endedOn(endedOn) {}
    EndMark(const EndMark&) = delete;
    EndMark& operator=(const EndMark&) = delete;
    ~EndMark() { endedOn = std::this_thread::get_id(); }
    std::atomic<std::thread::id>& endedOn;
};

} // namespace quorvel::testing
