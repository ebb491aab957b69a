// Contrast ratios of colours and the readable variant of a colour on a background.

#include <gtest/gtest.h>

#include "Quorvel/ui-kit/Contrast.hpp"

namespace quorvel {
namespace {

// Checks contrast ratios at both ends of their scale, the blending of a translucent colour onto an
// opaque one, and that a readable variant reaches at least 4.5 while a colour that needs no help
// comes back untouched.
TEST(Contrast, RatiosAndReadableVariants) {
    EXPECT_NEAR(Contrast::ratio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(Contrast::ratio(Qt::white, Qt::white), 1.0, 1e-9);
    // Alpha 128 of 255 leaves 127/255 of the white: 255 * 127 / 255 = 127.
    EXPECT_EQ(Contrast::over(QColor(0, 0, 0, 128), Qt::white).red(), 127);

    struct Case {
        const char* name;
        QColor preferred;
        QColor background;
    };
    const Case cases[] = {
        {"white on a pale orange", Qt::white, QColor(255, 220, 170)},
        {"orange on a pale orange", QColor(201, 52, 0), QColor(255, 220, 170)},
        {"dark red on near black", QColor(120, 0, 0), QColor(30, 30, 32)},
        {"grey on mid grey", QColor(128, 128, 128), QColor(120, 120, 120)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_GE(Contrast::ratio(Contrast::readable(c.preferred, c.background), c.background), 4.5);
    }
    // This green has a ratio of about 8.5 against white, well above 4.5.
    const QColor alreadyReadable(0, 90, 0);
    EXPECT_EQ(Contrast::readable(alreadyReadable, Qt::white), alreadyReadable) << "a readable colour stays";
}

} // namespace
} // namespace quorvel
