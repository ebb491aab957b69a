#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>

#include "Quorvel/core/WorkingDiffVerdicts.hpp"

namespace quorvel::core {
namespace {

// Objects at distinct addresses, as far apart as the smallest heap blocks; far more of them than the first table
// has slots, so that buckets overflow.
struct alignas(16) Object {
    char byte = 0;
};
std::array<Object, 4096> objects{};

// The verdict every test files for a count: any answer can be checked against the count it was asked with.
std::uint8_t verdictFor(std::uint64_t changeCount) {
    return static_cast<std::uint8_t>(changeCount % 3 + 1);
}

TEST(VerdictCache, AnswersOnlyForTheStateFiledAndNeverAnotherObjectsVerdict) {
    struct Case {
        const char* name;
        bool reserve;
    };
    for (const Case c : {Case{"overflowing buckets", false}, Case{"room reserved", true}}) {
        SCOPED_TRACE(c.name);
        VerdictCache cache;
        if (c.reserve) {
            cache.reserve(objects.size());
        }
        for (std::size_t index = 0; index < objects.size(); ++index) {
            cache.store(&objects[index], 1000 + index, verdictFor(1000 + index));
        }
        std::size_t found = 0;
        for (std::size_t index = 0; index < objects.size(); ++index) {
            const std::uint64_t count = 1000 + index;
            const auto verdict = cache.find(&objects[index], count);
            EXPECT_TRUE(verdict == 0 || verdict == verdictFor(count)) << index;
            found += verdict != 0 ? 1 : 0;
            EXPECT_EQ(cache.find(&objects[index], count + 1), 0) << "another state of the object " << index;
        }
        if (c.reserve) {
            EXPECT_EQ(found, objects.size()) << "with room reserved nothing is lost";
        } else {
            EXPECT_GT(found, 0u);
            EXPECT_LT(found, objects.size()) << "the fixture should overflow the first table";
        }
        cache.clear();
        for (std::size_t index = 0; index < objects.size(); ++index) {
            EXPECT_EQ(cache.find(&objects[index], 1000 + index), 0) << "cleared " << index;
        }
    }
}

TEST(VerdictCache, GrowingStartsEmptyAndKeepsWhatIsFiledAfter) {
    VerdictCache cache;
    cache.store(&objects[0], 7, verdictFor(7));
    ASSERT_EQ(cache.find(&objects[0], 7), verdictFor(7));
    cache.reserve(objects.size());
    EXPECT_EQ(cache.find(&objects[0], 7), 0) << "a new table, filled again from the caller's own records";
    cache.store(&objects[0], 7, verdictFor(7));
    EXPECT_EQ(cache.find(&objects[0], 7), verdictFor(7));
    cache.store(&objects[0], 7, 0);
    EXPECT_EQ(cache.find(&objects[0], 7), verdictFor(7)) << "an unknown verdict is never filed";
}

// A reader beside a writer that keeps refiling, moving and evicting entries must never see a verdict filed for
// another count or another object.
TEST(VerdictCache, AReaderBesideAWriterNeverGetsAnotherStatesVerdict) {
    VerdictCache cache;
    constexpr std::uint64_t rounds = 200;
    std::atomic<bool> wrong{false};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load(std::memory_order_acquire)) {
            for (std::size_t index = 0; index < 512; ++index) {
                for (std::uint64_t round = 0; round < rounds; round += 37) {
                    const std::uint64_t count = round * objects.size() + index + 1;
                    const auto verdict = cache.find(&objects[index], count);
                    if (verdict != 0 && verdict != verdictFor(count)) {
                        wrong = true;
                    }
                }
            }
        }
    });
    for (std::uint64_t round = 0; round < rounds; ++round) {
        for (std::size_t index = 0; index < 512; ++index) {
            const std::uint64_t count = round * objects.size() + index + 1;
            cache.store(&objects[index], count, verdictFor(count));
        }
        if (round == rounds / 2) {
            cache.reserve(512);
        }
    }
    done = true;
    reader.join();
    EXPECT_FALSE(wrong);
}

} // namespace
} // namespace quorvel::core
