/*
 * Reads and rebuilds an owner's "customParameters" list and translates stored colours to and from
 * QColor. The owner is never changed here: listWith answers a new list, which the caller has to
 * store.
 */
#include "host/GSCustomParameter.hpp"

#include <cmath>

namespace quorvel::host {

std::vector<GSCustomParameter> GSCustomParameter::parametersIn(const plist::Value& owner) {
    std::vector<GSCustomParameter> parameters;
    for (const auto& entry : plist::elementsForKey(owner, "customParameters")) {
        auto name = plist::textForKey(entry, "name");
        auto value = plist::valueForKey(entry, "value");
        // An entry without a name or a value is skipped here, though listWith keeps a nameless
        // one.
        if (name && value) {
            parameters.emplace_back(*name, *value);
        }
    }
    return parameters;
}

std::optional<plist::Value> GSCustomParameter::listWith(const plist::Value& owner, std::string_view name,
                                                        std::optional<plist::Value> value) {
    const plist::Value* stored = owner.find("customParameters");
    std::vector<plist::Value> entries;
    bool set = false;
    for (const auto& entry : plist::elementsForKey(owner, "customParameters")) {
        // Setting also drops later duplicates: with A=1, B=2, A=3, setting A to 5 gives A=5, B=2,
        // and passing no value gives B=2.
        if (plist::textForKey(entry, "name") != name) {
            entries.push_back(entry);
        } else if (value && !set) {
            // Editing a copy of the entry keeps its other keys and its place in the list.
            plist::Value replaced = entry;
            plist::setValueForKey(replaced, "value", *value);
            entries.push_back(std::move(replaced));
            set = true;
        }
    }
    if (value && !set) {
        plist::Value entry = plist::makeDictionary();
        plist::setValueForKey(entry, "name", plist::makeString(name));
        plist::setValueForKey(entry, "value", *value);
        entries.push_back(std::move(entry));
    }
    if (entries.empty()) {
        return std::nullopt;
    }
    return plist::makeList(entries, stored);
}

std::optional<QColor> GSCustomParameter::colorFromValue(const plist::Value& value) {
    if (!value.isArray()) {
        return std::nullopt;
    }
    std::vector<int> components;
    for (const auto& element : value.elements()) {
        auto number = plist::number(element);
        // Written as a negated range so that NaN is refused too; one bad component rejects the
        // whole colour.
        if (!number || !(*number >= 0 && *number <= 255)) {
            return std::nullopt;
        }
        components.push_back(static_cast<int>(std::lround(*number)));
    }
    switch (components.size()) {
    case 1:
        return QColor(components[0], components[0], components[0]);
    case 2:
        return QColor(components[0], components[0], components[0], components[1]);
    case 3:
        return QColor(components[0], components[1], components[2]);
    case 4:
        return QColor(components[0], components[1], components[2], components[3]);
    default:
        return std::nullopt;
    }
}

plist::Value GSCustomParameter::valueFromColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    // Always four components, so a stored grey (128) is written back as (128,128,128,255).
    return plist::makeInlineArray({plist::makeNumber(rgb.red()), plist::makeNumber(rgb.green()),
                                   plist::makeNumber(rgb.blue()), plist::makeNumber(rgb.alpha())});
}

} // namespace quorvel::host
