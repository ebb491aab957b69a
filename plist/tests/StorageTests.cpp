#include "plist/PropertyList.hpp"
#include "plist/Storage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace quorvel;

namespace {

/// "(e, e, ...)" with `count` elements.
std::string arrayText(const std::string& element, std::size_t count) {
    std::string text = "(";
    for (std::size_t i = 0; i < count; ++i) {
        text += (i ? ", " : "") + element;
    }
    return text + ")";
}

/// Texts whose values outgrow what the parser expects of their size, its first stack buffer, a chunk's pages
/// brought in ahead, a chunk, or that need a chunk of their own.
std::vector<std::string> textsOfEverySize() {
    return {
        "a",
        "{}",
        "{key = \"a longer value\";}",
        arrayText("a", 2000),                                    // inline words: four times the text in values
        arrayText("abcdefgh", 3000),                             // a block for each element
        arrayText("(a, b)", 600),                                // many small arrays
        arrayText("a", 60000),                                   // a block larger than a quarter of a chunk
        arrayText(arrayText("\"a text of twenty b\"", 40), 400), // several chunks
    };
}

} // namespace

TEST(PropertyListStorage, ParsesAlikeInFreshAndKeptMemory) {
    const auto texts = textsOfEverySize();
    std::vector<PropertyList> earlier;
    for (int round = 0; round < 3; ++round) {
        // Rounds 0 and 2 start in fresh memory; round 1 in the memory round 0 gave back.
        if (round != 1) {
            detail::releaseCachedParseMemory();
        }
        for (const auto& text : texts) {
            const auto value = PropertyList::decode(text);
            EXPECT_EQ(value.encoded(), text) << "round " << round;
            earlier.push_back(value);
        }
    }
    // Values outlive the memory handed back and the parses after them.
    detail::releaseCachedParseMemory();
    for (std::size_t i = 0; i < earlier.size(); ++i) {
        EXPECT_EQ(earlier[i].encoded(), texts[i % texts.size()]);
    }
}

TEST(PropertyListStorage, SmallValuesOutliveTheValuesBesideThem) {
    // Small values share chunks; the chunks go back and are cut again while some of their values live on.
    std::vector<std::pair<std::string, PropertyList>> kept;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "glyph number " + std::to_string(i);
        auto value = PropertyList::decode("{name = \"" + name + "\"; other = (a, \"" + name + " again\");}");
        if (i % 7 == 0) {
            kept.emplace_back(name, value);
        }
        if (i % 500 == 0) {
            detail::releaseCachedParseMemory();
        }
    }
    // Chunks given back are taken again for values of every size.
    for (const auto& text : textsOfEverySize()) {
        EXPECT_EQ(PropertyList::decode(text).encoded(), text);
    }
    for (auto& [name, value] : kept) {
        PropertyList copy = value;
        value = PropertyList();
        ASSERT_TRUE(copy.find("name"));
        EXPECT_EQ(copy.find("name")->stringView(), std::optional<std::string_view>(name));
        EXPECT_EQ(copy.find("other")->count(), 2u);
    }
}

TEST(PropertyListStorage, ArenasMadeAndFreedOnManyThreadsInAnyOrder) {
    const auto texts = textsOfEverySize();
    constexpr int threadCount = 6;
    constexpr int parsesPerThread = 60;
    std::vector<std::vector<PropertyList>> made(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < parsesPerThread; ++i) {
                made[t].push_back(PropertyList::decode(texts[(t + i) % 5]));
                if (i % 20 == 0) {
                    detail::releaseCachedParseMemory();
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Every value goes to another thread, which drops its copies in a shuffled order while the maker's copy is
    // dropped on yet another.
    std::vector<PropertyList> all;
    for (auto& values : made) {
        all.insert(all.end(), values.begin(), values.end());
    }
    std::shuffle(all.begin(), all.end(), std::mt19937(7));
    threads.clear();
    const std::size_t share = all.size() / threadCount;
    std::atomic<int> intact{0};
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            std::vector<PropertyList> mine(std::make_move_iterator(all.begin() + t * share),
                                           std::make_move_iterator(all.begin() + (t + 1) * share));
            made[(t + 1) % threadCount].clear();
            for (auto& value : mine) {
                intact += value.encoded().size() > 0;
                value = PropertyList();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(intact.load(), static_cast<int>(share * threadCount));
}
