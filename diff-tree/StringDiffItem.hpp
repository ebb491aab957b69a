#pragma once

// A property-list string in a diff item tree, with its text and the way it was written on each side.

#include "diff-tree/DiffItem.hpp"

namespace quorvel {

class StringDiffItem final : public DiffItem {
    struct Token {};

public:
    using Options = PropertyList::StringOptions;

    StringDiffItem(Token, Status status, ItemPath path, ByteString source, ByteString target, Delta<Options> options,
                   KeptTexts keptTexts);

    static std::shared_ptr<StringDiffItem> make(Status status, ItemPath path, ByteString source, ByteString target,
                                                Delta<Options> options, KeptTexts keptTexts = {});
    /// Makes the item and applies the context's transformer to it.
    static std::shared_ptr<DiffItem> create(Status status, ItemPath path, ByteString source, ByteString target,
                                            Delta<Options> options, KeptTexts keptTexts, const Context& context);

    const ByteString& source() const noexcept { return source_; }
    const ByteString& target() const noexcept { return target_; }
    const Delta<Options>& options() const noexcept { return options_; }
    /// The source text each side keeps, written in place of the text made from the options.
    const KeptTexts& keptTexts() const noexcept { return keptTexts_; }
    const ByteString& value(DeltaSide side) const noexcept { return side == DeltaSide::target ? target_ : source_; }
    /// The text written in a representation, judged by this item's own staging state.
    const ByteString& value(CodingRepresentation representation) const noexcept {
        return value(codingSide(representation));
    }
    /// The text on the side or sides where the string exists.
    Delta<ByteString> delta() const;

    std::string debugDescription(bool fullPath) const override;
    using DiffItem::debugDescription;
    bool isAtomic() const override { return true; }
    ItemsView changedChildItems() const override { return {}; }
    void writeOpenStepPropertyList(PropertyListWriteBuffer& buffer, CodingRepresentation representation) const override;

private:
    ByteString source_;
    ByteString target_;
    Delta<Options> options_;
    KeptTexts keptTexts_;
};

} // namespace quorvel
