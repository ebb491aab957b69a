// Fading a widget in and out, and jumping instead with reduce motion on.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

#include "Quorvel/model/UserDefaults.hpp"
#include "Quorvel/platform/AccessibilityDisplay.hpp"
#include "Quorvel/ui-kit/Fade.hpp"
#include "testing/EventLoop.hpp"

namespace quorvel {
namespace {

// Runs one child widget through a fade in, a fade out and a jump, in that order, each step
// starting from the state the last one left. With animation, the fade hands back an object whose
// finished signal marks the end; with reduce motion it hands back null and the end state holds at
// once.
TEST(Fade, InAndOutAndAtOnceWithReduceMotion) {
    QWidget window;
    auto* button = new QWidget(&window);
    button->hide();
    window.show();

    auto* in = Fade::to(button, true);
    ASSERT_NE(in, nullptr);
    EXPECT_TRUE(button->isVisible()) << "shown at once, then made opaque";
    EXPECT_LT(Fade::opacity(button), 1.0);
    // Attaching the spy after the start loses nothing, because the animation advances only once
    // waitUntil lets events run.
    QSignalSpy fadedIn(in, &QPropertyAnimation::finished);
    ASSERT_TRUE(testing::waitUntil([&] { return fadedIn.count() > 0; }));
    EXPECT_EQ(Fade::opacity(button), 1.0);

    auto* out = Fade::to(button, false);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(button->isVisible()) << "visible while it fades";
    QSignalSpy fadedOut(out, &QPropertyAnimation::finished);
    ASSERT_TRUE(testing::waitUntil([&] { return fadedOut.count() > 0; }));
    EXPECT_FALSE(button->isVisible()) << "hidden when the fade ends";

    const QString reduceMotion = QString::fromLatin1(AccessibilityDisplay::reduceMotionKey.data());
    UserDefaults::standard().setValue(reduceMotion, true);
    EXPECT_EQ(Fade::to(button, true), nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(Fade::opacity(button), 1.0);
    // The standard defaults outlive this test, so a key left behind would make later fades in the
    // same process jump. The checks above are EXPECTs, which don't return early, so this line is
    // reached.
    UserDefaults::standard().remove(reduceMotion);
}

} // namespace
} // namespace quorvel
