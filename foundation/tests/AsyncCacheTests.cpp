#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/AsyncCache.hpp"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Sees a request on a watched thread reach the cache. The cache hashes a key for a request only while that request
// holds its permit, and looks for the key's running creation before letting the permit go: an operation that takes
// the permit after an arrival was seen comes after that request joined the creation. No clock is involved.
struct CacheArrivals {
    static inline std::atomic<int> count = 0;
    static inline thread_local bool watched = false;
    static inline thread_local bool arrived = false;

    static void reset() { count = 0; }
    /// Counts this thread's next request (threads of std::async start unwatched).
    static void watchThisThread() {
        watched = true;
        arrived = false;
    }
    static void noteArrival() {
        if (watched && !arrived) {
            arrived = true;
            ++count;
            count.notify_all();
        }
    }
    static void awaitCount(int wanted) {
        for (int now = count.load(); now < wanted; now = count.load()) {
            count.wait(now);
        }
    }
};

struct ArrivalNotingHash {
    std::size_t operator()(const std::string& key) const {
        CacheArrivals::noteArrival();
        return std::hash<std::string>{}(key);
    }
};

using StringCache = AsyncCache<std::string, std::string, ArrivalNotingHash>;

// A store in memory that counts its calls; storing can be held up by a hook.
class FakePort : public CachePort<std::string, std::string> {
public:
    struct State {
        std::map<std::string, std::pair<std::string, std::int64_t>> values;
        int reads = 0;
        int stores = 0;
        int removeAlls = 0;
    };

    std::optional<std::pair<std::string, std::int64_t>> storedValue(const std::string& key) override {
        return state.withLock([&](State& s) -> std::optional<std::pair<std::string, std::int64_t>> {
            ++s.reads;
            const auto found = s.values.find(key);
            return found == s.values.end() ? std::nullopt : std::optional(found->second);
        });
    }
    void store(const std::string& key, const std::string& value, std::int64_t cost) override {
        if (beforeStore) {
            beforeStore();
        }
        state.withLock([&](State& s) {
            ++s.stores;
            s.values[key] = {value, cost};
        });
    }
    void removeStoredValue(const std::string& key) override {
        state.withLock([&](State& s) { s.values.erase(key); });
    }
    void removeAllStoredValues() override {
        state.withLock([&](State& s) {
            ++s.removeAlls;
            s.values.clear();
        });
    }
    State snapshot() {
        return state.withLock([](const State& s) { return s; });
    }

    Mutex<State> state{State{}};
    std::function<void()> beforeStore;
};

// A one-shot signal between threads.
struct Gate {
    std::promise<void> promise;
    std::shared_future<void> future = promise.get_future().share();
    void open() { promise.set_value(); }
    void wait() const { future.wait(); }
};

// Fails the whole run instead of hanging when a deadlock would keep a future from finishing.
template <class T> void requireFinishes(std::future<T>& future, const char* what) {
    if (future.wait_for(5min) != std::future_status::ready) {
        std::fprintf(stderr, "deadlock: %s\n", what);
        std::_Exit(1);
    }
}

StringCache::MakeValue producing(std::string value, std::atomic<int>* runs = nullptr) {
    return [value = std::move(value), runs](const std::string&) {
        if (runs) {
            ++*runs;
        }
        return std::pair{value, std::int64_t{1}};
    };
}

TEST(AsyncCacheTests, concurrentRequestsShareOneCreation) {
    CacheArrivals::reset();
    StringCache cache(100);
    std::atomic<int> runs = 0;
    constexpr int requests = 8;
    const StringCache::MakeValue make = [&](const std::string& key) {
        ++runs;
        CacheArrivals::noteArrival(); // this request, should it not have been seen yet
        CacheArrivals::awaitCount(requests);
        cache.removeValue("nothing"); // takes the permit: every request seen has joined by now
        return std::pair{key + "!", std::int64_t{1}};
    };
    std::vector<std::future<std::string>> results;
    for (int i = 0; i < requests; ++i) {
        results.push_back(std::async(std::launch::async, [&] {
            CacheArrivals::watchThisThread();
            return cache.value("k", make);
        }));
    }
    for (auto& result : results) {
        EXPECT_EQ(result.get(), "k!");
    }
    EXPECT_EQ(runs, 1);
    // A later request finds the value in memory.
    EXPECT_EQ(cache.value("k", producing("other", &runs)), "k!");
    EXPECT_EQ(runs, 1);
}

TEST(AsyncCacheTests, failuresAreNotRemembered) {
    StringCache cache(100);
    std::atomic<int> runs = 0;
    EXPECT_THROW(cache.value("k",
                             [&](const std::string&) -> std::pair<std::string, std::int64_t> {
                                 ++runs;
                                 throw std::runtime_error("no font");
                             }),
                 std::runtime_error);
    EXPECT_FALSE(cache.currentValue("k"));
    EXPECT_EQ(cache.value("k", producing("v", &runs)), "v");
    EXPECT_EQ(runs, 2);
}

