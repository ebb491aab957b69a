/*
 * Covers a value that holds a source side, a target side or both, but never neither. The tests
 * follow it through construction, transforms, reduction to one value, a view as a collection of
 * one or two elements, and a JSON form with the keys A and B. Many of the callbacks count or
 * record their calls, because the order of the sides and the point where a walk stops belong to
 * the contract. The concurrent map is tested with callbacks that wait for each other or for a stop
 * request, so they rely on both sides making progress at once.
 */
#include "foundation/BackgroundWork.hpp"
#include "foundation/CancellationError.hpp"
#include "foundation/Delta.hpp"
#include "foundation/DeltaAsyncMap.hpp"
#include "foundation/DeltaCoding.hpp"
#include "testing/StopRequest.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

using IntDelta = Delta<int>;
using Step = DeltaIndex::Step;

TEST(DeltaSide, TextOrderAndOpposite) {
    EXPECT_EQ(toString(DeltaSide::source), "source");
    EXPECT_EQ(toString(DeltaSide::target), "target");
    EXPECT_EQ(deltaSideFromString("target"), DeltaSide::target);
    // Matching is exact: a different case, a leading space or an empty text gives nothing.
    for (const char* text : {"Source", "", " source", "TARGET"}) {
        EXPECT_EQ(deltaSideFromString(text), std::nullopt) << text;
    }
    EXPECT_EQ(opposite(DeltaSide::source), DeltaSide::target);
    EXPECT_EQ(opposite(DeltaSide::target), DeltaSide::source);
    EXPECT_LT(DeltaSide::source, DeltaSide::target);
}

TEST(Delta, ConstructionKeepsEverySide) {
    // Two absent sides give no delta at all, which is why the expected value is optional.
    struct Case {
        std::optional<int> source;
        std::optional<int> target;
        std::optional<IntDelta> expected;
    };
    const std::vector<Case> cases{
        {1, 2, IntDelta::transition(1, 2)},         {3, 3, IntDelta::transition(3, 3)},
        {1, std::nullopt, IntDelta::source(1)},     {std::nullopt, 2, IntDelta::target(2)},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& [source, target, expected] : cases) {
        EXPECT_EQ(IntDelta::fromSides(source, target), expected);
    }
    EXPECT_EQ(IntDelta::withOptionalSource(std::nullopt, 2), IntDelta::target(2));
    EXPECT_EQ(IntDelta::withOptionalSource(1, 2), IntDelta::transition(1, 2));
    EXPECT_EQ(IntDelta::withOptionalTarget(1, std::nullopt), IntDelta::source(1));
    EXPECT_EQ(IntDelta::identity(4), IntDelta::transition(4, 4));

    const auto transition = IntDelta::transition(1, 2);
    EXPECT_EQ(transition.source(), 1);
    EXPECT_EQ(transition[DeltaSide::target], 2);
    EXPECT_EQ(IntDelta::target(2).source(), std::nullopt);
    EXPECT_EQ(IntDelta::source(1)[DeltaSide::target], std::nullopt);
}

TEST(Delta, EqualityHashingAndText) {
    // Equal values on both sides are still not the same as one side alone; which sides are present
    // is part of equality.
    EXPECT_NE(IntDelta::source(1), IntDelta::transition(1, 1));
    EXPECT_NE(IntDelta::source(1), IntDelta::target(1));
    EXPECT_EQ(IntDelta::transition(1, 2), IntDelta::transition(1, 2));
    EXPECT_NE(IntDelta::transition(1, 2), IntDelta::transition(2, 1));
    const std::hash<IntDelta> hash;
    EXPECT_EQ(hash(IntDelta::transition(1, 2)), hash(IntDelta::transition(1, 2)));
    // The side takes part in the hash, not just the value, so 1 as a source and 1 as a target hash
    // apart here.
    EXPECT_NE(hash(IntDelta::source(1)), hash(IntDelta::target(1)));

    EXPECT_EQ(IntDelta::transition(1, 2).debugDescription(), "Delta(source: 1, target: 2)");
    EXPECT_EQ(Delta<std::string>::target("x").debugDescription(), "Delta(target: x)");
    EXPECT_EQ(IntDelta::source(7).debugDescription(), "Delta(source: 7)");
}

