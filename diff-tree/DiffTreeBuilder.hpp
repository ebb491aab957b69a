#pragma once

// Builds the item tree of a structural difference: which item class and status each case becomes, the path of
// every child, the pairing of the two halves of a moved array element, and the item transformers.

#include "diff-tree/DiffItem.hpp"

namespace quorvel {

class DiffTreeBuilder {
public:
    explicit DiffTreeBuilder(const DiffItem::Context& context) : context_(context) {}

    std::shared_ptr<DiffItem> buildRoot(const PropertyList::Diff& diff);

private:
    using Status = DiffItem::Status;

    /// One item, or the deleted source half and the added target half of a value replaced by another kind.
    struct Built {
        std::shared_ptr<DiffItem> item;
        std::shared_ptr<DiffItem> insert;
    };

    Built build(const PropertyList::Diff& diff, const ItemPath& path);
    std::shared_ptr<DiffItem> buildOneSided(const PropertyList& value, Status status, const ItemPath& path);
    std::shared_ptr<DiffItem> buildEqual(const PropertyList& source, const PropertyList& target, const ItemPath& path);
    std::shared_ptr<DiffItem> buildArrayUpdate(const PropertyList::Diff::UpdatedValue& update, const ItemPath& path);
    std::shared_ptr<DiffItem> buildDictionaryUpdate(const PropertyList::Diff::UpdatedValue& update,
                                                    const ItemPath& path);

    const DiffItem::Context& context_;
};

} // namespace quorvel
