/*
 * Exercises three caches: a plain one limited by total cost, one that also checks a digest on
 * lookup, and one that remembers which key a tag last named. Lookups are part of the behaviour
 * under test, because they can change state: they refresh an entry's age, drop an entry whose
 * digest differs, or repoint a tag. The order of the lookups within a test therefore matters, and
 * adding one can change what the later lines see.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Cache.hpp"
#include "foundation/TaggedCache.hpp"
#include "foundation/ValidatingCache.hpp"

namespace quorvel {
namespace {

TEST(CacheTests, insertReplacesAndLookupsCopy) {
    Cache<std::string, std::string> cache(100);
    cache.insert("one", "k", 10);
    cache.insert("two", "k", 20);
    EXPECT_EQ(cache.value("k"), "two");
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(cache.totalCost(), 20);
    cache.removeValue("k");
    EXPECT_FALSE(cache.value("k"));
    cache.removeValue("k"); // removing an absent entry changes nothing
    EXPECT_EQ(cache.totalCost(), 0);
}

TEST(CacheTests, evictsLeastRecentlyUsedAboveTheLimitOnly) {
    Cache<int, int> cache(30);
    cache.insert(1, 1, 10);
    cache.insert(2, 2, 10);
    cache.insert(3, 3, 10);
    EXPECT_EQ(cache.count(), 3u); // at the limit, nothing is evicted
    EXPECT_TRUE(cache.value(1));  // 1 is now the most recently used
    // The cost would reach 40 against a limit of 30, so one entry has to go. After the lookup of 1
    // the order from the oldest is 2, 3, 1, so 2 is evicted.
    cache.insert(4, 4, 10);
    EXPECT_FALSE(cache.value(2));
    EXPECT_TRUE(cache.value(1));
    EXPECT_TRUE(cache.value(3));
    EXPECT_TRUE(cache.value(4));
    cache.insert(5, 5, 100); // above the limit on its own: it stays until the next insertion
    EXPECT_EQ(cache.count(), 1u);
    EXPECT_EQ(cache.value(5), 5);
    // With 5 still present the cost would be 101, so 5 is evicted and only the new cost of 1
    // remains.
    cache.insert(6, 6, 1);
    EXPECT_FALSE(cache.value(5));
    EXPECT_EQ(cache.totalCost(), 1);

    // A limit of 0 means no limit: 100 entries of cost 1000 all stay.
    Cache<int, int> unlimited(0);
    for (int i = 0; i < 100; ++i) {
        unlimited.insert(i, i, 1000);
    }
    EXPECT_EQ(unlimited.count(), 100u);
    unlimited.removeAll();
    EXPECT_EQ(unlimited.count(), 0u);
}

TEST(CacheTests, isSafeToShareBetweenThreads) {
    Cache<int, std::vector<int>> cache(500);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // The four threads walk the same 97 keys from different offsets, so inserts,
                // lookups and removals collide on the same entries.
                const int key = (i * 7 + t) % 97;
                // Each vector repeats its own key, which lets a reader detect a value that belongs
                // to another key. All 97 keys together would cost 561, above the limit of 500, so
                // eviction can take part too.
                cache.insert(std::vector<int>(8, key), key, key % 13);
                if (const auto found = cache.value((key + 1) % 97)) {
                    EXPECT_EQ(found->front(), (key + 1) % 97);
                }
                if (i % 100 == 0) {
                    cache.removeValue(key);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_LE(cache.totalCost(), 500);
}

TEST(CacheTests, validatingCacheAnswersOnlyForTheStoredDigest) {
    ValidatingCache<std::string, std::string, std::string> cache(100);
    cache.insert("value", "k", "d1", 1);
    // The last argument says whether a digest mismatch also removes the entry.
    EXPECT_EQ(cache.value("k", "d1", false), "value");

    EXPECT_FALSE(cache.value("k", "d2", false));
    EXPECT_EQ(cache.value("k", "d1", false), "value"); // a mismatch without removal keeps the entry
    EXPECT_FALSE(cache.value("k", "d2", true));
    EXPECT_FALSE(cache.value("k", "d1", false)); // removed

    cache.insert("old", "k", "d1", 1);
    cache.insert("new", "k", "d2", 1); // the new digest replaces the old
    EXPECT_FALSE(cache.value("k", "d1", false));
    const auto entry = cache.entry("k");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->digest, "d2");
    EXPECT_EQ(entry->value, "new");

    // Asking for removal on an absent key must not disturb k, which the next line still finds.
    EXPECT_FALSE(cache.value("absent", "d", true));
    EXPECT_TRUE(cache.entry("k"));
    cache.removeAll();
    EXPECT_FALSE(cache.entry("k"));
}

TEST(CacheTests, taggedCacheDropsTheTagsKeyOnAMiss) {
    TaggedCache<std::string, std::string, std::string> cache(100);
    cache.insert("A", "k1", "t", 1);
    cache.insert("B", "k2", "t", 1);
    // Both inserts used the tag t, and the tag names the key inserted last.
    EXPECT_EQ(cache.tags().at("t"), "k2");

    EXPECT_FALSE(cache.value("k3", "t")); // misses, drops k2 and forgets t
    EXPECT_FALSE(cache.tags().contains("t"));
    // Looks k2 up under an unused tag, which shows that the entry itself was dropped and not just
    // its tag.
    EXPECT_FALSE(cache.value("k2", "other"));
    EXPECT_EQ(cache.value("k1", "t"), "A"); // k1 stayed; t names it again
    EXPECT_EQ(cache.tags().at("t"), "k1");

    EXPECT_FALSE(cache.value("k9", "unknown")); // a miss under an unknown tag changes nothing
    EXPECT_EQ(cache.value("k1", "t"), "A");
}

TEST(CacheTests, taggedCacheRemoval) {
    TaggedCache<std::string, std::string, std::string> cache(100);
    cache.insert("A", "k1", "t", 1);
    cache.insert("B", "k2", "u", 1);
    // The key and the tag are handled separately: k2 loses its entry although its own tag is u,
    // while t is forgotten although it named another key.
    cache.removeValue("k2", std::string("t")); // t named k1: forgotten, k1 stays
    EXPECT_FALSE(cache.tags().contains("t"));
    EXPECT_EQ(cache.value("k1", "t"), "A");
    EXPECT_FALSE(cache.value("k2", "u"));

    cache.removeAll();
    EXPECT_TRUE(cache.tags().empty());
    EXPECT_FALSE(cache.value("k1", "x"));
}

} // namespace
} // namespace quorvel
