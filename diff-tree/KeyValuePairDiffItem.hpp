#pragma once

// A dictionary of exactly two entries, a key entry and a value entry, shown as one named item: the key entry's
// text names it and the value entry is its content (for example {name = Foo; value = 3;}).

#include "diff-tree/TransformedDiffItem.hpp"

namespace quorvel {

class DictionaryDiffItem;

class KeyValuePairDiffItem final : public TransformedDiffItem {
    struct Token {};

public:
    KeyValuePairDiffItem(Token, std::shared_ptr<DictionaryDiffItem> rawValue, std::shared_ptr<StringDiffItem> keyItem,
                         std::shared_ptr<DiffItem> valueItem);

    /// The pair of the entries under two keys; nothing (and the dictionary untouched) unless the dictionary has
    /// exactly these two entries, both single, the key entry a string.
    static std::shared_ptr<KeyValuePairDiffItem> make(const std::shared_ptr<DictionaryDiffItem>& rawValue,
                                                      std::string_view keyKey, std::string_view valueKey);

    std::shared_ptr<DictionaryDiffItem> dictionary() const;
    const std::shared_ptr<StringDiffItem>& keyItem() const noexcept { return keyItem_; }
    const std::shared_ptr<DiffItem>& valueItem() const noexcept { return valueItem_; }

    std::string debugDescription(bool fullPath) const override;
    using DiffItem::debugDescription;
    bool isAtomic() const override;
    std::string displayName() const override { return rawKeyDescription_; }
    void symbolicatePath(std::size_t level, const PathComponent& component) override;
    void childItemDidChangeStagingStatus(DiffItem&) override {}
    std::optional<std::string> rawKeyDescription() const override { return rawKeyDescription_; }

private:
    std::shared_ptr<StringDiffItem> keyItem_;
    std::shared_ptr<DiffItem> valueItem_;
    std::string rawKeyDescription_;
};

} // namespace quorvel
