/*
 * Recognises a dictionary that serves as a key and a value, and wraps it as one item named by the
 * key's text. The factory checks the shape first and touches the dictionary's tree only once
 * nothing can fail. After that the wrapper takes over the raw dictionary and puts the key in place
 * of the last step of its path, for itself and for the value item.
 */
#include "diff-tree/KeyValuePairDiffItem.hpp"

#include "diff-tree/DictionaryDiffItem.hpp"
#include "diff-tree/StringDiffItem.hpp"

namespace quorvel {

KeyValuePairDiffItem::KeyValuePairDiffItem(Token, std::shared_ptr<DictionaryDiffItem> rawValue,
                                           std::shared_ptr<StringDiffItem> keyItem, std::shared_ptr<DiffItem> valueItem)
    : TransformedDiffItem(std::move(rawValue)), keyItem_(std::move(keyItem)), valueItem_(std::move(valueItem)),
      rawKeyDescription_(keyItem_->target().str()) {}

std::shared_ptr<KeyValuePairDiffItem> KeyValuePairDiffItem::make(const std::shared_ptr<DictionaryDiffItem>& rawValue,
                                                                 std::string_view keyKey, std::string_view valueKey) {
    if (!rawValue || rawValue->elements().size() != 2) {
        return nullptr;
    }
    const auto* keyEntry = rawValue->value(keyKey);
    const auto* valueEntry = rawValue->value(valueKey);
    // Both lookups give the same entry when the two key names are equal, which cannot form a pair.
    if (!keyEntry || keyEntry->isReplacement() || !valueEntry || valueEntry->isReplacement() ||
        keyEntry == valueEntry) {
        return nullptr;
    }
    auto keyItem = keyEntry->source()->asItem<StringDiffItem>();
    if (!keyItem) {
        return nullptr;
    }
    auto pair = std::make_shared<KeyValuePairDiffItem>(Token{}, rawValue, std::move(keyItem), valueEntry->source());
    pair->adoptRawValue();

    // The pair's position shows as its key, and the step into the value entry is dropped below it.
    const auto path = rawValue->symbolicPath();
    if (!path.empty()) {
        const auto level = path.size() - 1;
        // For {name = Foo; value = 3;} the last component becomes the key Foo; a name changed from
        // Foo to Bar gives Bar, the target text. A root has no component to replace.
        const auto component = PathComponent::key(pair->keyItem_->target());
        pair->symbolicatePath(level, component);
    }
    return pair;
}

std::shared_ptr<DictionaryDiffItem> KeyValuePairDiffItem::dictionary() const {
    return rawValueAs<DictionaryDiffItem>();
}

std::string KeyValuePairDiffItem::debugDescription(bool fullPath) const {
    auto text = baseDebugLine(fullPath);
    text += " KEY-VALUE";
    appendIndented(text, *rawValue());
    return text;
}

bool KeyValuePairDiffItem::isAtomic() const {
    return valueItem_->isAtomic();
}

// The value item gets the same level and component, so its path agrees with the pair's at that
// position.
void KeyValuePairDiffItem::symbolicatePath(std::size_t level, const PathComponent& component) {
    symbolicateOwnPath(level, component);
    valueItem_->symbolicatePath(level, component);
}

} // namespace quorvel
