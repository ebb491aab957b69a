// The drawn symbols: each is a picture of its own, not one shape for all.

#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "Quorvel/ui-kit/SymbolImages.hpp"

namespace quorvel {
namespace {

/// The share of pixels, 0 to 1, whose coverage differs by more than a quarter between two pictures.
double differingShare(const QImage& a, const QImage& b) {
    // Both pictures must have the same size, as the bounds of a are used to read b, and must not
    // be empty, as the count is divided by the area.
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // Compares alpha alone, so a difference in colour does not count. 64 is a quarter of
            // the 0 to 255 range.
            differing += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))) > 64 ? 1 : 0;
        }
    }
    return double(differing) / (a.width() * a.height());
}

TEST(SymbolImages, EverySymbolIsItsOwnPictureAndUnknownNamesHaveNone) {
    const auto names = SymbolImages::names();
    ASSERT_GE(names.size(), 20U);
    std::vector<QImage> drawn;
    for (const auto name : names) {
        SCOPED_TRACE(std::string(name));
        EXPECT_TRUE(SymbolImages::has(name));
        drawn.push_back(SymbolImages::drawn(name, 16, Qt::black));
        // Fatal, because the pixel loops here and in differingShare rely on this size.
        ASSERT_EQ(drawn.back().size(), QSize(16, 16));
        int inked = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                inked += qAlpha(drawn.back().pixel(x, y)) > 128 ? 1 : 0;
            }
        }
        // Of 256 pixels, 11 to 191 must be more than half opaque.
        EXPECT_GT(inked, 10) << "something is drawn";
        EXPECT_LT(inked, 16 * 16 * 3 / 4) << "a picture, not a block";
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            // 4 percent of 256 is 10.24, so two symbols must differ in at least 11 pixels. Each
            // pair is compared once.
            EXPECT_GT(differingShare(drawn[i], drawn[j]), 0.04)
                << std::string(names[i]) << " looks like " << std::string(names[j]);
        }
    }
    EXPECT_TRUE(SymbolImages::drawn("no.such.symbol", 16, Qt::black).isNull());
    EXPECT_TRUE(SymbolImages::icon("no.such.symbol").isNull());
    EXPECT_FALSE(SymbolImages::icon("calendar").isNull());

    const QImage sharp = SymbolImages::drawn("calendar", 16, Qt::black, 2.0);
    EXPECT_EQ(sharp.size(), QSize(32, 32)) << "drawn at the device's pixel ratio";
    // The image carries its ratio, so 32 pixels still measure 16 in logical units.
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
}

} // namespace
} // namespace quorvel
