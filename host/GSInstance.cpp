/*
 * Reads and writes an instance's axis positions and custom parameters in its dictionary, and picks
 * a master's icon to stand for it. The axis methods and the image need the font, since the axes
 * and masters are looked up there.
 */
#include "host/GSInstance.hpp"

#include <cmath>

#include "host/AxisValues.hpp"
#include "host/GSAxis.hpp"
#include "host/GSFont.hpp"
#include "host/GSFontMaster.hpp"
#include "host/StoredValues.hpp"

namespace quorvel::host {

std::optional<double> GSInstance::axisValueValueForId(std::string_view axisId) const {
    return axisValueForId(font().get(), dict_, formatVersion_, axisId);
}

QImage GSInstance::image(int size) const {
    auto font = this->font();
    if (!font) {
        return {};
    }
    std::shared_ptr<GSFontMaster> nearest;
    double best = 0;
    for (const auto& master : font->fontMasters()) {
        double distance = 0;
        for (const auto& axis : font->axes()) {
            // Distances add up per axis, with a missing value counted as 0: a master at (400, 100)
            // is 150 away from an instance at (500, 50).
            distance += std::abs(master->axisValueValueForId(axis->axisId()).value_or(0) -
                                 axisValueValueForId(axis->axisId()).value_or(0));
        }
        // The strict comparison keeps the earlier master when two are equally near.
        if (!nearest || distance < best) {
            nearest = master;
            best = distance;
        }
    }
    return nearest ? nearest->icon(size) : QImage();
}

void GSInstance::setAxisValueValue(double value, std::string_view axisId) {
    // No entry comes back for an axis that cannot be written, and the dictionary then stays as it
    // was.
    if (auto entry = axisValueEntry(font().get(), dict_, formatVersion_, axisId, value)) {
        writeKey(entry->first, std::move(entry->second));
    }
}

std::optional<plist::Value> GSInstance::customValueForKey(std::string_view name) const {
    for (const auto& parameter : customParameters()) {
        if (parameter.name() == name) {
            return parameter.value();
        }
    }
    return std::nullopt;
}

void GSInstance::setCustomValue(std::string_view name, std::optional<plist::Value> value) {
    writeKey("customParameters", GSCustomParameter::listWith(dict_, name, std::move(value)));
}

} // namespace quorvel::host
