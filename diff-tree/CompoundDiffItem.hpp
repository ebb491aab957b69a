#pragma once

// An item shown as one value pair, for example an array of two or three strings shown as one value. The two
// values are of any type the transformer chooses, held type-erased and read back with their type.

#include <any>

#include "diff-tree/TransformedDiffItem.hpp"

namespace quorvel {

class CompoundDiffItem final : public TransformedDiffItem {
    struct Token {};

public:
    CompoundDiffItem(Token, std::shared_ptr<DiffItem> rawValue, std::any source, std::any target);

    template <class Value>
    static std::shared_ptr<CompoundDiffItem> make(std::shared_ptr<DiffItem> rawValue, Value source, Value target) {
        return makeErased(std::move(rawValue), std::any(std::move(source)), std::any(std::move(target)));
    }

    /// The value shown for a side; nothing when the values are not of type Value.
    template <class Value> const Value* source() const noexcept { return std::any_cast<Value>(&source_); }
    template <class Value> const Value* target() const noexcept { return std::any_cast<Value>(&target_); }

    std::string debugDescription(bool fullPath) const override;
    using DiffItem::debugDescription;
    bool isAtomic() const override { return true; }
    void symbolicatePath(std::size_t level, const PathComponent& component) override;

private:
    static std::shared_ptr<CompoundDiffItem> makeErased(std::shared_ptr<DiffItem> rawValue, std::any source,
                                                        std::any target);
    std::any source_;
    std::any target_;
};

} // namespace quorvel
