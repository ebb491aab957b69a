/*
 * Derives one of four looks from a palette's window colour and the contrast setting, and sorts
 * those looks by darkness and by contrast.
 */
#include "Quorvel/ui-kit/InterfaceAppearance.hpp"

#include "Quorvel/platform/AccessibilityDisplay.hpp"

namespace quorvel {

bool isDark(InterfaceAppearance appearance) {
    return appearance == InterfaceAppearance::darkAqua || appearance == InterfaceAppearance::highContrastDarkAqua;
}

bool isHighContrast(InterfaceAppearance appearance) {
    return appearance == InterfaceAppearance::highContrastAqua ||
           appearance == InterfaceAppearance::highContrastDarkAqua;
}

InterfaceAppearance appearance(const QPalette& palette) {
    // Lightness runs from 0 to 255, so 127 still counts as dark and 128 as light.
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    // Read anew on each call, so an appearance a caller has kept does not follow a later change of
    // the setting.
    if (AccessibilityDisplay::shouldIncreaseContrast()) {
        return dark ? InterfaceAppearance::highContrastDarkAqua : InterfaceAppearance::highContrastAqua;
    }
    return dark ? InterfaceAppearance::darkAqua : InterfaceAppearance::aqua;
}

} // namespace quorvel
