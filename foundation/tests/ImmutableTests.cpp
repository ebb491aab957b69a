/*
 * Pins down a holder of a shared read-only value: reads run inside a callback and are counted
 * while they last, equality follows the held object and not its content, and a part taken from the
 * value can outlive the holder.
 */
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Immutable.hpp"

namespace quorvel {
namespace {

struct Font {
    std::vector<std::string> glyphs;
};

TEST(ImmutableTests, countsAccessesAndLowersTheCountOnAnError) {
    const Immutable<Font> font(Font{{"a", "b"}});
    EXPECT_EQ(font.accessCount(), 0);
    const auto count = font.withValue([&](const Font& value) {
        EXPECT_EQ(font.accessCount(), 1);
        return value.glyphs.size();
    });
    EXPECT_EQ(count, 2u);
    // The throw skips the normal return from withValue, so the 0 below holds only if the count is
    // also lowered during unwinding.
    EXPECT_THROW(font.withValue([](const Font&) -> int { throw std::runtime_error("read"); }), std::runtime_error);
    EXPECT_EQ(font.accessCount(), 0);
}

TEST(ImmutableTests, equalityIsIdentityOfTheHeldObject) {
    const auto shared = std::make_shared<const Font>(Font{{"a"}});
    const Immutable<Font> first(shared);
    const Immutable<Font> second(shared);
    const Immutable<Font> equalContent(Font{{"a"}});
    EXPECT_EQ(first, second);
    EXPECT_NE(first, equalContent);
    // first and second hold one object and must hash alike, so three insertions leave two entries.
    EXPECT_EQ((std::unordered_set<Immutable<Font>>{first, second, equalContent}.size()), 2u);
}

TEST(ImmutableTests, partsKeepTheWholeAlive) {
    std::optional<Immutable<std::string>> glyph;
    {
        const Immutable<Font> font(Font{{"a", "b"}});
        glyph = font.part<std::string>([](const Font& value) { return &value.glyphs[1]; });
        EXPECT_EQ(glyph, font.part<std::string>([](const Font& value) { return &value.glyphs[1]; }));
        EXPECT_FALSE(font.part<std::string>([](const Font&) -> const std::string* { return nullptr; }));
    }
    // font is gone here; the string is still there because the part shares ownership of the whole
    // Font.
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->withValue([](const std::string& name) { return name; }), "b");
}

} // namespace
} // namespace quorvel