TEST(AsyncCacheTests, portIsAskedBeforeProducingAndWrittenAfter) {
    auto port = std::make_shared<FakePort>();
    port->state.withLock([](FakePort::State& s) { s.values["stored"] = {"from disk", 7}; });
    StringCache cache(100, port);
    std::atomic<int> runs = 0;

    EXPECT_EQ(cache.value("stored", producing("made", &runs)), "from disk");
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(port->snapshot().stores, 0); // a value read from the port is not written back

    EXPECT_EQ(cache.value("new", producing("made", &runs)), "made");
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(port->snapshot().values.at("new").first, "made");

    const int readsBefore = port->snapshot().reads;
    EXPECT_FALSE(cache.value("absent"));
    EXPECT_EQ(port->snapshot().reads, readsBefore); // the plain lookup never asks the port
}

TEST(AsyncCacheTests, insertWritesThePortUnlessIgnoring) {
    auto port = std::make_shared<FakePort>();
    StringCache cache(100, port);
    cache.insert("memory only", "a", 1, true);
    cache.insert("both", "b", 1, false);
    EXPECT_EQ(cache.currentValue("a"), "memory only");
    EXPECT_EQ(cache.currentValue("b"), "both");
    const auto state = port->snapshot();
    EXPECT_FALSE(state.values.contains("a"));
    EXPECT_TRUE(state.values.contains("b"));

    cache.removeValue("b");
    EXPECT_FALSE(cache.currentValue("b"));
    EXPECT_FALSE(port->snapshot().values.contains("b"));
}

TEST(AsyncCacheTests, aStoppedRequestChangesNothing) {
    StringCache cache(100);
    std::stop_source stop;
    stop.request_stop();
    std::atomic<int> runs = 0;
    EXPECT_THROW(cache.value("k", producing("v", &runs), stop.get_token()), CancellationError);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(cache.value("k"));
}

TEST(AsyncCacheTests, currentValueIsEmptyUntilTheCreationInserts) {
    StringCache cache(100);
    Gate started, release;
    auto request = std::async(std::launch::async, [&] {
        return cache.value("k", [&](const std::string&) {
            started.open();
            release.wait();
            return std::pair{std::string("v"), std::int64_t{1}};
        });
    });
    started.wait();
    EXPECT_FALSE(cache.currentValue("k"));
    release.open();
    EXPECT_EQ(request.get(), "v");
    EXPECT_EQ(cache.currentValue("k"), "v");
}

TEST(AsyncCacheTests, emptyDuringACreationLeavesNothingBehind) {
    CacheArrivals::reset();
    auto port = std::make_shared<FakePort>();
    StringCache cache(100, port);
    Gate started, release;
    auto first = std::async(std::launch::async, [&] {
        return cache.value("k", [&](const std::string&) {
            started.open();
            release.wait();
            return std::pair{std::string("late"), std::int64_t{1}};
        });
    });
    started.wait();
    auto joined = std::async(std::launch::async, [&] {
        CacheArrivals::watchThisThread();
        return cache.value("k");
    });
    CacheArrivals::awaitCount(1); // empty() below takes the permit after the lookup joined
    auto emptying = std::async(std::launch::async, [&] { cache.empty(); });
    requireFinishes(emptying, "empty() beside a waiting lookup");
    release.open();

    EXPECT_THROW(first.get(), CancellationError);
    EXPECT_THROW(joined.get(), CancellationError);
    EXPECT_FALSE(cache.currentValue("k"));
    const auto state = port->snapshot();
    EXPECT_TRUE(state.values.empty());
    EXPECT_EQ(state.stores, 0);
    EXPECT_EQ(state.removeAlls, 1);
}

// The creation has already put its value in memory and is writing the port when empty() runs: empty() must
// not return before that write, or the value would come back in the store.
TEST(AsyncCacheTests, emptyWaitsForAPortWriteUnderWay) {
    auto port = std::make_shared<FakePort>();
    StringCache cache(100, port);
    Gate storing, releaseStore;
    port->beforeStore = [&] {
        storing.open();
        releaseStore.wait();
    };
    auto request = std::async(std::launch::async, [&] { return cache.value("k", producing("v")); });
    storing.wait();
    auto emptying = std::async(std::launch::async, [&] { cache.empty(); });
    EXPECT_EQ(emptying.wait_for(50ms), std::future_status::timeout);
    releaseStore.open();
    requireFinishes(emptying, "empty() waiting for a port write");
    emptying.get();

    EXPECT_EQ(request.get(), "v"); // it had committed before empty() began
    EXPECT_FALSE(cache.currentValue("k"));
    EXPECT_TRUE(port->snapshot().values.empty());
}

