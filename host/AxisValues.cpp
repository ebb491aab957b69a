#include "host/AxisValues.hpp"

#include <string>

#include "host/GSAxis.hpp"
#include "host/GSFont.hpp"

namespace quorvel::host {

std::optional<double> axisValueForId(const GSFont* font, const plist::Value& owner, int formatVersion,
                                     std::string_view axisId) {
    if (!font) {
        return std::nullopt;
    }
    const auto& axes = font->axes();
    std::size_t index = 0;
    while (index < axes.size() && axes[index]->axisId() != axisId) {
        ++index;
    }
    if (index == axes.size()) {
        return std::nullopt;
    }
    if (formatVersion >= 3) {
        const plist::Value* values = owner.find("axesValues");
        const plist::Value* value = values ? values->at(static_cast<std::ptrdiff_t>(index)) : nullptr;
        return value ? plist::number(*value) : std::optional<double>(0);
    }
    static const char* const keys[] = {"weightValue", "widthValue", "customValue"};
    const std::string key = index < 3 ? keys[index] : "customValue" + std::to_string(index - 2);
    const double fallback = index < 2 ? 100 : 0;
    return plist::numberForKey(owner, key).value_or(fallback);
}

} // namespace quorvel::host