TEST(Delta, TransformsVisitTheSidesInOrder) {
    // mapAny keeps whichever sides map to something and calls the transform for each side present.
    // mapAll needs every present side and stops at the first that maps to nothing. For (1, 2),
    // mapAny makes two calls and gives target 20, while mapAll stops after the 1; for (2, 1),
    // mapAll has to make both calls before it fails.
    struct Case {
        IntDelta delta;
        std::optional<IntDelta> any;
        int anyCalls;
        std::optional<IntDelta> all;
        int allCalls;
    };
    // Odd values map to nothing.
    const std::vector<Case> cases{
        {IntDelta::transition(1, 2), IntDelta::target(20), 2, std::nullopt, 1},
        {IntDelta::transition(2, 1), IntDelta::source(20), 2, std::nullopt, 2},
        {IntDelta::transition(2, 4), IntDelta::transition(20, 40), 2, IntDelta::transition(20, 40), 2},
        {IntDelta::transition(1, 3), std::nullopt, 2, std::nullopt, 1},
        {IntDelta::source(1), std::nullopt, 1, std::nullopt, 1},
        {IntDelta::target(2), IntDelta::target(20), 1, IntDelta::target(20), 1},
    };
    for (const auto& [delta, any, anyCalls, all, allCalls] : cases) {
        SCOPED_TRACE(delta.debugDescription());
        std::vector<int> seen;
        auto transform = [&](int value) -> std::optional<int> {
            seen.push_back(value);
            return value % 2 == 0 ? std::optional<int>(value * 10) : std::nullopt;
        };
        EXPECT_EQ(delta.mapAny(transform), any);
        EXPECT_EQ(static_cast<int>(seen.size()), anyCalls);
        // The first value seen must be the delta's first side, so source comes before target when
        // both exist.
        EXPECT_EQ(seen.front(), delta.first());
        seen.clear();
        EXPECT_EQ(delta.mapAll(transform), all);
        EXPECT_EQ(static_cast<int>(seen.size()), allCalls);
    }
    EXPECT_EQ(IntDelta::transition(1, 2).map([](int v) { return std::to_string(v); }),
              Delta<std::string>::transition("1", "2"));

    int calls = 0;
    auto failing = [&](int value) -> int {
        // Only the first call throws, so a count of 1 afterwards shows that the target was not
        // visited once the source had failed.
        if (++calls == 1) {
            throw std::invalid_argument("no");
        }
        return value;
    };
    EXPECT_THROW(IntDelta::transition(1, 2).map(failing), std::invalid_argument);
    EXPECT_EQ(calls, 1);
}

TEST(Delta, MoveOnlyValues) {
    using Owned = Delta<std::unique_ptr<int>>;
    // unique_ptr cannot be copied, so this test compiles only if each operation used here moves
    // values or passes them by reference.
    auto delta = Owned::transition(std::make_unique<int>(1), std::make_unique<int>(2));
    EXPECT_TRUE(delta.isIdentity([](const auto& a, const auto& b) { return (*a + 1) == *b; }));
    // The delta is given up with std::move so that the callback can take ownership of each
    // pointer. The values 1 and 2 become 2 and 4.
    auto doubled = std::move(delta).map([](std::unique_ptr<int> value) {
        *value *= 2;
        return value;
    });
    EXPECT_EQ(*std::move(doubled).resolve(DeltaSide::target), 4);
    auto merged =
        Owned::transition(std::make_unique<int>(3), std::make_unique<int>(4))
            .merge([](std::unique_ptr<int> a, std::unique_ptr<int> b) { return std::make_unique<int>(*a * 10 + *b); });
    EXPECT_EQ(*merged, 34);
}

TEST(Delta, Reductions) {
    // With one side only, resolve returns that side even when the other was asked for.
    EXPECT_EQ(IntDelta::source(1).resolve(DeltaSide::target), 1);
    EXPECT_EQ(IntDelta::transition(1, 2).resolve(DeltaSide::source), 1);
    EXPECT_EQ(IntDelta::transition(1, 2).resolve(DeltaSide::target), 2);

    int calls = 0;
    // The result shows the argument order: 1 and 2 give 12, and swapped they would give 21.
    auto sum = [&](int a, int b) {
        ++calls;
        return a * 10 + b;
    };
    EXPECT_EQ(IntDelta::target(5).merge(sum), 5);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(IntDelta::transition(1, 2).merge(sum), 12);

    auto always = [&](int, int) {
        ++calls;
        return true;
    };
    calls = 0;
    // A delta with one side is never an identity, even under a comparison that accepts everything,
    // and the comparison is not called.
    EXPECT_FALSE(IntDelta::source(1).isIdentity(always));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(IntDelta::identity(3).isIdentity());
    EXPECT_FALSE(IntDelta::transition(3, 4).isIdentity());
    EXPECT_FALSE(IntDelta::target(3).isIdentity());
}

