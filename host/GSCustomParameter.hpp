#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>

#include "host/Plist.hpp"

namespace quorvel::host {

/// A custom parameter of a font, master or instance: a name and a property-list value.
class GSCustomParameter {
public:
    GSCustomParameter(std::string name, plist::Value value) : name_(std::move(name)), value_(std::move(value)) {}

    const std::string& name() const { return name_; }
    const plist::Value& value() const { return value_; }

    /// The custom parameters stored in a "customParameters" list.
    static std::vector<GSCustomParameter> parametersIn(const plist::Value& owner);
    /// The owner's "customParameters" list with the first parameter `name` set to `value` (appended when there
    /// is none), or every parameter `name` removed when `value` is none; none when the list ends up empty.
    static std::optional<plist::Value> listWith(const plist::Value& owner, std::string_view name,
                                                std::optional<plist::Value> value);

    /// A colour from a stored colour value: a list of 0-255 components (grey; grey and alpha; red, green, blue;
    /// red, green, blue and alpha). Nothing for other values.
    static std::optional<QColor> colorFromValue(const plist::Value& value);
    /// The stored form of a colour: "(r,g,b,a)" with 0-255 components.
    static plist::Value valueFromColor(const QColor& color);

private:
    std::string name_;
    plist::Value value_;
};

} // namespace quorvel::host
