// The font-view badges and the status scripts read, from a table of differences.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "Quorvel/model/PreferenceKeys.hpp"
#include "Quorvel/model/Preferences.hpp"
#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/repository-window/FontViewCellReporter.hpp"
#include "Quorvel/repository-window/QuorvelStatus.hpp"
#include "Quorvel/repository-window/tests/StatusTestSupport.hpp"
#include "host/shell/GSCallbackHandler.hpp"

namespace quorvel {
namespace {

using testing::TableStatusSource;

// Checks how head differences come out as badges over font-view cells and as numbers for scripts.
// The tests fill a TableStatusSource and hand it to fonts through a SourceForEveryFont guard,
// whose scope bounds the time a font has a status. drawsBadge turns one drawing callback into a
// yes or no by looking for painted pixels. The font-view setting and the callback handler are
// shared by the whole process, so the tests that change them restore them at their end.
TEST(FontViewBadges, ImagesAndRectanglesFollowTheTable) {
    EXPECT_EQ(FontViewCellReporter::badgeImage(HeadDifference::unknown), std::nullopt);
    EXPECT_EQ(FontViewCellReporter::badgeImage(HeadDifference::unmodified), std::nullopt);
    EXPECT_EQ(FontViewCellReporter::badgeImage(HeadDifference::added), Assets::ImageName::addedStatus);
    EXPECT_EQ(FontViewCellReporter::badgeImage(HeadDifference::modified), Assets::ImageName::modifiedStatus);
    EXPECT_EQ(Assets::name(Assets::ImageName::addedStatus), "AddedStatus");
    EXPECT_EQ(Assets::name(Assets::ImageName::modifiedStatus), "ModifiedStatus");

    struct Case {
        QRectF cell, badge;
    };
    // The badge is 32 by 32 and hangs 6 over the cell's left and bottom edges: x is the cell's x -
    // 6, y is its bottom - 26. For the first cell that is 0 - 6 = -6 and 0 + 104 - 26 = 78. An
    // empty cell follows the same rule.
    for (const auto& c : std::vector<Case>{
             {{0, 0, 84, 104}, {-6, 78, 32, 32}},
             {{100.5, 20, 50, 40}, {94.5, 34, 32, 32}},
             {{10, 10, 0, 0}, {4, -16, 32, 32}},
         }) {
        EXPECT_EQ(FontViewCellReporter::badgeRect(c.cell), c.badge);
    }
}

/// Draws one cell's callback into a transparent image and answers whether any pixel was drawn.
bool drawsBadge(const host::GSLayer* layer, const host::GSGlyph* glyph) {
    QImage image(120, 140, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size starts with undefined pixels, so without the fill leftover memory
    // could count as a badge.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    host::GSCallbackArguments arguments;
    arguments.layer = layer;
    arguments.glyph = glyph;
    // The cell sits 20 in from the image's corner so that the overhanging badge, from (14, 98) to
    // (46, 130), is not clipped.
    arguments.rect = QRectF(20, 20, 84, 104);
    arguments.painter = &painter;
    FontViewCellReporter::shared().drawFontViewForeground(arguments);
    painter.end();
    // Scans row by row and stops at the first painted pixel, so the position check applies to that
    // pixel, taken at its centre.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                // Only inside the badge's rectangle.
                EXPECT_TRUE(QRectF(14, 98, 32, 32).contains(x + 0.5, y + 0.5)) << x << "," << y;
                return true;
            }
        }
    }
    return false;
}