TEST(Delta, AsyncMapRunsBothSidesAndReportsTheSourceFailureFirst) {
    EXPECT_EQ(asyncMap(IntDelta::transition(1, 2), [](int v) { return v + 1; }), IntDelta::transition(2, 3));
    EXPECT_EQ(asyncMap(IntDelta::target(2), [](int v) { return v + 1; }), IntDelta::target(3));

    // Either side may fail first in time, but the source's error must be the one reported.
    auto bothFail = [](int v) -> int { throw std::runtime_error(v == 1 ? "source" : "target"); };
    try {
        (void)asyncMap(IntDelta::transition(1, 2), bothFail);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "source");
    }
    auto targetFails = [](int v) -> int {
        if (v == 2) {
            throw std::runtime_error("target");
        }
        return v;
    };
    EXPECT_THROW((void)asyncMap(IntDelta::transition(1, 2), targetFails), std::runtime_error);

    // A failing source asks the target side to stop.
    std::atomic<bool> stopped = false;
    // The target leaves its wait on the stop request that the source's failure causes. That
    // stopped is true right after the throw also shows that asyncMap let the target finish first,
    // which matters because the callback uses this test's locals by reference.
    auto cancellable = [&](int v, std::stop_token token) -> int {
        if (v == 1) {
            throw std::runtime_error("source");
        }
        testing::waitForStopRequest(token);
        stopped = true;
        return v;
    };
    EXPECT_THROW((void)asyncMap(IntDelta::transition(1, 2), cancellable), std::runtime_error);
    EXPECT_TRUE(stopped);

    // A successful source never cancels the target, however long the target still runs: the target's token is
    // kept and read again once asyncMap has returned, when nothing can ask it to stop any more.
    std::atomic<bool> sourceDone = false;
    std::optional<std::stop_token> targetToken;
    auto slowTarget = [&](int v, std::stop_token token) -> int {
        if (v == 1) {
            sourceDone = true;
            return v;
        }
        // Written on the thread that runs the target and read by the test after asyncMap has
        // returned, so it needs no lock of its own.
        targetToken = token;
        // Holds the target until the source's callback has run. This ends only if the source can
        // advance while the target is still running; doing the target first and the source after
        // it would hang here.
        while (!sourceDone) {
            std::this_thread::yield();
        }
        if (token.stop_requested()) {
            throw CancellationError();
        }
        return v * 10;
    };
    EXPECT_EQ(asyncMap(IntDelta::transition(1, 2), slowTarget), IntDelta::transition(1, 20));
    ASSERT_TRUE(targetToken);
    EXPECT_FALSE(targetToken->stop_requested());
}

// asyncMap starts no thread of its own: the target side runs on the caller or on the parsing pool.
TEST(Delta, AsyncMapRunsOnTheCallerAndTheParsingPool) {
    const auto caller = std::this_thread::get_id();
    auto& parsing = BackgroundWork::shared().pool(BackgroundPool::parsing);
    // Which thread takes a side can change from call to call, so the check is repeated. Either
    // place is accepted, but a thread that is neither the caller nor in the pool gives false.
    for (int round = 0; round < 20; ++round) {
        const auto placed = asyncMap(IntDelta::transition(1, 2),
                                     [&](int) { return std::this_thread::get_id() == caller || parsing.isCurrent(); });
        EXPECT_EQ(placed, Delta<bool>::transition(true, true)) << round;
    }
}

