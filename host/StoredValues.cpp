/*
 * Reads and builds the property-list values kept under an owner's "color" and "userData" keys. The
 * owner is only read: userDataWith() answers a changed copy, and the caller has to write it back,
 * or remove the key when the answer is none.
 */
#include "host/StoredValues.hpp"

#include <string>

#include "foundation/CheckedConversion.hpp"
#include "host/GSCustomParameter.hpp"
#include "host/GSGlyphsInfo.hpp"

namespace quorvel::host {

std::optional<int> storedColorIndex(const plist::Value& owner) {
    const plist::Value* value = owner.find("color");
    if (!value || !value->isString()) {
        return std::nullopt;
    }
    // Written so that NaN fails too: it would index the colour table anywhere.
    auto number = plist::number(*value);
    if (!number || !(*number >= 0 && *number < 12)) {
        return std::nullopt;
    }
    return integralPart<int>(*number);
}

std::optional<QColor> storedColor(const plist::Value& owner) {
    if (auto index = storedColorIndex(owner)) {
        return GSGlyphsInfo::labelColors()[static_cast<std::size_t>(*index)];
    }
    // Reached for component lists and also for strings outside the label range, such as "12",
    // which the label check turns down.
    const plist::Value* value = owner.find("color");
    return value ? GSCustomParameter::colorFromValue(*value) : std::nullopt;
}

std::optional<plist::Value> colorIndexValue(int index) {
    return index >= 0 && index <= 11 ? std::optional(plist::makeNumber(index)) : std::nullopt;
}

std::optional<plist::Value> userDataEntry(const plist::Value& owner, std::string_view key) {
    const plist::Value* userData = owner.find("userData");
    return userData ? plist::valueForKey(*userData, key) : std::nullopt;
}

std::optional<plist::Value> userDataWith(const plist::Value& owner, std::string_view key,
                                         std::optional<plist::Value> value) {
    plist::Value userData = plist::valueForKey(owner, "userData").value_or(plist::makeDictionary());
    if (!userData.isDictionary()) {
        // Anything stored here that is no dictionary is dropped in favour of an empty one.
        userData = plist::makeDictionary();
    }
    plist::setValueForKey(userData, key, std::move(value));
    // Removing the last entry, or one from an owner without user data, ends here, so an empty
    // dictionary is never answered.
    if (userData.count() == 0) {
        return std::nullopt;
    }
    return userData;
}

std::optional<plist::Value> storableValue(const std::any& value) {
    // any_cast matches the exact type: a const char* is not taken for a std::string and answers
    // none.
    if (const auto* text = std::any_cast<std::string>(&value)) {
        return plist::makeString(*text);
    }
    if (const auto* plistValue = std::any_cast<plist::Value>(&value)) {
        return *plistValue;
    }
    return std::nullopt;
}

} // namespace quorvel::host
