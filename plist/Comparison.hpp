#pragma once

// Word-level comparison helpers shared by the value model and the difference (private to this layer).

#include "plist/Storage.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

namespace quorvel::detail {

bool equalWithFormatting(std::uint64_t a, std::uint64_t b) noexcept;
bool equalByValue(std::uint64_t a, std::uint64_t b) noexcept;
std::size_t hashWithFormatting(std::uint64_t word) noexcept;
std::size_t hashByValue(std::uint64_t word) noexcept;
/// Both dictionaries record no order, or record equal orders.
bool equalOrders(std::uint64_t a, std::uint64_t b) noexcept;

/// The recorded key order of a dictionary block as words: the irregular order, or the keys as they stand.
struct OrderView {
    explicit OrderView(const BlockHeader* block) noexcept {
        if (block->flags & dictionaryIrregularOrder) {
            words = irregularOrderWords(block);
            count = dictionaryHeader(block)->orderCount;
            stride = 1;
        } else {
            words = dictionaryWords(block);
            count = block->count;
            stride = 2;
        }
    }
    const std::uint64_t& word(std::size_t i) const noexcept { return words[stride * i]; }
    const std::uint64_t* words;
    std::size_t count;
    std::size_t stride;
};

template <class Body> void forEachOrderText(std::uint64_t dictionaryWord, Body&& body) {
    const OrderView order(blockOf(dictionaryWord));
    for (std::size_t i = 0; i < order.count; ++i) {
        body(stringOf(order.word(i)));
    }
}

/// A hash index over the keys of a large dictionary block.
class DictionaryIndex {
public:
    explicit DictionaryIndex(const BlockHeader* block);
    /// The value word under `key`; nullptr when absent. The key word stands right before it.
    const std::uint64_t* find(std::string_view key) const noexcept;

private:
    const std::uint64_t* words_;
    std::unordered_map<std::string_view, std::uint32_t> index_;
};

} // namespace quorvel::detail