TEST(AsyncCacheTests, aCancelledCreationKeepsItsHandsOffANewerOne) {
    StringCache cache(100);
    Gate oldStarted, releaseOld, newStarted, releaseNew;
    auto old = std::async(std::launch::async, [&] {
        return cache.value("k", [&](const std::string&) {
            oldStarted.open();
            releaseOld.wait();
            return std::pair{std::string("old"), std::int64_t{1}};
        });
    });
    oldStarted.wait();
    cache.empty();
    auto newer = std::async(std::launch::async, [&] {
        return cache.value("k", [&](const std::string&) {
            newStarted.open();
            releaseNew.wait();
            return std::pair{std::string("new"), std::int64_t{1}};
        });
    });
    newStarted.wait();
    releaseOld.open();
    EXPECT_THROW(old.get(), CancellationError);
    EXPECT_FALSE(cache.currentValue("k")); // the cancelled value was dropped

    // The newer creation is still in the table: a plain lookup waits for it instead of answering nothing.
    auto lookup = std::async(std::launch::async, [&] { return cache.value("k"); });
    EXPECT_EQ(lookup.wait_for(50ms), std::future_status::timeout);
    releaseNew.open();
    EXPECT_EQ(lookup.get(), "new");
    EXPECT_EQ(newer.get(), "new");
}

TEST(AsyncCacheTests, producersMayCallBackIntoTheirCache) {
    CacheArrivals::reset();
    StringCache cache(100);
    Gate started;
    const StringCache::MakeValue makeA = [&](const std::string&) {
        started.open();
        CacheArrivals::awaitCount(1); // insert() takes the permit: the plain lookup below then waits for A
        cache.insert("inserted", "side", 1, false);
        cache.removeValue("nothing");
        const auto b = cache.value("B", producing("b"));
        return std::pair{"a+" + b + "+" + cache.currentValue("side").value_or("?"), std::int64_t{1}};
    };
    auto creation = std::async(std::launch::async, [&] { return cache.value("A", makeA); });
    auto lookup = std::async(std::launch::async, [&] {
        started.wait();
        CacheArrivals::watchThisThread();
        return cache.value("A");
    });
    requireFinishes(creation, "a producer calling back into its cache");
    requireFinishes(lookup, "a lookup waiting for a producer that calls back");
    EXPECT_EQ(creation.get(), "a+b+inserted");
    EXPECT_EQ(lookup.get(), "a+b+inserted");
    EXPECT_EQ(cache.currentValue("B"), "b");
}

TEST(AsyncCacheTests, aCreationThatWaitsForItselfFailsInsteadOfHanging) {
    StringCache cache(100);
    auto selfRequest = std::async(std::launch::async, [&] {
        return cache.value("A", [&](const std::string& key) {
            return std::pair{cache.value(key, producing("inner")), std::int64_t{1}};
        });
    });
    requireFinishes(selfRequest, "a producer asking for its own key");
    EXPECT_THROW(selfRequest.get(), AsyncCacheCycleError);

    // A on one thread waits for B, B on another waits for A.
    Gate aStarted, bStarted;
    auto a = std::async(std::launch::async, [&] {
        return cache.value("cycleA", [&](const std::string&) {
            aStarted.open();
            bStarted.wait();
            return std::pair{cache.value("cycleB", producing("unused")), std::int64_t{1}};
        });
    });
    auto b = std::async(std::launch::async, [&] {
        return cache.value("cycleB", [&](const std::string&) {
            bStarted.open();
            aStarted.wait();
            return std::pair{cache.value("cycleA", producing("unused")), std::int64_t{1}};
        });
    });
    requireFinishes(a, "two creations waiting for each other");
    requireFinishes(b, "two creations waiting for each other");
    EXPECT_THROW(a.get(), AsyncCacheCycleError);
    EXPECT_THROW(b.get(), AsyncCacheCycleError);
    // Nothing is left running: new requests produce again.
    EXPECT_EQ(cache.value("cycleA", producing("fresh")), "fresh");
}

TEST(AsyncCacheTests, asyncRequestsAnswerAtOnceAndShareOneCreationOffTheCallingThread) {
    StringCache cache(100);
    Gate release;
    std::atomic<int> runs = 0;
    std::atomic<bool> ranOnCaller = false;
    const auto caller = std::this_thread::get_id();
    const StringCache::MakeValue make = [&](const std::string& key) {
        ++runs;
        ranOnCaller = std::this_thread::get_id() == caller;
        release.wait(); // would never open if the request ran the producer itself
        return std::pair{key + "!", std::int64_t{1}};
    };
    auto first = cache.valueAsync("k", make);
    auto second = cache.valueAsync("k", make);
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout);
    release.open();
    auto copy = first; // every waiter holds its own copy of the outcome
    EXPECT_EQ(copy.get(), "k!");
    EXPECT_EQ(second.get(), "k!");
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(ranOnCaller);
    // From memory the future is ready at once.
    auto cached = cache.valueAsync("k", producing("other", &runs));
    EXPECT_EQ(cached.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(cached.get(), "k!");
    EXPECT_EQ(runs, 1);
}

TEST(AsyncCacheTests, asyncFailuresAndStopsReachTheFuture) {
    StringCache cache(100);
    auto failing = cache.valueAsync(
        "k", [](const std::string&) -> std::pair<std::string, std::int64_t> { throw std::runtime_error("no font"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_FALSE(cache.currentValue("k"));

    std::stop_source stop;
    stop.request_stop();
    std::atomic<int> runs = 0;
    auto stopped = cache.valueAsync("k", producing("v", &runs), stop.get_token());
    EXPECT_THROW(stopped.get(), CancellationError);
    EXPECT_EQ(runs, 0);
}

} // namespace
} // namespace quorvel
