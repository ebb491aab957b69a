/*
 * Chooses the diff items an outline starts from. Without a virtual file, or with a root that is no
 * dictionary, the root itself is passed through; otherwise the root's entries under the file's
 * keys are taken. itemSet() flattens whichever form was chosen into a plain set.
 */
#include "Quorvel/diff-view/TopDiffItems.hpp"

namespace quorvel {

TopDiffItems TopDiffItems::of(const std::shared_ptr<DiffItem>& root, const OutlineDiff::Environment& environment) {
    if (!environment.virtualFile) {
        return transparent(root);
    }
    auto dictionary = root->asItem<DictionaryDiffItem>();
    if (!dictionary) {
        return transparent(root);
    }
    const auto& keys = environment.virtualFile->keySet;
    if (keys.size() == 1) {
        const auto* element = dictionary->value(keys.begin()->value());
        if (!element) {
            // A single key the root lacks has no listing of its own: the outline shows nothing.
            return empty();
        }
        if (element->isReplacement()) {
            // A replacement consists of two items, so it cannot be passed through as one and
            // becomes a subset.
            return {Subset{{element->source(), element->target()}, dictionary}};
        }
        return transparent(element->source());
    }
    Subset subset{{}, dictionary};
    for (const auto& key : keys) {
        const auto* element = dictionary->value(key.value());
        if (!element) {
            continue;
        }
        if (element->isReplacement()) {
            subset.items.insert(element->source());
            subset.items.insert(element->target());
        } else if (element->source()->status() != DiffItem::Status::equal || element->source()->move()) {
            // A moved item can have the status equal, so its move is checked as well; unchanged
            // items that stayed in place are left out.
            subset.items.insert(element->source());
        }
    }
    return {std::move(subset)};
}

std::unordered_set<std::shared_ptr<DiffItem>> TopDiffItems::itemSet() const {
    if (const auto* transparent = asTransparent()) {
        return {transparent->item};
    }
    if (const auto* subset = asSubset()) {
        return subset->items;
    }
    return {};
}

} // namespace quorvel
