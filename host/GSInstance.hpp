#pragma once

#include <any>
#include <optional>
#include <string>
#include <type_traits>

#include "host/FontElement.hpp"
#include "host/GSCustomParameter.hpp"
#include "host/TempData.hpp"
#include "host/UserDataStore.hpp"

namespace quorvel::host {

/// An instance of a font ("instances" list): name, export flag, style linking flags, axis positions and user
/// data (saved under "userData"; values that are no property-list values stay in memory).
class GSInstance final : public FontElement {
public:
    using FontElement::FontElement;

    std::string name() const { return textForKey("name").value_or("Regular"); }
    bool exports() const { return numberForKey("exports").value_or(1) != 0; }
    bool isBold() const { return numberForKey("isBold").value_or(0) != 0; }
    bool isItalic() const { return numberForKey("isItalic").value_or(0) != 0; }
    std::optional<double> axisValueValueForId(std::string_view axisId) const;
    std::vector<GSCustomParameter> customParameters() const { return GSCustomParameter::parametersIn(dict_); }

    template <class T> std::optional<T> userDataForKey(std::string_view key) const {
        return userData_.get<T>(dict_, key);
    }
    void setUserData(std::string_view key, plist::Value value) { setUserData(key, std::any(std::move(value))); }
    void setUserData(std::string_view key, std::any value) {
        if (auto stored = userData_.set(dict_, key, std::move(value))) {
            writeKey("userData", std::move(*stored));
        }
    }
    void removeUserDataForKey(std::string_view key) {
        if (auto stored = userData_.remove(dict_, key)) {
            writeKey("userData", std::move(*stored));
        }
    }

    template <class T> std::optional<T> tempDataForKey(std::string_view key) const { return tempData_.get<T>(key); }
    void setTempData(std::string_view key, std::any value) { tempData_.set(key, std::move(value)); }

private:
    UserDataStore userData_;
    TempData tempData_;
};

} // namespace quorvel::host
