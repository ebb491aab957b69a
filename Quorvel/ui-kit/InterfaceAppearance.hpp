#pragma once

// The look a window is drawn in: light or dark, standard or high contrast.

#include <QPalette>

namespace quorvel {

enum class InterfaceAppearance { aqua, darkAqua, highContrastAqua, highContrastDarkAqua };

/// True for both dark appearances (a high-contrast dark one is dark).
bool isDark(InterfaceAppearance appearance);
/// True for both high-contrast appearances.
bool isHighContrast(InterfaceAppearance appearance);

/// The appearance of a palette: dark when its window colour is darker than mid-grey; high contrast while the
/// increase-contrast accommodation is on (Qt reports no such setting; AccessibilityDisplay stands in for it).
InterfaceAppearance appearance(const QPalette& palette);

} // namespace quorvel
