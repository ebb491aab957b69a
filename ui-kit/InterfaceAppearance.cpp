/*
 * Sorts appearances into dark and high-contrast ones, and derives one from a palette.
 */
#include "ui-kit/InterfaceAppearance.hpp"

namespace quorvel {

bool isDark(InterfaceAppearance appearance) {
    return appearance == InterfaceAppearance::darkAqua || appearance == InterfaceAppearance::highContrastDarkAqua;
}

bool isHighContrast(InterfaceAppearance appearance) {
    return appearance == InterfaceAppearance::highContrastAqua ||
           appearance == InterfaceAppearance::highContrastDarkAqua;
}

// Lightness runs from 0 to 255: a window colour of 127 counts as dark, 128 as light. High contrast
// is never reported.
InterfaceAppearance appearance(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128 ? InterfaceAppearance::darkAqua
                                                             : InterfaceAppearance::aqua;
}

} // namespace quorvel
