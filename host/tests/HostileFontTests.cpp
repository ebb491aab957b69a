// Fonts built to break the model: numbers no integer holds, glyphs that use themselves, names that would leave
// a package, and font paths that are not regular files. Each reads without undefined behaviour, ends, and
// writes nothing outside the font.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/ComponentChain.hpp"
#include "host/GSComponent.hpp"
#include "host/GSFont.hpp"
#include "host/GSGlyph.hpp"
#include "host/GSLayer.hpp"
#include "testing/TemporaryFolder.hpp"

using namespace quorvel::host;
namespace fs = std::filesystem;

namespace {

using Scratch = quorvel::testing::TemporaryFolder;

TEST(HostileFont, NumbersNoIntegerHoldsReadAsAbsent) {
    for (const char* value : {"nan", "inf", "-inf", "1e300", "-1e300"}) {
        SCOPED_TRACE(value);
        const std::string text = std::string("{.formatVersion=3;unitsPerEm=") + value +
                                 ";glyphs=({glyphname=a;color=" + value + ";unicode=(" + value +
                                 ");layers=({layerId=m;shapes=({ref=a;alignment=" + value + ";});hints=({origin=(" +
                                 value + ",0);type=Corner;});});});}";
        const auto font = GSFont::fromFileText(text);
        EXPECT_EQ(font->unitsPerEm(), 1000u);
        const auto& glyph = font->glyphs().at(0);
        EXPECT_EQ(glyph->colorIndex(), std::nullopt);
        EXPECT_EQ(glyph->color(), std::nullopt);
        EXPECT_EQ(glyph->unicodes().value_or(std::vector<std::string>{}), std::vector<std::string>{});
        const auto component = std::dynamic_pointer_cast<GSComponent>(glyph->layers().at(0)->shapes().at(0));
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(component->alignment(), 0);
    }
    const auto font = GSFont::fromFileText("{glyphs=({glyphname=a;color=3.7;});}");
    EXPECT_EQ(font->glyphs().at(0)->colorIndex(), 3);
}

TEST(HostileFont, GlyphsUsingThemselvesResolveInBoundedWork) {
    // Itself twice; a ring of two; and a chain of 40 glyphs each using the next twice (2^40 copies unbounded).
    const std::string chain = quorvel::host::fixtures::componentChainText(40, false);
    for (const std::string& text :
         {std::string("{glyphs=({glyphname=a;layers=({layerId=m;components=({name=a;},{name=a;});});});}"),
          std::string("{glyphs=({glyphname=a;layers=({layerId=m;components=({name=b;});});},"
                      "{glyphname=b;layers=({layerId=m;components=({name=a;});});});}")}) {
        const auto font = GSFont::fromFileText(text);
        for (const auto& glyph : font->glyphs()) {
            for (const auto& layer : glyph->layers()) {
                (void)layer->bounds();
                EXPECT_NE(layer->copyDecomposedLayer(), nullptr);
            }
        }
    }
    // The chain's first glyph stops at the work bound; sharing without a cycle still draws (g35 reaches g40).
    const auto font = GSFont::fromFileText(chain);
    const auto first = font->glyphs().at(0)->layers().at(0);
    (void)first->bounds();
    EXPECT_NE(first->copyDecomposedLayer(), nullptr);
    EXPECT_FALSE(font->glyphs().at(35)->layers().at(0)->bounds().isEmpty());
}

TEST(HostileFont, GlyphNamesNeverLeaveThePackage) {
    Scratch scratch;
    const auto font = GSFont::fromFileText(
        "{.formatVersion=3;glyphs=({glyphname=\"../../escaped\";},{glyphname=\"/tmp/x\";},{glyphname=a;});}");
    for (const auto& [relative, bytes] : font->packageFiles()) {
        EXPECT_EQ(relative.find("/../"), std::string::npos) << relative;
        EXPECT_EQ(relative.find("//"), std::string::npos) << relative;
        EXPECT_EQ(std::count(relative.begin(), relative.end(), '/'), relative.starts_with("glyphs/") ? 1 : 0)
            << relative;
    }
}

TEST(HostileFont, OnlyRegularFilesOfBoundedSizeAreRead) {
    Scratch scratch;
    const auto link = scratch.path / "Zero.glyphs";
    fs::create_symlink("/dev/zero", link);
    EXPECT_THROW((void)GSFont::open(link), FontFileError);
    const auto fifo = scratch.path / "Pipe.glyphs";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    try {
        (void)GSFont::open(fifo);
        ADD_FAILURE() << "a pipe was read";
    } catch (const FontFileError& error) {
        EXPECT_EQ(std::string(error.what()), "cannot read " + fifo.string() + ": not a regular file");
    }
    // A package whose font info is a link to a device.
    const auto package = scratch.path / "Font.glyphspackage";
    fs::create_directories(package / "glyphs");
    fs::create_symlink("/dev/zero", package / "fontinfo.plist");
    EXPECT_THROW((void)GSFont::open(package), FontFileError);
    EXPECT_GE(GSFont::maximumFileSize, std::size_t{256} << 20);

    // A regular file whose size the system does not tell ahead (0 for /proc's files) is read whole all the same,
    // as is one that grows after its size was taken.
    std::ifstream status("/proc/self/mountinfo", std::ios::binary);
    const std::string expected{std::istreambuf_iterator<char>(status), std::istreambuf_iterator<char>()};
    ASSERT_GT(expected.size(), 0u);
    ASSERT_EQ(fs::file_size("/proc/self/mountinfo"), 0u);
    EXPECT_EQ(readFontFileBytes("/proc/self/mountinfo"), expected);
}

} // namespace
