// A diff item read as a difference at either side, as PropertyList::Diff is read, so that resolve() and the
// display-name transformers name the rows of a tree from the tree itself.

#include "diff-tree/ArrayDiffItem.hpp"
#include "diff-tree/DictionaryDiffItem.hpp"
#include "diff-tree/DiffItem.hpp"
#include "plist/PropertyListProtocol.hpp"

namespace quorvel {

namespace {

class ItemDictionary final : public PropertyListDifferenceDictionaryProtocol {
public:
    explicit ItemDictionary(std::shared_ptr<DictionaryDiffItem> item) : item_(std::move(item)) {}

    // A replaced entry answers the half of the side read, so reading one side sees that side's value.
    std::shared_ptr<const PropertyListDifference> find(const ByteString& key, DeltaSide favoring) const override {
        const auto* entry = item_->value(key.value());
        return entry ? asDifference(entry->resolve(favoring)) : nullptr;
    }

private:
    std::shared_ptr<DictionaryDiffItem> item_;
};

class ItemDifference final : public PropertyListDifference {
public:
    explicit ItemDifference(std::shared_ptr<DiffItem> item) : item_(std::move(item)) {}

    std::optional<ByteString> stringValue(DeltaSide favoring) const override { return item_->stringValue(favoring); }
    std::optional<std::vector<std::uint8_t>> dataValue(DeltaSide favoring) const override {
        return item_->dataValue(favoring);
    }
    std::optional<std::vector<std::shared_ptr<const PropertyListDifference>>>
    arrayElements(DeltaSide favoring) const override {
        auto items = item_->arrayElements(favoring);
        if (!items) {
            return std::nullopt;
        }
        std::vector<std::shared_ptr<const PropertyListDifference>> elements;
        elements.reserve(items->size());
        for (auto& element : *items) {
            elements.push_back(asDifference(std::move(element)));
        }
        return elements;
    }
    std::shared_ptr<const PropertyListDifferenceDictionaryProtocol> dictionaryValue(DeltaSide favoring) const override {
        auto dictionary = item_->dictionaryValue(favoring);
        return dictionary ? std::make_shared<ItemDictionary>(std::move(dictionary)) : nullptr;
    }

private:
    std::shared_ptr<DiffItem> item_;
};

} // namespace

std::shared_ptr<const PropertyListDifference> asDifference(std::shared_ptr<DiffItem> item) {
    return item ? std::make_shared<ItemDifference>(std::move(item)) : nullptr;
}

} // namespace quorvel
