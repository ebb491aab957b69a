/*
 * Reads and builds the stored position of one axis for an owner's property list. The axis id is
 * first turned into its index in the font, and that index then picks either a slot in the
 * axesValues list or a format 2 key. Nothing is written here: axisValueEntry returns the key and
 * new value for its caller to store.
 */
#include "host/AxisValues.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "host/GSAxis.hpp"
#include "host/GSFont.hpp"

namespace quorvel::host {

namespace {

std::optional<std::size_t> axisIndex(const GSFont* font, std::string_view axisId) {
    if (!font) {
        return std::nullopt;
    }
    const auto& axes = font->axes();
    for (std::size_t index = 0; index < axes.size(); ++index) {
        if (axes[index]->axisId() == axisId) {
            return index;
        }
    }
    return std::nullopt;
}

// Numbering starts one axis after the plain key: index 2 gives customValue, index 3 gives
// customValue1.
std::string formatTwoKey(std::size_t index) {
    static const char* const keys[] = {"weightValue", "widthValue", "customValue"};
    return index < 3 ? keys[index] : "customValue" + std::to_string(index - 2);
}

} // namespace

std::optional<double> axisValueForId(const GSFont* font, const plist::Value& owner, int formatVersion,
                                     std::string_view axisId) {
    const auto found = axisIndex(font, axisId);
    if (!found) {
        return std::nullopt;
    }
    const std::size_t index = *found;
    if (formatVersion >= 3) {
        const plist::Value* values = owner.find("axesValues");
        // A missing list or slot reads as 0, so a known axis still has a position.
        const plist::Value* value = values ? values->at(static_cast<std::ptrdiff_t>(index)) : nullptr;
        return value ? plist::number(*value) : std::optional<double>(0);
    }
    // In format 2 an absent key means 100 for the first two axes and 0 for later ones.
    const double fallback = index < 2 ? 100 : 0;
    return plist::numberForKey(owner, formatTwoKey(index)).value_or(fallback);
}

std::optional<std::pair<std::string, plist::Value>> axisValueEntry(const GSFont* font, const plist::Value& owner,
                                                                   int formatVersion, std::string_view axisId,
                                                                   double value) {
    const auto index = axisIndex(font, axisId);
    if (!index) {
        return std::nullopt;
    }
    if (formatVersion < 3) {
        return std::pair{formatTwoKey(*index), plist::makeNumber(value)};
    }
    // A list parallel to the axes: positions not yet stored are 0.
    std::vector<plist::Value> values;
    const plist::Value* stored = owner.find("axesValues");
    if (stored && stored->isArray()) {
        values.assign(stored->elements().begin(), stored->elements().end());
    }
    // Pads short lists but never cuts a longer one. With three axes and a stored list of 400,
    // setting index 2 to 50 gives 400, 0, 50.
    values.resize(std::max(values.size(), font->axes().size()), plist::makeNumber(0));
    values[*index] = plist::makeNumber(value);
    return std::pair{std::string("axesValues"), plist::makeList(values, stored)};
}

} // namespace quorvel::host
