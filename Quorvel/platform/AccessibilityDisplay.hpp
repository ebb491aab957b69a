#pragma once

// The desktop's display accommodations that the plug-in follows. Linux desktops offer no common switch for
// them, so each stands in as a user default that the designer (or a test) sets; all are off unless set:
//
//     if (AccessibilityDisplay::shouldDifferentiateWithoutColor()) { /* add a pattern to the colour */ }

#include <string_view>

namespace quorvel::AccessibilityDisplay {

inline constexpr std::string_view differentiateWithoutColorKey = "QuorvelAccessibilityDifferentiateWithoutColor";
inline constexpr std::string_view reduceMotionKey = "QuorvelAccessibilityReduceMotion";
inline constexpr std::string_view increaseContrastKey = "QuorvelAccessibilityIncreaseContrast";

/// States are told apart by shape as well as by colour (main thread).
bool shouldDifferentiateWithoutColor();
/// Movement is replaced by jumps and fades are skipped (main thread).
bool shouldReduceMotion();
/// Windows are drawn in their high-contrast appearance (main thread).
bool shouldIncreaseContrast();

} // namespace quorvel::AccessibilityDisplay
