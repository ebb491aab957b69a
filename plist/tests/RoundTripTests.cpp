// Every OpenStep property list among the font fixtures reads and writes back byte for byte.

#include "plist/PropertyList.hpp"
#include "testing/Fixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quorvel;

namespace {

bool isOpenStepFile(const std::filesystem::path& path) {
    const auto extension = path.extension();
    if (extension == ".glyphs" || extension == ".glyph") {
        return true;
    }
    // The .plist files of a Glyphs package are OpenStep; those of a UFO are XML.
    if (extension != ".plist") {
        return false;
    }
    for (auto folder = path.parent_path(); folder.has_relative_path(); folder = folder.parent_path()) {
        if (folder.extension() == ".ufo") {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(PropertyListRoundTrip, EveryFixtureFileWritesBackByteForByte) {
    QUORVEL_REQUIRE_FONT_FIXTURES(fonts);
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fonts)) {
        if (!entry.is_regular_file() || !isOpenStepFile(entry.path())) {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        const std::string text = quorvel::testing::readFile(entry.path());
        const auto value = PropertyList::decode(text);
        std::string written;
        value.encode(written);
        written += '\n';
        EXPECT_TRUE(written == text) << "first difference at byte "
                                     << std::mismatch(written.begin(), written.end(), text.begin(), text.end()).first -
                                            written.begin();
        ++files;
    }
    EXPECT_GT(files, 20);
}