TEST(Delta, CollectionView) {
    struct Case {
        IntDelta delta;
        Step start;
        Step end;
        std::vector<int> values;
    };
    // The positions run source, target, sentinel, and the end is one past the last value held. A
    // source alone therefore ends at target, while a target alone starts there and ends at the
    // sentinel.
    const std::vector<Case> cases{
        {IntDelta::source(1), Step::source, Step::target, {1}},
        {IntDelta::target(2), Step::target, Step::sentinel, {2}},
        {IntDelta::transition(1, 2), Step::source, Step::sentinel, {1, 2}},
    };
    for (const auto& [delta, start, end, values] : cases) {
        SCOPED_TRACE(delta.debugDescription());
        EXPECT_EQ(delta.startIndex().step, start);
        EXPECT_EQ(delta.endIndex().step, end);
        EXPECT_EQ(delta.size(), values.size());
        EXPECT_EQ(std::vector<int>(delta.begin(), delta.end()), values);
        EXPECT_EQ(delta.end() - delta.begin(), static_cast<std::ptrdiff_t>(values.size()));
        EXPECT_EQ(delta.first(), values.front());
        EXPECT_EQ(delta.last(), values.back());
        EXPECT_FALSE(delta.empty());
    }
    EXPECT_EQ(DeltaIndex{Step::target}.after().step, Step::sentinel);
    EXPECT_EQ(DeltaIndex{Step::source}.distance(DeltaIndex{Step::sentinel}), 2);
    // Raw values map to steps only from 0 to 2, where 2 is the sentinel; anything outside gives
    // nothing instead of an invalid step.
    EXPECT_EQ(DeltaIndex::stepFromRaw(3), std::nullopt);
    EXPECT_EQ(DeltaIndex::stepFromRaw(-1), std::nullopt);
    EXPECT_EQ(DeltaIndex::stepFromRaw(2), Step::sentinel);

    const auto transition = IntDelta::transition(1, 2);
    // An empty slice is allowed although an empty delta is not. It keeps the position where it was
    // cut and can be sliced again there.
    const auto empty = transition.slice(DeltaIndex{Step::source}, DeltaIndex{Step::source});
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.startIndex().step, Step::source);
    EXPECT_EQ(empty.begin(), empty.end());
    EXPECT_EQ(empty.slice(DeltaIndex{Step::source}, DeltaIndex{Step::source}), empty);

    // Slices use the positions of the delta they come from, so this one starts at target and not
    // at a new zero.
    const auto tail = transition.slice(DeltaIndex{Step::target}, DeltaIndex{Step::sentinel});
    EXPECT_EQ(tail.startIndex().step, Step::target);
    EXPECT_EQ(std::vector<int>(tail.begin(), tail.end()), std::vector<int>{2});
    // A slice that holds values converts back to a delta with just those sides.
    EXPECT_EQ(*tail.delta(), IntDelta::target(2));
    EXPECT_EQ(*transition.slice(DeltaIndex{Step::source}, DeltaIndex{Step::target}).delta(), IntDelta::source(1));
    EXPECT_EQ(*transition.slice().delta(), transition);
    EXPECT_EQ(transition[DeltaIndex{Step::target}], 2);
}

TEST(DeltaDeathTest, ReadingAPositionWithoutValueStops) {
    // The statement runs in a child process, which must end with this text in its error output.
    // Reading a side that is not there ends the program instead of throwing, so callers must check
    // the position first.
    EXPECT_DEATH((void)IntDelta::source(1)[DeltaIndex{Step::target}], "no delta value");
    // The delta starts at target, so a range from source to sentinel asks for two values where one
    // is held.
    EXPECT_DEATH((void)IntDelta::target(1).slice(DeltaIndex{Step::source}, DeltaIndex{Step::sentinel}),
                 "only one value");
}

TEST(Delta, CodedForm) {
    // A missing side leaves its key out instead of writing null, and equal sides are still both
    // written.
    const std::vector<std::pair<IntDelta, std::string>> forms{
        {IntDelta::transition(1, 2), R"({"A":1,"B":2})"},
        {IntDelta::transition(3, 3), R"({"A":3,"B":3})"},
        {IntDelta::source(1), R"({"A":1})"},
        {IntDelta::target(2), R"({"B":2})"},
    };
    for (const auto& [delta, text] : forms) {
        EXPECT_EQ(delta.toJson().dump(), text);
        EXPECT_EQ(IntDelta::fromJson(nlohmann::json::parse(text)), delta);
        // The JSON library's own conversion must agree with fromJson.
        EXPECT_EQ(nlohmann::json::parse(text).get<IntDelta>(), delta);
    }
    // For plain values a null counts as an absent side, and unknown keys such as C are ignored.
    EXPECT_EQ(IntDelta::fromJson(nlohmann::json::parse(R"({"A":null,"B":2,"C":9})")), IntDelta::target(2));

    struct Failure {
        std::string text;
        DecodingError::Kind kind;
        std::string message;
    };
    // These failures concern the object as a whole, so the path holds only the prefix passed in.
    // The second case shows that the long names source and target are not accepted as keys.
    const std::vector<Failure> failures{
        {"{}", DecodingError::Kind::dataCorrupted, "No source or target value."},
        {R"({"source":1,"target":2})", DecodingError::Kind::dataCorrupted, "No source or target value."},
        {R"({"A":null})", DecodingError::Kind::dataCorrupted, "No source or target value."},
        {"[1,2]", DecodingError::Kind::typeMismatch, "Expected to decode a keyed container but found array instead."},
    };
    for (const auto& [text, kind, message] : failures) {
        SCOPED_TRACE(text);
        try {
            (void)IntDelta::fromJson(nlohmann::json::parse(text), {"options"});
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), kind);
            EXPECT_EQ(error.debugDescription(), message);
            EXPECT_EQ(error.codingPath(), DecodingError::CodingPath{"options"});
        }
    }
}

