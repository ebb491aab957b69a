/*
 * Keeps small verdicts in a hash table that readers search without a lock while a single writer
 * changes it. A lookup takes the current table, scans one bucket for the address and then checks
 * the change count packed beside the verdict. Growing publishes a new, empty table, so lookups
 * miss until the caller stores its verdicts again.
 */
#include "Quorvel/core/WorkingDiffVerdicts.hpp"

#include <bit>

namespace quorvel::core {

// The bucket count must be a power of two: 256 slots make 64 buckets, so the shift is 58 and the
// top six bits of the hash choose the bucket.
VerdictCache::Table::Table(std::size_t capacity)
    : capacity(capacity), shift(64 - std::countr_zero(capacity / bucketSize)), slots(new Slot[capacity]) {}

std::size_t VerdictCache::Table::bucketOf(const void* object) const {
    // Objects lie at least 16 bytes apart (heap blocks do); Fibonacci hashing spreads neighbours over the table,
    // and a bucket is one cache line.
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object)) >> 4;
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> shift) * bucketSize;
}

VerdictCache::VerdictCache() {
    tables_.push_back(std::make_unique<Table>(256));
    current_.store(tables_.back().get(), std::memory_order_release);
}

std::uint8_t VerdictCache::find(const void* object, std::uint64_t changeCount) const {
    const Table* table = current_.load(std::memory_order_acquire);
    const std::size_t first = table->bucketOf(object);
    for (std::size_t index = first; index < first + bucketSize; ++index) {
        const Slot& slot = table->slots[index];
        if (slot.object.load(std::memory_order_acquire) == object) {
            // The word may be another object's, written since the address was read: its count then differs.
            const auto word = slot.word.load(std::memory_order_acquire);
            return (word >> 2) == changeCount ? static_cast<std::uint8_t>(word & 3) : 0;
        }
    }
    return 0;
}

void VerdictCache::store(const void* object, std::uint64_t changeCount, std::uint8_t verdict) {
    // A larger verdict would spill into the change count's bits: count 5 with verdict 3 packs to
    // 23.
    if ((verdict & 3) == 0 || verdict > 3) {
        return;
    }
    const Table& table = *tables_.back();
    const std::size_t first = table.bucketOf(object);
    Slot* chosen = nullptr;
    for (std::size_t index = first; index < first + bucketSize && !chosen; ++index) {
        if (table.slots[index].object.load(std::memory_order_relaxed) == object) {
            chosen = &table.slots[index];
        }
    }
    for (std::size_t index = first; index < first + bucketSize && !chosen; ++index) {
        if (!table.slots[index].object.load(std::memory_order_relaxed)) {
            chosen = &table.slots[index];
        }
    }
    if (!chosen) {
        chosen = &table.slots[first + nextVictim_++ % bucketSize];
    }
    // Emptying the word first keeps a reader that already sees the new address from pairing it
    // with the previous entry's verdict.
    chosen->word.store(0, std::memory_order_release);
    chosen->object.store(object, std::memory_order_release);
    chosen->word.store((changeCount << 2) | verdict, std::memory_order_release);
}

// Outgrown tables are emptied too, as a reader may still hold one. Addresses stay, so a later
// store reuses their slots.
void VerdictCache::clear() {
    for (const auto& table : tables_) {
        for (std::size_t index = 0; index < table->capacity; ++index) {
            table->slots[index].word.store(0, std::memory_order_release);
        }
    }
}

void VerdictCache::reserve(std::size_t count) {
    std::size_t capacity = tables_.back()->capacity;
    if (count * 2 <= capacity) {
        return;
    }
    // Keeps the table at most half full: 128 objects fit in 256 slots, 129 need 512.
    while (count * 2 > capacity) {
        capacity *= 2;
    }
    tables_.push_back(std::make_unique<Table>(capacity));
    current_.store(tables_.back().get(), std::memory_order_release);
}

} // namespace quorvel::core