TEST(FontViewBadges, ACellShowsItsWholeGlyphsDifferenceWhileTheSettingIsOn) {
    const auto font = testing::smallFont({"A", "B", "C", "D"});
    auto source = std::make_shared<TableStatusSource>();
    // "D" is left out, so the table answers unknown for it, which must draw nothing, just like
    // unmodified.
    source->glyphs = {{"A", HeadDifference::added}, {"B", HeadDifference::modified}, {"C", HeadDifference::unmodified}};
    source->layers = {{"m01", HeadDifference::unmodified}}; // the cell's layer is unchanged: the glyph speaks
    auto& preferences = Preferences::shared();
    const auto setSetting = [](bool on) {
        UserDefaults::standard().setValue(QString::fromUtf8(keys::showStatusIndicatorsInFontView.data()), on);
    };
    {
        testing::SourceForEveryFont lookup(source);
        setSetting(true);
        for (const auto& [name, expected] :
             std::vector<std::pair<const char*, bool>>{{"A", true}, {"B", true}, {"C", false}, {"D", false}}) {
            SCOPED_TRACE(name);
            const auto glyph = font->glyphForName(name);
            EXPECT_EQ(drawsBadge(glyph->layerForId("m01").get(), glyph.get()), expected);
            EXPECT_EQ(drawsBadge(glyph->layerForId("b").get(), glyph.get()), expected) << "every layer's cell";
        }
        setSetting(false);
        EXPECT_FALSE(drawsBadge(font->glyphForName("A")->layers().front().get(), font->glyphForName("A").get()));
        // The setting goes back on so that the missing font, not the setting, accounts for the
        // blank cell below, although "A" is in the table as added.
        setSetting(true);
        // A glyph outside a font has no session to ask.
        host::GSGlyph loose;
        loose.setName("A");
        EXPECT_FALSE(drawsBadge(nullptr, &loose));
    }
    // The guard has ended while the setting is still on, so the lack of a status source is what
    // keeps the badge away.
    EXPECT_FALSE(drawsBadge(font->glyphForName("A")->layers().front().get(), font->glyphForName("A").get()))
        << "a font without a session";
    // Removing the stored value uncovers the default that the test environment registered.
    UserDefaults::standard().remove(QString::fromUtf8(keys::showStatusIndicatorsInFontView.data()));
    EXPECT_TRUE(preferences.showStatusIndicatorsInFontView()) << "on by default";
}

TEST(FontViewBadges, RegisteredOnlyWithARecentHost) {
    host::GSCallbackHandler::reset();
    // 3332 is the lowest accepted host version; a refused call must leave no callback behind.
    EXPECT_FALSE(registerFontViewCellReporter(3331));
    EXPECT_EQ(host::GSCallbackHandler::countOfCallbacks(host::GSDrawFontViewCallbackName), 0u);
    EXPECT_TRUE(registerFontViewCellReporter(3332));
    EXPECT_EQ(host::GSCallbackHandler::countOfCallbacks(host::GSDrawFontViewCallbackName), 1u);
    host::GSCallbackHandler::reset();
}

TEST(ScriptStatus, GlyphsAndLayersAnswerTheRawDifferenceAndZeroWithoutALink) {
    const auto font = testing::smallFont({"A", "N"});
    auto source = std::make_shared<TableStatusSource>();
    source->glyphs = {{"A", HeadDifference::modified}, {"N", HeadDifference::added}};
    source->layers = {{"m01", HeadDifference::modified}, {"b", HeadDifference::unmodified}};
    const auto a = font->glyphForName("A");
    {
        testing::SourceForEveryFont lookup(source);
        // The numbers are 0 for unknown, 1 for unmodified, 2 for added and 3 for modified. Unlike
        // the badge, a layer answers for itself here: "b" gives 1 although its glyph gives 3.
        EXPECT_EQ(quorvelStatus(*a), 3);
        EXPECT_EQ(quorvelStatus(*a->layerForId("m01")), 3);
        EXPECT_EQ(quorvelStatus(*a->layerForId("b")), 1);
        EXPECT_EQ(quorvelStatus(*font->glyphForName("N")), 2);
        host::GSGlyph loose;
        loose.setName("A");
        EXPECT_EQ(quorvelStatus(loose), 0) << "a glyph in no font";
    }
    EXPECT_EQ(quorvelStatus(*a), 0) << "a font without a session";
    EXPECT_EQ(quorvelStatus(*a->layerForId("m01")), 0);
}

} // namespace
} // namespace quorvel
