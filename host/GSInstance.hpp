#pragma once

#include <any>
#include <optional>

#include <QImage>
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

    /// A static instance, or a variable font setting ("type = variable;").
    enum class Type { single, variable };

    std::string name() const { return textForKey("name").value_or("Regular"); }
    void setName(std::string_view name) { writeText("name", name); }
    bool exports() const { return numberForKey("exports").value_or(1) != 0; }
    /// Exporting is the default and is not stored.
    void setExports(bool exports) { writeFlag("exports", !exports, "0"); }
    Type type() const { return textForKey("type") == "variable" ? Type::variable : Type::single; }
    void setType(Type type) { writeFlag("type", type == Type::variable, "variable"); }
    bool isBold() const { return numberForKey("isBold").value_or(0) != 0; }
    void setIsBold(bool bold) { writeFlag("isBold", bold, "1"); }
    bool isItalic() const { return numberForKey("isItalic").value_or(0) != 0; }
    void setIsItalic(bool italic) { writeFlag("isItalic", italic, "1"); }
    std::optional<double> axisValueValueForId(std::string_view axisId) const;
    /// The instance's image: the icon of the master nearest to it on the font's axes; a null image without one.
    QImage image(int size = 32) const;
    /// Sets the position on the font's axis `axisId`; nothing for an axis the font does not have.
    void setAxisValueValue(double value, std::string_view axisId);

    std::vector<GSCustomParameter> customParameters() const { return GSCustomParameter::parametersIn(dict_); }
    /// The value of the first parameter named `name`; none when there is none.
    std::optional<plist::Value> customValueForKey(std::string_view name) const;
    /// Sets the first parameter named `name` (appending one when there is none); none removes every one of them.
    void setCustomValue(std::string_view name, std::optional<plist::Value> value);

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

    /// A detached deep copy: no font, no temporary data or user data kept only in memory.
    std::shared_ptr<GSInstance> copy() const { return std::make_shared<GSInstance>(dict_, formatVersion_); }

private:
    void writeFlag(std::string_view key, bool stored, std::string_view text) {
        writeText(key, stored ? std::optional(text) : std::nullopt);
    }

    UserDataStore userData_;
    TempData tempData_;
};

} // namespace quorvel::host
