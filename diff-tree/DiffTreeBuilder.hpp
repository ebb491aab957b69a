#pragma once

// Builds the item tree of a structural difference: which item class and status each case becomes, the path of
// every child, the pairing of the two halves of a moved array element, and the item transformers.

#include "diff-tree/ArrayDiffItem.hpp"
#include "diff-tree/DictionaryDiffItem.hpp"

namespace quorvel {

class DiffTreeBuilder {
public:
    explicit DiffTreeBuilder(const DiffItem::Context& context) : context_(context) {}

    std::shared_ptr<DiffItem> buildRoot(const PropertyList::Diff& diff);

    /// The children of an unchanged container or of one on one side only, built on first use with the context the
    /// tree was built with.
    static void buildDeferredChildren(ArrayDiffItem& array);
    static void buildDeferredChildren(DictionaryDiffItem& dictionary);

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

    /// Gives a child built late below a value on one side only its container's staging state.
    static void takeOverStagingState(const DiffItem& container, DiffItem& child);

    explicit DiffTreeBuilder(std::shared_ptr<const DiffItem::Context> context)
        : context_(*context), sharedContext_(std::move(context)) {}

    /// The context kept by unchanged containers for their deferred children: one copy per tree.
    const std::shared_ptr<const DiffItem::Context>& sharedContext();

    const DiffItem::Context& context_;
    std::shared_ptr<const DiffItem::Context> sharedContext_;
};

} // namespace quorvel
