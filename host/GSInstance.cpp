#include "host/GSInstance.hpp"

#include "host/AxisValues.hpp"
#include "host/GSFont.hpp"
#include "host/StoredValues.hpp"

namespace quorvel::host {

std::optional<double> GSInstance::axisValueValueForId(std::string_view axisId) const {
    return axisValueForId(font().get(), dict_, formatVersion_, axisId);
}

std::optional<plist::Value> GSInstance::storedUserData(std::string_view key) const {
    return userDataEntry(dict_, key);
}

void GSInstance::setUserData(std::string_view key, plist::Value value) {
    transientUserData_.remove(key);
    writeKey("userData", userDataWith(dict_, key, std::move(value)));
}

void GSInstance::setUserData(std::string_view key, std::any value) {
    if (auto storable = storableValue(value)) {
        setUserData(key, *storable);
        return;
    }
    removeUserDataForKey(key);
    if (value.has_value()) {
        transientUserData_.set(key, std::move(value));
    }
}

void GSInstance::removeUserDataForKey(std::string_view key) {
    transientUserData_.remove(key);
    if (userDataEntry(dict_, key)) {
        writeKey("userData", userDataWith(dict_, key, std::nullopt));
    }
}

} // namespace quorvel::host
