// Every OpenStep property list among the font fixtures reads and writes back byte for byte.

#include "plist/PropertyList.hpp"
#include "plist/tests/OpenStepFixtureFiles.hpp"
#include "testing/Fixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quorvel;

TEST(PropertyListRoundTrip, EveryFixtureFileWritesBackByteForByte) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    int files = 0;
    for (const auto& path : quorvel::testing::openStepFixtureFiles(fonts)) {
        SCOPED_TRACE(path.string());
        const std::string text = quorvel::testing::readFile(path);
        const auto value = PropertyList::decode(text);
        std::string written;
        value.encode(written);
        // encode adds no line break after the last value, while the fixture files end in one.
        written += '\n';
        // Compared as a bool, so that a failure reports one offset and not both whole texts;
        // mismatch with four iterators stops at the end of the shorter text.
        EXPECT_TRUE(written == text) << "first difference at byte "
                                     << std::mismatch(written.begin(), written.end(), text.begin(), text.end()).first -
                                            written.begin();
        ++files;
    }
    // Without this an empty fixture folder would pass.
    EXPECT_GT(files, 20);
}
