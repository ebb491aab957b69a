/*
 * Each question reads its user default again and keeps no copy here, so a caller that stores the
 * answer does not notice a later change of the setting.
 */
#include "Quorvel/platform/AccessibilityDisplay.hpp"

#include "Quorvel/model/UserDefaults.hpp"

namespace quorvel::AccessibilityDisplay {

namespace {

bool isOn(std::string_view key) {
    return UserDefaults::standard().boolValue(QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size())));
}

} // namespace

bool shouldDifferentiateWithoutColor() {
    return isOn(differentiateWithoutColorKey);
}

bool shouldReduceMotion() {
    return isOn(reduceMotionKey);
}

bool shouldIncreaseContrast() {
    return isOn(increaseContrastKey);
}

} // namespace quorvel::AccessibilityDisplay