TEST(Delta, ValuesThatDoNotDecodeFailWithDecodingErrorAtTheirKey) {
    // Here one value is at fault, so its key is added to the path: options, then A. The wrong JSON
    // type is a typeMismatch, while a number that int cannot hold exactly is dataCorrupted.
    struct Case {
        const char* text;
        DecodingError::Kind kind;
    };
    // A fraction, a number no integer holds, and the wrong JSON type: never truncated, never undefined.
    const std::vector<Case> cases{
        {R"({"A":"x"})", DecodingError::Kind::typeMismatch},
        {R"({"A":3.7})", DecodingError::Kind::dataCorrupted},
        {R"({"A":1e300})", DecodingError::Kind::dataCorrupted},
        {R"({"A":-1e300})", DecodingError::Kind::dataCorrupted},
        {R"({"A":2147483648})", DecodingError::Kind::dataCorrupted},
        {R"({"A":[1]})", DecodingError::Kind::typeMismatch},
    };
    for (const auto& [text, kind] : cases) {
        SCOPED_TRACE(text);
        try {
            (void)IntDelta::fromJson(nlohmann::json::parse(text), {"options"});
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), kind);
            EXPECT_EQ(error.codingPath(), (DecodingError::CodingPath{"options", "A"}));
        }
    }
    // 3.0 is accepted because nothing is lost, and -2147483648 is the lowest int, so it just fits.
    EXPECT_EQ(IntDelta::fromJson(nlohmann::json::parse(R"({"A":3.0,"B":-2147483648})")),
              IntDelta::transition(3, -2147483648));
    // 256 is one above the largest std::uint8_t and must fail instead of wrapping to 0.
    EXPECT_THROW((void)Delta<std::uint8_t>::fromJson(nlohmann::json::parse(R"({"B":256})")), DecodingError);
    EXPECT_THROW((void)Delta<std::string>::fromJson(nlohmann::json::parse(R"({"B":5})")), DecodingError);
}

TEST(Delta, OptionalValuesReadBackExactly) {
    using Maybe = Delta<std::optional<int>>;
    // When the value type is itself optional, null is a value and the presence of the key decides
    // whether the side exists. A source holding nothing is written as a null under A and reads
    // back as that, where an int delta would treat the null as absent.
    const std::vector<std::pair<Maybe, std::string>> forms{
        {Maybe::transition(std::nullopt, 5), R"({"A":null,"B":5})"},
        {Maybe::transition(4, std::nullopt), R"({"A":4,"B":null})"},
        {Maybe::source(std::nullopt), R"({"A":null})"},
        {Maybe::target(std::nullopt), R"({"B":null})"},
        {Maybe::transition(1, 2), R"({"A":1,"B":2})"},
    };
    for (const auto& [delta, text] : forms) {
        EXPECT_EQ(delta.toJson().dump(), text);
        EXPECT_EQ(Maybe::fromJson(delta.toJson()), delta) << text;
    }
    // With a coding configuration carried by the value functions.
    const int offset = 100;
    // The caller's function encodes each value, so 1 and 2 are written as 101 and 102. Reading
    // needs the inverse function, or the offset would stay in the values.
    const auto coded = IntDelta::transition(1, 2).toJson([&](int v) { return v + offset; });
    EXPECT_EQ(coded.dump(), R"({"A":101,"B":102})");
    EXPECT_EQ(IntDelta::fromJson(coded, [&](const nlohmann::json& v) { return v.get<int>() - offset; }),
              IntDelta::transition(1, 2));
}

} // namespace
} // namespace quorvel
