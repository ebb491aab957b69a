#include "host/GSInstance.hpp"

#include "host/AxisValues.hpp"
#include "host/GSFont.hpp"
#include "host/StoredValues.hpp"

namespace quorvel::host {

std::optional<double> GSInstance::axisValueValueForId(std::string_view axisId) const {
    return axisValueForId(font().get(), dict_, formatVersion_, axisId);
}

void GSInstance::setAxisValueValue(double value, std::string_view axisId) {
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
