#pragma once

// A property-list data value in a diff item tree, with its bytes on each side.

#include "diff-tree/DiffItem.hpp"

namespace quorvel {

class DataDiffItem final : public DiffItem {
    struct Token {};

public:
    using Bytes = std::vector<std::uint8_t>;

    DataDiffItem(Token, Status status, ItemPath path, Bytes source, Bytes target, KeptTexts keptTexts);

    static std::shared_ptr<DataDiffItem> make(Status status, ItemPath path, Bytes source, Bytes target,
                                              KeptTexts keptTexts = {});
    static std::shared_ptr<DiffItem> create(Status status, ItemPath path, Bytes source, Bytes target,
                                            KeptTexts keptTexts, const Context& context);

    const Bytes& source() const noexcept { return source_; }
    const Bytes& target() const noexcept { return target_; }
    const Bytes& value(DeltaSide side) const noexcept { return side == DeltaSide::target ? target_ : source_; }
    Delta<Bytes> delta() const;
    /// The source text each side keeps, written in place of the lower-case hexadecimal form.
    const KeptTexts& keptTexts() const noexcept { return keptTexts_; }

    std::string debugDescription(bool fullPath) const override;
    using DiffItem::debugDescription;
    bool isAtomic() const override { return true; }
    ItemsView changedChildItems() const override { return {}; }
    void writeOpenStepPropertyList(PropertyListWriteBuffer& buffer, CodingRepresentation representation) const override;

private:
    Bytes source_;
    Bytes target_;
    KeptTexts keptTexts_;
};

} // namespace quorvel
